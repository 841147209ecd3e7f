// A key combination as hot keys and the hot-key field hold it, and its text
// as every label, box and the settings file show it ("Ctrl+Alt+Q").
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vcl {

// Virtual keys a hot key may use besides letters and digits (their own codes).
constexpr uint32_t VK_F1 = 0x70;
constexpr uint32_t VK_F24 = 0x87;

struct ShortCut {
    uint32_t modifiers = 0;  // MOD_CONTROL | MOD_ALT | MOD_SHIFT | MOD_WIN, as the hot-key call takes them
    uint32_t key = 0;        // the virtual key; 0 for no key at all
    bool empty() const { return key == 0; }
    bool operator==(const ShortCut&) const = default;
};

// Whether a hot key may use this key: a letter, a digit, or F1..F24.
bool IsHotKeyKey(uint32_t key);
// "Ctrl+Alt+Shift+Win+Q" (the modifiers in this order), "F9"; "" for no key.
std::string ShortCutToText(const ShortCut& keys);
// The reverse, ignoring spaces and case ("ctrl + alt + q"); "" gives no key.
// nullopt for a text that names no such combination.
std::optional<ShortCut> TextToShortCut(const std::string& text);

}  // namespace vcl
