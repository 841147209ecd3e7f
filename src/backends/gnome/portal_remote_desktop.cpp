// The portal's protocol: each of CreateSession, SelectDevices, SelectSources
// and Start returns at once with a request object and answers later with
// that request's Response signal (0: done; 1: the user said no; 2: it
// failed). Start is where the portal shows its dialog. The moves and
// buttons then go by plain calls on the session.
#include "backends/gnome/portal_remote_desktop.h"

#include <dbus/dbus.h>

#include <algorithm>

#include "backends/linux/bus_values.h"
#include "backends/linux/monotonic_clock.h"
#include "backends/linux/portal.h"

namespace gnome {

namespace {

using linux_desktops::appendEntry;
using linux_desktops::forEntries;
using linux_desktops::readResponse;
using linux_desktops::kPortal;
using linux_desktops::kPortalPath;

// The portal names its interfaces apart but serves them on one object, kPortalPath; only a request
// and a session are objects of their own.
constexpr const char* kRemoteDesktop = "org.freedesktop.portal.RemoteDesktop";
constexpr const char* kScreenCast = "org.freedesktop.portal.ScreenCast";
constexpr const char* kSession = "org.freedesktop.portal.Session";
constexpr uint32_t kPointer = 2;            // SelectDevices' device types
constexpr uint32_t kMonitor = 1;            // SelectSources' source types
constexpr uint32_t kWhileRunning = 1;       // persist_mode: until the program ends
// Bounds the call itself and, once more, the wait for its Response: request() adds this to the
// timeout it is given, so a step that passes kCallMs is given up on after 10000 + 10000 = 20000
// ms.
constexpr int kCallMs = 10000;              // the portal may first have to be started
constexpr int kUserAnswerMs = 120000;       // the dialog is the user's to answer
// Also handed to fail() for answers that were a success to the portal but are no use here, because
// this code is what keeps fail() from asking a second time.
constexpr uint32_t kUserCancelled = 1;

// A string or object path inside a variant; empty otherwise.
std::string variantText(DBusMessageIter& variant) {
    DBusMessageIter value;
    dbus_message_iter_recurse(&variant, &value);
    const int type = dbus_message_iter_get_arg_type(&value);
    // dbus_message_iter_get_basic must not be called on a type that was not checked, as it writes
    // whatever the value holds. Both types are taken, as the session handle may come as either.
    if (type != DBUS_TYPE_STRING && type != DBUS_TYPE_OBJECT_PATH) return {};
    const char* text = nullptr;
    dbus_message_iter_get_basic(&value, &text);
    return text;
}

// The dictionary is part of the call's signature, so it has to be there with no entries too:
// opening and closing the array is what writes it.
void appendEmptyOptions(DBusMessageIter& args) {
    DBusMessageIter dict;
    dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &dict);
    dbus_message_iter_close_container(&args, &dict);
}

}  // namespace

PortalRemoteDesktop::PortalRemoteDesktop(const std::string& address) {
    bus_ = linux_desktops::openBus(address);
    // bus_ stays null without a bus, and offered(), flush() and read() test for that.
    if (!bus_) return;
    sender_ = linux_desktops::busNameToken(bus_);
    // Both matches are asked for before any request goes out, since a signal that no match covers
    // is not delivered to us.
    linux_desktops::matchPortalSignal(bus_, linux_desktops::kPortalRequest, "Response");
    linux_desktops::matchPortalSignal(bus_, kSession, "Closed");
}

PortalRemoteDesktop::~PortalRemoteDesktop() {
    if (!bus_) return;
    // Needs the connection still open: it sends the Close calls and drops the queue's references
    // to its messages.
    close();
    linux_desktops::closeBus(bus_);
}

bool PortalRemoteDesktop::offered() {
    if (!bus_ || !dbus_connection_get_is_connected(bus_)) return false;
    // A portal that runs settles it; the list of names the bus could start is fetched only when
    // nobody owns the name. Both questions block the caller until the bus answers.
    if (dbus_bus_name_has_owner(bus_, kPortal, nullptr)) return true;
    // Not running yet: whether the bus can start it.
    DBusMessage* m = dbus_message_new_method_call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "ListActivatableNames");
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus_, m, kCallMs, nullptr);
    dbus_message_unref(m);
    if (!reply) return false;
    bool found = false;
    DBusMessageIter it, names;
    if (dbus_message_iter_init(reply, &it) && dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_ARRAY) {
        for (dbus_message_iter_recurse(&it, &names); dbus_message_iter_get_arg_type(&names) == DBUS_TYPE_STRING;
             dbus_message_iter_next(&names)) {
            const char* name = nullptr;
            dbus_message_iter_get_basic(&names, &name);
            found = found || std::string(name) == kPortal;
        }
    }
    dbus_message_unref(reply);
    return found;
}

