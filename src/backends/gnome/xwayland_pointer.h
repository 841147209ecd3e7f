// Where the pointer is, on a compositor that tells a Wayland client only
// where it enters the client's own surfaces and has no surface above all
// others to offer (mutter has no layer shell): a transparent X11 window
// over the whole screen, above everything (override-redirect), through
// Xwayland. Xwayland then reports the pointer's true place by a motion
// event, some 200 ms later; the enter event before it carries an old one.
#pragma once

#include <cstdint>

struct _XDisplay;

namespace gnome {

class XwaylandPointer {
public:
    XwaylandPointer();  // connects to $DISPLAY; ok() says whether it could
    ~XwaylandPointer();
    XwaylandPointer(const XwaylandPointer&) = delete;
    XwaylandPointer& operator=(const XwaylandPointer&) = delete;

    bool ok() const { return display_ != nullptr; }
    // Xwayland's root window: the layout's size in its pixels.
    bool screenSize(int32_t& width, int32_t& height) const;
    // Shows the window, waits up to timeoutMs for the pointer's place, hides
    // it again; false when none came.
    bool read(int32_t& x, int32_t& y, int timeoutMs);

private:
    _XDisplay* display_ = nullptr;
    unsigned long window_ = 0;
};

}  // namespace gnome
