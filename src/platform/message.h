// A window message as the event loop hands it to a window, in the shape of
// the Windows message: a number and two parameters.
#pragma once

#include <cstdint>

namespace platform {

constexpr uint32_t WM_HOTKEY = 0x0312;

struct Message {
    uint32_t msg = 0;
    uintptr_t wParam = 0;
    intptr_t lParam = 0;
    intptr_t result = 0;
};

inline uint16_t loWord(intptr_t v) { return static_cast<uint16_t>(static_cast<uintptr_t>(v) & 0xFFFF); }
inline uint16_t hiWord(intptr_t v) { return static_cast<uint16_t>((static_cast<uintptr_t>(v) >> 16) & 0xFFFF); }
inline intptr_t makeLParam(uint16_t lo, uint16_t hi) {
    return static_cast<intptr_t>((static_cast<uint32_t>(hi) << 16) | lo);
}

// Anything that receives window messages: the main window.
class MessageTarget {
public:
    virtual ~MessageTarget() = default;
    // Entry for the event loop: handles the message, showing any error
    // in the application's error box.
    virtual void HandleMessage(Message& m) = 0;
};

}  // namespace platform
