// The portal's protocol: every call returns at once with a request object
// and answers later with that request's Response signal. CreateSession makes
// a session; BindShortcuts gives it the shortcuts, which the portal may first
// show to the user. Portals that take the shortcuts already with
// CreateSession (KDE Plasma 5.27's does, and binds nothing later) say so in
// its answer, and are not asked again. Activated names a shortcut pressed.
#include "backends/linux/portal_shortcuts.h"

#include <dbus/dbus.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "backends/linux/bus_values.h"
#include "backends/linux/linux_desktops.h"
#include "backends/linux/portal.h"

namespace unix_commands {

namespace {

using linux_desktops::appendEntry;
using linux_desktops::appendString;
using linux_desktops::kPortal;
using linux_desktops::kPortalPath;

constexpr const char* kShortcutsInterface = "org.freedesktop.portal.GlobalShortcuts";

// a(sa{sv}): each shortcut's id with its description and preferred trigger.
void appendShortcuts(DBusMessageIter& into, const std::vector<PortalShortcuts::Shortcut>& shortcuts) {
    // Serves both calls: CreateSession passes the iterator of a variant, BindShortcuts that of its
    // arguments. Containers must be closed in the reverse order of opening, before anything more
    // is appended to their parent.
    DBusMessageIter array;
    dbus_message_iter_open_container(&into, DBUS_TYPE_ARRAY, "(sa{sv})", &array);
    for (const PortalShortcuts::Shortcut& s : shortcuts) {
        DBusMessageIter item, options;
        // libdbus takes the address of a char pointer for strings, so the pointer needs a variable
        // of its own.
        const char* id = s.id.c_str();
        dbus_message_iter_open_container(&array, DBUS_TYPE_STRUCT, nullptr, &item);
        dbus_message_iter_append_basic(&item, DBUS_TYPE_STRING, &id);
        dbus_message_iter_open_container(&item, DBUS_TYPE_ARRAY, "{sv}", &options);
        appendString(options, "description", s.description);
        appendString(options, "preferred_trigger", s.trigger);
        dbus_message_iter_close_container(&item, &options);
        dbus_message_iter_close_container(&array, &item);
    }
    dbus_message_iter_close_container(&into, &array);
}

// What a Response's results (a{sv}) say: the session's handle, and the ids
// of the shortcuts the session holds.
struct Results {
    // Stays empty when the answer names no session; the path worked out in the constructor then
    // remains in use.
    std::string sessionHandle;
    std::vector<std::string> shortcutIds;
};

// Picks the two known keys out of the dictionary and passes over other keys and values of
// unexpected type, so a sparse answer gives empty fields and no failure.
Results readResults(DBusMessageIter& dict) {
    Results r;
    linux_desktops::forEntries(dict, [&](const std::string& key, DBusMessageIter& variant) {
        DBusMessageIter value;
        dbus_message_iter_recurse(&variant, &value);
        const int type = dbus_message_iter_get_arg_type(&value);
        // The type is checked first because dbus_message_iter_get_basic writes whatever the value
        // holds: only string-like types yield a char pointer.
        if (key == "session_handle" && (type == DBUS_TYPE_STRING || type == DBUS_TYPE_OBJECT_PATH)) {
            const char* handle = nullptr;
            dbus_message_iter_get_basic(&value, &handle);
            // The text belongs to the message, which poll() releases after handling, so it is
            // copied here.
            r.sessionHandle = handle;
        } else if (key == "shortcuts" && type == DBUS_TYPE_ARRAY) {
            DBusMessageIter items;
            for (dbus_message_iter_recurse(&value, &items); dbus_message_iter_get_arg_type(&items) == DBUS_TYPE_STRUCT;
                 dbus_message_iter_next(&items)) {
                DBusMessageIter item;
                dbus_message_iter_recurse(&items, &item);
                if (dbus_message_iter_get_arg_type(&item) != DBUS_TYPE_STRING) continue;
                const char* id = nullptr;
                dbus_message_iter_get_basic(&item, &id);
                r.shortcutIds.emplace_back(id);
            }
        }
    });
    return r;
}

}  // namespace

// Opens the bus, subscribes to the signals and sends CreateSession, without waiting for the
// answer; poll() carries the exchange on from there. Failure throws nothing here: the object just
// stays without a working session.
PortalShortcuts::PortalShortcuts(std::vector<Shortcut> shortcuts, Fired fired)
    : shortcuts_(std::move(shortcuts)), fired_(std::move(fired)) {
    const std::string address = platform::sessionBusAddress();
    if (address.empty()) return;  // no session bus: no portal, quietly
    std::string why;
    bus_ = linux_desktops::openBus(address, &why);
    if (!bus_) {
        std::fprintf(stderr, "zembrul: the session bus cannot be reached (%s); no desktop shortcuts\n", why.c_str());
        return;
    }
    // Must come before the session and request paths are built, since both contain this token.
    sender_ = linux_desktops::busNameToken(bus_);
    // Both matches go out before the first call, or a quick Response could pass before the bus
    // knows to deliver it.
    linux_desktops::matchPortalSignal(bus_, linux_desktops::kPortalRequest, "Response");
    linux_desktops::matchPortalSignal(bus_, kShortcutsInterface, "Activated");

    const std::string sessionToken = "zembrul";
    // The path follows from the caller's name and the token: for ":1.42" it ends in
    // "/session/1_42/zembrul". The answer to CreateSession may replace it.
    session_ = std::string(kPortalPath) + "/session/" + sender_ + "/" + sessionToken;
    const std::string requestToken = linux_desktops::nextToken(tokens_);
    DBusMessage* m = dbus_message_new_method_call(kPortal, kPortalPath, kShortcutsInterface, "CreateSession");
    DBusMessageIter args, options;
    dbus_message_iter_init_append(m, &args);
    dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &options);
    appendString(options, "handle_token", requestToken);
    appendString(options, "session_handle_token", sessionToken);
    appendEntry(options, "shortcuts", "a(sa{sv})", [&](DBusMessageIter& variant) { appendShortcuts(variant, shortcuts_); });
    dbus_message_iter_close_container(&args, &options);
    // The state advances only once the message is queued; on failure call() has already given up.
    if (call("CreateSession", requestToken, m)) state_ = State::Creating;
}

