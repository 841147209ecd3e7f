// One line of the point list: "x|y" followed by a kind text that begins
// with "_", e.g. 812|430_左键点击坐标. The text the user sees is the only
// storage of a point.
#pragma once

#include <cstdint>
#include <string>

namespace engine {

enum class MouseButton { Left, Right };

struct ClickPoint {
    int32_t x;
    int32_t y;
    MouseButton button;
};

inline constexpr const char* kLeftClickKind = "_左键点击坐标";
inline constexpr const char* kRightClickKind = "_右键点击坐标";

std::string formatClickPoint(int32_t x, int32_t y, const char* kind);

// x is the text before the first "|", y the text between it and the first
// "_"; either failing to convert raises the conversion error. The button is
// left when the line contains "左键" anywhere, right otherwise.
ClickPoint parseClickPoint(const std::string& line);

}  // namespace engine
