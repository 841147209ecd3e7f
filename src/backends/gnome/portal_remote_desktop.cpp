// The portal's protocol: each of CreateSession, SelectDevices, SelectSources
// and Start returns at once with a request object and answers later with
// that request's Response signal (0: done; 1: the user said no; 2: it
// failed). Start is where the portal shows its dialog. The moves and
// buttons then go by plain calls on the session.
#include "backends/gnome/portal_remote_desktop.h"

#include <dbus/dbus.h>

#include <algorithm>
#include <chrono>

#include "backends/gnome/bus_values.h"

namespace gnome {

namespace {

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kRemoteDesktop = "org.freedesktop.portal.RemoteDesktop";
constexpr const char* kScreenCast = "org.freedesktop.portal.ScreenCast";
constexpr const char* kSession = "org.freedesktop.portal.Session";
constexpr uint32_t kPointer = 2;            // SelectDevices' device types
constexpr uint32_t kMonitor = 1;            // SelectSources' source types
constexpr uint32_t kWhileRunning = 1;       // persist_mode: until the program ends
constexpr int kCallMs = 10000;              // the portal may first have to be started
constexpr int kUserAnswerMs = 120000;       // the dialog is the user's to answer
constexpr uint32_t kUserCancelled = 1;

int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// One entry of an a{sv}: the key and a variant of one basic value.
template <class T>
void appendEntry(DBusMessageIter& dict, const char* key, int type, const T& value) {
    const char signature[2] = {static_cast<char>(type), 0};
    DBusMessageIter entry, variant;
    dbus_message_iter_open_container(&dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
    dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
    dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, signature, &variant);
    dbus_message_iter_append_basic(&variant, type, &value);
    dbus_message_iter_close_container(&entry, &variant);
    dbus_message_iter_close_container(&dict, &entry);
}

void appendEmptyOptions(DBusMessageIter& args) {
    DBusMessageIter dict;
    dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &dict);
    dbus_message_iter_close_container(&args, &dict);
}

}  // namespace

PortalRemoteDesktop::PortalRemoteDesktop(const std::string& address) {
    bus_ = openBus(address);
    if (!bus_) return;
    // Request and session objects are named after the caller: ":1.42" is 1_42.
    sender_ = dbus_bus_get_unique_name(bus_) + 1;
    std::replace(sender_.begin(), sender_.end(), '.', '_');
    // Signals from the portal alone (the bus checks who owns its name).
    dbus_bus_add_match(bus_,
                       "type='signal',sender='org.freedesktop.portal.Desktop',"
                       "interface='org.freedesktop.portal.Request',member='Response'",
                       nullptr);
    dbus_bus_add_match(bus_,
                       "type='signal',sender='org.freedesktop.portal.Desktop',"
                       "interface='org.freedesktop.portal.Session',member='Closed'",
                       nullptr);
}

PortalRemoteDesktop::~PortalRemoteDesktop() {
    if (!bus_) return;
    close();
    closeBus(bus_);
}

bool PortalRemoteDesktop::offered() {
    if (!bus_ || !dbus_connection_get_is_connected(bus_)) return false;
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
    int fd = -1;
    if (bus_ && dbus_connection_get_is_connected(bus_) && dbus_connection_get_unix_fd(bus_, &fd)) return fd;
    return -1;
}

uint32_t PortalRemoteDesktop::version() {
    DBusMessage* m =
        dbus_message_new_method_call(kPortal, kPortalPath, "org.freedesktop.DBus.Properties", "Get");
    const char* interface = kRemoteDesktop;
    const char* property = "version";
    dbus_message_append_args(m, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &property, DBUS_TYPE_INVALID);
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus_, m, kCallMs, nullptr);
    dbus_message_unref(m);
    uint32_t version = 0;
    DBusMessageIter it, value;
    if (reply && dbus_message_iter_init(reply, &it) && dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_VARIANT) {
        dbus_message_iter_recurse(&it, &value);
        if (dbus_message_iter_get_arg_type(&value) == DBUS_TYPE_UINT32) dbus_message_iter_get_basic(&value, &version);
    }
    if (reply) dbus_message_unref(reply);
    return version;
}

