/*
 * Cuts UTF-8 text into pieces by walking it one character at a time, each either appended to the
 * last piece or starting a new one. The choice rests on the character, the end of the last piece
 * and a flag left by the character before.
 */
#include "backends/fltk/line_breaks.h"

#include <cstring>

namespace fltk_backend {

namespace {

// Marks that never start a line, and marks that never end one.
constexpr const char* kClosing[] = {"，", "。", "、", "；", "：", "！", "？", "）", "」", "』", "】", "〉", "》", "”", "’",
                                    "…", "・", "·", ",", ".", ";", ":", "!", "?", ")", "]", "}", "%"};
constexpr const char* kOpening[] = {"（", "「", "『", "【", "〈", "《", "“", "‘", "(", "[", "{"};

template <size_t N>
bool among(const std::string& ch, const char* const (&marks)[N]) {
    for (const char* m : marks)
        if (ch == m) return true;
    return false;
}

// The top bits of the lead byte give the length: 0xE4 >> 4 is 0xE, so three bytes.
size_t utf8Length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead >> 5) == 0x6) return 2;
    if ((lead >> 4) == 0xE) return 3;
    if ((lead >> 3) == 0x1E) return 4;
    return 1;  // a stray byte stands alone
}

bool latinWordChar(const std::string& ch) {
    if (ch.size() != 1) return false;
    const char c = ch[0];
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
           c == '_' || c == '/' || c == '\'';
}

}  // namespace

std::vector<std::string> unbreakablePieces(const std::string& text) {
    std::vector<std::string> pieces;
    bool glueNext = false;  // the last piece ended with an opening mark
    for (size_t i = 0; i < text.size();) {
        // A sequence cut off by the end of the text yields just the bytes left.
        const size_t len = std::min(utf8Length(static_cast<unsigned char>(text[i])), text.size() - i);
        const std::string ch = text.substr(i, len);
        i += len;
        if (ch == "\n") {
            pieces.push_back(ch);
            glueNext = false;
            continue;
        }
        // The last byte of a multi-byte character is 0x80 or above, so it never counts as a Latin
        // word character: "中A" gives two pieces, "A1" one.
        const bool joinsPrevious =
            !pieces.empty() && pieces.back() != "\n" &&
            (glueNext || among(ch, kClosing) ||
             (latinWordChar(ch) && latinWordChar(std::string(1, pieces.back().back()))));
        if (joinsPrevious) pieces.back() += ch;
        else pieces.push_back(ch);
        glueNext = among(ch, kOpening);
    }
    return pieces;
}

}  // namespace fltk_backend
