// What the Wayland tests share: they run on a headless sway of their own
// (scripts/lib/with-sway) as its unprivileged user. The test moves and
// clicks the pointer through the compositor's virtual-pointer protocol, as
// a second input device of its own; the program and the click counters
// are separate processes, started as the user would.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

struct wl_display;
struct wl_registry;
struct wl_proxy;
struct zwlr_virtual_pointer_v1;
struct org_kde_kwin_fake_input;

namespace wayland_test {

struct OutputPlace {
    std::string name;
    int x, y, width, height;  // logical, in the layout
};

// The test's own pointer over the whole output layout: a wlr virtual
// pointer, or KDE fake input where that is what the compositor offers.
class TestPointer {
public:
    TestPointer();
    ~TestPointer();
    bool ok() const { return pointer_ != nullptr || fake_ != nullptr; }
    std::vector<OutputPlace> outputs() const;
    // Moves to (x, y) in layout pixels and waits until the compositor has it.
    void move(int x, int y);
    void click(int x, int y);  // left button
    // Presses (or releases) a button (evdev code) where the pointer is.
    void press(unsigned code, bool down);
    // Presses the keys (evdev codes) in order and releases them in reverse,
    // as one keyboard of the seat: KWin's fake input only; false elsewhere.
    bool chord(std::initializer_list<unsigned> evdevCodes);
    // Ctrl+A, BackSpace, then the digits, in the focused window, through
    // KWin's fake input; false elsewhere.
    bool replaceText(const std::string& digits);
    // The bare loop: every 1 ms, on absolute deadlines (sleeping, never
    // spinning), `clicksPerTick` left clicks where the pointer is, in one
    // flush. With `pass`, each tick first moves to each of its points in
    // turn and double clicks its button there, as a pass of the program
    // does. With `skipLate`, a tick that is more than 1 ms late is skipped,
    // as the program's timers skip it; otherwise late ticks are caught up.
    // Returns the ticks run.
    struct PassPoint {
        int x, y;
        unsigned button;  // evdev code
    };
    long pacedClicks(int durationMs, int clicksPerTick, const std::vector<PassPoint>& pass = {}, bool skipLate = false);

    struct Layout;

private:
    void leftButton(uint32_t state) { button(0x110, state); }
    void button(uint32_t code, uint32_t state);  // WL_POINTER_BUTTON_STATE_*
    void moveNow(int x, int y);                  // queued, no round trip
    void flushWaiting();
    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    zwlr_virtual_pointer_v1* pointer_ = nullptr;
    org_kde_kwin_fake_input* fake_ = nullptr;
    Layout* layout_ = nullptr;
};

// The test's own keyboard on the compositor's seat (zwp_virtual_keyboard_v1,
// which sway offers): how a user's typing reaches an XWayland window there.
// Make it before the window takes the focus: a headless seat has no
// keyboard, and XWayland binds one only when the seat gains it.
class TestKeyboard {
public:
    TestKeyboard();
    ~TestKeyboard();
    bool ok() const { return keyboard_ != nullptr; }
    // In the focused window: Ctrl+A, BackSpace, then the digits.
    void replaceText(const std::string& digits);

private:
    void key(unsigned evdevCode, bool down);
    void modifiers(unsigned depressed);
    wl_display* display_ = nullptr;
    wl_proxy* keyboard_ = nullptr;
};

struct Press {
    unsigned button;  // 272 left, 273 right
    int x, y;         // on the counter's surface, logical pixels
    int64_t ms;       // CLOCK_MONOTONIC, when the counter read it
    int64_t eventMs;  // the same clock, when the compositor made the event
                      // (sway, mutter; KWin stamps on a clock of its own)
    uint32_t time;    // the event's time as stamped, wrapping at 32 bits
};

// A click counter (click_counter.cpp) fullscreen on one output.
class Counter {
public:
    // `slowness`: click_counter.cpp's third argument (stall:MS, every:MS).
    Counter(const std::string& output, const std::string& file, const std::string& program,
            const std::string& slowness = "");
    ~Counter();
    bool waitReady(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    std::vector<Press> presses() const;
    // When the last press was handled by the compositor (its event time),
    // on CLOCK_MONOTONIC: the event times moved onto the counter's clock by
    // the shortest delay from an event to its reading. 0 without presses.
    int64_t lastHandled() const;
    // How many presses the compositor handled after `ms` (CLOCK_MONOTONIC),
    // by the same times.
    size_t handledAfter(int64_t ms) const;
    // Whether the pointer is over the window now, and how often it has
    // left it so far.
    struct Pointer {
        bool here = false;
        int leaves = 0;
    };
    Pointer pointer() const;
    bool alive() const;
    // Whether a counter made with stall:MS has had its stall.
    bool stalled() const;

private:
    std::string file_;
    int pid_ = -1;
};

int64_t nowMs();
// Runs a program with arguments; its exit status, -1 when it could not run.
int run(const std::vector<std::string>& argv, std::string* stderrText = nullptr);
// Starts a program in the background with stderr to a file; its pid.
int spawn(const std::vector<std::string>& argv, const std::string& stderrFile);
void stop(int pid);
bool alive(int pid);
std::string readFile(const std::string& path);
// Where the client area of the X11 window titled `title` begins on the
// root window (XWayland's root spans the layout in logical pixels).
bool windowOrigin(const std::string& title, int& x, int& y);
// Whether the X11 window titled `title` is shown: mapped, by then placed by
// the window manager.
bool windowShown(const std::string& title);
// Waits until the X11 window titled `title` has settled where the window
// manager put it (KWin shows a window first at the layout's origin, then
// moves it): shown, in the same place for half a second.
bool windowSettles(const std::string& title, std::chrono::milliseconds timeout);
// Where XWayland has its pointer, on its root window.
bool x11Pointer(int& x, int& y);
// The X11 window titled `title`, 0 when there is none.
unsigned long windowOf(const std::string& title);
// Calls `done` every 20 ms until it says true; false when the time is up.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout);
// Waits for the process to end; its exit status, -1 when it did not end in
// time or ended by a signal.
int waitExit(int pid, std::chrono::milliseconds timeout);
// swaymsg with one command; true when sway took it.
bool sway(const std::string& command);
// How many X11 windows titled `title` are shown.
int windowsShown(const std::string& title);
// The CPU time the process has used so far, in clock ticks (user + system).
long cpuTicks(int pid);

// A socket of the test's that stands between a program and the compositor:
// every byte and descriptor is passed on both ways until cut() ends the
// connections (as a compositor that goes away does) or stall() stops
// taking what the program sends (as one that hangs does).
class Relay {
public:
    Relay();  // listens on $XDG_RUNTIME_DIR/<name()>
    ~Relay();
    std::string name() const { return name_; }
    void cut();
    void stall();

private:
    void run();
    std::string name_, target_;
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    std::atomic<bool> ending_{false};
    std::thread thread_;
};

}  // namespace wayland_test
