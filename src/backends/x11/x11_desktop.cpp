#include "backends/x11/x11_desktop.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <spawn.h>
#include <sys/wait.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "backends/linux/hot_keys.h"
#include "backends/linux/linux_desktops.h"
#include "backends/linux/monotonic_clock.h"
#include "backends/linux/windows_errors.h"
#include "backends/x11/server_fence.h"
#include "backends/x11/x11_keys.h"

extern char** environ;

namespace x11 {

namespace {

using namespace linux_desktops::windows_errors;

// The most the server may run behind the input sent to it: about a tick
// of clicks at the top rate.
constexpr uint64_t kMaxLagNs = 2'000'000;

// The core modifier bits of an event's state (the rest are mouse buttons).
constexpr unsigned kModifierBits = ShiftMask | LockMask | ControlMask | Mod1Mask | Mod2Mask |
                                   Mod3Mask | Mod4Mask | Mod5Mask;

// A hot key as grabbed: the keys that type its letter, with the modifiers' mask.
struct GrabbedKey : linux_desktops::HotKey {
    std::vector<KeyCode> keycodes;  // every key that types the letter now
    unsigned mask;

    bool on(KeyCode code) const { return std::find(keycodes.begin(), keycodes.end(), code) != keycodes.end(); }
};

// Errors raised by the requests of one grab. The error handler is global to
// Xlib and the program has one thread, so a file-level record will do.
struct GrabErrors {
    Display* display = nullptr;
    unsigned char first = Success;
};
GrabErrors grabErrors;

int recordGrabError(Display* display, XErrorEvent* e) {
    if (display == grabErrors.display && grabErrors.first == Success) grabErrors.first = e->error_code;
    return 0;
}

// Which ModN the key of `sym` is in, or 0 when the keymap has none.
unsigned lockMaskOf(Display* display, const XModifierKeymap* map, KeySym sym) {
    KeyCode code = XKeysymToKeycode(display, sym);
    if (code == 0) return 0;
    for (int mod = 0; mod < 8; ++mod)
        for (int k = 0; k < map->max_keypermod; ++k)
            if (map->modifiermap[mod * map->max_keypermod + k] == code) return 1u << mod;
    return 0;
}

// Hot-key atoms are shared by every desktop of the process, as the global
// atom table is on Windows; names compare without case there too.
std::vector<std::string>& atomNames() {
    static std::vector<std::string> names;
    return names;
}

bool sameAtomName(const std::string& a, const std::string& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

}  // namespace

struct X11Desktop::State {
    Display* display = nullptr;  // hot keys: the connection the loop watches
    // The pointer and the synthetic input go on a connection of their own,
    // which the loop does not watch: the fence's answers come in on it.
    Display* input = nullptr;
    std::string displayName;
    Window root = 0;
    int screen = 0;
    int xkbEventBase = -1;  // the keyboard extension's events, when the server has it
    // Lock modifiers that must not stop a hot key: CapsLock, NumLock, ScrollLock.
    unsigned locks = LockMask;
    std::vector<GrabbedKey> hotKeys;
    std::vector<pid_t> openers;
    platform::OsError error;

    // Buttons pressed by us since the pointer last moved (X button masks).
    unsigned pressedHere = 0;
    // Buttons that stayed down past the wait: held by someone else (the
    // user's hand), not waited for again until they are seen up.
    unsigned heldElsewhere = 0;

    // What waits in the server behind a stop: a query follows each round
    // of input, and a round waits for one older than a couple of ms (the
    // fence); one that shows a press of ours still held (a window manager
    // that freezes the pointer at each press) waits for its release, so
    // such a manager paces the clicks instead of piling them up behind it.
    // ZEMBRUL_X11_UNBOUNDED_QUEUE=1 goes without, for the bench's comparison.
    std::unique_ptr<ServerFence> fence;
    bool inputThisRound = false;  // since the last flush
    bool unfenced = false;        // input sent since the last query
    // Within a pass each move waits for the point before it (above), and
    // that query fences the pass's clicks: a round gets a fence query of
    // its own only outside passes, so a move does not wait for two answers.
    int passDepth = 0;
    // Nor does a round in which something already waited for the server
    // (at the top rate every tick's pass does): its query would only wake
    // the next move's wait a second time, and the wait bounds the queue.
    bool waitedThisRound = false;

