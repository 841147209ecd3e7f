/*
 * Moves the pointer and presses buttons and keys through a mutter remote-desktop session. open()
 * runs a chain of calls, each sent from the answer to the one before: the session, the monitors, a
 * screen cast recording them, Start and a first empty move. If that fails with a screen cast, it
 * runs once more without, and moves then become relative walks from the layout's corner. The setup
 * itself does not block: answers arrive only through read(), so the owner has to watch fd() and
 * call it. The session counts as open only when the whole chain is through.
 */
#include "backends/gnome/remote_desktop.h"

#include <dbus/dbus.h>

#include <poll.h>

#include <cstring>

#include "backends/linux/bus_values.h"

namespace gnome {

namespace {

constexpr const char* kRemoteDesktop = "org.gnome.Mutter.RemoteDesktop";
constexpr const char* kRemoteDesktopPath = "/org/gnome/Mutter/RemoteDesktop";
constexpr const char* kRemoteSession = "org.gnome.Mutter.RemoteDesktop.Session";
constexpr const char* kScreenCast = "org.gnome.Mutter.ScreenCast";
constexpr const char* kScreenCastPath = "/org/gnome/Mutter/ScreenCast";
constexpr const char* kScreenCastSession = "org.gnome.Mutter.ScreenCast.Session";
constexpr const char* kScreenCastStream = "org.gnome.Mutter.ScreenCast.Stream";
constexpr const char* kDisplayConfig = "org.gnome.Mutter.DisplayConfig";
constexpr const char* kDisplayConfigPath = "/org/gnome/Mutter/DisplayConfig";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";
constexpr int kCallTimeoutMs = 5000;
// Far enough to reach the corner from anywhere on any layout.
constexpr double kToTheCorner = 1e6;

// Appends an a{sv} with at most one string entry (none when key is null).
void appendOptions(DBusMessage* m, const char* key, const std::string& value) {
    DBusMessageIter args, dict, entry, variant;
    // Appends after whatever arguments the message already holds, so those that come before the
    // options must be added first.
    dbus_message_iter_init_append(m, &args);
    dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &dict);
    // With no key the array is still written, empty, because the call's signature asks for it.
    if (key) {
        const char* text = value.c_str();
        dbus_message_iter_open_container(&dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
        dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
        dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "s", &variant);
        dbus_message_iter_append_basic(&variant, DBUS_TYPE_STRING, &text);
        dbus_message_iter_close_container(&entry, &variant);
        dbus_message_iter_close_container(&dict, &entry);
    }
    dbus_message_iter_close_container(&args, &dict);
}

void appendStrings(DBusMessage* m, const char* a, const char* b) {
    dbus_message_append_args(m, DBUS_TYPE_STRING, &a, DBUS_TYPE_STRING, &b, DBUS_TYPE_INVALID);
}

}  // namespace

RemoteDesktop::RemoteDesktop(const std::string& address) {
    bus_ = linux_desktops::openBus(address);
    if (!bus_) return;
    // Only mutter's own word that a session closed counts (the bus checks
    // who owns the name).
    dbus_bus_add_match(bus_,
                       "type='signal',sender='org.gnome.Mutter.RemoteDesktop',"
                       "interface='org.gnome.Mutter.RemoteDesktop.Session',member='Closed'",
                       nullptr);
    // The signal only sets monitorsChanged_ in handle(); a running session keeps the streams and
    // the walk its setup gave it.
    dbus_bus_add_match(bus_,
                       "type='signal',sender='org.gnome.Mutter.DisplayConfig',"
                       "interface='org.gnome.Mutter.DisplayConfig',member='MonitorsChanged'",
                       nullptr);
}

RemoteDesktop::~RemoteDesktop() {
    if (!bus_) return;
    // Sends Stop for what is still open, so it has to come before the connection goes.
    close();
    linux_desktops::closeBus(bus_);
}

