// Entry point of the desktop program: the linked backend's desktop and
// toolkit, then the program. A desktop that cannot be reached (no display)
// is one line on stderr and exit status 1; a session where the desktop
// works only in part (Wayland) is one line on stderr at start.
// With an option, it only hands a command to the program already running
// (for key bindings of Wayland compositors) and exits: 0 once performed.
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <string>

#include "platform/commands.h"
#include "platform/desktop.h"
#include "shell/project1.h"

namespace {

constexpr const char* kUsage =
    "usage: zembrul [--record-left | --record-right | --stop]\n"
    "       zembrul --help | --version\n";

constexpr const char* kHelp =
    "\n"
    "With no option, opens the clicker's window: Ctrl+Q records a left-click\n"
    "point where the cursor is, Ctrl+W a right-click point, Ctrl+Z stops.\n"
    "\n"
    "Commands for the program already running (bind them to keys where the\n"
    "desktop does not pass the hot keys on, as Wayland compositors do):\n"
    "  --record-left   record a left-click point (as Ctrl+Q)\n"
    "  --record-right  record a right-click point (as Ctrl+W)\n"
    "  --stop          stop clicking (as Ctrl+Z)\n"
    "\n"
    "  -h, --help      show this help and exit\n"
    "  --version       show the version and exit\n"
    "\n"
    "Exit status: 0 on success; 1 when there is no display, or no running\n"
    "program takes a command; 2 for an unknown option.\n";

// Options every build answers; nullopt when it is none of them.
std::optional<int> answerInformationOption(int argc, char** argv) {
    if (argc != 2) return std::nullopt;
    const std::string option = argv[1];
    if (option == "--help" || option == "-h") {
        std::fputs(kUsage, stdout);
        std::fputs(kHelp, stdout);
        return 0;
    }
    if (option == "--version") {
        std::printf("zembrul %s\n", ZEMBRUL_VERSION);
        return 0;
    }
    return std::nullopt;
}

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
        if (platform::sendCommand(o.command, {}, error)) return 0;
        std::fprintf(stderr, "zembrul: %s\n", error.c_str());
        return 1;
    }
    std::fputs(kUsage, stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (const std::optional<int> status = answerInformationOption(argc, argv)) return *status;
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
