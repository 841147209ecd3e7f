// Entry point of the desktop program: the linked backend's desktop and
// toolkit, then the program. A desktop that cannot be reached (no display)
// is one line on stderr and exit status 1.
#include <cstdio>
#include <exception>

#include "platform/desktop.h"
#include "shell/project1.h"

int main() {
    try {
        std::unique_ptr<platform::Desktop> desktop = platform::createDesktop();
        platform::useDesktop(desktop.get());
        std::unique_ptr<vcl::Toolkit> toolkit = vcl::createToolkit(*desktop);
        const int status = Project1(*toolkit);
        platform::useDesktop(nullptr);
        return status;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zembrul: %s\n", e.what());
        return 1;
    }
}