PortalShortcuts::~PortalShortcuts() { disconnect(); }

int PortalShortcuts::fd() const { return linux_desktops::connectionFd(bus_); }

// Calling it again does nothing, because bus_ is null by then; the destructor relies on this after
// an explicit disconnect.
void PortalShortcuts::disconnect() {
    if (!bus_) return;
    linux_desktops::closeBus(bus_);
    bus_ = nullptr;
    state_ = State::Off;
}

// Ends the exchange but leaves the bus open, so poll() still drains messages, while Activated
// signals are ignored in this state.
void PortalShortcuts::giveUp(const std::string& why) {
    std::fprintf(stderr, "zembrul: the desktop's global shortcuts are not available: %s\n", why.c_str());
    state_ = State::Off;
}

// Sends a portal call (the message is taken) whose answer will come as the
// Response of the request named by `requestToken`.
bool PortalShortcuts::call(const char* method, const std::string& requestToken, DBusMessage* message) {
    // Set before sending, so that a Response arriving ahead of the method return is recognised.
    // The serial stored by the send below ties errors and returns to this call; a later call
    // overwrites both, so one call is tracked at a time.
    request_ = linux_desktops::requestPath(sender_, requestToken);
    const bool sent = dbus_connection_send(bus_, message, &callSerial_);
    // A queued message is held by libdbus through its own reference, so this one can be dropped
    // whether or not the send worked.
    dbus_message_unref(message);
    if (!sent) {
        giveUp(std::string("cannot send ") + method);
        return false;
    }
    // Pushes the message out now; otherwise it could sit in the queue until the next poll().
    dbus_connection_flush(bus_);
    return true;
}

// Second step, taken when the session's answer did not list each shortcut. It needs the final
// session_ path, and takes a fresh token: "zembrul_2" after the constructor's "zembrul_1".
void PortalShortcuts::bind() {
    const std::string requestToken = linux_desktops::nextToken(tokens_);
    DBusMessage* m = dbus_message_new_method_call(kPortal, kPortalPath, kShortcutsInterface, "BindShortcuts");
    DBusMessageIter args, options;
    const char* session = session_.c_str();
    const char* parentWindow = "";
    dbus_message_iter_init_append(m, &args);
    // The order of arguments is fixed by the method's signature: session, shortcuts, parent
    // window, options.
    dbus_message_iter_append_basic(&args, DBUS_TYPE_OBJECT_PATH, &session);
    appendShortcuts(args, shortcuts_);
    dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &parentWindow);
    dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &options);
    appendString(options, "handle_token", requestToken);
    dbus_message_iter_close_container(&args, &options);
    if (call("BindShortcuts", requestToken, m)) state_ = State::Binding;
}

void PortalShortcuts::poll() {
    if (!bus_) return;
    // A timeout of 0 reads and writes what is possible without blocking the event loop.
    dbus_connection_read_write(bus_, 0);
    // One read can bring several messages. They are drained here because those already in
    // libdbus's queue no longer make the descriptor readable.
    while (DBusMessage* message = dbus_connection_pop_message(bus_)) {
        handle(message);
        dbus_message_unref(message);
    }
    // Checked after the loop, so messages received before the loss still count. giveUp() turns the
    // state Off, which keeps the loss from being reported on each later poll.
    if (!connected() && state_ != State::Off) giveUp("the session bus closed the connection");
}

bool PortalShortcuts::connected() const { return bus_ && dbus_connection_get_is_connected(bus_); }

