#include "backends/fltk/fltk_look.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>
#include <FL/fl_utf8.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>

namespace fltk_backend {

namespace {
// FLTK names its Xft faces with a leading style letter: ' ' plain, 'B' bold.
// The stored layout's Song (serif) face stands as a Song face of its own:
// half-width Latin letters, digits and blanks beside full-width Chinese, as
// the blanks in the radio captions need, plain digits (a zero without a
// dot), and the mainland's punctuation, which sits at the left of its cell.
// The sans face maps to a Hei face that places punctuation the same way.
constexpr Fl_Font kMono = FL_FREE_FONT;
constexpr Fl_Font kMonoBold = FL_FREE_FONT + 1;
constexpr Fl_Font kSans = FL_FREE_FONT + 2;
constexpr Fl_Font kSansBold = FL_FREE_FONT + 3;

bool isSans(const vcl::TFont& font) { return font.Name == "微软雅黑"; }
}  // namespace

void registerFonts() {
    // The Song face carries crisp bitmaps for small sizes, as the layout's
    // face does on Windows; FreeType can only smear them into blots for bold
    // text, which its outlines draw instead.
    static const char kBoldFromOutlines[] =
        "<?xml version=\"1.0\"?><!DOCTYPE fontconfig SYSTEM \"fonts.dtd\"><fontconfig>"
        "<match target=\"font\"><test name=\"family\"><string>AR PL UMing CN</string></test>"
        "<test name=\"embolden\"><bool>true</bool></test>"
        "<edit name=\"embeddedbitmap\" mode=\"assign\"><bool>false</bool></edit></match></fontconfig>";
    FcConfigParseAndLoadFromMemory(FcConfigGetCurrent(), reinterpret_cast<const FcChar8*>(kBoldFromOutlines), FcFalse);
    Fl::set_font(kMono, " AR PL UMing CN");
    Fl::set_font(kMonoBold, "BAR PL UMing CN");
    Fl::set_font(kSans, " WenQuanYi Micro Hei");
    Fl::set_font(kSansBold, "BWenQuanYi Micro Hei");
}

Fl_Font fontFor(const vcl::TFont& font) {
    if (isSans(font)) return font.Bold ? kSansBold : kSans;
    return font.Bold ? kMonoBold : kMono;
}

int sizeFor(const vcl::TFont& font) { return font.Height < 0 ? -font.Height : font.Height; }

int lineHeightFor(const vcl::TFont& font) {
    // The serif face's lines are exactly its pixel height apart, which the
    // red hot-key texts over the instructions are placed by.
    if (!isSans(font)) return sizeFor(font);
    fl_font(fontFor(font), sizeFor(font));
    return fl_height();
}

Fl_Color colorFor(vcl::TColor color) {
    switch (color) {
        case vcl::clWindowText: return FL_FOREGROUND_COLOR;
        case vcl::clBtnFace: return FL_BACKGROUND_COLOR;
        default: break;
    }
    return fl_rgb_color(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

std::vector<std::string> textLines(const std::string& text, bool wrap, int width) {
    std::vector<std::string> lines(1);
    for (size_t i = 0; i < text.size();) {
        if (text[i] == '\n') {
            lines.emplace_back();
            ++i;
            continue;
        }
        const int len = std::max(1, fl_utf8len1(text[i]));
        const std::string ch = text.substr(i, static_cast<size_t>(len));
        if (wrap && !lines.back().empty() && fl_width((lines.back() + ch).c_str()) > width) lines.emplace_back();
        lines.back() += ch;
        i += static_cast<size_t>(len);
    }
    return lines;
}

}  // namespace fltk_backend
