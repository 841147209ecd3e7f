/*
 * Builds the names and match rules that tie a portal call to its later Response, and reads that
 * Response's code.
 */
#include "backends/linux/portal.h"

#include <algorithm>

namespace linux_desktops {

std::string busNameToken(DBusConnection* bus) {
    const char* unique = dbus_bus_get_unique_name(bus);
    // A connection without a unique name yields an empty token.
    std::string token = unique && *unique == ':' ? unique + 1 : (unique ? unique : "");
    std::replace(token.begin(), token.end(), '.', '_');
    return token;
}

std::string nextToken(int& count) { return "zembrul_" + std::to_string(++count); }

std::string requestPath(const std::string& busName, const std::string& token) {
    return std::string(kPortalPath) + "/request/" + busName + "/" + token;
}

void matchPortalSignal(DBusConnection* bus, const char* interface, const char* member) {
    const std::string rule = std::string("type='signal',sender='") + kPortal + "',interface='" + interface +
                             "',member='" + member + "'";
    // With a null error libdbus does not block for the reply, so a refused match goes unreported
    // here.
    dbus_bus_add_match(bus, rule.c_str(), nullptr);
}

bool readResponse(DBusMessage* signal, uint32_t& code, DBusMessageIter& results) {
    if (!dbus_message_iter_init(signal, &results) || dbus_message_iter_get_arg_type(&results) != DBUS_TYPE_UINT32)
        return false;
    dbus_uint32_t value = 0;
    dbus_message_iter_get_basic(&results, &value);
    code = value;
    // Steps past the code, leaving the iterator on the results dictionary for the caller to read.
    dbus_message_iter_next(&results);
    return true;
}

}  // namespace linux_desktops
