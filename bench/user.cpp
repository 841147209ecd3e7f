/*
 * Plays the user of the program under test: finds its window on the X display, then moves, clicks
 * and types through XTest on the one connection held in State. A caller that starts the program
 * calls watchMaps() before and waitMapped() after; the window found goes to useWindow(), on which
 * clickControl() and closeWindow() rely. Requests collect in Xlib's buffer until a flush or a
 * round trip. A method that ends in sync() returns once the server has handled its input, which
 * does not mean that the program has reacted.
 */
#include "user.h"

// Before Xlib, which names a mouse button Button2 as the window names its Start button.
#include "shell/layout.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <poll.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace bench {

Rect storedRect(const std::string& controlName) {
    for (const layout::Row& row : layout::form1Rows())
        if (controlName == row.name) return {row.left, row.top, row.width, row.height};
    throw std::runtime_error("no control named " + controlName + " in the stored layout");
}

// Kept out of user.h so that its includers do not get Xlib's names, which clash with the layout's.
struct User::State {
    Display* display = nullptr;
    Window window = 0;
    Window clock = 0;  // an unmapped window whose property changes tell the time
};

User::User() : s_(new State) {
    s_->display = XOpenDisplay(nullptr);
    if (!s_->display) throw std::runtime_error("cannot open the display");
    int event, error, major, minor;
    if (!XTestQueryExtension(s_->display, &event, &error, &major, &minor))
        throw std::runtime_error("the display has no XTEST");
}

User::~User() {
    XCloseDisplay(s_->display);
    delete s_;
}

int User::fd() const { return ConnectionNumber(s_->display); }

void User::watchMaps() {
    XSelectInput(s_->display, DefaultRootWindow(s_->display), SubstructureNotifyMask);
    // The round trip makes sure the selection is in force before the caller starts the program.
    XSync(s_->display, False);
    // Maps from before now are of no interest.
    XEvent e;
    while (XCheckMaskEvent(s_->display, SubstructureNotifyMask, &e)) {
    }
}

namespace {

std::string windowTitle(Display* d, Window w) {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::string title;
    // The length counts 32-bit units, so up to 1024 bytes of title are read. A window without the
    // property leaves data null and falls through to WM_NAME.
    if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), 0, 256, False,
                           XInternAtom(d, "UTF8_STRING", False), &type, &format, &count, &after, &data) == Success &&
        data) {
        title.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    } else if (char* name = nullptr; XFetchName(d, w, &name) && name) {
        // A window that names itself the old way only (a tray icon).
        title = name;
        XFree(name);
    }
    return title;
}

}  // namespace

unsigned long User::waitMapped(const std::string& title, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Xlib's own queue is emptied before poll(), which watches only the socket and would sleep
        // over events already read from it.
        while (XPending(s_->display)) {
            XEvent e;
            XNextEvent(s_->display, &e);
            if (e.type == MapNotify && windowTitle(s_->display, e.xmap.window) == title) {
                XSelectInput(s_->display, DefaultRootWindow(s_->display), NoEventMask);
                return e.xmap.window;
            }
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return 0;
        pollfd p{fd(), POLLIN, 0};
        poll(&p, 1, static_cast<int>(left.count()));
    }
}

namespace {

// Searches depth first. A titled window counts only when it and its ancestors are mapped
// (IsViewable); otherwise the search goes on among its children.
Window findTitled(Display* d, Window under, const std::string& title) {
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, under, &root, &parent, &children, &n)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < n && !found; ++i) {
        XWindowAttributes a{};
        if (windowTitle(d, children[i]) == title && XGetWindowAttributes(d, children[i], &a) &&
            a.map_state == IsViewable)
            found = children[i];
        else
            found = findTitled(d, children[i], title);
    }
    if (children) XFree(children);
    return found;
}

// Xlib's default handler ends the process on an error, such as a query about a window just
// destroyed.
int ignoreErrors(Display*, XErrorEvent*) { return 0; }

}  // namespace

