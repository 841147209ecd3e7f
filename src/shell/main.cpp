// Entry point of the desktop program: the linked backend's desktop and
// toolkit, then the program. A desktop that cannot be reached (no display)
// is one line on stderr and exit status 1; a session where the desktop
// works only in part (Wayland) is one line on stderr at start.
// With an option, it only hands a command to the program already running
// (for key bindings of Wayland compositors) and exits: 0 once performed.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "platform/commands.h"
#include "platform/desktop.h"
#include "shell/project1.h"

namespace {

int sendCommandOption(int argc, char** argv) {
    static const struct {
        const char* option;
        platform::Command command;
    } options[] = {{"--record-left", platform::Command::RecordLeft},
                   {"--record-right", platform::Command::RecordRight},
                   {"--stop", platform::Command::Stop}};
    for (const auto& o : options) {
        if (argc != 2 || std::strcmp(argv[1], o.option) != 0) continue;
        std::string error;
        if (platform::sendCommand(o.command, error)) return 0;
        std::fprintf(stderr, "zembrul: %s\n", error.c_str());
        return 1;
    }
    std::fprintf(stderr, "usage: zembrul [--record-left | --record-right | --stop]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && platform::takesCommands()) return sendCommandOption(argc, argv);
    try {
        std::unique_ptr<platform::Desktop> desktop = platform::createDesktop();
        platform::useDesktop(desktop.get());
        if (const std::string notice = desktop->sessionNotice(); !notice.empty())
            std::fprintf(stderr, "zembrul: %s\n", notice.c_str());
        std::unique_ptr<vcl::Toolkit> toolkit = vcl::createToolkit(*desktop);
        const int status = Project1(*toolkit);
        platform::useDesktop(nullptr);
        return status;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zembrul: %s\n", e.what());
        return 1;
    }
}
