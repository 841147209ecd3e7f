/*
 * Converts key combinations to text and back, both directions driven by the kModifiers table.
 * Writing puts modifiers in table order while reading takes them in any order, so Alt+Ctrl+Q comes
 * back as Ctrl+Alt+Q. Reading drops whitespace and upper-cases the text before splitting it at the
 * plus signs, and the last piece must name the key.
 */
#include "vcl/shortcut.h"

#include <cctype>

#include "platform/desktop.h"

namespace vcl {

namespace {

constexpr struct {
    uint32_t flag;
    const char* name;
} kModifiers[] = {{platform::MOD_CONTROL, "Ctrl"},
                  {platform::MOD_ALT, "Alt"},
                  {platform::MOD_SHIFT, "Shift"},
                  {platform::MOD_WIN, "Win"}};

std::string keyName(uint32_t key) {
    // Counts from VK_F1, so 0x78 gives F9; letters and digits are their own character codes.
    if (key >= VK_F1 && key <= VK_F24) return "F" + std::to_string(key - VK_F1 + 1);
    return std::string(1, static_cast<char>(key));
}

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Expects upper case: a lone p is 0x70, the code of VK_F1, and would pass IsHotKeyKey as that key.
std::optional<uint32_t> keyOfName(const std::string& name) {
    if (name.size() == 1 && IsHotKeyKey(static_cast<unsigned char>(name[0]))) return static_cast<unsigned char>(name[0]);
    if (name.size() < 2 || name.size() > 3 || name[0] != 'F') return std::nullopt;
    int n = 0;
    for (size_t i = 1; i < name.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(name[i]))) return std::nullopt;
        n = n * 10 + (name[i] - '0');
    }
    // Refuses a leading zero, as in F01, and numbers past 24; F12 gives 0x70 + 11 = 0x7B.
    if (name[1] == '0' || n < 1 || n > static_cast<int>(VK_F24 - VK_F1 + 1)) return std::nullopt;
    return VK_F1 + static_cast<uint32_t>(n - 1);
}

}  // namespace

bool IsHotKeyKey(uint32_t key) {
    return (key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9') || (key >= VK_F1 && key <= VK_F24);
}

std::string ShortCutToText(const ShortCut& keys) {
    if (keys.empty()) return {};
    std::string text;
    for (const auto& m : kModifiers)
        if (keys.modifiers & m.flag) text += std::string(m.name) + "+";
    return text + keyName(keys.key);
}

std::optional<ShortCut> TextToShortCut(const std::string& text) {
    std::string compact;
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c))) compact += c;
    compact = upper(compact);
    if (compact.empty()) return ShortCut{};
    ShortCut keys;
    size_t start = 0;
    for (size_t plus; (plus = compact.find('+', start)) != std::string::npos; start = plus + 1) {
        const std::string part = compact.substr(start, plus - start);
        bool known = false;
        for (const auto& m : kModifiers) {
            // A modifier named twice finds its flag already set, stays unknown and fails the whole
            // text.
            if (part != upper(m.name) || (keys.modifiers & m.flag)) continue;
            keys.modifiers |= m.flag;
            known = true;
        }
        if (!known) return std::nullopt;
    }
    // After a trailing plus this piece is empty and keyOfName refuses it.
    const std::optional<uint32_t> key = keyOfName(compact.substr(start));
    if (!key) return std::nullopt;
    keys.key = *key;
    return keys;
}

}  // namespace vcl