int PortalRemoteDesktop::fd() const {
    return linux_desktops::connectionFd(bus_);
}

// The step every stage of the setup goes through. The request's object path is worked out from
// sender_ and the token before the call is sent, and awaited_ gets its entry first, so a Response
// that comes early still finds someone waiting. The reply to the call only confirms or corrects
// that path; it is the Response that runs `results` and then `next`.
void PortalRemoteDesktop::request(const SetupPtr& st, const char* interface, const char* method,
                                  const std::function<void(DBusMessageIter&)>& lead,
                                  const std::function<void(DBusMessageIter&)>& options, const Results& results,
                                  int timeoutMs, std::function<void()> next) {
    const std::string token = linux_desktops::nextToken(tokens_);
    DBusMessage* m = dbus_message_new_method_call(kPortal, kPortalPath, interface, method);
    DBusMessageIter args, dict;
    dbus_message_iter_init_append(m, &args);
    if (lead) lead(args);
    dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &dict);
    const char* handleToken = token.c_str();
    appendEntry(dict, "handle_token", DBUS_TYPE_STRING, handleToken);
    if (options) options(dict);
    dbus_message_iter_close_container(&args, &dict);
    const std::string path = linux_desktops::requestPath(sender_, token);
    const std::string name = method;
    // Kept so that close() can address the request, which is how a dialog on the screen is taken
    // down.
    st->request = path;
    // For Start this is 10000 + 120000 = 130000 ms from now: the user's two minutes count on top
    // of the time the portal may need to start.
    awaited_[path] = {linux_desktops::monotonicMs() + kCallMs + timeoutMs,
                      [this, st, name, results, next](uint32_t response, DBusMessage* signal) {
                          // The request is over once it has answered, so close() must no longer
                          // send it a Close.
                          st->request.clear();
                          if (st->cancelled) {
                              // A session made after a Stop is not left behind.
                              if (signal && response == 0 && name == "CreateSession") {
                                  DBusMessageIter it;
                                  uint32_t code = 0;
                                  if (readResponse(signal, code, it))
                                      forEntries(it, [&](const std::string& key, DBusMessageIter& variant) {
                                          if (key == "session_handle") closeSession(variantText(variant));
                                      });
                              }
                              return;
                          }
                          // No signal means that read() gave up on the request. It counts as a
                          // failure (2), not as the user's no, so fail() may still try without
                          // remembering the session.
                          if (!signal) return fail(st, name + ": no answer from the portal", 2);
                          if (response != 0)
                              return fail(st,
                                          name + ": " +
                                              (response == kUserCancelled ? "the user said no" : "the portal failed"),
                                          response);
                          DBusMessageIter it;
                          uint32_t code = 0;
                          // The results are read before next() runs, because next() works with
                          // what `results` stored.
                          if (results && readResponse(signal, code, it))
                              forEntries(it, results);
                          next();
                      }};
    // A reply here is not the answer to the step, only the name of its request object; an error is
    // final, as no Response will follow it.
    const bool sent = pending_.send(bus_, m, kCallMs, [this, st, path](DBusMessage* reply, const std::string& why) {
        if (reply) {
            // An older portal may name the request otherwise.
            const std::string named = linux_desktops::firstText(reply);
            // The entry moves to the name the portal gave, since handle() looks it up by the path
            // the Response comes from. Nothing is moved if that entry is already gone.
            if (!named.empty() && named != path) {
                auto it = awaited_.find(path);
                if (it != awaited_.end()) {
                    awaited_[named] = std::move(it->second);
                    awaited_.erase(path);
                    if (st->request == path) st->request = named;
                }
            }
            return;
        }
        auto it = awaited_.find(path);
        // Already answered or given up on, so the setup has had its result and must not be failed
        // again.
        if (it == awaited_.end()) return;
        awaited_.erase(it);
        st->request.clear();
        if (!st->cancelled) fail(st, why, 2);
    });
    // The entry was made ahead of the call, so it has to be taken back; otherwise read() would
    // later report the same request as unanswered.
    if (!sent) {
        awaited_.erase(path);
        st->request.clear();
        fail(st, "the session bus is not reachable", 2);
    }
}

