// The session bus connection of mutter's remote desktop and of the
// portal's, and reading the values they answer with (libdbus iterators).
#pragma once

#include <dbus/dbus.h>
#include <poll.h>

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>

namespace linux_desktops {

// A private connection to the bus at `address`, registered on it; null
// when there is none, with libdbus's reason in `why` where given. It never
// ends the program when the bus goes.
DBusConnection* openBus(const std::string& address, std::string* why = nullptr);
void closeBus(DBusConnection* bus);

// The connection's descriptor, or -1 while it is not connected.
int connectionFd(DBusConnection* bus);

// The answers open() of a remote input gives at once: no bus, a session
// already open, or a setup under way (which answers this caller instead).
// False when a setup must begin.
template <class SetupPtr, class Opened>
bool answeredAtOnce(DBusConnection* bus, bool open, const SetupPtr& setup, Opened& opened) {
    if (!bus || !dbus_connection_get_is_connected(bus)) {
        opened(false, "the session bus is not reachable");
        return true;
    }
    if (open) {
        opened(true, {});
        return true;
    }
    if (setup) {
        setup->opened = std::move(opened);
        return true;
    }
    return false;
}

// Reads what the bus holds for us without waiting: hands each message to
// `handle`, then, with `flushEach`, sends what handling queued; goes on
// while the socket `fd` has more (one read takes a few kilobytes), for at
// most 64 rounds.
template <class Handle>
void drainBus(DBusConnection* bus, int fd, bool flushEach, Handle handle) {
    for (int rounds = 0; rounds < 64 && dbus_connection_get_is_connected(bus); ++rounds) {
        dbus_connection_read_write(bus, 0);
        while (DBusMessage* message = dbus_connection_pop_message(bus)) {
            handle(message);
            dbus_message_unref(message);
        }
        if (flushEach) dbus_connection_flush(bus);
        pollfd p{fd, POLLIN, 0};
        if (p.fd < 0 || ::poll(&p, 1, 0) <= 0) break;
    }
}

// Calls whose answers are not waited for: each reply is handed, when the
// connection is read, to the function sent with its call, so that the
// window's loop goes on meanwhile.
class PendingCalls {
public:
    // The reply, or null with a one-line reason ("Method: why").
    using Answer = std::function<void(DBusMessage* reply, const std::string& why)>;
    // Sends `m` (taken) and flushes; false, with `answer` not run, when
    // the connection would not take it.
    bool send(DBusConnection* bus, DBusMessage* m, int timeoutMs, Answer answer);
    // Hands a reply to its call; false when it answers none of these (nor
    // one given up on).
    bool take(DBusMessage* message);
    // Answers the calls past their time, and with the connection gone all
    // of them, as failed.
    void expire(bool connected);
    bool empty() const { return calls_.empty(); }

private:
    struct Call {
        int64_t deadlineMs;
        std::string method;
        Answer answer;
    };
    std::map<uint32_t, Call> calls_;
    std::set<uint32_t> givenUp_;  // their late replies are not anyone else's
};

// The object path or string a reply carries first; empty when none.
std::string firstText(DBusMessage* reply);

// Two int32 of a struct "(ii)" inside a variant.
bool readPair(DBusMessageIter& variant, int32_t& a, int32_t& b);

// Calls `each(key, variant)` for the entries of the a{sv} at `it`.
template <class Each>
void forEntries(DBusMessageIter& it, Each each) {
    if (dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_ARRAY) return;
    DBusMessageIter entries;
    for (dbus_message_iter_recurse(&it, &entries); dbus_message_iter_get_arg_type(&entries) == DBUS_TYPE_DICT_ENTRY;
         dbus_message_iter_next(&entries)) {
        DBusMessageIter entry;
        dbus_message_iter_recurse(&entries, &entry);
        if (dbus_message_iter_get_arg_type(&entry) != DBUS_TYPE_STRING) continue;
        const char* key = nullptr;
        dbus_message_iter_get_basic(&entry, &key);
        if (dbus_message_iter_next(&entry) && dbus_message_iter_get_arg_type(&entry) == DBUS_TYPE_VARIANT)
            each(std::string(key), entry);
    }
}

}  // namespace linux_desktops
