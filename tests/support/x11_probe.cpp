/*
 * Drives an X display with faked XTEST input and counts the button events that reach a window it
 * creates. The methods share one State, which holds the connection, the counts and the keycodes of
 * moved keys. Input methods turn a virtual key, keysym or character into a keycode, queue the fake
 * events and end with XSync, so the server has handled them on return. Counting runs apart from
 * that: button events wait in the connection's queue until showClickCounter or countUntil reads
 * them, so the counts change only during those calls.
 */
#include "support/x11_probe.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <poll.h>

#include <array>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <vector>

#include "backends/x11/x11_keys.h"

namespace x11 {

struct Probe::State {
    Display* display = nullptr;
    Window counter = 0;
    bool counterMapped = false;
    // Indexed by X button number, so entry 1 is the left button and entry 0 stays unused.
    std::array<int, 32> pressed{};
    std::array<int, 32> released{};
    // Virtual key to the keycode moveKey gave it; keycodeOfVirtualKey looks here before it asks
    // the keymap.
    std::map<uint32_t, KeyCode> movedKeys;

    // XKeysymToKeycode answers 0 when no key carries the keysym; throwing here keeps that 0 from
    // being sent as a key event.
    KeyCode keycodeOf(KeySym sym) const {
        KeyCode code = XKeysymToKeycode(display, sym);
        if (code == 0) throw std::runtime_error("probe: no key for keysym " + std::to_string(sym));
        return code;
    }
    KeyCode keycodeOfVirtualKey(uint32_t vk) const {
        auto moved = movedKeys.find(vk);
        return moved != movedKeys.end() ? moved->second : keycodeOf(keysymOfVirtualKey(vk));
    }

    // An unused keycode of the keymap, now carrying syms.
    KeyCode spareKeyFor(KeySym sym) { return spareKeyFor(std::vector<KeySym>{sym}); }
    // Searches from the highest keycode down for one whose whole row of keysyms is NoSymbol. The
    // map holds perCode entries per keycode starting at minCode: with minCode 8 and perCode 7,
    // keycode 255 starts at index 247 * 7 = 1729. Throws when every keycode is in use.
    KeyCode spareKeyFor(std::vector<KeySym> syms) {
        int minCode, maxCode, perCode;
        XDisplayKeycodes(display, &minCode, &maxCode);
        KeySym* map = XGetKeyboardMapping(display, static_cast<KeyCode>(minCode), maxCode - minCode + 1, &perCode);
        KeyCode spare = 0;
        for (int code = maxCode; code >= minCode && !spare; --code) {
            bool empty = true;
            for (int i = 0; i < perCode; ++i) empty = empty && map[(code - minCode) * perCode + i] == NoSymbol;
            if (empty) spare = static_cast<KeyCode>(code);
        }
        XFree(map);
        if (!spare) throw std::runtime_error("probe: no spare keycode");
        XChangeKeyboardMapping(display, spare, static_cast<int>(syms.size()), syms.data(), 1);
        XSync(display, False);
        return spare;
    }

    // Holds the MOD_* keys around keys(), then lets them go and syncs.
    void withModifiers(uint32_t modifiers, const std::function<void()>& keys) {
        // All modifier keycodes are looked up before the first press, so a missing key throws
        // while nothing is held down.
        std::vector<KeyCode> held;
        if (modifiers & platform::MOD_CONTROL) held.push_back(keycodeOf(XK_Control_L));
        if (modifiers & platform::MOD_SHIFT) held.push_back(keycodeOf(XK_Shift_L));
        if (modifiers & platform::MOD_ALT) held.push_back(keycodeOf(XK_Alt_L));
        for (KeyCode m : held) XTestFakeKeyEvent(display, m, True, CurrentTime);
        keys();
        // Released in reverse: Control and Shift go down in that order, and Shift comes up first.
        for (auto m = held.rbegin(); m != held.rend(); ++m) XTestFakeKeyEvent(display, *m, False, CurrentTime);
        XSync(display, False);
    }

    void handle(const XEvent& e) {
        if (e.type == MapNotify && e.xmap.window == counter) counterMapped = true;
        // Buttons of 32 and above are dropped, as the arrays have no entry for them.
        if (e.type == ButtonPress && e.xbutton.button < pressed.size()) ++pressed[e.xbutton.button];
        if (e.type == ButtonRelease && e.xbutton.button < released.size()) ++released[e.xbutton.button];
    }

