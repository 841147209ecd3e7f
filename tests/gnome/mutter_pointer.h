// The tests' and the bench's own pointer on mutter: a remote-desktop
// session of their own, next to the program's, on the same seat. Moves and
// clicks are waited for until mutter has answered each call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "backends/gnome/remote_desktop.h"

namespace wayland_test {

class MutterPointer {
public:
    // On $DBUS_SESSION_BUS_ADDRESS; with relative moves alone (no screen
    // cast, which ends when PipeWire does) when told.
    explicit MutterPointer(bool relativeOnly = false);
    bool ok() const { return ok_; }
    const std::string& why() const { return why_; }
    void move(int x, int y);
    void click(int x, int y);  // left button
    // Keys pressed and released in turn (X keysyms), to the window with
    // the keyboard focus; a pair {modifier, key} is pressed together.
    void keys(const std::vector<std::vector<uint32_t>>& strokes);
    // The bare loop: left clicks at (x, y), moving there first, and again
    // every millisecond when `moving` (as passes do), as fast as mutter
    // answers, with at most `unanswered` calls waiting for their answer.
    // Returns the clicks sent.
    long bareClicks(int durationMs, size_t unanswered, int x, int y, bool moving);

private:
    void settle();
    gnome::RemoteDesktop remote_;
    bool ok_ = false;
    std::string why_;
};

}  // namespace wayland_test
