/*
 * Converts between a click point and its text line, whose 1-based separator positions delimit the
 * numbers.
 */
#include "engine/click_point.h"

#include "vcl/sysutils.h"

namespace engine {

using vcl::Copy;
using vcl::Pos;
using vcl::StrToInt;

std::string formatClickPoint(int32_t x, int32_t y, const char* kind) {
    return vcl::IntToStr(x) + "|" + vcl::IntToStr(y) + kind;
}

ClickPoint parseClickPoint(const std::string& line) {
    const int bar = Pos("|", line);
    const int underscore = Pos("_", line);
    ClickPoint p;
    p.x = StrToInt(Copy(line, 1, bar - 1));
    // In 812|430_ bar is 4 and underscore 8, so three characters are taken from position 5.
    p.y = StrToInt(Copy(line, bar + 1, underscore - bar - 1));
    p.button = Pos("左键", line) > 0 ? MouseButton::Left : MouseButton::Right;
    return p;
}

}  // namespace engine
