#include "backends/fltk/fltk_look.h"
#include "backends/fltk/line_breaks.h"

#include <FL/Fl.H>
#include <FL/Fl_Widget.H>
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

vcl::TFont menuFont() { return vcl::TFont{"微软雅黑", -12}; }

int sizeFor(const vcl::TFont& font) { return font.Height < 0 ? -font.Height : font.Height; }

int lineHeightFor(const vcl::TFont& font) {
    // The serif face's lines are exactly its pixel height apart, which the
    // red hot-key texts over the instructions are placed by.
    if (!isSans(font)) return sizeFor(font);
    fl_font(fontFor(font), sizeFor(font));
    return fl_height();
}

namespace {
bool cuesShown = false;
}  // namespace

bool focusCuesShown() { return cuesShown; }

void showFocusCuesOnNavigation(int event, Fl_Widget& window) {
    if (cuesShown || (event != FL_KEYBOARD && event != FL_SHORTCUT)) return;
    const int key = Fl::event_key();
    if (key == FL_Tab || key == FL_Left || key == FL_Right || key == FL_Up || key == FL_Down || key == FL_Alt_L ||
        key == FL_Alt_R) {
        cuesShown = true;
        window.redraw();
    }
}

void drawWithFocusCuesAsShown(const std::function<void()>& draw) {
    // FLTK draws the focus box only while its option is on: off while the
    // cues are hidden, so the widget keeps the focus but shows no box.
    if (cuesShown) return draw();
    Fl::visible_focus(0);
    draw();
    Fl::visible_focus(1);
}

Fl_Color colorFor(vcl::TColor color) {
    switch (color) {
        case vcl::clWindowText: return FL_FOREGROUND_COLOR;
        case vcl::clBtnFace: return FL_BACKGROUND_COLOR;
        default: break;
    }
    return fl_rgb_color(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

namespace {

bool mainlandPunctuation(const std::string& ch) {
    for (const char* mark : {"，", "。", "、", "；", "：", "！", "？"})
        if (ch == mark) return true;
    return false;
}

// The face a character of the current face is drawn in.
Fl_Font faceOf(const std::string& ch, Fl_Font current) {
    if (!mainlandPunctuation(ch)) return current;
    if (current == kMono) return kSans;
    if (current == kMonoBold) return kSansBold;
    return current;
}

// Calls run(text, face) for each stretch of the line drawn in one face.
template <class Run>
void forEachRun(const std::string& line, Run run) {
    const Fl_Font current = fl_font();
    std::string text;
    Fl_Font face = current;
    for (size_t i = 0; i < line.size();) {
        const size_t len = static_cast<size_t>(std::max(1, fl_utf8len1(line[i])));
        const std::string ch = line.substr(i, len);
        const Fl_Font f = faceOf(ch, current);
        if (f != face && !text.empty()) {
            run(text, face);
            text.clear();
        }
        face = f;
        text += ch;
        i += len;
    }
    if (!text.empty()) run(text, face);
}

}  // namespace

double lineWidth(const std::string& line) {
    const Fl_Font current = fl_font();
    const Fl_Fontsize size = fl_size();
    double width = 0;
    forEachRun(line, [&](const std::string& text, Fl_Font face) {
        fl_font(face, size);
        width += fl_width(text.c_str());
    });
    fl_font(current, size);
    return width;
}

void drawLine(const std::string& line, int x, int baseline) {
    const Fl_Font current = fl_font();
    const Fl_Fontsize size = fl_size();
    double at = x;
    forEachRun(line, [&](const std::string& text, Fl_Font face) {
        fl_font(face, size);
        fl_draw(text.c_str(), static_cast<int>(at + 0.5), baseline);
        at += fl_width(text.c_str());
    });
    fl_font(current, size);
}

std::vector<std::string> textLines(const std::string& text, bool wrap, int width) {
    std::vector<std::string> lines(1);
    for (const std::string& piece : unbreakablePieces(text)) {
        if (piece == "\n") {
            lines.emplace_back();
            continue;
        }
        if (wrap && !lines.back().empty() && lineWidth(lines.back() + piece) > width) lines.emplace_back();
        // A piece wider than a whole line breaks between its characters.
        for (size_t i = 0; i < piece.size();) {
            const size_t len = static_cast<size_t>(std::max(1, fl_utf8len1(piece[i])));
            const std::string ch = piece.substr(i, len);
            if (wrap && !lines.back().empty() && lineWidth(lines.back() + ch) > width) lines.emplace_back();
            lines.back() += ch;
            i += len;
        }
    }
    return lines;
}

}  // namespace fltk_backend