// Sorts incoming messages: errors and returns are matched to the last call by serial, Responses by
// the request's path, and Activated signals by the session. Anything else is dropped.
void PortalShortcuts::handle(DBusMessage* message) {
    const int type = dbus_message_get_type(message);
    // An error counts only while an answer is awaited; with the shortcuts bound or given up it
    // changes nothing.
    if (type == DBUS_MESSAGE_TYPE_ERROR && dbus_message_get_reply_serial(message) == callSerial_ &&
        (state_ == State::Creating || state_ == State::Binding)) {
        // No portal, or one without global shortcuts: the usual case outside
        // a few desktops, so nothing is said about it.
        const char* name = dbus_message_get_error_name(message);
        const bool absent = name && (std::strcmp(name, DBUS_ERROR_SERVICE_UNKNOWN) == 0 ||
                                     std::strcmp(name, DBUS_ERROR_UNKNOWN_METHOD) == 0 ||
                                     std::strcmp(name, DBUS_ERROR_UNKNOWN_INTERFACE) == 0 ||
                                     std::strcmp(name, DBUS_ERROR_NAME_HAS_NO_OWNER) == 0);
        if (absent) {
            state_ = State::Off;
        } else {
            const char* text = nullptr;
            // If the error's first argument is not a string, text stays null and the message falls
            // back to the error's name.
            dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID);
            giveUp(text ? text : (name ? name : "the portal refused"));
        }
        return;
    }
    if (type == DBUS_MESSAGE_TYPE_METHOD_RETURN && dbus_message_get_reply_serial(message) == callSerial_) {
        // The request's object; portals older than the predictable names
        // answer with another one.
        const char* handle = nullptr;
        if (dbus_message_get_args(message, nullptr, DBUS_TYPE_OBJECT_PATH, &handle, DBUS_TYPE_INVALID)) request_ = handle;
        return;
    }
    if (type != DBUS_MESSAGE_TYPE_SIGNAL) return;
    const char* path = dbus_message_get_path(message);
    if (!path) return;
    // The match rule also lets through Responses to other requests, so the path decides. Once
    // answered, request_ is empty and equals no object path.
    if (dbus_message_is_signal(message, linux_desktops::kPortalRequest, "Response") && request_ == path) {
        answered(message);
    } else if (dbus_message_is_signal(message, kShortcutsInterface, "Activated")) {
        const char* session = nullptr;
        const char* id = nullptr;
        dbus_uint64_t timestamp = 0;
        if (!dbus_message_get_args(message, nullptr, DBUS_TYPE_OBJECT_PATH, &session, DBUS_TYPE_STRING, &id,
                                   DBUS_TYPE_UINT64, &timestamp, DBUS_TYPE_INVALID))
            return;
        // Signals of another session are not ours. Binding need not have been confirmed: a press
        // that arrives while the answer is pending is accepted.
        if (session_ != session || state_ == State::Off) return;
        // Copies the id out of the message; the check below lets the callback see only ids given
        // to the constructor.
        const std::string shortcut = id;
        if (std::any_of(shortcuts_.begin(), shortcuts_.end(), [&](const Shortcut& s) { return s.id == shortcut; }))
            fired_(shortcut);
    }
}

// Moves the state on from a Response: Creating leads to Bound or to bind(), Binding to Bound, and
// a non-zero code to Off. A Response without a code changes nothing, so the request stays open.
void PortalShortcuts::answered(DBusMessage* response) {
    DBusMessageIter args;
    uint32_t code = 2;
    if (!linux_desktops::readResponse(response, code, args)) return;
    // Cleared before bind() can run, since that stores the path of the next request here; clearing
    // afterwards would lose it and BindShortcuts would go unanswered.
    request_.clear();
    if (code != 0) {
        giveUp(code == 1 ? "the user declined them" : "the portal could not set them up");
        return;
    }
    const Results results = readResults(args);
    if (state_ == State::Creating) {
        // The portal's own handle takes precedence over the predicted path, as bind() and the
        // Activated check must both use the real one.
        if (!results.sessionHandle.empty()) session_ = results.sessionHandle;
        // Each id must be in the answer. If two were sent and one is listed, bind() sends both
        // again. With no shortcuts at all this is true, and nothing is bound.
        const bool allHeld = std::all_of(shortcuts_.begin(), shortcuts_.end(), [&](const Shortcut& s) {
            return std::find(results.shortcutIds.begin(), results.shortcutIds.end(), s.id) != results.shortcutIds.end();
        });
        if (allHeld)
            state_ = State::Bound;
        else
            bind();
    } else if (state_ == State::Binding) {
        state_ = State::Bound;
    }
}

}  // namespace unix_commands

// Never libdbus's own fallback, which would start a bus of its own for an
// X display.
std::string platform::sessionBusAddress() {
    // A variable that is set but empty counts as unset, here and for the runtime directory.
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) return address;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) return {};
    const std::string path = std::string(runtime) + "/bus";
    struct stat st{};
    // Something other than a socket at that path means no bus, so the caller gets an empty
    // address.
    if (stat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return {};
    // Characters such as commas have a meaning in bus addresses and must be escaped: a comma
    // becomes "%2c", while "/run/user/1000/bus" stays as it is. The result is null when memory
    // runs out.
    char* escaped = dbus_address_escape_value(path.c_str());
    if (!escaped) return {};
    std::string address = std::string("unix:path=") + escaped;
    // The text came from libdbus's allocator and must go back to it, after the copy above.
    dbus_free(escaped);
    return address;
}