// Asks the bus and waits for its answer. Only a mutter that owns the name now counts; whether the
// bus could start one is not asked.
bool RemoteDesktop::offered() { return bus_ && dbus_bus_name_has_owner(bus_, kRemoteDesktop, nullptr); }

int RemoteDesktop::fd() const {
    return linux_desktops::connectionFd(bus_);
}

void RemoteDesktop::open(Opened opened, bool screenCast) {
    if (linux_desktops::answeredAtOnce(bus_, isOpen(), setup_, opened)) return;
    // Absolute motion needs a screen cast, which needs PipeWire; without
    // it, relative motion is all there is.
    auto st = std::make_shared<Setup>();
    st->opened = std::move(opened);
    st->withScreenCast = screenCast;
    // Filled in already, because fail() puts castWhy in front of the last error, and here no first
    // try will supply it.
    if (!screenCast) st->castWhy = "no screen cast asked for";
    setup_ = st;
    begin(st);
}

// The common step of the setup: `next` sees only a real reply, an error goes to fail(), and a
// cancelled setup stops here, so the steps themselves need not test for any of this. begin() does
// not use it, since it must look at the answer to CreateSession even when cancelled.
void RemoteDesktop::ask(const std::shared_ptr<Setup>& st, DBusMessage* m, Step next) {
    const bool sent = pending_.send(bus_, m, kCallTimeoutMs, [this, st, next](DBusMessage* reply, const std::string& why) {
        if (st->cancelled) return;
        if (!reply) return fail(st, why);
        next(reply);
    });
    if (!sent) fail(st, "the session bus is not reachable");
}

void RemoteDesktop::fail(std::shared_ptr<Setup> st, const std::string& why) {
    if (st->cancelled) return;
    st->cancelled = true;  // what it still has on the way is dropped
    // The next try makes a session of its own, so this one would otherwise stay behind with
    // mutter.
    if (!st->session.empty()) stop(st->session);
    // Only a try with a screen cast is followed by another; the new Setup does not ask for one, so
    // its failure is the last.
    if (st->withScreenCast) {
        auto next = std::make_shared<Setup>();
        next->opened = st->opened;
        next->castWhy = why;
        setup_ = next;
        begin(next);
        return;
    }
    setup_.reset();
    // Both reasons are told, for example "mutter names no monitor; without a screen cast:
    // CreateSession gave no session". setup_ is reset first, so the callback may open again.
    st->opened(false, st->castWhy + "; without a screen cast: " + why);
}

void RemoteDesktop::begin(const std::shared_ptr<Setup>& st) {
    DBusMessage* m = dbus_message_new_method_call(kRemoteDesktop, kRemoteDesktopPath, kRemoteDesktop, "CreateSession");
    const bool sent = pending_.send(bus_, m, kCallTimeoutMs, [this, st](DBusMessage* reply, const std::string& why) {
        // Read before the test for a cancelled setup, as the session has to be known to be
        // stopped.
        const std::string session = reply ? linux_desktops::firstText(reply) : std::string();
        if (st->cancelled) {
            if (!session.empty()) stop(session);  // made after a Stop: not to be left behind
            return;
        }
        if (!reply) return fail(st, why);
        if (session.empty()) return fail(st, "CreateSession gave no session");
        st->session = session;
        ask(st, dbus_message_new_method_call(kDisplayConfig, kDisplayConfigPath, kDisplayConfig, "GetCurrentState"),
            [this, st](DBusMessage* reply) { readMonitors(st, reply); });
    });
    if (!sent) fail(st, "the session bus is not reachable");
}