// The second argument is not used: moveTo() can only name points on a stream, so monitors are
// asked for in each setup.
void PortalRemoteDesktop::open(Opened opened, bool) {
    if (linux_desktops::answeredAtOnce(bus_, isOpen(), setup_, opened)) return;
    auto st = std::make_shared<Setup>();
    st->opened = std::move(opened);
    setup_ = st;
    begin(st);
}

void PortalRemoteDesktop::begin(const SetupPtr& st) {
    // Remembered sessions came with the portal's version 2; a portal may
    // still refuse them (GNOME 43's does): then it is asked without.
    if (persistRefused_ || version_ >= 0) {
        // With version 2 and no refusal so far the session is to be remembered; with version 1, or
        // after a refusal, it is not.
        st->persist = !persistRefused_ && version_ >= 2;
        return createSession(st);
    }
    DBusMessage* m = dbus_message_new_method_call(kPortal, kPortalPath, "org.freedesktop.DBus.Properties", "Get");
    const char* interface = kRemoteDesktop;
    const char* property = "version";
    dbus_message_append_args(m, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &property, DBUS_TYPE_INVALID);
    // A failed query does not end the setup: the version counts as 0, so the session is made
    // without being remembered. version_ is stored only from a reply, so after an error the next
    // open() asks again.
    const bool sent = pending_.send(bus_, m, kCallMs, [this, st](DBusMessage* reply, const std::string&) {
        uint32_t version = 0;
        DBusMessageIter it, value;
        if (reply && dbus_message_iter_init(reply, &it) && dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_VARIANT) {
            dbus_message_iter_recurse(&it, &value);
            if (dbus_message_iter_get_arg_type(&value) == DBUS_TYPE_UINT32) dbus_message_iter_get_basic(&value, &version);
        }
        if (reply) version_ = static_cast<int>(version);
        if (st->cancelled) return;
        st->persist = !persistRefused_ && version >= 2;
        createSession(st);
    });
    if (!sent) fail(st, "the session bus is not reachable", 2);
}

// Ends one try. The setup is marked cancelled first, so that answers still on their way change
// nothing. Only a try with persist set is repeated, and persistRefused_ makes begin() leave
// persist off from then on, so one open() makes at most two tries before the caller hears of the
// failure.
void PortalRemoteDesktop::fail(SetupPtr st, const std::string& why, uint32_t response) {
    if (st->cancelled) return;
    st->cancelled = true;
    if (!st->session.empty()) closeSession(st->session);
    if (st->persist && response != kUserCancelled) {
        persistRefused_ = true;
        restoreToken_.clear();
        auto next = std::make_shared<Setup>();
        // The new try takes over the caller's callback, which has not been called yet and hears
        // only of the last try.
        next->opened = st->opened;
        setup_ = next;
        begin(next);
        return;
    }
    // Reset before the callback runs, so that opening() is already false there and a new open()
    // can begin.
    setup_.reset();
    st->opened(false, why);
}

