#include "backends/gnome/xwayland_pointer.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include "backends/linux/monotonic_clock.h"

namespace gnome {

using linux_desktops::monotonicMs;

XwaylandPointer::XwaylandPointer() {
    display_ = XOpenDisplay(nullptr);
    if (!display_) return;
    const int screen = DefaultScreen(display_);
    const Window root = RootWindow(display_, screen);
    // Fully transparent needs a visual with alpha; without one the window
    // would hide the screen for the moment it is up.
    XVisualInfo visual{};
    if (!XMatchVisualInfo(display_, screen, 32, TrueColor, &visual)) {
        XCloseDisplay(display_);
        display_ = nullptr;
        return;
    }
    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.background_pixel = 0;
    a.border_pixel = 0;
    a.colormap = XCreateColormap(display_, root, visual.visual, AllocNone);
    a.event_mask = PointerMotionMask;
    window_ = XCreateWindow(display_, root, 0, 0, DisplayWidth(display_, screen), DisplayHeight(display_, screen), 0,
                            32, InputOutput, visual.visual,
                            CWOverrideRedirect | CWBackPixel | CWBorderPixel | CWColormap | CWEventMask, &a);
    XStoreName(display_, window_, "zembrul pointer");
    XFlush(display_);
}

XwaylandPointer::~XwaylandPointer() {
    if (!display_) return;
    XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
}

bool XwaylandPointer::screenSize(int32_t& width, int32_t& height) const {
    if (!display_) return false;
    // Asked of the server each time: Xlib's DisplayWidth/Height keep the
    // size of the connection's start until RandR events are handed back to
    // it, and Xwayland's root grows and shrinks with mutter's monitors.
    Window root = 0;
    int x = 0, y = 0;
    unsigned w = 0, h = 0, border = 0, depth = 0;
    if (!XGetGeometry(display_, RootWindow(display_, DefaultScreen(display_)), &root, &x, &y, &w, &h, &border, &depth))
        return false;
    width = static_cast<int32_t>(w);
    height = static_cast<int32_t>(h);
    return true;
}

bool XwaylandPointer::read(int32_t& x, int32_t& y, int timeoutMs) {
    if (!display_) return false;
    // The screen may have changed size since the window was made.
    int32_t width = 0, height = 0;
    if (screenSize(width, height) && width > 0 && height > 0)
        XMoveResizeWindow(display_, window_, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XMapRaised(display_, window_);
    XFlush(display_);
    bool found = false;
    const int64_t deadline = monotonicMs() + timeoutMs;
    for (int64_t left = timeoutMs; !found && left > 0; left = deadline - monotonicMs()) {
        while (!found && XPending(display_) > 0) {
            XEvent e;
            XNextEvent(display_, &e);
            if (e.type == MotionNotify && e.xmotion.window == window_) {
                x = e.xmotion.x_root, y = e.xmotion.y_root;
                found = true;
            }
        }
        if (found) break;
        pollfd p{ConnectionNumber(display_), POLLIN, 0};
        poll(&p, 1, static_cast<int>(left));
    }
    XUnmapWindow(display_, window_);
    XSync(display_, True);  // what came meanwhile is stale by the next read
    return found;
}

}  // namespace gnome
