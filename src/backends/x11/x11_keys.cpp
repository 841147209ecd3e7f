#include "backends/x11/x11_keys.h"

#include <cstdio>

#include <X11/X.h>
#include <X11/keysym.h>

#include "platform/desktop.h"

namespace x11 {

namespace {
// Windows' key for the logo modifier; the seam names only the three the
// clicker uses.
constexpr uint32_t MOD_WIN = 0x0008;
}  // namespace

unsigned long keysymOfVirtualKey(uint32_t vk) {
    // Lower-case keysyms: they are the ones at level 1 of every keymap.
    if (vk >= 'A' && vk <= 'Z') return XK_a + (vk - 'A');
    if (vk >= '0' && vk <= '9') return XK_0 + (vk - '0');
    if (vk >= 0x70 && vk <= 0x87) return XK_F1 + (vk - 0x70);
    return NoSymbol;
}

unsigned modifierMaskOf(uint32_t modifiers) {
    unsigned mask = 0;
    if (modifiers & platform::MOD_ALT) mask |= Mod1Mask;
    if (modifiers & platform::MOD_CONTROL) mask |= ControlMask;
    if (modifiers & platform::MOD_SHIFT) mask |= ShiftMask;
    if (modifiers & MOD_WIN) mask |= Mod4Mask;
    return mask;
}

std::string comboName(uint32_t modifiers, uint32_t vk) {
    std::string name;
    if (modifiers & platform::MOD_CONTROL) name += "Ctrl+";
    if (modifiers & platform::MOD_ALT) name += "Alt+";
    if (modifiers & platform::MOD_SHIFT) name += "Shift+";
    if (modifiers & MOD_WIN) name += "Super+";
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9'))
        name += static_cast<char>(vk);
    else if (vk >= 0x70 && vk <= 0x87)
        name += "F" + std::to_string(vk - 0x70 + 1);
    else {
        char hex[16];
        std::snprintf(hex, sizeof hex, "key 0x%02X", vk);
        name += hex;
    }
    return name;
}

}  // namespace x11
