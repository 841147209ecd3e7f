// The desktop of a Linux session, chosen at start: the Wayland one where the
// compositor lets a client move the pointer and press buttons, the GNOME one
// where it does not but mutter's remote desktop is on the session bus (or,
// on GNOME, the desktop portal's), the
// X11 one otherwise (X11 sessions, and other compositors). Each takes the
// commands of a second start of the program.
#include "backends/linux/linux_desktops.h"

std::unique_ptr<platform::Desktop> platform::createDesktop() {
    std::unique_ptr<Desktop> desktop = withCommandSocket(createX11Desktop());
    if (std::unique_ptr<Desktop> wayland = createWaylandDesktop(desktop)) return wayland;
    if (std::unique_ptr<Desktop> gnome = createGnomeDesktop(desktop, sessionBusAddress())) return gnome;
    return desktop;
}
