// Entry point of the desktop program: the linked backend's desktop and
// toolkit, then the program. A desktop that cannot be reached (no display)
// is one line on stderr and exit status 1; a session where the desktop
// works only in part (Wayland) is one line on stderr at start.
// With an option, it only hands a command to the program already running
// (for key bindings of Wayland compositors) and exits: 0 once performed.
// --load FILE hands the file to the running program where there is one to
// take it, and otherwise opens the window with it.
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/commands.h"
#include "platform/desktop.h"
#include "platform/files.h"
#include "shell/project1.h"

namespace {

constexpr const char* kUsage =
    "usage: zembrul [--load FILE]\n"
    "       zembrul --record-left | --record-right | --stop | --start\n"
    "       zembrul --help | --version\n";

constexpr const char* kHelp =
    "\n"
    "With no option, opens the clicker's window: Ctrl+Q records a left-click\n"
    "point where the cursor is, Ctrl+W a right-click point, Ctrl+Z stops\n"
    "(the keys can be changed: right-click the point list, 热键设置…).\n"
    "\n"
    "  --load FILE     load a saved point list: into the program already\n"
    "                  running, or else into a new window\n"
    "\n"
    "Commands for the program already running (bind them to keys where the\n"
    "desktop does not pass the hot keys on, as Wayland compositors do):\n"
    "  --record-left   record a left-click point (as Ctrl+Q)\n"
    "  --record-right  record a right-click point (as Ctrl+W)\n"
    "  --stop          stop clicking (as Ctrl+Z)\n"
    "  --start         start clicking (as the Start button)\n"
    "\n"
    "  -h, --help      show this help and exit\n"
    "  --version       show the version and exit\n"
    "\n"
    "Exit status: 0 on success; 1 when there is no display, or no running\n"
    "program takes a command; 2 for an unknown option.\n";

// Options every build answers; nullopt when it is none of them.
std::optional<int> answerInformationOption(const std::vector<std::string>& args) {
    if (args.size() != 2) return std::nullopt;
    const std::string& option = args[1];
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

int sendCommandOption(const std::vector<std::string>& args) {
    static const struct {
        const char* option;
        platform::Command command;
    } options[] = {{"--record-left", platform::Command::RecordLeft},
                   {"--record-right", platform::Command::RecordRight},
                   {"--stop", platform::Command::Stop},
                   {"--start", platform::Command::Start}};
    for (const auto& o : options) {
        if (args.size() != 2 || args[1] != o.option) continue;
        std::string error;
        if (platform::sendCommand(o.command, {}, error)) return 0;
        std::fprintf(stderr, "zembrul: %s\n", error.c_str());
        return 1;
    }
    std::fputs(kUsage, stderr);
    return 2;
}

// The file of --load FILE; empty for none.
std::string pointListOption(const std::vector<std::string>& args) {
    return args.size() == 3 && args[1] == "--load" ? args[2] : std::string();
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args = platform::programArguments(argc, argv);
    if (const std::optional<int> status = answerInformationOption(args)) return *status;
    std::string pointList = pointListOption(args);
    if (!pointList.empty() && platform::takesCommands()) {
        // The running program has another working folder.
        std::error_code failed;
        const std::filesystem::path absolute = std::filesystem::absolute(pointList, failed);
        std::string error;
        if (!failed && platform::sendCommand(platform::Command::Load, absolute.string(), error)) return 0;
    } else if (args.size() > 1 && pointList.empty() && platform::takesCommands()) {
        return sendCommandOption(args);
    }
    try {
        std::unique_ptr<platform::Desktop> desktop = platform::createDesktop();
        platform::useDesktop(desktop.get());
        if (const std::string notice = desktop->sessionNotice(); !notice.empty())
            std::fprintf(stderr, "zembrul: %s\n", notice.c_str());
        std::unique_ptr<vcl::Toolkit> toolkit = vcl::createToolkit(*desktop);
        const int status = Project1(*toolkit, pointList);
        platform::useDesktop(nullptr);
        return status;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zembrul: %s\n", e.what());
        return 1;
    }
}
