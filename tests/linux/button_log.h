// Windows of a test's own that log every button press and release the X
// server gives them, with where it landed on the screen: what a click test
// compares with the presses and releases it expects, in order.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

namespace button_log {

using Clock = std::chrono::steady_clock;

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    bool contains(int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};

struct ButtonEvent {
    bool press;
    unsigned button;
    int x, y;  // on the screen
    bool operator==(const ButtonEvent&) const = default;
};

inline std::string describe(const ButtonEvent& e) {
    std::ostringstream s;
    s << (e.press ? "press " : "release ") << e.button << " @" << e.x << "," << e.y;
    return s.str();
}

// Where `log` stops being passes each exactly like `pass` (every press and
// release, its button and its place, in order), or that its last pass came
// in part; empty when it is whole passes and nothing else.
inline std::string departureFromPasses(const std::vector<ButtonEvent>& log, const std::vector<ButtonEvent>& pass) {
    for (size_t i = 0; i < log.size(); ++i) {
        if (log[i] == pass[i % pass.size()]) continue;
        std::ostringstream s;
        s << "pass " << i / pass.size() + 1 << ", event " << i % pass.size() + 1 << ": expected "
          << describe(pass[i % pass.size()]) << ", got " << describe(log[i]);
        return s.str();
    }
    if (log.size() % pass.size() != 0) return std::to_string(log.size()) + " events: the last pass came in part";
    return {};
}

// Windows of others come and go while the test looks at them: errors are
// noted, never fatal.
inline int noteError(Display*, XErrorEvent*) { return 0; }

// The test's side of the screen: ordinary top-level windows that the
// manager frames, places and focuses as it likes, logging the buttons.
class Targets {
public:
    Targets() : d_(XOpenDisplay(nullptr)) { XSetErrorHandler(noteError); }
    ~Targets() {
        if (d_) XCloseDisplay(d_);
    }
    Display* display() const { return d_; }

    // True once a manager holds the screen: it owns the screen's manager
    // selection (WM_S0), or names its check window on the root, as the
    // desktops' conventions ask. Asked without taking the root's redirect
    // ourselves, which would turn away a manager starting at that moment.
    bool managerRunning() {
        const int screen = DefaultScreen(d_);
        const std::string selection = "WM_S" + std::to_string(screen);
        if (XGetSelectionOwner(d_, XInternAtom(d_, selection.c_str(), False)) != None) return true;
        const Atom check = XInternAtom(d_, "_NET_SUPPORTING_WM_CHECK", False);
        const Window named = checkWindow(RootWindow(d_, screen), check);
        return named != None && checkWindow(named, check) == named;
    }

    Window open(const std::string& title, Rect at) {
        XSetWindowAttributes attrs{};
        attrs.background_pixel = WhitePixel(d_, DefaultScreen(d_));
        attrs.event_mask = ButtonPressMask | ButtonReleaseMask | StructureNotifyMask;
        Window w = XCreateWindow(d_, DefaultRootWindow(d_), at.x, at.y, static_cast<unsigned>(at.w),
                                 static_cast<unsigned>(at.h), 0, CopyFromParent, InputOutput, CopyFromParent,
                                 CWBackPixel | CWEventMask, &attrs);
        XSizeHints hints{};
        hints.flags = USPosition | USSize;
        hints.x = at.x;
        hints.y = at.y;
        hints.width = at.w;
        hints.height = at.h;
        XSetWMNormalHints(d_, w, &hints);
        XStoreName(d_, w, title.c_str());
        XMapWindow(d_, w);
        XFlush(d_);
        windows_.push_back(w);
        return w;
    }

    // Whether the manager has taken the window in (WM_STATE set) and it shows.
    bool managed(Window w) {
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        const Atom wmState = XInternAtom(d_, "WM_STATE", False);
        const bool has = XGetWindowProperty(d_, w, wmState, 0, 2, False, wmState, &type, &format, &count, &after,
                                            &data) == Success && count > 0;
        if (data) XFree(data);
        XWindowAttributes a{};
        return has && XGetWindowAttributes(d_, w, &a) && a.map_state == IsViewable;
    }

    Rect onScreen(Window w) {
        XWindowAttributes a{};
        XGetWindowAttributes(d_, w, &a);
        int x = 0, y = 0;
        Window child;
        XTranslateCoordinates(d_, w, DefaultRootWindow(d_), 0, 0, &x, &y, &child);
        return {x, y, a.width, a.height};
    }

    // Reads what the server has sent, for up to `ms`, or until `quietMs`
    // pass with no button event (then returns at once).
    void read(int ms, int quietMs = 0) {
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        auto last = Clock::now();
        while (Clock::now() < end) {
            while (XPending(d_)) {
                XEvent e;
                XNextEvent(d_, &e);
                if (e.type != ButtonPress && e.type != ButtonRelease) continue;
                log.push_back({e.type == ButtonPress, e.xbutton.button, e.xbutton.x_root, e.xbutton.y_root});
                last = Clock::now();
            }
            if (quietMs && Clock::now() - last > std::chrono::milliseconds(quietMs)) return;
            pollfd p{ConnectionNumber(d_), POLLIN, 0};
            poll(&p, 1, 10);
        }
    }

    std::vector<ButtonEvent> log;

private:
    // The window a _NET_SUPPORTING_WM_CHECK property on `w` names; None
    // where there is none (or `w` is gone).
    Window checkWindow(Window w, Atom check) {
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        Window named = None;
        if (XGetWindowProperty(d_, w, check, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data) ==
                Success &&
            type == XA_WINDOW && format == 32 && count == 1)
            named = *reinterpret_cast<Window*>(data);
        if (data) XFree(data);
        return named;
    }

    Display* d_;
    std::vector<Window> windows_;
};

}  // namespace button_log