// Calls `method` with the arguments `lead` appends and then an options
// dictionary (the request's token and what `options` appends), and waits
// for its Response; `results` sees each entry of the answer's results.
bool PortalRemoteDesktop::request(const char* interface, const char* method,
                                  const std::function<void(DBusMessageIter&)>& lead,
                                  const std::function<void(DBusMessageIter&)>& options, const Results& results,
                                  int timeoutMs, uint32_t& response, std::string& why) {
    response = 2;
    const std::string token = "zembrul_" + std::to_string(++tokens_);
    DBusMessage* m = dbus_message_new_method_call(kPortal, kPortalPath, interface, method);
    DBusMessageIter args, dict;
    dbus_message_iter_init_append(m, &args);
    if (lead) lead(args);
    dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &dict);
    const char* handleToken = token.c_str();
    appendEntry(dict, "handle_token", DBUS_TYPE_STRING, handleToken);
    if (options) options(dict);
    dbus_message_iter_close_container(&args, &dict);
    DBusError error;
    dbus_error_init(&error);
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus_, m, kCallMs, &error);
    dbus_message_unref(m);
    if (!reply) {
        why = std::string(method) + ": " + (error.message ? error.message : "no answer");
        dbus_error_free(&error);
        return false;
    }
    std::string requestPath = firstText(reply);
    dbus_message_unref(reply);
    if (requestPath.empty()) requestPath = std::string(kPortalPath) + "/request/" + sender_ + "/" + token;

    const int64_t deadline = nowMs() + timeoutMs;
    while (dbus_connection_get_is_connected(bus_)) {
        while (DBusMessage* message = dbus_connection_pop_message(bus_)) {
            const char* path = dbus_message_get_path(message);
            if (dbus_message_is_signal(message, "org.freedesktop.portal.Request", "Response") && path &&
                requestPath == path) {
                DBusMessageIter it;
                if (dbus_message_iter_init(message, &it) && dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_UINT32) {
                    dbus_message_iter_get_basic(&it, &response);
                    if (response == 0 && dbus_message_iter_next(&it) && results) forEntries(it, results);
                }
                dbus_message_unref(message);
                if (response != 0)
                    why = std::string(method) + ": " + (response == kUserCancelled ? "the user said no" : "the portal failed");
                return response == 0;
            }
            handle(message);
            dbus_message_unref(message);
        }
        const int64_t left = deadline - nowMs();
        if (left <= 0) break;
        dbus_connection_read_write(bus_, static_cast<int>(std::min<int64_t>(left, 200)));
    }
    why = std::string(method) + ": no answer from the portal";
    return false;
}

bool PortalRemoteDesktop::startSession(bool persist, uint32_t& response, std::string& why) {
    const std::string sessionToken = "zembrul_session_" + std::to_string(++tokens_);
    std::string session;
    if (!request(kRemoteDesktop, "CreateSession", {},
                 [&](DBusMessageIter& dict) {
                     const char* text = sessionToken.c_str();
                     appendEntry(dict, "session_handle_token", DBUS_TYPE_STRING, text);
                 },
                 [&](const std::string& key, DBusMessageIter& variant) {
                     DBusMessageIter value;
                     dbus_message_iter_recurse(&variant, &value);
                     const int type = dbus_message_iter_get_arg_type(&value);
                     if (key != "session_handle" || (type != DBUS_TYPE_STRING && type != DBUS_TYPE_OBJECT_PATH)) return;
                     const char* text = nullptr;
                     dbus_message_iter_get_basic(&value, &text);
                     session = text;
                 },
                 kCallMs, response, why))
        return false;
    if (session.empty()) {
        why = "CreateSession gave no session";
        return false;
    }
    // session_ is set only once the session runs: till then, its Closed is
    // no news to the caller.
    auto onSession = [&](DBusMessageIter& args) {
        const char* path = session.c_str();
        dbus_message_iter_append_basic(&args, DBUS_TYPE_OBJECT_PATH, &path);
    };
    std::vector<Stream> streams;
    std::string token;
    uint32_t devices = 0;
    const bool ok =
        request(kRemoteDesktop, "SelectDevices", onSession,
                [&](DBusMessageIter& dict) {
                    appendEntry(dict, "types", DBUS_TYPE_UINT32, kPointer);
                    if (!persist) return;
                    appendEntry(dict, "persist_mode", DBUS_TYPE_UINT32, kWhileRunning);
                    const char* restore = restoreToken_.c_str();
                    if (!restoreToken_.empty()) appendEntry(dict, "restore_token", DBUS_TYPE_STRING, restore);
                },
                {}, kCallMs, response, why) &&
        request(kScreenCast, "SelectSources", onSession,
                [&](DBusMessageIter& dict) {
                    appendEntry(dict, "types", DBUS_TYPE_UINT32, kMonitor);
                    const dbus_bool_t multiple = TRUE;
                    appendEntry(dict, "multiple", DBUS_TYPE_BOOLEAN, multiple);
                },
                {}, kCallMs, response, why) &&
        request(kRemoteDesktop, "Start",
                [&](DBusMessageIter& args) {
                    onSession(args);
                    const char* parentWindow = "";
                    dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &parentWindow);
                },
                {},
                [&](const std::string& key, DBusMessageIter& variant) {
                    DBusMessageIter value;
                    dbus_message_iter_recurse(&variant, &value);
                    const int type = dbus_message_iter_get_arg_type(&value);
                    if (key == "devices" && type == DBUS_TYPE_UINT32) dbus_message_iter_get_basic(&value, &devices);
                    if (key == "restore_token" && type == DBUS_TYPE_STRING) {
                        const char* text = nullptr;
                        dbus_message_iter_get_basic(&value, &text);
                        token = text;
                    }
                    if (key != "streams" || type != DBUS_TYPE_ARRAY) return;
                    // a(ua{sv}): each stream's PipeWire node and where its monitor is.
                    DBusMessageIter items, item;
                    for (dbus_message_iter_recurse(&value, &items);
                         dbus_message_iter_get_arg_type(&items) == DBUS_TYPE_STRUCT; dbus_message_iter_next(&items)) {
                        dbus_message_iter_recurse(&items, &item);
                        if (dbus_message_iter_get_arg_type(&item) != DBUS_TYPE_UINT32) continue;
                        Stream stream;
                        dbus_message_iter_get_basic(&item, &stream.node);
                        dbus_message_iter_next(&item);
                        forEntries(item, [&](const std::string& name, DBusMessageIter& v) {
                            if (name == "position") readPair(v, stream.x, stream.y);
                            if (name == "size") readPair(v, stream.width, stream.height);
                        });
                        if (stream.width > 0 && stream.height > 0) streams.push_back(stream);
                    }
                },
                kUserAnswerMs, response, why);
    // The dialog's "Allow remote interaction" is off unless the user turns it on.
    if (ok && !(devices & kPointer)) why = "the portal's dialog was answered without allowing remote interaction";
    else if (ok && streams.empty()) why = "the portal shares no monitor";
    if (!ok || !(devices & kPointer) || streams.empty()) {
        closeSession(session);
        return false;
    }
    session_ = session;
    streams_ = streams;
    if (!token.empty()) restoreToken_ = token;
    return true;
}