// The steps are nested, each sent from the Response to the one before: CreateSession,
// SelectDevices, SelectSources, then Start, which comes last because it acts on what the two
// selections set up. The captured `st` keeps the setup alive between the steps, even after setup_
// has let go of it.
void PortalRemoteDesktop::createSession(const SetupPtr& st) {
    const std::string sessionToken = "zembrul_session_" + std::to_string(++tokens_);
    // Shared between two callbacks: one fills it from the results, the other reads it when the
    // step is done.
    auto session = std::make_shared<std::string>();
    request(
        st, kRemoteDesktop, "CreateSession", {},
        [sessionToken](DBusMessageIter& dict) {
            const char* text = sessionToken.c_str();
            appendEntry(dict, "session_handle_token", DBUS_TYPE_STRING, text);
        },
        [session](const std::string& key, DBusMessageIter& variant) {
            if (key == "session_handle") *session = variantText(variant);
        },
        kCallMs, [this, st, session] {
            if (session->empty()) return fail(st, "CreateSession gave no session", 2);
            // session_ is set only once the session runs: till then, its
            // Closed is no news to the caller.
            st->session = *session;
            // Start and both selections take the session as their first argument, so they share
            // this. libdbus copies the path into the message, so the pointer need not outlast the
            // call.
            auto onSession = [st](DBusMessageIter& args) {
                const char* path = st->session.c_str();
                dbus_message_iter_append_basic(&args, DBUS_TYPE_OBJECT_PATH, &path);
            };
            request(
                st, kRemoteDesktop, "SelectDevices", onSession,
                [this, st](DBusMessageIter& dict) {
                    appendEntry(dict, "types", DBUS_TYPE_UINT32, kPointer);
                    // Without persist neither persist_mode nor restore_token is sent, so a portal
                    // that knows nothing of them never sees them.
                    if (!st->persist) return;
                    appendEntry(dict, "persist_mode", DBUS_TYPE_UINT32, kWhileRunning);
                    const char* restore = restoreToken_.c_str();
                    // Empty until a Start has given a token, so the first session of a run asks
                    // without one.
                    if (!restoreToken_.empty()) appendEntry(dict, "restore_token", DBUS_TYPE_STRING, restore);
                },
                {}, kCallMs, [this, st, onSession] {
                    request(
                        st, kScreenCast, "SelectSources", onSession,
                        [](DBusMessageIter& dict) {
                            appendEntry(dict, "types", DBUS_TYPE_UINT32, kMonitor);
                            // Lets the user share several monitors; each then has a stream of its
                            // own, among which moveTo() chooses.
                            const dbus_bool_t multiple = TRUE;
                            appendEntry(dict, "multiple", DBUS_TYPE_BOOLEAN, multiple);
                        },
                        {}, kCallMs, [this, st, onSession] { startIt(st, onSession); });
                });
        });
}

void PortalRemoteDesktop::startIt(const SetupPtr& st, const std::function<void(DBusMessageIter&)>& onSession) {
    struct Answer {
        std::vector<Stream> streams;
        std::string token;
        uint32_t devices = 0;
    };
    // Outlives this function: the results fill it when the Response comes, perhaps minutes later,
    // and only a good answer is copied into the members.
    auto answer = std::make_shared<Answer>();
    request(
        st, kRemoteDesktop, "Start",
        [onSession](DBusMessageIter& args) {
            onSession(args);
            const char* parentWindow = "";
            dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &parentWindow);
        },
        {},
        [answer](const std::string& key, DBusMessageIter& variant) {
            DBusMessageIter value;
            dbus_message_iter_recurse(&variant, &value);
            const int type = dbus_message_iter_get_arg_type(&value);
            // Stays 0 when the portal names no devices, which is then treated as interaction not
            // allowed.
            if (key == "devices" && type == DBUS_TYPE_UINT32) dbus_message_iter_get_basic(&value, &answer->devices);
            if (key == "restore_token" && type == DBUS_TYPE_STRING) {
                const char* text = nullptr;
                dbus_message_iter_get_basic(&value, &text);
                answer->token = text;
            }
            if (key != "streams" || type != DBUS_TYPE_ARRAY) return;
            // a(ua{sv}): each stream's PipeWire node and where its monitor is.
            DBusMessageIter items, item;
            for (dbus_message_iter_recurse(&value, &items); dbus_message_iter_get_arg_type(&items) == DBUS_TYPE_STRUCT;
                 dbus_message_iter_next(&items)) {
                dbus_message_iter_recurse(&items, &item);
                if (dbus_message_iter_get_arg_type(&item) != DBUS_TYPE_UINT32) continue;
                Stream stream;
                dbus_message_iter_get_basic(&item, &stream.node);
                dbus_message_iter_next(&item);
                // An entry that is missing leaves its zeros: without a position the monitor counts
                // as being at 0, 0.
                forEntries(item, [&](const std::string& name, DBusMessageIter& v) {
                    if (name == "position") linux_desktops::readPair(v, stream.x, stream.y);
                    if (name == "size") linux_desktops::readPair(v, stream.width, stream.height);
                });
                // A stream without a size could hold no point in moveTo()'s test, so it is left
                // out here, and a Start with no other stream fails.
                if (stream.width > 0 && stream.height > 0) answer->streams.push_back(stream);
            }
        },
        kUserAnswerMs, [this, st, answer] {
            // The dialog's "Allow remote interaction" is off unless the user turns it on.
            if (!(answer->devices & kPointer))
                return fail(st, "the portal's dialog was answered without allowing remote interaction", kUserCancelled);
            // Passed as the user's no, because trying again would put the dialog up once more
            // right after it was answered.
            if (answer->streams.empty()) return fail(st, "the portal shares no monitor", kUserCancelled);
            // From here the session is the running one: the setup goes and session_ and streams_
            // are set before the callback, so the caller can move the pointer from within it.
            setup_.reset();
            session_ = st->session;
            streams_ = answer->streams;
            // A Start that gives no token leaves the earlier one in place.
            if (!answer->token.empty()) restoreToken_ = answer->token;
            st->opened(true, {});
        });
}