    bool fail(uint32_t code, std::string text) {
        error = {code, std::move(text)};
        return false;
    }

    void readLockMasks() {
        locks = LockMask;
        if (XModifierKeymap* map = XGetModifierMapping(display)) {
            locks |= lockMaskOf(display, map, XK_Num_Lock) | lockMaskOf(display, map, XK_Scroll_Lock);
            XFreeModifiermap(map);
        }
    }

    // The combination itself plus one grab for each set of locks that may be on.
    template <class F>
    void forEachLockVariant(F&& f) const {
        for (unsigned sub = locks;; sub = (sub - 1) & locks) {
            f(sub);
            if (sub == 0) break;
        }
    }

    void ungrab(const GrabbedKey& h) {
        // The keymap gives no keycode 0 (AnyKey), which would drop the other grabs too.
        for (KeyCode code : h.keycodes)
            forEachLockVariant([&](unsigned lock) { XUngrabKey(display, code, h.mask | lock, root); });
    }

    // Grabs every lock variant; undoes them all if any is refused, which is
    // BadAccess when another client holds the combination.
    unsigned char grab(const GrabbedKey& h) {
        XSync(display, False);  // earlier errors belong to the previous handler
        grabErrors = {display, Success};
        XErrorHandler previous = XSetErrorHandler(recordGrabError);
        for (KeyCode code : h.keycodes)
            forEachLockVariant([&](unsigned lock) {
                XGrabKey(display, code, h.mask | lock, root, False, GrabModeAsync, GrabModeAsync);
            });
        XSync(display, False);
        XSetErrorHandler(previous);
        unsigned char result = grabErrors.first;
        grabErrors = {};
        if (result != Success) {
            ungrab(h);
            XFlush(display);
        }
        return result;
    }

    // After a keymap change or a switch of layout group the keys may sit on
    // other keycodes, and the locks in other ModN: every grab is taken again.
    void regrabAll() {
        for (const GrabbedKey& h : hotKeys) ungrab(h);
        readLockMasks();
        for (GrabbedKey& h : hotKeys) {
            h.keycodes = keycodesCarrying(display, keysymOfVirtualKey(h.key));
            if (!h.keycodes.empty() && grab(h) == BadAccess)
                std::fprintf(stderr, "X11: %s is already taken by another program\n",
                             comboName(h.modifiers, h.key).c_str());
        }
    }

    // Where the pointer is and which buttons the server shows down; false
    // when the pointer is on another screen.
    bool queryPointer(platform::Point& at, unsigned& buttons) {
        Window r, child;
        int rootX, rootY, winX, winY;
        unsigned mask = 0;
        const bool here = XQueryPointer(input, root, &r, &child, &rootX, &rootY, &winX, &winY, &mask);
        // The answer comes after all input sent before it, as the fence's would.
        unfenced = false;
        waitedThisRound = true;
        if (fence) fence->forget();
        at = {rootX, rootY};
        buttons = mask & (Button1Mask | Button2Mask | Button3Mask);
        return here;
    }

    unsigned buttonsDown() {
        platform::Point ignored;
        unsigned buttons = 0;
        queryPointer(ignored, buttons);
        return buttons;
    }