bool PortalRemoteDesktop::open(std::string& why, bool) {
    if (!bus_ || !dbus_connection_get_is_connected(bus_)) {
        why = "the session bus is not reachable";
        return false;
    }
    if (isOpen()) return true;
    uint32_t response = 0;
    // Remembered sessions came with the portal's version 2; a portal may
    // still refuse them (GNOME 43's does): then it is asked without.
    if (!persistRefused_ && version() >= 2) {
        if (startSession(true, response, why)) return true;
        if (response == kUserCancelled) return false;
        persistRefused_ = true;
        restoreToken_.clear();
    }
    return startSession(false, response, why);
}

void PortalRemoteDesktop::dropQueue() {
    for (DBusMessage* m : queue_) dbus_message_unref(m);
    queue_.clear();
}

void PortalRemoteDesktop::close() {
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
    dbus_message_set_no_reply(m, TRUE);
    dbus_connection_send(bus_, m, nullptr);
    dbus_message_unref(m);
    dbus_connection_flush(bus_);
}

void PortalRemoteDesktop::sendNext() {
    if (inFlight_ || queue_.empty() || !dbus_connection_get_is_connected(bus_)) return;
    DBusMessage* m = queue_.front();
    queue_.pop_front();
    uint32_t serial = 0;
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
    if (!isOpen()) return true;
    // The stream of the monitor holding the point: the portal takes no
    // point outside the monitors the user shared.
    const Stream* on = nullptr;
    for (const Stream& s : streams_)
        if (x >= s.x && x < s.x + s.width && y >= s.y && y < s.y + s.height) on = &s;
    if (!on) return false;
    const uint32_t node = on->node;
    const double sx = x - on->x, sy = y - on->y;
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
    sendNext();
    dbus_connection_flush(bus_);
}

void PortalRemoteDesktop::read() {
    if (!bus_) return;
    // Each answer lets the next call go, sent before the next read.
    drainBus(bus_, fd(), true, [this](DBusMessage* message) { handle(message); });
    if (!dbus_connection_get_is_connected(bus_)) {
        inFlight_ = 0;
        dropQueue();
        if (isOpen()) ended();
    }
}

void PortalRemoteDesktop::handle(DBusMessage* message) {
    const int type = dbus_message_get_type(message);
    if (type == DBUS_MESSAGE_TYPE_METHOD_RETURN || type == DBUS_MESSAGE_TYPE_ERROR) {
        if (inFlight_ && dbus_message_get_reply_serial(message) == inFlight_) {
            inFlight_ = 0;
            sendNext();
        }
        return;
    }
    const char* path = dbus_message_get_path(message);
    if (dbus_message_is_signal(message, kSession, "Closed") && path && session_ == path) ended();
}

void PortalRemoteDesktop::ended() {
    session_.clear();
    streams_.clear();
    dropQueue();
    if (ended_) ended_();
}

}  // namespace gnome
