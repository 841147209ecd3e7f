// Desktop for GNOME's Wayland sessions, whose compositor (mutter) offers a
// client no input protocol but its remote desktop on the session bus: moves
// and buttons go through a remote-desktop session, so that they reach
// native Wayland windows. GNOME shows its screen-sharing indicator while
// such a session lasts, so one is held only while clicking runs; when the
// user ends it there (the indicator's stop button), clicking stops as Stop
// would. Where mutter's own remote desktop refuses the client or is not
// offered, the desktop portal's takes its place, which asks the user first.
// The program's window stays an X11 one through Xwayland: the
// hot-key grabs, the shell and the clocks stay with the desktop this one
// wraps. Where the pointer is comes from a transparent Xwayland window
// over the screen for a moment, when a record key arrives.
// Coordinates are the layout's pixels, as Xwayland's root window has them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/forwarding_desktop.h"

namespace gnome {

// How many calls may wait for mutter's answer at once.
extern const size_t kMaxUnanswered;

class GnomeDesktop : public platform::ForwardingDesktop {
public:
    // Takes `base` when mutter's remote desktop is on the session bus at
    // busAddress, or (on GNOME) the portal's; throws std::runtime_error
    // (leaving `base`) otherwise. ZEMBRUL_GNOME_PORTAL=1 in the environment
    // makes it use the portal's alone.
    GnomeDesktop(std::unique_ptr<platform::Desktop>& base, const std::string& busAddress);
    ~GnomeDesktop() override;
    GnomeDesktop(const GnomeDesktop&) = delete;
    GnomeDesktop& operator=(const GnomeDesktop&) = delete;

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
    void passBegins(size_t moves) override;
    void passEnds() override;
    std::string sessionNotice() const override;
    std::string hotKeyNotice(const std::vector<platform::HotKeyUse>& keys) const override;

    // Asks where the pointer is now (the overlay); false when no answer
    // came within a short time. A hot key's handler that asks where the
    // pointer is gets this first.
    bool readPointer();

    struct State;

private:
    std::unique_ptr<State> s_;
};

}  // namespace gnome
