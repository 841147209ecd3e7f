// Where the pointer last was, for the desktops of Wayland compositors, which
// tell a client where the pointer is only when it enters one of the
// client's surfaces. The position comes from reads of the desktop's own,
// from its own moves, and from Xwayland, which knows the pointer only while
// it is over an X11 window and keeps the old position otherwise: what it
// says is news only where it changes.
#pragma once

#include "platform/desktop.h"

namespace linux_desktops {

class LastKnownPointer {
public:
    // Starts from what Xwayland says, where it says anything.
    explicit LastKnownPointer(platform::Desktop& xwayland) : xwayland_(xwayland) {
        platform::Point start;
        if (xwayland_.getCursorPos(start)) position_ = start;
        noteXwayland();
    }

    // The desktop's own read or move: the newest position. Xwayland's
    // present answer is older than it.
    void set(platform::Point p) {
        position_ = p;
        noteXwayland();
    }
    void moved(platform::Point p) { position_ = p; }

    // The last known position, with Xwayland's news taken first.
    platform::Point get() {
        platform::Point x11;
        if (xwayland_.getCursorPos(x11)) {
            if (!haveX11_ || x11.x != x11_.x || x11.y != x11_.y) position_ = x11;
            x11_ = x11;
            haveX11_ = true;
        }
        return position_;
    }

private:
    void noteXwayland() {
        platform::Point x11;
        if (!xwayland_.getCursorPos(x11)) return;
        x11_ = x11;
        haveX11_ = true;
    }

    platform::Desktop& xwayland_;
    platform::Point position_;
    platform::Point x11_;  // Xwayland's, as last seen
    bool haveX11_ = false;
};

}  // namespace linux_desktops