    // Empties the event queue before each test of done(), and tests done() before the deadline, so
    // a condition that already holds succeeds even with a zero timeout.
    bool readUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            while (XPending(display)) {
                XEvent e;
                XNextEvent(display, &e);
                handle(e);
            }
            if (done()) return true;
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd p{ConnectionNumber(display), POLLIN, 0};
            // Waits for at most 50 ms at a time, so done() is tested again even when no event
            // arrives: with 120 ms left it waits 50, with 30 left it waits 30.
            poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 50)));
        }
    }
};

Probe::Probe(const std::string& displayName) : s_(std::make_unique<State>()) {
    s_->display = XOpenDisplay(displayName.empty() ? nullptr : displayName.c_str());
    if (!s_->display) throw std::runtime_error("probe: cannot open the display");
    int event, error, major, minor;
    if (!XTestQueryExtension(s_->display, &event, &error, &major, &minor))
        throw std::runtime_error("probe: the display has no XTEST");
}

// Closing the connection also makes the server destroy the counter window and end a server grab
// still held.
Probe::~Probe() { XCloseDisplay(s_->display); }

void Probe::grabServer(bool on) {
    if (on)
        XGrabServer(s_->display);
    else
        XUngrabServer(s_->display);
    // Once this returns the grab or its release is in force, not just queued.
    XSync(s_->display, False);
}

platform::Point Probe::screenSize() const {
    int screen = DefaultScreen(s_->display);
    return {DisplayWidth(s_->display, screen), DisplayHeight(s_->display, screen)};
}

void Probe::showClickCounter(int x, int y, int width, int height) {
    Display* d = s_->display;
    XSetWindowAttributes attrs{};
    attrs.override_redirect = True;  // exactly where asked, whatever window manager runs
    // StructureNotifyMask brings the MapNotify that the wait below depends on; without it the wait
    // would time out.
    attrs.event_mask = ButtonPressMask | ButtonReleaseMask | StructureNotifyMask;
    s_->counter = XCreateWindow(d, DefaultRootWindow(d), x, y, static_cast<unsigned>(width),
                                static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                                CWOverrideRedirect | CWEventMask, &attrs);
    XMapRaised(d, s_->counter);
    XFlush(d);
    if (!s_->readUntil([&] { return s_->counterMapped; }, std::chrono::seconds(10))) throw std::runtime_error("probe: the window was not mapped");
}

// Counts only events already read, so call countUntil first; a button outside the array gives 0.
int Probe::presses(unsigned button) const { return button < s_->pressed.size() ? s_->pressed[button] : 0; }
int Probe::releases(unsigned button) const { return button < s_->released.size() ? s_->released[button] : 0; }

bool Probe::countUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    return s_->readUntil(done, timeout);
}

void Probe::type(uint32_t modifiers, uint32_t vk, int presses) {
    // Looked up before the modifiers go down, so an unknown key leaves none of them held.
    const KeyCode key = s_->keycodeOfVirtualKey(vk);
    s_->withModifiers(modifiers, [&] {
        for (int i = 0; i < presses; ++i) {
            XTestFakeKeyEvent(s_->display, key, True, CurrentTime);
            XTestFakeKeyEvent(s_->display, key, False, CurrentTime);
        }
    });
}

void Probe::tap(const std::string& keysymName) {
    KeyCode code = s_->keycodeOf(XStringToKeysym(keysymName.c_str()));
    XTestFakeKeyEvent(s_->display, code, True, CurrentTime);
    XTestFakeKeyEvent(s_->display, code, False, CurrentTime);
    XSync(s_->display, False);
}

bool Probe::lockOn(const std::string& keysymName) {
    XkbStateRec state{};
    XkbGetState(s_->display, XkbUseCoreKbd, &state);
    unsigned mask = XkbKeysymToModifiers(s_->display, XStringToKeysym(keysymName.c_str()));
    // A mask of 0 means no modifier belongs to the keysym; without the first test it would count
    // as on. With mask 0x10 and locked_mods 0x12, the second test compares 0x10 with 0x10 and the
    // lock is on.
    return mask != 0 && (state.locked_mods & mask) == mask;
}

