#include "backends/gnome/remote_desktop.h"

#include <dbus/dbus.h>

#include <cstring>

#include "backends/gnome/bus_values.h"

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
    dbus_message_iter_init_append(m, &args);
    dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &dict);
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
    bus_ = openBus(address);
    if (!bus_) return;
    // Only mutter's own word that a session closed counts (the bus checks
    // who owns the name).
    dbus_bus_add_match(bus_,
                       "type='signal',sender='org.gnome.Mutter.RemoteDesktop',"
                       "interface='org.gnome.Mutter.RemoteDesktop.Session',member='Closed'",
                       nullptr);
}

RemoteDesktop::~RemoteDesktop() {
    if (!bus_) return;
    close();
    closeBus(bus_);
}

bool RemoteDesktop::offered() { return bus_ && dbus_bus_name_has_owner(bus_, kRemoteDesktop, nullptr); }

int RemoteDesktop::fd() const {
    int fd = -1;
    if (bus_ && dbus_connection_get_is_connected(bus_) && dbus_connection_get_unix_fd(bus_, &fd)) return fd;
    return -1;
}

DBusMessage* RemoteDesktop::call(const std::string& destination, const std::string& path, const char* interface,
                                 const char* method, const std::function<void(DBusMessage*)>& args,
                                 std::string& why) {
    DBusMessage* m = dbus_message_new_method_call(destination.c_str(), path.c_str(), interface, method);
    if (args) args(m);
    DBusError error;
    dbus_error_init(&error);
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus_, m, kCallTimeoutMs, &error);
    dbus_message_unref(m);
    if (!reply) {
        why = std::string(method) + ": " + (error.message ? error.message : "no answer");
        dbus_error_free(&error);
    }
    return reply;
}

bool RemoteDesktop::open(std::string& why, bool screenCast) {
    if (!bus_ || !dbus_connection_get_is_connected(bus_)) {
        why = "the session bus is not reachable";
        return false;
    }
    if (isOpen()) return true;
    // Absolute motion needs a screen cast, which needs PipeWire; without
    // it, relative motion is all there is.
    std::string castWhy = "no screen cast asked for";
    if (screenCast && startSession(true, castWhy)) return true;
    if (startSession(false, why)) return true;
    why = castWhy + "; without a screen cast: " + why;
    return false;
}

bool RemoteDesktop::startSession(bool withScreenCast, std::string& why) {
    DBusMessage* reply = call(kRemoteDesktop, kRemoteDesktopPath, kRemoteDesktop, "CreateSession", {}, why);
    if (!reply) return false;
    session_ = firstText(reply);
    dbus_message_unref(reply);
    if (session_.empty()) {
        why = "CreateSession gave no session";
        return false;
    }
    bool ok = true;
    if (!withScreenCast) {
        // To the corner of the monitor the pointer is on, one pixel over
        // its right or bottom edge onto the next, and so on.
        bool scaled = false;
        const size_t count = monitors(scaled, why).size();
        walk_.clear();
        for (size_t k = 1; k < count; ++k)
            walk_.insert(walk_.end(), {{kToTheCorner, kToTheCorner}, {1, 0}, {kToTheCorner, kToTheCorner}, {0, 1}});
        walk_.push_back({kToTheCorner, kToTheCorner});
    } else {
        reply = call(kRemoteDesktop, session_, kProperties, "Get",
                     [](DBusMessage* m) { appendStrings(m, kRemoteSession, "SessionId"); }, why);
        const std::string id = reply ? firstText(reply) : std::string();
        if (reply) dbus_message_unref(reply);
        ok = !id.empty() && recordMonitors(id, why);
    }
    if (ok) {
        reply = call(kRemoteDesktop, session_, kRemoteSession, "Start", {}, why);
        ok = reply != nullptr;
        if (reply) dbus_message_unref(reply);
    }
    if (ok) {
        // mutter is slow to take the first input of a new device: a move by
        // nothing, waited for, so that the first passes are not dropped.
        reply = call(kRemoteDesktop, session_, kRemoteSession, "NotifyPointerMotionRelative",
                     [](DBusMessage* m) {
                         const double none = 0;
                         dbus_message_append_args(m, DBUS_TYPE_DOUBLE, &none, DBUS_TYPE_DOUBLE, &none, DBUS_TYPE_INVALID);
                     },
                     why);
        if (reply) dbus_message_unref(reply);
    }
    if (!ok) stopSession();
    return ok;
}

std::vector<RemoteDesktop::Monitor> RemoteDesktop::monitors(bool& scaled, std::string& why) {
    std::vector<Monitor> out;
    DBusMessage* reply = call(kDisplayConfig, kDisplayConfigPath, kDisplayConfig, "GetCurrentState", {}, why);
    if (!reply) return out;
    // (u serial, a(...) monitors, a(iiduba(ssss)a{sv}) logical monitors, a{sv} properties)
    DBusMessageIter it;
    dbus_message_iter_init(reply, &it);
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
                if (dbus_message_iter_get_arg_type(&monitor) != DBUS_TYPE_STRING) continue;
                const char* connector = nullptr;
                dbus_message_iter_get_basic(&monitor, &connector);
                out.push_back({connector, scale});
            }
        }
    }
    // Streams are in the monitor's own pixels: where the layout is in
    // logical pixels (layout mode 1), those are the layout's times its scale.
    scaled = false;
    dbus_message_iter_next(&it);
    forEntries(it, [&](const std::string& key, DBusMessageIter& variant) {
        DBusMessageIter value;
        dbus_message_iter_recurse(&variant, &value);
        if (key == "layout-mode" && dbus_message_iter_get_arg_type(&value) == DBUS_TYPE_UINT32) {
            uint32_t mode = 0;
            dbus_message_iter_get_basic(&value, &mode);
            scaled = mode == 1;
        }
    });
    dbus_message_unref(reply);
    if (out.empty() && why.empty()) why = "mutter names no monitor";
    return out;
}

