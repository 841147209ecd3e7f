#include "backends/x11/x11_keys.h"

#include <cstdio>

#include <X11/X.h>
#include <X11/XKBlib.h>
#include <X11/Xutil.h>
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

std::vector<KeyCode> keycodesCarrying(Display* display, unsigned long keysym) {
    KeySym lower, upper;
    XConvertCase(keysym, &lower, &upper);
    std::vector<KeyCode> codes;
    XkbDescPtr keyboard = XkbGetMap(display, XkbKeyTypesMask | XkbKeySymsMask, XkbUseCoreKbd);
    XkbStateRec state{};
    if (!keyboard || XkbGetState(display, XkbUseCoreKbd, &state) != Success) {
        // No keyboard extension: the one keycode the core keymap gives.
        if (keyboard) XkbFreeKeyboard(keyboard, 0, True);
        if (KeyCode code = XKeysymToKeycode(display, keysym)) codes.push_back(code);
        return codes;
    }
    // Only the group in use: a letter of another layout's group sits on a
    // key that types something else now (Ctrl+A of the Latin layout when
    // the other one has Q there), which a grab would take from every program.
    for (int code = keyboard->min_key_code; code <= keyboard->max_key_code; ++code) {
        const int groups = XkbKeyNumGroups(keyboard, code);
        if (groups == 0) continue;
        const int group = state.locked_group % groups;  // keys with fewer groups wrap, as typing does
        for (int level = 0; level < XkbKeyGroupWidth(keyboard, code, group); ++level) {
            const KeySym sym = XkbKeySymEntry(keyboard, code, level, group);
            if (sym != NoSymbol && (sym == lower || sym == upper)) {
                codes.push_back(static_cast<KeyCode>(code));
                break;
            }
        }
    }
    XkbFreeKeyboard(keyboard, 0, True);
    return codes;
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
