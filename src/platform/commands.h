// Commands for the program already running in this session, given as
// options of a second start (zembrul --stop), so that a key binding of the
// desktop can do what a hot key does.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

enum class Command : uintptr_t { RecordLeft, RecordRight, Stop, Start, Load };

// A command reaches the main window as this message: wParam the Command,
// lParam a `const std::string*`, the argument (Load's file), valid during
// the call only.
constexpr uint32_t WM_PROGRAM_COMMAND = 0x8001;

// Whether this platform takes commands at all. Where it does not, the
// program takes no command line but the options it handles at start.
bool takesCommands();

// Sends one command, with its argument (Load: the file, an absolute path),
// and waits until the running program has performed it. False with a
// one-line reason when nothing runs to take it. Defined by the platform;
// one that takes no commands always says so.
bool sendCommand(Command command, const std::string& argument, std::string& error);

}  // namespace platform
