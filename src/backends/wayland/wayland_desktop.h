// Desktop for Wayland sessions. Moves and buttons go through the
// compositor's input protocol (wlr virtual pointer on wlroots compositors,
// KDE fake input on KWin), so that they reach native Wayland windows; the
// program's window stays an X11 one through XWayland, so the hot-key grabs,
// the shell and the clocks stay with the X11 desktop this one wraps.
// No protocol tells a client where the pointer is: the position is the last
// one known, from the program's own moves, from XWayland while the pointer
// is over an X11 window, and from a transparent overlay that appears for a
// moment when a hot key asks where the pointer is (one that records a
// point) and is told where the pointer enters it.
// Coordinates are the output layout's logical pixels.
// The header names no Wayland type, so nothing above the seam sees one.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/forwarding_desktop.h"

namespace wayland {

class WaylandDesktop : public platform::ForwardingDesktop {
public:
    // Connects to $WAYLAND_DISPLAY. Throws std::runtime_error with a one-line
    // reason when that fails or the compositor offers no input protocol.
    explicit WaylandDesktop(std::unique_ptr<platform::Desktop>& base);
    ~WaylandDesktop() override;
    WaylandDesktop(const WaylandDesktop&) = delete;
    WaylandDesktop& operator=(const WaylandDesktop&) = delete;

    bool getCursorPos(platform::Point& p) override;
    bool setCursorPos(int32_t x, int32_t y) override;
    platform::OsError lastError() override;
    void mouseEvent(uint32_t flags) override;
    bool registerHotKey(platform::MessageTarget& window, int id, uint32_t modifiers, uint32_t key) override;
    bool unregisterHotKey(platform::MessageTarget& window, int id) override;
    int eventFd() const override;
    void pollEvents() override;
    void flush() override;
    void clicking(bool on) override;
    std::string sessionNotice() const override;
    std::string hotKeyNotice(const std::vector<platform::HotKeyUse>& keys) const override;

    // Asks the compositor where the pointer is now (the overlay); false when
    // it did not say within a short time. The first getCursorPos() while a
    // hot key is handled does this on its own.
    bool readPointer();

    struct State;

private:
    std::unique_ptr<State> s_;
};

}  // namespace wayland