bool RemoteDesktop::recordMonitors(const std::string& sessionId, std::string& why) {
    bool scaled = false;
    const std::vector<Monitor> shown = monitors(scaled, why);
    if (shown.empty()) return false;
    DBusMessage* reply = call(kScreenCast, kScreenCastPath, kScreenCast, "CreateSession",
                              [&](DBusMessage* m) { appendOptions(m, "remote-desktop-session-id", sessionId); }, why);
    if (!reply) return false;
    screenCast_ = firstText(reply);
    dbus_message_unref(reply);
    for (const Monitor& monitor : shown) {
        reply = call(kScreenCast, screenCast_, kScreenCastSession, "RecordMonitor",
                     [&](DBusMessage* m) {
                         const char* connector = monitor.connector.c_str();
                         dbus_message_append_args(m, DBUS_TYPE_STRING, &connector, DBUS_TYPE_INVALID);
                         appendOptions(m, nullptr, {});
                     },
                     why);
        if (!reply) return false;
        Stream stream;
        stream.path = firstText(reply);
        stream.scale = scaled ? monitor.scale : 1;
        dbus_message_unref(reply);
        // Where the stream's monitor is in the layout.
        reply = call(kScreenCast, stream.path, kProperties, "Get",
                     [](DBusMessage* m) { appendStrings(m, kScreenCastStream, "Parameters"); }, why);
        if (!reply) return false;
        DBusMessageIter it, dict;
        if (dbus_message_iter_init(reply, &it) && dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_VARIANT) {
            dbus_message_iter_recurse(&it, &dict);
            forEntries(dict, [&](const std::string& key, DBusMessageIter& variant) {
                if (key == "position") readPair(variant, stream.x, stream.y);
                if (key == "size") readPair(variant, stream.width, stream.height);
            });
        }
        dbus_message_unref(reply);
        if (stream.width > 0 && stream.height > 0) streams_.push_back(stream);
    }
    if (streams_.empty()) why = "no monitor could be recorded";
    return !streams_.empty();
}

void RemoteDesktop::stopSession() {
    if (session_.empty()) return;
    // Forgotten first: the Closed that answers this Stop is not the user's.
    const std::string session = session_;
    session_.clear();
    screenCast_.clear();
    streams_.clear();
    DBusMessage* m = dbus_message_new_method_call(kRemoteDesktop, session.c_str(), kRemoteSession, "Stop");
    send(m);
    flush();
}

void RemoteDesktop::close() { stopSession(); }

void RemoteDesktop::send(DBusMessage* message) {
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
        for (const auto& [dx, dy] : walk_) relative(dx, dy);
        relative(x - cornerX_, y - cornerY_);
        return true;
    }
    // The monitor holding the point; a point on none lands on the nearest
    // edge of the first, as mutter clamps it.
    const Stream* on = &streams_.front();
    for (const Stream& s : streams_)
        if (x >= s.x && x < s.x + s.width && y >= s.y && y < s.y + s.height) on = &s;
    const char* stream = on->path.c_str();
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
    const dbus_bool_t state = pressed;
    DBusMessage* m =
        dbus_message_new_method_call(kRemoteDesktop, session_.c_str(), kRemoteSession, "NotifyPointerButton");
    dbus_message_append_args(m, DBUS_TYPE_INT32, &button, DBUS_TYPE_BOOLEAN, &state, DBUS_TYPE_INVALID);
    send(m);
}

void RemoteDesktop::key(uint32_t keysym, bool pressed) {
    if (!isOpen()) return;
    const dbus_bool_t state = pressed;
    DBusMessage* m =
        dbus_message_new_method_call(kRemoteDesktop, session_.c_str(), kRemoteSession, "NotifyKeyboardKeysym");
    dbus_message_append_args(m, DBUS_TYPE_UINT32, &keysym, DBUS_TYPE_BOOLEAN, &state, DBUS_TYPE_INVALID);
    send(m);
}

void RemoteDesktop::flush() {
    if (bus_ && dbus_connection_get_is_connected(bus_)) dbus_connection_flush(bus_);
}

void RemoteDesktop::read() {
    if (!bus_) return;
    drainBus(bus_, fd(), false, [this](DBusMessage* message) { handle(message); });
    if (!dbus_connection_get_is_connected(bus_)) {
        unanswered_ = 0;
        if (isOpen()) {
            session_.clear();
            streams_.clear();
            if (ended_) ended_();
        }
    }
}

void RemoteDesktop::handle(DBusMessage* message) {
    const int type = dbus_message_get_type(message);
    if (type == DBUS_MESSAGE_TYPE_METHOD_RETURN || type == DBUS_MESSAGE_TYPE_ERROR) {
        if (unanswered_ > 0) --unanswered_;
        return;
    }
    const char* path = dbus_message_get_path(message);
    if (dbus_message_is_signal(message, kRemoteSession, "Closed") && path && session_ == path) {
        session_.clear();
        screenCast_.clear();
        streams_.clear();
        if (ended_) ended_();
    }
}

}  // namespace gnome