unsigned long User::findWindow(const std::string& title, int timeoutMs) {
    // Windows of others come and go while the tree is walked.
    XErrorHandler previous = XSetErrorHandler(ignoreErrors);
    Window found = 0;
    // A timeout of 200 allows five searches, after 0, 50, 100, 150 and 200 ms of sleeping; a
    // timeout of 0 still allows one.
    for (int waited = 0; !found && waited <= timeoutMs; waited += 50) {
        found = findTitled(s_->display, DefaultRootWindow(s_->display), title);
        if (!found) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Brings in the errors still on their way while they are ignored; later they would reach the
    // previous handler.
    XSync(s_->display, False);
    XSetErrorHandler(previous);
    return found;
}

void User::centreOf(unsigned long window, int& x, int& y) {
    XWindowAttributes a{};
    XGetWindowAttributes(s_->display, window, &a);
    Window child;
    XTranslateCoordinates(s_->display, window, DefaultRootWindow(s_->display), a.width / 2, a.height / 2, &x, &y,
                          &child);
}

void User::useWindow(unsigned long window) { s_->window = window; }

void User::closeWindow() {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = s_->window;
    e.xclient.message_type = XInternAtom(s_->display, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(s_->display, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers this to the client that created the window.
    XSendEvent(s_->display, s_->window, False, NoEventMask, &e);
    XFlush(s_->display);
}

void User::moveTo(int x, int y) {
    // XTest's last argument is a delay in ms, and CurrentTime is 0: no delay.
    XTestFakeMotionEvent(s_->display, DefaultScreen(s_->display), x, y, CurrentTime);
    XFlush(s_->display);
}

void User::press(unsigned button) {
    XTestFakeButtonEvent(s_->display, button, True, CurrentTime);
    XFlush(s_->display);
}

void User::release(unsigned button) {
    XTestFakeButtonEvent(s_->display, button, False, CurrentTime);
    XFlush(s_->display);
}

void User::click(unsigned button) {
    press(button);
    release(button);
    sync();
}

void User::clickControl(const std::string& name, bool nearLeftEdge) {
    const Rect r = storedRect(name);
    int x = 0, y = 0;
    Window child;
    // The window's place is asked anew for each click, so it may move in between. With the window
    // at 300,200 and a control at left 100, top 20, 80 wide and 25 high, the click lands on
    // 440,232, or near the left edge on 407,232.
    XTranslateCoordinates(s_->display, s_->window, DefaultRootWindow(s_->display), 0, 0, &x, &y, &child);
    moveTo(x + (nearLeftEdge ? r.left + 7 : r.centreX()), y + r.centreY());
    click();
}

void User::key(unsigned long keysym, bool down) {
    const KeyCode code = XKeysymToKeycode(s_->display, keysym);
    if (code == 0) throw std::runtime_error("no key for keysym " + std::to_string(keysym));
    // Only queued: the callers send it with their sync() or serverTime().
    XTestFakeKeyEvent(s_->display, code, down ? True : False, CurrentTime);
}

void User::typeInto(const std::string& name, const std::string& text) {
    clickControl(name);
    replaceText(text);
}

void User::replaceText(const std::string& text) {
    key(XK_Control_L, true);
    key(XK_a, true);
    key(XK_a, false);
    // Ctrl must be up before BackSpace, or the program would see Ctrl+BackSpace.
    key(XK_Control_L, false);
    key(XK_BackSpace, true);
    key(XK_BackSpace, false);
    for (char c : text) {
        if (c < '0' || c > '9') throw std::runtime_error("the bench types digits only");
        key(XK_0 + static_cast<unsigned long>(c - '0'), true);
        key(XK_0 + static_cast<unsigned long>(c - '0'), false);
    }
    sync();
}

// The letter must be a lowercase a to z, whose keysyms are consecutive: 's' gives XK_a + 18.
void User::ctrlChord(char letter) {
    const unsigned long sym = XK_a + static_cast<unsigned long>(letter - 'a');
    key(XK_Control_L, true);
    key(sym, true);
    key(sym, false);
    key(XK_Control_L, false);
}

void User::ctrlKey(char letter) {
    ctrlChord(letter);
    sync();
}

uint32_t User::ctrlKeyStamped(char letter) {
    ctrlChord(letter);
    return serverTime();
}

void User::tapKey(unsigned long keysym) {
    key(keysym, true);
    key(keysym, false);
    sync();
}

long User::rawClicks(int durationMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(durationMs);
    long pairs = 0;
    // The time is checked once per 64 pairs, so the clock costs little and the result is a
    // multiple of 64.
    while (std::chrono::steady_clock::now() < end) {
        for (int i = 0; i < 64; ++i) {
            XTestFakeButtonEvent(s_->display, 1, True, CurrentTime);
            XTestFakeButtonEvent(s_->display, 1, False, CurrentTime);
        }
        XFlush(s_->display);
        pairs += 64;
    }
    sync();
    return pairs;
}

long User::pacedClicks(int durationMs, int clicksPerTick) {
    using clock = std::chrono::steady_clock;
    const auto start = clock::now();
    const auto end = start + std::chrono::milliseconds(durationMs);
    auto deadline = start;
    long ticks = 0;
    while (deadline < end) {
        deadline += std::chrono::milliseconds(1);
        std::this_thread::sleep_until(deadline);
        for (int i = 0; i < clicksPerTick; ++i) {
            XTestFakeButtonEvent(s_->display, 1, True, CurrentTime);
            XTestFakeButtonEvent(s_->display, 1, False, CurrentTime);
        }
        XFlush(s_->display);
        ++ticks;
        const auto now = clock::now();
        // Late by a whole tick or more: when the 5 ms tick is done only at 7.4 ms, the deadline
        // moves by 2 to 7 and the next tick runs at 8, so those at 6 and 7 are dropped.
        if (now >= deadline + std::chrono::milliseconds(1))
            deadline += std::chrono::duration_cast<std::chrono::milliseconds>(now - deadline);
    }
    sync();
    return ticks;
}

uint32_t User::serverTime() {
    Display* d = s_->display;
    if (!s_->clock) {
        s_->clock = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
        XSelectInput(d, s_->clock, PropertyChangeMask);
    }
    const Atom atom = XInternAtom(d, "ZEMBRUL_BENCH_CLOCK", False);
    // Appending nothing leaves the property as it is but still raises a PropertyNotify, which
    // carries the server's time. Requests of one connection are handled in order, so that time is
    // not before the input sent ahead of it.
    XChangeProperty(d, s_->clock, atom, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XEvent e;
    XWindowEvent(d, s_->clock, PropertyChangeMask, &e);
    return static_cast<uint32_t>(e.xproperty.time);
}

void User::sync() { XSync(s_->display, False); }

}  // namespace bench
