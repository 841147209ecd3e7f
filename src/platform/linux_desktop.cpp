// The desktop of a Linux session, chosen at start: the Wayland one where the
// compositor lets a client move the pointer and press buttons, the X11 one
// otherwise (X11 sessions, and compositors without such a protocol). Either
// takes the commands of a second start of the program.
#include "platform/linux_desktops.h"

std::unique_ptr<platform::Desktop> platform::createDesktop() {
    std::unique_ptr<Desktop> desktop = withCommandSocket(createX11Desktop());
    if (std::unique_ptr<Desktop> wayland = createWaylandDesktop(desktop)) return wayland;
    return desktop;
}