// Collects the connectors and scales, then the way parts: without a screen cast the walk is laid
// out and the session started; with one, the session's id is fetched and the cast made for it.
void RemoteDesktop::readMonitors(const std::shared_ptr<Setup>& st, DBusMessage* reply) {
    // (u serial, a(...) monitors, a(iiduba(ssss)a{sv}) logical monitors, a{sv} properties)
    std::vector<Monitor>& out = st->monitors;
    DBusMessageIter it;
    dbus_message_iter_init(reply, &it);
    // Steps over the serial and the list of physical monitors; only the third field, the logical
    // monitors, is read.
    dbus_message_iter_next(&it);
    dbus_message_iter_next(&it);
    if (dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_ARRAY) {
        DBusMessageIter logical;
        for (dbus_message_iter_recurse(&it, &logical); dbus_message_iter_get_arg_type(&logical) == DBUS_TYPE_STRUCT;
             dbus_message_iter_next(&logical)) {
            DBusMessageIter field;
            dbus_message_iter_recurse(&logical, &field);
            dbus_message_iter_next(&field);  // x
            dbus_message_iter_next(&field);  // y
            // Stays 1 if the field is not a double, which leaves the coordinates as they are.
            double scale = 1;
            if (dbus_message_iter_get_arg_type(&field) == DBUS_TYPE_DOUBLE) dbus_message_iter_get_basic(&field, &scale);
            dbus_message_iter_next(&field);  // transform
            dbus_message_iter_next(&field);  // primary
            dbus_message_iter_next(&field);
            if (dbus_message_iter_get_arg_type(&field) != DBUS_TYPE_ARRAY) continue;
            DBusMessageIter shown, monitor;
            for (dbus_message_iter_recurse(&field, &shown); dbus_message_iter_get_arg_type(&shown) == DBUS_TYPE_STRUCT;
                 dbus_message_iter_next(&shown)) {
                dbus_message_iter_recurse(&shown, &monitor);
                // The connector's name is the first of the four strings, and the only one needed:
                // RecordMonitor takes it.
                if (dbus_message_iter_get_arg_type(&monitor) != DBUS_TYPE_STRING) continue;
                const char* connector = nullptr;
                dbus_message_iter_get_basic(&monitor, &connector);
                // One entry for each connector, so monitors that mirror each other, and share one
                // logical monitor, are each listed with its scale.
                out.push_back({connector, scale});
            }
        }
    }
    // Streams are in the monitor's own pixels: where the layout is in
    // logical pixels (layout mode 1), those are the layout's times its scale.
    dbus_message_iter_next(&it);
    linux_desktops::forEntries(it, [&](const std::string& key, DBusMessageIter& variant) {
        DBusMessageIter value;
        dbus_message_iter_recurse(&variant, &value);
        if (key == "layout-mode" && dbus_message_iter_get_arg_type(&value) == DBUS_TYPE_UINT32) {
            uint32_t mode = 0;
            dbus_message_iter_get_basic(&value, &mode);
            // In other modes the layout already counts in the monitors' pixels, and
            // recordMonitor() uses a scale of 1.
            st->scaled = mode == 1;
        }
    });
    if (!st->withScreenCast) {
        // To the corner of the monitor the pointer is on, one pixel over
        // its right or bottom edge onto the next, and so on.
        for (size_t k = 1; k < out.size(); ++k)
            st->walk.insert(st->walk.end(),
                            {{kToTheCorner, kToTheCorner}, {1, 0}, {kToTheCorner, kToTheCorner}, {0, 1}});
        // The walk always ends with a move to the corner. One monitor gives just this move; two
        // give five: corner, one right, corner, one down, corner. Each further monitor adds four.
        st->walk.push_back({kToTheCorner, kToTheCorner});
        return startIt(st);
    }
    // Only the screen cast needs names to record; the walk above does without.
    if (out.empty()) return fail(st, "mutter names no monitor");
    // The id ties the screen cast to this session, so that its streams can serve as the target of
    // absolute moves.
    DBusMessage* m = dbus_message_new_method_call(kRemoteDesktop, st->session.c_str(), kProperties, "Get");
    appendStrings(m, kRemoteSession, "SessionId");
    ask(st, m, [this, st](DBusMessage* reply) {
        const std::string id = linux_desktops::firstText(reply);
        if (id.empty()) return fail(st, "the session has no id");
        DBusMessage* m = dbus_message_new_method_call(kScreenCast, kScreenCastPath, kScreenCast, "CreateSession");
        appendOptions(m, "remote-desktop-session-id", id);
        ask(st, m, [this, st](DBusMessage* reply) {
            st->screenCast = linux_desktops::firstText(reply);
            recordMonitor(st, 0);
        });
    });
}

