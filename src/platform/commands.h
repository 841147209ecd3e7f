// Commands for the program already running in this session, given as
// options of a second start (zembrul --stop), so that a key binding of the
// desktop can do what a hot key does.
#pragma once

#include <string>

namespace platform {

enum class Command { RecordLeft, RecordRight, Stop };

// Whether this platform takes commands at all. Where it does not, the
// program takes no command line: its arguments are ignored.
bool takesCommands();

// Sends one command and waits until the running program has performed it.
// False with a one-line reason when nothing runs to take it. Defined by the
// platform; one that takes no commands always says so.
bool sendCommand(Command command, std::string& error);

}  // namespace platform
