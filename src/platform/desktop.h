// The desktop seam: what the clicker asks of the operating system's desktop.
// One implementation is linked per platform (X11, Win32) plus the headless
// one that records every call for the tests. Nothing here names an OS type.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/message.h"

namespace platform {

struct Point {
    int32_t x = 0;
    int32_t y = 0;
};

// Button events, with the values the Windows input call uses.
enum MouseFlag : uint32_t {
    MOUSEEVENTF_LEFTDOWN = 0x0002,
    MOUSEEVENTF_LEFTUP = 0x0004,
    MOUSEEVENTF_RIGHTDOWN = 0x0008,
    MOUSEEVENTF_RIGHTUP = 0x0010,
};

enum HotKeyModifier : uint32_t {
    MOD_ALT = 0x0001,
    MOD_CONTROL = 0x0002,
    MOD_SHIFT = 0x0004,
    MOD_WIN = 0x0008,
};

// One of the program's hot keys, as the key dialog shows it.
struct HotKeyUse {
    std::string option;  // the command that stands for it: "--record-left"
    std::string does;    // what it does, in the window's words: "记录左键点击"
    uint32_t modifiers = 0;
    uint32_t key = 0;    // 0: no key chosen
};

struct OsError {
    uint32_t code = 0;
    std::string text;
};

class Desktop {
public:
    virtual ~Desktop() = default;

    // cursor
    // Fills p and returns true, or returns false and leaves p as it was.
    virtual bool getCursorPos(Point& p) = 0;
    virtual bool setCursorPos(int32_t x, int32_t y) = 0;
    // The reason of the last call that returned false.
    virtual OsError lastError() = 0;

    // input: one button event at the cursor's current position
    virtual void mouseEvent(uint32_t flags) = 0;

    // hot keys; a registered combination arrives at the window as WM_HOTKEY
    virtual uint16_t globalAddAtom(const std::string& name) = 0;
    virtual bool registerHotKey(MessageTarget& window, int id, uint32_t modifiers, uint32_t key) = 0;
    virtual bool unregisterHotKey(MessageTarget& window, int id) = 0;

    // shell: open a document or address with the user's default program
    virtual void shellOpen(const std::string& address) = 0;

    // time sources for seeding the random generator
    virtual bool queryPerformanceCounter(uint64_t& value) = 0;
    virtual uint32_t tickCount() = 0;

    // event source, for desktops whose input (hot keys) arrives on a
    // connection of their own: the event loop watches eventFd() and calls
    // pollEvents() when it is readable.
    virtual int eventFd() const { return -1; }
    virtual void pollEvents() {}
    // Sends buffered input now; the loop calls it after each round of
    // messages and timers, so the events of one tick go out together. What
    // arrived meanwhile (hot keys read while writing) is handled before it
    // returns, since the descriptor may not wake the loop for it.
    virtual void flush() {}

    // pace
    // Asks the system to keep the process's timers and its speed while its
    // windows are hidden or minimized (the window hides in the notification
    // area while it clicks). Returns false where the system has no such
    // setting or refuses it; nothing else depends on the answer.
    virtual bool keepPaceWhileHidden() { return false; }

    // Start and Stop of clicking (Stop may come when nothing runs). A desktop
    // that must hold a session with the system to send input (GNOME's remote
    // desktop, which the desktop shows to the user while it lasts) holds it
    // only in between.
    virtual void clicking(bool /*on*/) {}
    // A click pass of `moves` points (each a move and a double click)
    // begins, and ends. A desktop that drops input its system cannot take
    // in time drops a pass whole, never a part of one. Passes may nest: a
    // pass lets the window's messages run between its points, and with
    // them the timer of the next pass.
    virtual void passBegins(size_t /*moves*/) {}
    virtual void passEnds() {}

    // session
    // One line for the user when this desktop cannot do all of its work in
    // the current session (an X11 desktop under Wayland); empty otherwise.
    virtual std::string sessionNotice() const { return {}; }
    // Where keys reach the program through the desktop's own settings (the
    // portal's global shortcuts, GNOME's custom shortcuts, a compositor's
    // bindings): a few lines for the key dialog saying so and where to
    // change them, naming these keys (GNOME: the gsettings lines that bind
    // them). Empty where the hot keys registered here are all there is.
    virtual std::string hotKeyNotice(const std::vector<HotKeyUse>& /*keys*/) const { return {}; }
};

// The desktop of the linked platform backend. Throws std::runtime_error with
// a one-line reason when the desktop cannot be reached (no display).
std::unique_ptr<Desktop> createDesktop();

// The desktop the program talks to; set once by the entry point or a test.
Desktop& desktop();
void useDesktop(Desktop* d);

}  // namespace platform