// Records monitor k and goes on to k + 1 from the answer, so the calls run one after the other and
// Start is sent only after the last. An error in any of them goes through ask() to fail() and
// gives up the whole cast, not just that monitor.
void RemoteDesktop::recordMonitor(const std::shared_ptr<Setup>& st, size_t k) {
    if (k == st->monitors.size()) {
        if (st->streams.empty()) return fail(st, "no monitor could be recorded");
        return startIt(st);
    }
    DBusMessage* m =
        dbus_message_new_method_call(kScreenCast, st->screenCast.c_str(), kScreenCastSession, "RecordMonitor");
    const char* connector = st->monitors[k].connector.c_str();
    dbus_message_append_args(m, DBUS_TYPE_STRING, &connector, DBUS_TYPE_INVALID);
    // After the connector, as RecordMonitor takes its options last.
    appendOptions(m, nullptr, {});
    ask(st, m, [this, st, k](DBusMessage* reply) {
        const std::string path = linux_desktops::firstText(reply);
        // Where the stream's monitor is in the layout.
        DBusMessage* m = dbus_message_new_method_call(kScreenCast, path.c_str(), kProperties, "Get");
        appendStrings(m, kScreenCastStream, "Parameters");
        ask(st, m, [this, st, k, path](DBusMessage* reply) {
            Stream stream;
            stream.path = path;
            stream.scale = st->scaled ? st->monitors[k].scale : 1;
            DBusMessageIter it, dict;
            if (dbus_message_iter_init(reply, &it) && dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_VARIANT) {
                dbus_message_iter_recurse(&it, &dict);
                linux_desktops::forEntries(dict, [&](const std::string& key, DBusMessageIter& variant) {
                    if (key == "position") linux_desktops::readPair(variant, stream.x, stream.y);
                    if (key == "size") linux_desktops::readPair(variant, stream.width, stream.height);
                });
            }
            // A stream whose size was not told could hold no point, so it is skipped; only when no
            // stream is left does the cast fail.
            if (stream.width > 0 && stream.height > 0) st->streams.push_back(stream);
            recordMonitor(st, k + 1);
        });
    });
}

void RemoteDesktop::startIt(const std::shared_ptr<Setup>& st) {
    ask(st, dbus_message_new_method_call(kRemoteDesktop, st->session.c_str(), kRemoteSession, "Start"),
        [this, st](DBusMessage*) {
            // mutter is slow to take the first input of a new device: a move
            // by nothing, waited for, so that the first passes are not dropped.
            DBusMessage* m = dbus_message_new_method_call(kRemoteDesktop, st->session.c_str(), kRemoteSession,
                                                          "NotifyPointerMotionRelative");
            const double none = 0;
            dbus_message_append_args(m, DBUS_TYPE_DOUBLE, &none, DBUS_TYPE_DOUBLE, &none, DBUS_TYPE_INVALID);
            ask(st, m, [this, st](DBusMessage*) {
                // The members are set only now, so isOpen() stays false until mutter has answered
                // the empty move. An empty streams_ is what tells moveTo() to walk.
                setup_.reset();
                session_ = st->session;
                screenCast_ = st->screenCast;
                streams_ = st->streams;
                walk_ = st->walk;
                st->opened(true, {});
            });
        });
}

// Goes through send(), so its answer is counted like that of a move. Flushed at once, as the
// caller may have nothing more to send.
void RemoteDesktop::stop(const std::string& session) {
    send(dbus_message_new_method_call(kRemoteDesktop, session.c_str(), kRemoteSession, "Stop"));
    flush();
}

