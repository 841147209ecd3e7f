// The benchmarks' user: real input through XTest on a connection of its
// own, aimed at the program's window found on the screen like any other.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace bench {

struct Rect {
    int left = 0, top = 0, width = 0, height = 0;
    int centreX() const { return left + width / 2; }
    int centreY() const { return top + height / 2; }
};

// Where a control of the main window lies in its client area, from the
// stored layout; throws std::runtime_error for an unknown name.
Rect storedRect(const std::string& controlName);

class User {
public:
    User();  // $DISPLAY; throws std::runtime_error
    ~User();
    User(const User&) = delete;
    User& operator=(const User&) = delete;

    // Starts watching for top-level windows being mapped; call before
    // starting the program so that its map is not missed.
    void watchMaps();
    // Waits for a window titled `title` to be mapped; 0 when the time is up.
    unsigned long waitMapped(const std::string& title, int timeoutMs);
    // Finds a shown window titled `title` (its _NET_WM_NAME, or WM_NAME
    // where it has no other) anywhere in the tree (under a window manager,
    // which frames it); 0 when the time is up.
    unsigned long findWindow(const std::string& title, int timeoutMs);
    // Where a window's centre is on the screen.
    void centreOf(unsigned long window, int& x, int& y);
    // Sets which window control positions are relative to.
    void useWindow(unsigned long window);

    // Asks the window to close as a window manager does when the user
    // clicks its close button: WM_DELETE_WINDOW by WM_PROTOCOLS.
    void closeWindow();

    void moveTo(int x, int y);  // screen coordinates
    void press(unsigned button);
    void release(unsigned button);
    void click(unsigned button = 1);
    // A left click on a control of the window: at its centre, or near its
    // left edge (a radio button's circle, clear of the edit box laid over
    // its caption).
    void clickControl(const std::string& name, bool nearLeftEdge = false);
    // Focuses an edit box with a click, selects all, deletes, types digits.
    void typeInto(const std::string& name, const std::string& text);
    // The same in the edit box that has the focus.
    void replaceText(const std::string& text);
    // Ctrl + letter, as the program's hot keys are pressed.
    void ctrlKey(char letter);
    // The same, and the server's time (ms) when it took the key: the clock's
    // request goes out in the same write, right behind the key.
    uint32_t ctrlKeyStamped(char letter);
    // One key alone (an X keysym, e.g. a function key), pressed and released.
    void tapKey(unsigned long keysym);
    // The reference clicker: left press/release pairs as fast as the server
    // takes them (the socket's back-pressure paces the loop) for the given
    // time; returns how many pairs were sent.
    long rawClicks(int durationMs);
    // The ideal program: every 1 ms tick on an absolute deadline it sends
    // `clicksPerTick` left clicks in one flush; a tick missed by being late
    // is skipped, as the program's timers skip it. Returns ticks run.
    long pacedClicks(int durationMs, int clicksPerTick);
    // The server's time now (ms): after everything sent so far.
    uint32_t serverTime();
    // Waits until the server has handled everything sent so far.
    void sync();

    int fd() const;

private:
    void key(unsigned long keysym, bool down);
    // Ctrl+letter pressed and released, not yet sent.
    void ctrlChord(char letter);
    struct State;
    State* s_;
};

}  // namespace bench
