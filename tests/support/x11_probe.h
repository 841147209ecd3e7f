// An independent X client for the backend's tests and for benchmarks: a
// window that counts the button presses reaching it, and a keyboard that
// types combinations through XTest. It has a connection of its own, as
// another program on the desktop would.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/desktop.h"

namespace x11 {

class Probe {
public:
    // Connects to the named display, or to $DISPLAY; throws std::runtime_error.
    explicit Probe(const std::string& displayName = {});
    ~Probe();
    Probe(const Probe&) = delete;
    Probe& operator=(const Probe&) = delete;

    platform::Point screenSize() const;

    // clicks: a window that counts what each button does over it
    void showClickCounter(int x, int y, int width, int height);
    int presses(unsigned button) const;
    int releases(unsigned button) const;
    // Reads the window's events until done() holds (true) or the time is up.
    bool countUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

    // keyboard
    // Holds the MOD_* keys, taps the virtual key `presses` times (more than
    // once is what key repeat sends a client: a release and a press each
    // time), then lets the modifiers go.
    void type(uint32_t modifiers, uint32_t vk, int presses = 1);
    // Presses and releases a key by keysym name, e.g. "Num_Lock".
    void tap(const std::string& keysymName);
    // Whether the lock of that key ("Num_Lock", "Caps_Lock") is on.
    bool lockOn(const std::string& keysymName);
    // Moves the virtual key to a spare keycode, as a change of keymap may.
    void moveKey(uint32_t vk);
    // Gives a spare keycode these keysyms (by name, one per level and group
    // as XChangeKeyboardMapping takes them) and returns it: a second key for
    // a letter, as some layouts have.
    unsigned mapSpareKey(const std::vector<std::string>& keysymNames);
    // Holds the MOD_* keys and taps the key of that keycode.
    void typeKeycode(uint32_t modifiers, unsigned keycode);
    // Switches the keyboard to a layout group (0 is the first), as a layout
    // switcher does.
    void lockGroup(unsigned group);
    // Types UTF-8 text; what the keymap lacks is put on a spare key first.
    void typeText(const std::string& utf8);

    // mouse: a left click at a point of the screen
    void click(platform::Point at);
    // Pointer motion, and one button (1 left, 2 middle, 3 right) going down
    // or up where the pointer is.
    void moveTo(platform::Point at);
    void button(unsigned button, bool down);
    // Gives the keyboard focus to a window (an X window id), as a window
    // manager does on a click into it.
    void focus(unsigned long window);

    // server: holds every other client's requests while grabbed, as a
    // server that runs far behind does.
    void grabServer(bool on);

private:
    struct State;
    std::unique_ptr<State> s_;
};

}  // namespace x11
