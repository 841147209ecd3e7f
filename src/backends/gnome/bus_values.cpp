/*
 * Opens and closes private D-Bus connections and takes plain values out of messages. A connection
 * from openBus is released through closeBus; the readers check types first and answer a mismatch
 * with an empty string or false.
 */
#include "backends/gnome/bus_values.h"

namespace gnome {

DBusConnection* openBus(const std::string& address) {
    if (address.empty()) return nullptr;
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* bus = dbus_connection_open_private(address.c_str(), &error);
    if (bus) {
        // Losing the bus must not make libdbus end the process.
        dbus_connection_set_exit_on_disconnect(bus, FALSE);
        if (!dbus_bus_register(bus, &error)) {
            closeBus(bus);
            bus = nullptr;
        }
    }
    dbus_error_free(&error);
    return bus;
}

// libdbus wants a private connection closed before its last reference goes.
void closeBus(DBusConnection* bus) {
    dbus_connection_close(bus);
    dbus_connection_unref(bus);
}

std::string firstText(DBusMessage* reply) {
    DBusMessageIter it;
    if (!dbus_message_iter_init(reply, &it)) return {};
    // Only one variant layer is unwrapped; a variant inside it gives an empty string.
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

// The iterator must stand on a variant. On false, a may already hold the first number.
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

}  // namespace gnome
