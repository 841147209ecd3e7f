// Desktop on Xlib + XTest. The cursor is read with XQueryPointer and moved,
// like the buttons are pressed, through XTest; hot keys are passive key
// grabs on the root window; "open" hands the address to xdg-open.
// Not done: displays with several screens (all happens on the default one).
// The header names no X type, so nothing above the seam sees Xlib.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/desktop.h"

namespace x11 {

class X11Desktop : public platform::Desktop {
public:
    // Connects to the named display, or to $DISPLAY when the name is empty.
    // Throws std::runtime_error with a one-line reason: no display set, the
    // display cannot be opened, or it lacks the XTEST extension.
    explicit X11Desktop(const std::string& displayName = {});
    ~X11Desktop() override;
    X11Desktop(const X11Desktop&) = delete;
    X11Desktop& operator=(const X11Desktop&) = delete;

    bool getCursorPos(platform::Point& p) override;
    bool setCursorPos(int32_t x, int32_t y) override;
    platform::OsError lastError() override;
    void mouseEvent(uint32_t flags) override;
    uint16_t globalAddAtom(const std::string& name) override;
    bool registerHotKey(platform::MessageTarget& window, int id, uint32_t modifiers, uint32_t key) override;
    bool unregisterHotKey(platform::MessageTarget& window, int id) override;
    void shellOpen(const std::string& address) override;
    bool queryPerformanceCounter(uint64_t& value) override;
    uint32_t tickCount() override;
    int eventFd() const override;
    void pollEvents() override;
    void flush() override;
    void clicking(bool on) override;
    void passBegins(size_t moves) override;
    void passEnds() override;
    // Under a Wayland session, says what works through XWayland and what not.
    std::string sessionNotice() const override;

private:
    struct State;
    std::unique_ptr<State> s_;
};

}  // namespace x11
