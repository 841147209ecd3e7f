/*
 * Turns the point list into file text and back. Reading splits the contents at LF, then takes each
 * line through a UTF-8 check and parseClickPoint before keeping its text. The first bad line
 * throws, so the caller gets either the whole list or none of it.
 */
#include "engine/point_list_file.h"

#include "engine/click_point.h"
#include "vcl/sysutils.h"

namespace engine {

namespace {

// Length of the UTF-8 sequence starting at s[i], 0 when it is none (or a
// control character, which no line the program writes holds).
size_t sequenceAt(const std::string& s, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = byte(i);
    if (c < 0x20 || c == 0x7F) return 0;
    if (c < 0x80) return 1;
    size_t n;
    unsigned min;
    if (c >= 0xC2 && c <= 0xDF) n = 2, min = 0x80;
    else if (c >= 0xE0 && c <= 0xEF) n = 3, min = 0x800;
    else if (c >= 0xF0 && c <= 0xF4) n = 4, min = 0x10000;
    else return 0;
    if (i + n > s.size()) return 0;
    // Keeps the lead byte's payload bits: the mask is 0x1F, 0x0F or 0x07 for n of 2, 3 or 4.
    unsigned code = c & (0xFF >> (n + 1));
    for (size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
    // min refuses overlong forms: E0 80 80 decodes to 0, below 0x800. Surrogates are refused too.
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return n;
}

// The line as a box can show it: what is no text becomes "?", and a long
// line is cut.
std::string shown(const std::string& line) {
    constexpr size_t kShown = 80;
    std::string text;
    for (size_t i = 0; i < line.size() && text.size() < kShown;) {
        const size_t n = sequenceAt(line, i);
        text += n ? line.substr(i, n) : "?";
        i += n ? n : 1;
    }
    // Each bad byte became one "?", so text is shorter than line only when the loop stopped early.
    return text.size() < line.size() ? text + "…" : text;
}

}  // namespace

std::string formatPointList(const std::vector<std::string>& lines, const char* lineBreak) {
    std::string text;
    for (const std::string& line : lines) text += line + lineBreak;
    return text;
}

std::vector<std::string> parsePointList(const std::string& contents, const std::string& name) {
    size_t start = contents.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
    std::vector<std::string> lines;
    while (start < contents.size()) {
        size_t end = contents.find('\n', start);
        if (end == std::string::npos) end = contents.size();
        std::string line = contents.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Reaches or passes the size after the last line, so a final line break adds no empty
        // entry.
        start = end + 1;
        if (lines.size() == kMaxPointListLines)
            throw vcl::Exception("坐标列表文件 " + name + " 超过 " + vcl::IntToStr(kMaxPointListLines) + " 行，未载入。列表没有改变。");
        const std::string where = "坐标列表文件 " + name + " 第 " + vcl::IntToStr(static_cast<int64_t>(lines.size() + 1)) + " 行";
        for (size_t i = 0; i < line.size();) {
            const size_t n = sequenceAt(line, i);
            if (!n) throw vcl::Exception(where + "不是 UTF-8 文字：“" + shown(line) + "”。列表没有改变。");
            i += n;
        }
        try {
            // Called only for its exception; the list keeps the text, not the point.
            parseClickPoint(line);
        } catch (const vcl::Exception& e) {
            throw vcl::Exception(where + "不是坐标：“" + shown(line) + "”（" + shown(e.Message()) + "）。列表没有改变。");
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

}  // namespace engine