void RemoteDesktop::stopSession() {
    // Makes close() harmless to call without a session or twice.
    if (session_.empty()) return;
    // Forgotten first: the Closed that answers this Stop is not the user's.
    const std::string session = session_;
    session_.clear();
    screenCast_.clear();
    streams_.clear();
    stop(session);
}

// A setup closed here never calls its callback: it is marked cancelled, and later answers are
// dropped.
void RemoteDesktop::close() {
    if (setup_) {
        setup_->cancelled = true;
        // Before CreateSession has answered there is no name to stop; begin()'s callback does it
        // when the answer comes.
        if (!setup_->session.empty()) stop(setup_->session);
        setup_.reset();
    }
    stopSession();
}


void RemoteDesktop::send(DBusMessage* message) {
    // Counts only what really went out, since each of these is matched by one answer in handle().
    // Setup calls go through pending_ and are not counted. The message is ours to release either
    // way.
    if (dbus_connection_send(bus_, message, nullptr)) ++unanswered_;
    dbus_message_unref(message);
}

bool RemoteDesktop::moveTo(int32_t x, int32_t y) {
    if (!isOpen()) return true;
    if (streams_.empty()) {
        // From the bottom-right corner: the top-left one is a hot corner
        // on GNOME Shell, whose barrier stops a walk that starts there.
        auto relative = [&](double dx, double dy) {
            DBusMessage* m = dbus_message_new_method_call(kRemoteDesktop, session_.c_str(), kRemoteSession,
                                                          "NotifyPointerMotionRelative");
            dbus_message_append_args(m, DBUS_TYPE_DOUBLE, &dx, DBUS_TYPE_DOUBLE, &dy, DBUS_TYPE_INVALID);
            send(m);
        };
        // The walk brings the pointer to a known place, because relative moves alone cannot tell
        // where it is.
        for (const auto& [dx, dy] : walk_) relative(dx, dy);
        // From the corner to the point: with the corner at 1919, 1079 and the point 100, 200 this
        // is a move by -1819, -879. With one monitor a move thus costs two calls, with two
        // monitors six.
        relative(x - cornerX_, y - cornerY_);
        return true;
    }
    // The monitor holding the point; a point on none lands on the nearest
    // edge of the first, as mutter clamps it.
    const Stream* on = &streams_.front();
    // The right and bottom edges belong to the next monitor, so a point on the seam of two is
    // found on one only.
    for (const Stream& s : streams_)
        if (x >= s.x && x < s.x + s.width && y >= s.y && y < s.y + s.height) on = &s;
    const char* stream = on->path.c_str();
    // From layout to stream pixels: on a monitor at 1920, 0 with scale 2, the point 2020, 50
    // becomes 200, 100.
    const double sx = (x - on->x) * on->scale, sy = (y - on->y) * on->scale;
    DBusMessage* m =
        dbus_message_new_method_call(kRemoteDesktop, session_.c_str(), kRemoteSession, "NotifyPointerMotionAbsolute");
    dbus_message_append_args(m, DBUS_TYPE_STRING, &stream, DBUS_TYPE_DOUBLE, &sx, DBUS_TYPE_DOUBLE, &sy,
                             DBUS_TYPE_INVALID);
    send(m);
    return true;
}

void RemoteDesktop::button(uint32_t code, bool pressed) {
    if (!isOpen()) return;
    const int32_t button = static_cast<int32_t>(code);
    // libdbus reads a boolean argument as a 32-bit dbus_bool_t, so a pointer to the one-byte bool
    // must not be passed.
    const dbus_bool_t state = pressed;
    DBusMessage* m =
        dbus_message_new_method_call(kRemoteDesktop, session_.c_str(), kRemoteSession, "NotifyPointerButton");
    dbus_message_append_args(m, DBUS_TYPE_INT32, &button, DBUS_TYPE_BOOLEAN, &state, DBUS_TYPE_INVALID);
    send(m);
}

