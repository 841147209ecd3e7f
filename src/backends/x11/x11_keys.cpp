#include "backends/x11/x11_keys.h"

#include <cstdio>
#include <cstring>

#include <X11/X.h>
#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include "platform/desktop.h"

namespace x11 {

unsigned long keysymOfVirtualKey(uint32_t vk) {
    // Lower-case keysyms: they are the ones at level 1 of every keymap.
    if (vk >= 'A' && vk <= 'Z') return XK_a + (vk - 'A');
    if (vk >= '0' && vk <= '9') return XK_0 + (vk - '0');
    if (vk >= 0x70 && vk <= 0x87) return XK_F1 + (vk - 0x70);
    return NoSymbol;
}

namespace {

// The keys that carry the keysym in `group` (every group when negative).
std::vector<KeyCode> keysInGroup(XkbDescPtr keyboard, KeySym lower, KeySym upper, int group) {
    std::vector<KeyCode> codes;
    for (int code = keyboard->min_key_code; code <= keyboard->max_key_code; ++code) {
        const int groups = XkbKeyNumGroups(keyboard, code);
        if (groups == 0) continue;
        bool found = false;
        for (int g = 0; g < groups && !found; ++g) {
            // Keys with fewer groups wrap, as typing does.
            if (group >= 0 && g != group % groups) continue;
            for (int level = 0; level < XkbKeyGroupWidth(keyboard, code, g) && !found; ++level) {
                const KeySym sym = XkbKeySymEntry(keyboard, code, level, g);
                found = sym != NoSymbol && (sym == lower || sym == upper);
            }
        }
        if (found) codes.push_back(static_cast<KeyCode>(code));
    }
    return codes;
}

// The key's place on a QWERTY keyboard by the keymap's key names (Q is
// "AD01"): where no layout in use has the letter, Windows takes the key at
// the letter's place, and so do we.
const char* placeOf(KeySym lower) {
    static const char* const letters[26] = {"AC01", "AB05", "AB03", "AC03", "AD03", "AC04", "AC05", "AC06", "AD08",
                                            "AC07", "AC08", "AC09", "AB07", "AB06", "AD09", "AD10", "AD01", "AD04",
                                            "AC02", "AD05", "AD07", "AB04", "AD02", "AB02", "AD06", "AB01"};
    static const char* const digits[10] = {"AE10", "AE01", "AE02", "AE03", "AE04",
                                           "AE05", "AE06", "AE07", "AE08", "AE09"};
    if (lower >= XK_a && lower <= XK_z) return letters[lower - XK_a];
    if (lower >= XK_0 && lower <= XK_9) return digits[lower - XK_0];
    return nullptr;
}

std::vector<KeyCode> keyAtPlace(Display* display, XkbDescPtr keyboard, KeySym lower) {
    const char* place = placeOf(lower);
    if (!place || XkbGetNames(display, XkbKeyNamesMask, keyboard) != Success || !keyboard->names ||
        !keyboard->names->keys)
        return {};
    for (int code = keyboard->min_key_code; code <= keyboard->max_key_code; ++code)
        if (std::strncmp(keyboard->names->keys[code].name, place, XkbKeyNameLength) == 0)
            return {static_cast<KeyCode>(code)};
    return {};
}

}  // namespace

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
    // The group in use first: a letter of another layout's group sits on a
    // key that types something else now (Ctrl+A of the Latin layout when the
    // other one has Q there), which a grab would take from every program.
    // Only where the group in use has no key for it (a Cyrillic layout) do
    // the other groups' keys, or else the letter's place, take the hot key.
    codes = keysInGroup(keyboard, lower, upper, state.locked_group);
    if (codes.empty()) codes = keysInGroup(keyboard, lower, upper, -1);
    if (codes.empty()) codes = keyAtPlace(display, keyboard, lower);
    XkbFreeKeyboard(keyboard, 0, True);
    return codes;
}

unsigned modifierMaskOf(uint32_t modifiers) {
    unsigned mask = 0;
    if (modifiers & platform::MOD_ALT) mask |= Mod1Mask;
    if (modifiers & platform::MOD_CONTROL) mask |= ControlMask;
    if (modifiers & platform::MOD_SHIFT) mask |= ShiftMask;
    if (modifiers & platform::MOD_WIN) mask |= Mod4Mask;
    return mask;
}

std::string comboName(uint32_t modifiers, uint32_t vk) {
    std::string name;
    if (modifiers & platform::MOD_CONTROL) name += "Ctrl+";
    if (modifiers & platform::MOD_ALT) name += "Alt+";
    if (modifiers & platform::MOD_SHIFT) name += "Shift+";
    if (modifiers & platform::MOD_WIN) name += "Super+";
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