// The queue holds one reference to each message, so clearing it alone would leak them. The call
// already sent is not in here; sendNext() took it out.
void PortalRemoteDesktop::dropQueue() {
    for (DBusMessage* m : queue_) dbus_message_unref(m);
    queue_.clear();
}

// Ends a setup under way as well as a running session. The callback given to open() is not called
// for a setup ended here, and ended_ is not called either.
void PortalRemoteDesktop::close() {
    if (setup_) {
        // The dialog, if it is up, goes with its request.
        setup_->cancelled = true;
        if (!setup_->request.empty()) {
            DBusMessage* m = dbus_message_new_method_call(kPortal, setup_->request.c_str(),
                                                          linux_desktops::kPortalRequest, "Close");
            dbus_message_set_no_reply(m, TRUE);
            dbus_connection_send(bus_, m, nullptr);
            dbus_message_unref(m);
        }
        // If CreateSession has not answered yet there is no session to name; its callback in
        // request() closes the session when the answer comes.
        if (!setup_->session.empty()) closeSession(setup_->session);
        dbus_connection_flush(bus_);
        setup_.reset();
    }
    // inFlight_ is left as it is: the answer to that call is still due, and calls of a next
    // session wait for it as well.
    dropQueue();
    streams_.clear();
    if (session_.empty()) return;
    // Forgotten first: the Closed that answers this is not the user's.
    const std::string session = session_;
    session_.clear();
    closeSession(session);
}

void PortalRemoteDesktop::closeSession(const std::string& session) {
    DBusMessage* m = dbus_message_new_method_call(kPortal, session.c_str(), kSession, "Close");
    // Nothing waits for the answer, so none is asked for.
    dbus_message_set_no_reply(m, TRUE);
    dbus_connection_send(bus_, m, nullptr);
    dbus_message_unref(m);
    dbus_connection_flush(bus_);
}

void PortalRemoteDesktop::sendNext() {
    // One call at a time: with a press and a release queued, the press goes out and the release
    // stays until handle() sees the answer to the press.
    if (inFlight_ || queue_.empty() || !dbus_connection_get_is_connected(bus_)) return;
    DBusMessage* m = queue_.front();
    queue_.pop_front();
    uint32_t serial = 0;
    // D-Bus serials are never 0, so 0 can stand for "nothing on the way". libdbus takes its own
    // reference when it sends, so ours is dropped below in either case.
    if (dbus_connection_send(bus_, m, &serial)) inFlight_ = serial;
    dbus_message_unref(m);
}

namespace {

// A call on the session: the session, no options, then what `args` appends.
template <class Args>
DBusMessage* sessionCall(const std::string& session, const char* method, Args args) {
    DBusMessage* m = dbus_message_new_method_call(kPortal, kPortalPath, kRemoteDesktop, method);
    DBusMessageIter it;
    dbus_message_iter_init_append(m, &it);
    const char* path = session.c_str();
    dbus_message_iter_append_basic(&it, DBUS_TYPE_OBJECT_PATH, &path);
    appendEmptyOptions(it);
    args(it);
    return m;
}

}  // namespace

bool PortalRemoteDesktop::moveTo(int32_t x, int32_t y) {
    // True, as false is kept for a point on no shared monitor; without a session there is nothing
    // to send.
    if (!isOpen()) return true;
    // The stream of the monitor holding the point: the portal takes no
    // point outside the monitors the user shared.
    const Stream* on = nullptr;
    // Right and bottom edges are outside: with monitors 1920 wide at x = 0 and x = 1920, the point
    // x = 1920 belongs to the second only.
    for (const Stream& s : streams_)
        if (x >= s.x && x < s.x + s.width && y >= s.y && y < s.y + s.height) on = &s;
    if (!on) return false;
    const uint32_t node = on->node;
    // Counted from the stream's own corner: x = 2000 on a monitor at 1920 gives 80.
    const double sx = x - on->x, sy = y - on->y;
    // Only queued; it leaves with flush(), or from handle() once the call before it is answered.
    queue_.push_back(sessionCall(session_, "NotifyPointerMotionAbsolute", [&](DBusMessageIter& it) {
        dbus_message_iter_append_basic(&it, DBUS_TYPE_UINT32, &node);
        dbus_message_iter_append_basic(&it, DBUS_TYPE_DOUBLE, &sx);
        dbus_message_iter_append_basic(&it, DBUS_TYPE_DOUBLE, &sy);
    }));
    return true;
}

