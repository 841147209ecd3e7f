// Platforms whose hot keys work everywhere take no commands.
#include "platform/commands.h"

bool platform::takesCommands() { return false; }

bool platform::sendCommand(Command, const std::string&, std::string& error) {
    error = "this platform takes no commands; use the hot keys";
    return false;
}
