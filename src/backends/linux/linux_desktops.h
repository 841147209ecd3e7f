// The Linux desktops, each made by its own backend, and what the choice
// between them at start needs. Declared here so that the backends never
// include each other: the Wayland desktop and the command socket wrap the
// X11 desktop through the seam alone.
#pragma once

#include <memory>
#include <string>
#include "platform/desktop.h"

namespace platform {

// backends/x11: throws std::runtime_error when no X display can be reached.
std::unique_ptr<Desktop> createX11Desktop();

// backends/wayland: input through the compositor ($WAYLAND_DISPLAY), the rest
// (hot-key grabs, the window's own pointer, the shell) through `base`. Returns
// nullptr, leaving `base` untouched, when no compositor is reachable or it
// offers none of the input protocols the desktop speaks.
std::unique_ptr<Desktop> createWaylandDesktop(std::unique_ptr<Desktop>& base);

// backends/gnome: input through mutter's remote desktop on the session bus
// at busAddress (GNOME's Wayland sessions), or the desktop portal's where
// mutter's refuses or is absent; the rest through `base`. Returns nullptr,
// leaving `base` untouched, outside a Wayland session or where neither is
// on that bus (the portal's counts on GNOME sessions only).
std::unique_ptr<Desktop> createGnomeDesktop(std::unique_ptr<Desktop>& base, const std::string& busAddress);

// backends/linux: the session bus's address: the session's setting, else the
// bus socket the session manager keeps in the runtime directory; empty
// when there is none.
std::string sessionBusAddress();

// backends/linux: `inner` plus a socket in $XDG_RUNTIME_DIR on which a second
// start of the program (zembrul --record-left ...) sends its command; each
// arrives as the hot key it stands for.
std::unique_ptr<Desktop> withCommandSocket(std::unique_ptr<Desktop> inner);

}  // namespace platform