    // Before the pointer leaves a point it clicked: a window manager that
    // grabs the buttons on the windows it frames (click to focus) freezes
    // the pointer at our press until it has looked at it and replays it;
    // a motion sent meanwhile turns the double click into a drag to the next
    // point. The server shows our buttons down until it has delivered our
    // releases, so wait for that (one round trip when no manager holds them).
    void settleButtons() {
        const unsigned waitFor = pressedHere & ~heldElsewhere;
        pressedHere = 0;
        // A manager on a loaded machine was seen to take over 100 ms to
        // replay a press; a second is past any such wait, and is paid once
        // for a button the user holds.
        const uint64_t deadline = linux_desktops::monotonicNs() + 1'000'000'000u;
        // The fence's last query, when nothing was sent after it, answers
        // the first look (a second query would cost a second wake-up).
        unsigned fenced = 0;
        bool first = !unfenced && fence && fence->awaitAll(fenced);
        if (first) waitedThisRound = true;
        for (;; first = false) {
            const unsigned down = first ? fenced : buttonsDown();
            heldElsewhere &= down;
            if (!(down & waitFor)) return;
            if (linux_desktops::monotonicNs() > deadline) {
                heldElsewhere |= down & waitFor;
                return;
            }
            const timespec pause{0, 250'000};
            nanosleep(&pause, nullptr);
        }
    }

    void dispatchKeyPress(const XKeyEvent& e) {
        unsigned state = e.state & kModifierBits & ~locks;
        for (const GrabbedKey& h : hotKeys) {
            if (!h.on(static_cast<KeyCode>(e.keycode)) || h.mask != state) continue;
            // The handler may unregister hot keys, so h is not touched after this.
            h.send();
            return;
        }
    }

    // xdg-open may live as long as the browser it starts, so it is never
    // waited for: each later call reaps the ones that have ended (WNOHANG).
    // A SIGCHLD handler would take the signal from the rest of the program.
    void reapOpeners() {
        std::erase_if(openers, [](pid_t pid) { return waitpid(pid, nullptr, WNOHANG) != 0; });
    }
};

X11Desktop::X11Desktop(const std::string& displayName) : s_(std::make_unique<State>()) {
    if (displayName.empty()) {
        const char* env = std::getenv("DISPLAY");
        if (!env || !*env) throw std::runtime_error("X11: no DISPLAY set");
        s_->displayName = env;
    } else {
        s_->displayName = displayName;
    }
    s_->display = XOpenDisplay(s_->displayName.c_str());
    if (!s_->display) throw std::runtime_error("X11: cannot open display '" + s_->displayName + "'");
    int event, error, major, minor;
    if (!XTestQueryExtension(s_->display, &event, &error, &major, &minor)) {
        XCloseDisplay(s_->display);
        throw std::runtime_error("X11: the XTEST extension is missing on display '" + s_->displayName + "'");
    }
    s_->input = XOpenDisplay(s_->displayName.c_str());
    if (!s_->input) {
        XCloseDisplay(s_->display);
        throw std::runtime_error("X11: cannot open display '" + s_->displayName + "'");
    }
    s_->screen = DefaultScreen(s_->display);
    s_->root = RootWindow(s_->display, s_->screen);
    s_->readLockMasks();
    const char* unbounded = std::getenv("ZEMBRUL_X11_UNBOUNDED_QUEUE");
    if (!(unbounded && std::string(unbounded) == "1"))
        s_->fence = std::make_unique<ServerFence>(s_->input, s_->root, kMaxLagNs);
    // A switch of layout group moves letters to other keys without a
    // keymap change: it comes as a keyboard state event.
    int opcode, xkbError;
    major = XkbMajorVersion;
    minor = XkbMinorVersion;
    if (XkbQueryExtension(s_->display, &opcode, &s_->xkbEventBase, &xkbError, &major, &minor))
        XkbSelectEventDetails(s_->display, XkbUseCoreKbd, XkbStateNotify, XkbGroupLockMask, XkbGroupLockMask);
    else
        s_->xkbEventBase = -1;
}

X11Desktop::~X11Desktop() {
    for (const GrabbedKey& h : s_->hotKeys) s_->ungrab(h);
    s_->fence.reset();
    XCloseDisplay(s_->input);
    XCloseDisplay(s_->display);
    s_->reapOpeners();
}

bool X11Desktop::getCursorPos(platform::Point& p) {
    platform::Point at;
    unsigned buttons;
    if (!s_->queryPointer(at, buttons)) return s_->fail(ERROR_ACCESS_DENIED, "X11: the pointer is on another screen");
    p = at;
    return true;
}

bool X11Desktop::setCursorPos(int32_t x, int32_t y) {
    // The request carries 16-bit coordinates: clamp so that a far-off point
    // lands on the screen's edge, as on Windows, instead of wrapping around.
    auto to16 = [](int32_t v) { return std::clamp<int32_t>(v, INT16_MIN, INT16_MAX); };
    if (s_->pressedHere) s_->settleButtons();
    s_->inputThisRound = s_->unfenced = true;
    if (!XTestFakeMotionEvent(s_->input, s_->screen, to16(x), to16(y), CurrentTime))
        return s_->fail(ERROR_ACCESS_DENIED, "X11: cannot move the pointer on display '" + s_->displayName + "'");
    return true;
}

platform::OsError X11Desktop::lastError() { return s_->error; }

void X11Desktop::mouseEvent(uint32_t flags) {
    // In the order Windows applies combined flags; sent with the next flush().
    if (flags & platform::MOUSEEVENTF_LEFTDOWN) s_->pressedHere |= Button1Mask;
    if (flags & platform::MOUSEEVENTF_RIGHTDOWN) s_->pressedHere |= Button3Mask;
    if (flags) s_->inputThisRound = s_->unfenced = true;
    if (flags & platform::MOUSEEVENTF_LEFTDOWN) XTestFakeButtonEvent(s_->input, Button1, True, CurrentTime);
    if (flags & platform::MOUSEEVENTF_LEFTUP) XTestFakeButtonEvent(s_->input, Button1, False, CurrentTime);
    if (flags & platform::MOUSEEVENTF_RIGHTDOWN) XTestFakeButtonEvent(s_->input, Button3, True, CurrentTime);
    if (flags & platform::MOUSEEVENTF_RIGHTUP) XTestFakeButtonEvent(s_->input, Button3, False, CurrentTime);
}

uint16_t X11Desktop::globalAddAtom(const std::string& name) {
    auto& names = atomNames();
    auto it = std::find_if(names.begin(), names.end(), [&](const std::string& n) { return sameAtomName(n, name); });
    if (it == names.end()) {
        if (name.empty() || names.size() >= 0x4000) return 0;
        it = names.insert(names.end(), name);
    }
    return static_cast<uint16_t>(0xC000 + (it - names.begin()));
}

bool X11Desktop::registerHotKey(platform::MessageTarget& window, int id, uint32_t modifiers, uint32_t key) {
    const std::string combo = comboName(modifiers, key);
    const KeySym sym = keysymOfVirtualKey(key);
    GrabbedKey h{{&window, id, modifiers, key}, {}, modifierMaskOf(modifiers)};
    if (sym == NoSymbol) return s_->fail(ERROR_INVALID_PARAMETER, "X11: no key for " + combo);
    h.keycodes = keycodesCarrying(s_->display, sym);
    for (const GrabbedKey& other : s_->hotKeys)
        for (KeyCode code : h.keycodes)
            if (other.on(code) && other.mask == h.mask)
                return s_->fail(ERROR_HOTKEY_ALREADY_REGISTERED, "X11: " + combo + " is already registered");
    if (h.keycodes.empty()) {
        // Kept, and grabbed once a layout with the letter comes into use.
        s_->hotKeys.push_back(h);
        const std::string letter = combo.substr(combo.rfind('+') + 1);
        std::fprintf(stderr, "X11: no key types %s in the layouts in use; %s works once one does\n", letter.c_str(),
                     combo.c_str());
        return s_->fail(ERROR_NO_KEY, "X11: no key types " + letter + " in the layouts in use");
    }
    switch (s_->grab(h)) {
        case Success: break;
        case BadAccess:
            std::fprintf(stderr, "X11: %s is already taken by another program\n", combo.c_str());
            return s_->fail(ERROR_HOTKEY_ALREADY_REGISTERED, "X11: " + combo + " is already taken by another program");
        default: return s_->fail(ERROR_INVALID_PARAMETER, "X11: cannot grab " + combo);
    }
    s_->hotKeys.push_back(h);
    return true;
}

bool X11Desktop::unregisterHotKey(platform::MessageTarget& window, int id) {
    auto& keys = s_->hotKeys;
    auto it =
        std::find_if(keys.begin(), keys.end(), [&](const GrabbedKey& h) { return h.window == &window && h.id == id; });
    if (it == keys.end()) return s_->fail(ERROR_HOTKEY_NOT_REGISTERED, "X11: no hot key with this id");
    s_->ungrab(*it);
    XFlush(s_->display);
    keys.erase(it);
    return true;
}

void X11Desktop::shellOpen(const std::string& address) {
    s_->reapOpeners();
    char* argv[] = {const_cast<char*>("xdg-open"), const_cast<char*>(address.c_str()), nullptr};
    pid_t pid;
    // A failure (no xdg-open) is not reported, like a failed shell call on Windows.
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) == 0) s_->openers.push_back(pid);
}

bool X11Desktop::queryPerformanceCounter(uint64_t& value) {
    value = linux_desktops::monotonicNs();
    return true;
}

uint32_t X11Desktop::tickCount() { return static_cast<uint32_t>(linux_desktops::monotonicNs() / 1000000u); }

int X11Desktop::eventFd() const { return ConnectionNumber(s_->display); }

void X11Desktop::pollEvents() {
    s_->reapOpeners();
    while (XPending(s_->display)) {
        XEvent e;
        XNextEvent(s_->display, &e);
        switch (e.type) {
            case KeyPress: s_->dispatchKeyPress(e.xkey); break;
            case MappingNotify:
                XRefreshKeyboardMapping(&e.xmapping);
                if (e.xmapping.request != MappingPointer) s_->regrabAll();
                break;
            default:
                if (e.type == s_->xkbEventBase &&
                    reinterpret_cast<const XkbAnyEvent&>(e).xkb_type == XkbStateNotify)
                    s_->regrabAll();
                break;
        }
    }
}

void X11Desktop::flush() {
    if (s_->inputThisRound) {
        if (s_->fence && s_->passDepth == 0 && !s_->waitedThisRound) {
            const uint64_t now = linux_desktops::monotonicNs();
            if (s_->fence->collect(now)) s_->settleButtons();
            s_->fence->mark(s_->pressedHere & ~s_->heldElsewhere, now);
            s_->unfenced = false;
        } else {
            XFlush(s_->input);
        }
        s_->inputThisRound = false;
    }
    s_->waitedThisRound = false;
    XFlush(s_->display);
    // Writing a large buffer makes Xlib read what the server sent meanwhile
    // (hot keys) into its own queue; the descriptor then stays quiet, so the
    // queue is emptied here rather than left for a readable descriptor.
    pollEvents();
}

void X11Desktop::passBegins(size_t) { ++s_->passDepth; }

void X11Desktop::passEnds() { --s_->passDepth; }

void X11Desktop::clicking(bool on) {
    // A stop ends once the server has handled every click sent before it.
    if (on) return;
    XSync(s_->input, False);
    if (s_->fence) s_->fence->forget();
    // Nothing is asked for on this connection but the keyboard's mapping
    // changes come to every client: dropped here, while nothing clicks.
    while (XPending(s_->input)) {
        XEvent e;
        XNextEvent(s_->input, &e);
    }
}

std::string X11Desktop::sessionNotice() const {
    const char* waylandDisplay = std::getenv("WAYLAND_DISPLAY");
    const char* sessionType = std::getenv("XDG_SESSION_TYPE");
    const bool wayland = (waylandDisplay && *waylandDisplay) || (sessionType && std::string(sessionType) == "wayland");
    if (!wayland) return {};
    // Through XWayland the server sees only X11 windows: clicks land on them
    // alone, and grabs fire only while one of them has the focus.
    return "Wayland 会话：本程序只能点击 X11（XWayland）程序的窗口，热键只在 X11 窗口有焦点时有效（桌面提供全局快捷键门户时除外）；"
           "要使用全部功能，请登录 X11 会话。";
}

}  // namespace x11

std::unique_ptr<platform::Desktop> platform::createX11Desktop() { return std::make_unique<x11::X11Desktop>(); }
