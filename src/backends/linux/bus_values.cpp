/*
 * Opens private bus connections, pairs each reply with the function stored for its call, and
 * decodes a few reply shapes. PendingCalls keys its calls by the serial libdbus gives on sending:
 * send() stores, take() matches a message read later, and expire() fails what is overdue. An
 * answer may send further calls, so entries leave the map before their answers run.
 */
#include "backends/linux/bus_values.h"

#include <utility>
#include <vector>

#include "backends/linux/monotonic_clock.h"

namespace linux_desktops {

DBusConnection* openBus(const std::string& address, std::string* why) {
    if (address.empty()) return nullptr;
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* bus = dbus_connection_open_private(address.c_str(), &error);
    if (bus) {
        dbus_connection_set_exit_on_disconnect(bus, FALSE);
        if (!dbus_bus_register(bus, &error)) {
            closeBus(bus);
            bus = nullptr;
        }
    }
    // Copied here because the text belongs to `error` and goes with dbus_error_free.
    if (!bus && why) *why = error.message ? error.message : "no connection";
    dbus_error_free(&error);
    return bus;
}

void closeBus(DBusConnection* bus) {
    // libdbus wants a private connection closed before its last reference is dropped.
    dbus_connection_close(bus);
    dbus_connection_unref(bus);
}

bool PendingCalls::send(DBusConnection* bus, DBusMessage* m, int timeoutMs, Answer answer) {
    const char* method = dbus_message_get_member(m);
    Call call{monotonicMs() + timeoutMs, method ? method : "call", std::move(answer)};
    uint32_t serial = 0;
    const bool sent = bus && dbus_connection_get_is_connected(bus) && dbus_connection_send(bus, m, &serial);
    // Dropped whether or not it was sent, which is how send() takes ownership. The method name was
    // copied into `call` before this.
    dbus_message_unref(m);
    if (!sent) return false;
    calls_.emplace(serial, std::move(call));
    dbus_connection_flush(bus);
    return true;
}

bool PendingCalls::take(DBusMessage* message) {
    const int type = dbus_message_get_type(message);
    if (type != DBUS_MESSAGE_TYPE_METHOD_RETURN && type != DBUS_MESSAGE_TYPE_ERROR) return false;
    const uint32_t serial = dbus_message_get_reply_serial(message);
    // A reply to an expired call is swallowed once and reported as handled, so the caller does not
    // offer it to other handlers.
    if (givenUp_.erase(serial)) return true;
    auto it = calls_.find(serial);
    if (it == calls_.end()) return false;
    Call call = std::move(it->second);
    calls_.erase(it);  // before the answer, which may send the next call
    if (type == DBUS_MESSAGE_TYPE_METHOD_RETURN) {
        call.answer(message, {});
        return true;
    }
    DBusError error;
    dbus_error_init(&error);
    dbus_set_error_from_message(&error, message);
    const std::string why = call.method + ": " + (error.message ? error.message : "failed");
    dbus_error_free(&error);
    call.answer(nullptr, why);
    return true;
}

void PendingCalls::expire(bool connected) {
    const int64_t now = monotonicMs();
    std::vector<Call> late;
    for (auto it = calls_.begin(); it != calls_.end();) {
        // A call sent at 10000 with a timeout of 3000 is kept at 12999 and late at 13000.
        if (connected && it->second.deadlineMs > now) {
            ++it;
            continue;
        }
        if (connected) givenUp_.insert(it->first);
        late.push_back(std::move(it->second));
        it = calls_.erase(it);
    }
    // Serials belong to one connection. Kept past its end, an old number could swallow a genuine
    // reply on the next one.
    if (!connected) givenUp_.clear();
    // Runs after the scan because an answer may call send(), which changes calls_ while the loop
    // above would be iterating it.
    for (Call& call : late) call.answer(nullptr, call.method + ": " + (connected ? "no answer" : "the session bus went away"));
}

std::string firstText(DBusMessage* reply) {
    DBusMessageIter it;
    if (!dbus_message_iter_init(reply, &it)) return {};
    // Unwraps one level: a string inside a variant is found, a variant inside a variant gives
    // empty text.
    if (dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_VARIANT) {
        DBusMessageIter inner;
        dbus_message_iter_recurse(&it, &inner);
        it = inner;
    }
    const int type = dbus_message_iter_get_arg_type(&it);
    if (type != DBUS_TYPE_STRING && type != DBUS_TYPE_OBJECT_PATH) return {};
    const char* text = nullptr;
    dbus_message_iter_get_basic(&it, &text);
    return text;
}

// The iterator must stand on a variant, as forEntries() ensures for its callback. Use the numbers
// only on true: when the second is missing or of another type, `a` has already been overwritten.
bool readPair(DBusMessageIter& variant, int32_t& a, int32_t& b) {
    DBusMessageIter value, pair;
    dbus_message_iter_recurse(&variant, &value);
    if (dbus_message_iter_get_arg_type(&value) != DBUS_TYPE_STRUCT) return false;
    dbus_message_iter_recurse(&value, &pair);
    if (dbus_message_iter_get_arg_type(&pair) != DBUS_TYPE_INT32) return false;
    dbus_message_iter_get_basic(&pair, &a);
    if (!dbus_message_iter_next(&pair) || dbus_message_iter_get_arg_type(&pair) != DBUS_TYPE_INT32) return false;
    dbus_message_iter_get_basic(&pair, &b);
    return true;
}

int connectionFd(DBusConnection* bus) {
    int fd = -1;
    // The descriptor still belongs to libdbus: callers may poll it but must not close it.
    if (bus && dbus_connection_get_is_connected(bus) && dbus_connection_get_unix_fd(bus, &fd)) return fd;
    return -1;
}

}  // namespace linux_desktops
