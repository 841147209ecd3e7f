/*
 * Shows a control's hint in one borderless window that all hints share. pointerRestsOn records the
 * control and its text and starts a timer; when that runs out, showNow creates the window on first
 * use, sizes it to the text and places it by the pointer. hideHint cancels both the timer and the
 * window. The three work on one shared State, whose null owner means that no hint is wanted.
 */
#include "backends/fltk/fltk_hint.h"

#include <FL/Fl.H>
#include <FL/Fl_Menu_Window.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "backends/fltk/fltk_look.h"
#include "vcl/graphics.h"

namespace fltk_backend {

namespace {

constexpr double kRestSeconds = 0.5;
constexpr int kPadX = 5, kPadY = 2;  // text to frame
constexpr int kBelowPointer = 20;    // the pointer's own height

class HintWindow : public Fl_Menu_Window {
public:
    // The 1x1 size is a placeholder until setText measures the text. A new FLTK group collects
    // widgets created after it, which end() stops.
    HintWindow() : Fl_Menu_Window(1, 1) {
        set_override();
        clear_border();
        end();
    }

    void setText(const std::string& text) {
        text_ = text;
        // The font comes first: textLines and lineWidth measure in whatever face is current.
        fl_font(font(), fontSize());
        lines_ = textLines(text_, false, 0);
        int width = 0;
        for (const std::string& line : lines_) width = std::max(width, static_cast<int>(lineWidth(line) + 0.5));
        // The last 2 is the frame, one pixel on each side: a text 100 px wide gives 100 + 10 + 2 =
        // 112.
        size(width + 2 * kPadX + 2, static_cast<int>(lines_.size()) * fl_height() + 2 * kPadY + 2);
    }

    void draw() override {
        fl_color(FL_WHITE);
        fl_rectf(0, 0, w(), h());
        fl_color(fl_rgb_color(0x76, 0x76, 0x76));
        fl_rect(0, 0, w(), h());
        fl_font(font(), fontSize());
        fl_color(FL_BLACK);
        for (size_t i = 0; i < lines_.size(); ++i)
            drawLine(lines_[i], 1 + kPadX,
                    1 + kPadY + static_cast<int>(i) * fl_height() + fl_height() - fl_descent());
    }

private:
    static Fl_Font font() { return fontFor(vcl::TFont{}); }
    static int fontSize() { return sizeFor(vcl::TFont{}); }

    std::string text_;
    std::vector<std::string> lines_;
};

struct State {
    std::unique_ptr<HintWindow> window;
    // Only compared, never dereferenced here.
    const Fl_Widget* owner = nullptr;
    std::string text;
};

State& state() {
    static State s;
    return s;
}

void showNow(void*) {
    State& s = state();
    if (!s.owner) return;
    if (!s.window) s.window = std::make_unique<HintWindow>();
    s.window->setText(s.text);
    int sx, sy, sw, sh;
    Fl::screen_xywh(sx, sy, sw, sh, Fl::event_x_root(), Fl::event_y_root());
    int x = Fl::event_x_root(), y = Fl::event_y_root() + kBelowPointer;
    // On screen whatever its width: a hint wider than the screen starts at its left edge.
    x = std::max(sx, std::min(x, sx + sw - s.window->w()));
    // No room below: above the pointer instead.
    if (y + s.window->h() > sy + sh) y = Fl::event_y_root() - s.window->h() - 2;
    s.window->position(x, y);
    s.window->show();
    s.window->redraw();
}

}  // namespace

void pointerRestsOn(Fl_Widget& owner, const std::string& text) {
    State& s = state();
    // Once shown, it stays put while the pointer moves over the same control.
    if (s.owner == &owner && s.window && s.window->shown()) return;
    s.owner = &owner;
    s.text = text;
    // Each call restarts the wait, so a moving pointer keeps putting the hint off.
    Fl::remove_timeout(showNow);
    Fl::add_timeout(kRestSeconds, showNow);
}

void hideHint(const Fl_Widget* owner) {
    State& s = state();
    // A control that no longer owns the hint cannot cancel another's; null hides whichever is
    // there.
    if (owner && owner != s.owner) return;
    Fl::remove_timeout(showNow);
    s.owner = nullptr;
    if (s.window) s.window->hide();
}

}  // namespace fltk_backend