void RemoteDesktop::key(uint32_t keysym, bool pressed) {
    if (!isOpen()) return;
    // Widened for the same reason as in button().
    const dbus_bool_t state = pressed;
    DBusMessage* m =
        dbus_message_new_method_call(kRemoteDesktop, session_.c_str(), kRemoteSession, "NotifyKeyboardKeysym");
    dbus_message_append_args(m, DBUS_TYPE_UINT32, &keysym, DBUS_TYPE_BOOLEAN, &state, DBUS_TYPE_INVALID);
    send(m);
}

void RemoteDesktop::flush() {
    // Sends out everything at once; unlike the portal's, these calls are not held back until the
    // one before is answered.
    if (bus_ && dbus_connection_get_is_connected(bus_)) dbus_connection_flush(bus_);
}

void RemoteDesktop::read() {
    if (!bus_) return;
    linux_desktops::drainBus(bus_, fd(), false, [this](DBusMessage* message) { handle(message); });
    // Gives up on setup calls whose time has run out, or on all of them when the connection is
    // gone; that is how a setup with no answer comes to fail.
    pending_.expire(dbus_connection_get_is_connected(bus_));
    if (!dbus_connection_get_is_connected(bus_)) {
        // The answers to these calls will not come, and a count left standing would look like
        // calls still waiting.
        unanswered_ = 0;
        if (isOpen()) {
            // Cleared before ended_ runs, so that isOpen() is false for the owner there.
            session_.clear();
            streams_.clear();
            if (ended_) ended_();
        }
    }
}

void RemoteDesktop::handle(DBusMessage* message) {
    // Setup replies are taken out first, or they would lower the count of unanswered input calls.
    if (pending_.take(message)) return;
    const int type = dbus_message_get_type(message);
    if (type == DBUS_MESSAGE_TYPE_METHOD_RETURN || type == DBUS_MESSAGE_TYPE_ERROR) {
        // An error is an answer too. The test keeps the count from going below zero on a reply
        // that was not counted.
        if (unanswered_ > 0) --unanswered_;
        return;
    }
    if (dbus_message_is_signal(message, kDisplayConfig, "MonitorsChanged")) {
        monitorsChanged_ = true;
        return;
    }
    const char* path = dbus_message_get_path(message);
    if (dbus_message_is_signal(message, kRemoteSession, "Closed") && path && setup_ && setup_->session == path) {
        setup_->session.clear();  // nothing to stop
        // fail() takes its own copy of the pointer, as it replaces or resets setup_ while still
        // working with this setup.
        fail(setup_, "mutter closed the session");
        return;
    }
    // A session stopped by us was forgotten beforehand and matches no path, so only an end that
    // came from mutter's side reaches ended_.
    if (dbus_message_is_signal(message, kRemoteSession, "Closed") && path && session_ == path) {
        session_.clear();
        screenCast_.clear();
        streams_.clear();
        if (ended_) ended_();
    }
}

// The blocking form of open(), for any RemoteInput: it polls and reads until the callback has run.
// The callback writes to this function's locals, so it must not be left waiting when the function
// returns.
bool RemoteInput::openWaiting(std::string& why, bool screenCast) {
    bool done = false, ok = false;
    open(
        [&](bool opened, const std::string& reason) {
            done = true, ok = opened, why = reason;
        },
        screenCast);
    while (!done) {
        pollfd p{fd(), POLLIN, 0};
        // No connection to wait on. read() lets the pending calls fail, which may run the
        // callback; if it does not, close() cancels the setup, so that it cannot run later.
        if (p.fd < 0) {
            read();  // gives up on what was sent
            if (!done) close();
            break;
        }
        ::poll(&p, 1, 100);
        // Runs at least about every 100 ms even when nothing arrives, since it is read() that
        // notices deadlines that have passed.
        read();
    }
    // Reached without an answer only through the break above, so ok is still false.
    if (!done) why = "the session bus went away";
    return ok;
}

}  // namespace gnome
