// Entry point of the desktop program: the linked backend's desktop and
// toolkit, then the program. A desktop that cannot be reached (no display)
// is one line on stderr and exit status 1; a session where the desktop
// works only in part (Wayland) is one line on stderr at start.
#include <cstdio>
#include <exception>
#include <string>

#include "platform/desktop.h"
#include "shell/project1.h"

int main() {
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