void PortalRemoteDesktop::button(uint32_t code, bool pressed) {
    if (!isOpen()) return;
    const int32_t button = static_cast<int32_t>(code);
    const uint32_t state = pressed ? 1 : 0;
    queue_.push_back(sessionCall(session_, "NotifyPointerButton", [&](DBusMessageIter& it) {
        dbus_message_iter_append_basic(&it, DBUS_TYPE_INT32, &button);
        dbus_message_iter_append_basic(&it, DBUS_TYPE_UINT32, &state);
    }));
}

void PortalRemoteDesktop::flush() {
    if (!bus_ || !dbus_connection_get_is_connected(bus_)) return;
    // Starts the queue if nothing is on the way; the rest follow from handle() as the answers
    // come, so read() has to be called for the queue to empty.
    sendNext();
    dbus_connection_flush(bus_);
}

void PortalRemoteDesktop::read() {
    if (!bus_) return;
    // Each answer lets the next call go, sent before the next read.
    linux_desktops::drainBus(bus_, fd(), true, [this](DBusMessage* message) { handle(message); });
    const bool connected = dbus_connection_get_is_connected(bus_);
    pending_.expire(connected);
    // Requests the portal never answered.
    const int64_t now = linux_desktops::monotonicMs();
    for (auto it = awaited_.begin(); it != awaited_.end();) {
        // Once the connection is lost no Response can come, so each request is given up on at
        // once, whatever its deadline.
        if (connected && it->second.deadlineMs > now) {
            ++it;
            continue;
        }
        // Taken out of the map before it is called: respond() may start a new try, which adds
        // entries to awaited_.
        Awaited late = std::move(it->second);
        it = awaited_.erase(it);
        late.respond(2, nullptr);
        it = awaited_.begin();  // the answer may have changed the map
    }
    // No answer can come any more, so the wait for one is lifted and the queue, which could not be
    // sent, is dropped.
    if (!connected) {
        inFlight_ = 0;
        dropQueue();
        if (isOpen()) ended();
    }
}

void PortalRemoteDesktop::handle(DBusMessage* message) {
    // First, so that replies to setup calls go to their own callbacks and are not looked at as
    // answers to moves or buttons.
    if (pending_.take(message)) return;
    const int type = dbus_message_get_type(message);
    if (type == DBUS_MESSAGE_TYPE_METHOD_RETURN || type == DBUS_MESSAGE_TYPE_ERROR) {
        // An error counts as an answer as well, so that one refused call does not hold up those
        // behind it. Other replies are ignored.
        if (inFlight_ && dbus_message_get_reply_serial(message) == inFlight_) {
            inFlight_ = 0;
            sendNext();
        }
        return;
    }
    const char* path = dbus_message_get_path(message);
    if (dbus_message_is_signal(message, linux_desktops::kPortalRequest, "Response") && path) {
        auto it = awaited_.find(path);
        if (it == awaited_.end()) return;
        // Moved out first, as in read(): the callback usually sends the next request and so
        // changes the map.
        Awaited answered = std::move(it->second);
        awaited_.erase(it);
        // Stands as a failure in case the signal cannot be read.
        uint32_t response = 2;
        DBusMessageIter results;
        readResponse(message, response, results);
        answered.respond(response, message);
        return;
    }
    if (dbus_message_is_signal(message, kSession, "Closed") && path && setup_ && setup_->session == path) {
        // Emptied so that fail() does not send a Close to a session that is already gone.
        setup_->session.clear();
        fail(setup_, "the portal closed the session", 2);
        return;
    }
    // After close() session_ is empty and equals no object path, so the signal for a session we
    // closed ourselves ends up here without effect.
    if (dbus_message_is_signal(message, kSession, "Closed") && path && session_ == path) ended();
}

// All state goes before the callback, so that isOpen() is false there and the owner may open again
// from within it.
void PortalRemoteDesktop::ended() {
    session_.clear();
    streams_.clear();
    dropQueue();
    if (ended_) ended_();
}

}  // namespace gnome
