// Virtual keys and hot-key modifiers of the desktop seam, in X terms.
// Internal to the X11 backend.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace x11 {

// The keysym of a virtual key: letters, digits and F1..F24; 0 (NoSymbol)
// for the keys the clicker has no use for.
unsigned long keysymOfVirtualKey(uint32_t vk);

// Every keycode that carries the keysym, in either case and at any shift
// level, in the keyboard's current (locked) group: where a layout has the
// letter, on as many keys as it has it. Where the group in use has none,
// the keys that carry it in the other groups; where no group has it, the
// key at the letter's place on a QWERTY keyboard. Empty when none of these is.
std::vector<KeyCode> keycodesCarrying(Display* display, unsigned long keysym);

// The X modifier mask of MOD_ALT / MOD_CONTROL / MOD_SHIFT / MOD_WIN bits.
unsigned modifierMaskOf(uint32_t modifiers);

// "Ctrl+Q", "Ctrl+Shift+F5": how a user reads the combination.
std::string comboName(uint32_t modifiers, uint32_t vk);

}  // namespace x11
