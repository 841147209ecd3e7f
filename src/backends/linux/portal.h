// What the desktop portal's clients (its global shortcuts, its remote
// desktop) share. Every portal call returns at once with a request object,
// named after the caller and the call's handle_token, and answers later with
// that request's Response signal: a code (0 done, 1 the user said no, 2 it
// failed) and the results, a{sv}.
#pragma once

#include <dbus/dbus.h>

#include <cstdint>
#include <string>

namespace linux_desktops {

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kPortalRequest = "org.freedesktop.portal.Request";

// The caller's unique name on the bus as the portal spells it in the paths
// of its objects: ":1.42" is "1_42".
std::string busNameToken(DBusConnection* bus);

// A new handle_token of this caller: "zembrul_" and the next of `count`.
std::string nextToken(int& count);

// The request object a call with handle_token `token` makes; its Response
// may come before the call's own answer.
std::string requestPath(const std::string& busName, const std::string& token);

// Takes the portal's `member` signals of `interface`, from the portal alone
// (the bus checks who owns its name). Not waited for: the bus takes the
// match before the calls sent after it.
void matchPortalSignal(DBusConnection* bus, const char* interface, const char* member);

// A Response's code, with `results` on what follows it; false (code left
// as it was) where the signal carries no code.
bool readResponse(DBusMessage* signal, uint32_t& code, DBusMessageIter& results);

// One entry of an a{sv} dictionary: the key, and a variant of `signature`
// that `fill` writes.
template <class Fill>
void appendEntry(DBusMessageIter& dict, const char* key, const char* signature, Fill fill) {
    DBusMessageIter entry, variant;
    dbus_message_iter_open_container(&dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
    dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
    dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, signature, &variant);
    fill(variant);
    dbus_message_iter_close_container(&entry, &variant);
    dbus_message_iter_close_container(&dict, &entry);
}

// The same for one basic value of D-Bus type `type` (a const char* for
// strings and paths).
template <class T>
void appendEntry(DBusMessageIter& dict, const char* key, int type, const T& value) {
    const char signature[2] = {static_cast<char>(type), 0};
    appendEntry(dict, key, signature,
                [&](DBusMessageIter& variant) { dbus_message_iter_append_basic(&variant, type, &value); });
}

inline void appendString(DBusMessageIter& dict, const char* key, const std::string& value) {
    appendEntry(dict, key, DBUS_TYPE_STRING, value.c_str());
}

}  // namespace linux_desktops
