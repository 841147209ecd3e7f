// Colours, fonts and cursors as the stored layout gives them.
#pragma once

#include <cstdint>
#include <string>

namespace vcl {

// 0x00BBGGRR, or a system colour with the high byte 0x80.
using TColor = uint32_t;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clWindowText = 0x80000008;
constexpr TColor clBtnFace = 0x8000000F;

constexpr int GB2312_CHARSET = 134;

struct TFont {
    std::string Name = "宋体";
    int Height = -12;  // negative: character height in pixels
    bool Bold = false;
    TColor Color = clWindowText;
    int Charset = GB2312_CHARSET;
};

enum class TCursor { Default, HandPoint };
enum class TScrollStyle { ssNone, ssVertical };

}  // namespace vcl