void Probe::moveKey(uint32_t vk) {
    KeyCode from = s_->keycodeOfVirtualKey(vk);
    // The spare is chosen while the old keycode still has its keysyms; cleared first, the old one
    // would look empty and could be picked again.
    KeyCode spare = s_->spareKeyFor(keysymOfVirtualKey(vk));
    KeySym none = NoSymbol;
    XChangeKeyboardMapping(s_->display, from, 1, &none, 1);
    XSync(s_->display, False);
    // Recorded so that type() finds the new keycode, and a second move starts from it.
    s_->movedKeys[vk] = spare;
}

unsigned Probe::mapSpareKey(const std::vector<std::string>& keysymNames) {
    std::vector<KeySym> syms;
    for (const std::string& name : keysymNames) syms.push_back(XStringToKeysym(name.c_str()));
    // Not entered in movedKeys: type() keeps its usual key, and the returned keycode is meant for
    // typeKeycode.
    return s_->spareKeyFor(syms);
}

void Probe::typeKeycode(uint32_t modifiers, unsigned keycode) {
    s_->withModifiers(modifiers, [&] {
        XTestFakeKeyEvent(s_->display, keycode, True, CurrentTime);
        XTestFakeKeyEvent(s_->display, keycode, False, CurrentTime);
    });
}

void Probe::lockGroup(unsigned group) {
    XkbLockGroup(s_->display, XkbUseCoreKbd, group);
    XSync(s_->display, False);
}

void Probe::typeText(const std::string& utf8) {
    Display* d = s_->display;
    for (size_t i = 0; i < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        KeySym sym = c;  // printable ASCII is its own keysym
        size_t len = 1;
        if (c >= 0x80) {
            // Three-byte UTF-8 covers the Chinese typed here: keysym 0x1000000 + code point.
            const uint32_t code = ((c & 0x0Fu) << 12) | ((static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu) << 6) |
                                  (static_cast<unsigned char>(utf8[i + 2]) & 0x3Fu);
            // For 左, bytes E5 B7 A6, the parts are 0x5000, 0xDC0 and 0x26, giving code 0x5DE6 and
            // keysym 0x1005DE6.
            sym = 0x1000000 + code;
            len = 3;
        }
        KeyCode key = XKeysymToKeycode(d, sym);
        if (key == 0) key = s_->spareKeyFor(sym);
        // Shift is needed when the key's unshifted keysym in the first group is another one: for
        // "A" the key gives "a", so Shift is held around it.
        const bool shifted = XkbKeycodeToKeysym(d, key, 0, 0) != sym;
        if (shifted) XTestFakeKeyEvent(d, s_->keycodeOf(XK_Shift_L), True, CurrentTime);
        XTestFakeKeyEvent(d, key, True, CurrentTime);
        XTestFakeKeyEvent(d, key, False, CurrentTime);
        if (shifted) XTestFakeKeyEvent(d, s_->keycodeOf(XK_Shift_L), False, CurrentTime);
        i += len;
    }
    XSync(d, False);
}

void Probe::click(platform::Point at) {
    Display* d = s_->display;
    // The motion is queued first, so the server has the pointer at the point when the button goes
    // down.
    XTestFakeMotionEvent(d, DefaultScreen(d), at.x, at.y, CurrentTime);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XSync(d, False);
}

void Probe::moveTo(platform::Point at) {
    XTestFakeMotionEvent(s_->display, DefaultScreen(s_->display), at.x, at.y, CurrentTime);
    XSync(s_->display, False);
}

void Probe::button(unsigned button, bool down) {
    // A button pressed here stays down until a second call releases it.
    XTestFakeButtonEvent(s_->display, button, down ? True : False, CurrentTime);
    XSync(s_->display, False);
}

void Probe::focus(unsigned long window) {
    // The window must be viewable, or the server answers with a BadMatch error. If it later stops
    // being viewable, focus reverts to PointerRoot, which follows the pointer.
    XSetInputFocus(s_->display, window, RevertToPointerRoot, CurrentTime);
    XSync(s_->display, False);
}

}  // namespace x11
