#include "backends/fltk/fltk_message_box.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/fl_draw.H>
#include <FL/x.H>
#include <X11/Xatom.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "backends/fltk/fltk_look.h"
#include "backends/fltk/fltk_window.h"
#include "vcl/application.h"
#include "vcl/graphics.h"
#include "vcl/toolkit.h"

namespace fltk_backend {

namespace {

constexpr int kMargin = 12;
constexpr int kIconSize = 32;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;
// Longer lines wrap, as Windows wraps a box's text well short of the screen's width.
constexpr int kMaxTextWidth = 480;
// The title bar a window manager draws: its text at about this size, beside
// the window's icon and its buttons (at most three, some 24 px each).
constexpr int kCaptionTextSize = 13;
constexpr int kCaptionRoom = 16 + 3 * 24 + 2 * kMargin;
// The button's word in the window's language.
constexpr const char* kOk = "确定";

enum class Icon { Absent, Stop, Information };

class IconWidget : public Fl_Widget {
public:
    IconWidget(int x, int y, Icon icon) : Fl_Widget(x, y, kIconSize, kIconSize), icon_(icon) {}

    void draw() override {
        const double cx = x() + w() / 2.0, cy = y() + h() / 2.0;
        if (icon_ == Icon::Stop) {
            // A red octagon with a white rim and a white cross.
            auto octagon = [&](double r) {
                for (int k = 0; k < 8; ++k) {
                    const double a = (22.5 + 45.0 * k) * M_PI / 180.0;
                    fl_vertex(cx + r * std::cos(a), cy + r * std::sin(a));
                }
            };
            fl_color(fl_rgb_color(200, 24, 24));
            fl_begin_polygon();
            octagon(16);
            fl_end_polygon();
            fl_color(FL_WHITE);
            fl_line_style(FL_SOLID, 1);
            fl_begin_loop();
            octagon(13.5);
            fl_end_loop();
            fl_line_style(FL_SOLID | FL_CAP_ROUND, 3);
            fl_line(static_cast<int>(cx - 6), static_cast<int>(cy - 6), static_cast<int>(cx + 6), static_cast<int>(cy + 6));
            fl_line(static_cast<int>(cx + 6), static_cast<int>(cy - 6), static_cast<int>(cx - 6), static_cast<int>(cy + 6));
            fl_line_style(0);
        } else if (icon_ == Icon::Information) {
            // A blue disc with a white "i".
            fl_color(fl_rgb_color(30, 90, 200));
            fl_pie(x(), y(), w(), h(), 0, 360);
            fl_color(FL_WHITE);
            fl_pie(static_cast<int>(cx) - 3, y() + 6, 6, 6, 0, 360);
            fl_rectf(static_cast<int>(cx) - 2, y() + 14, 5, 12);
        }
    }

private:
    Icon icon_;
};

// The message, its lines broken as the layout's labels break theirs. The
// label holds the whole text; draw() shows the broken lines.
class TextWidget : public Fl_Box {
public:
    TextWidget(int x, int y, const std::string& text, Fl_Font font, int fontSize)
        : Fl_Box(x, y, 0, 0), font_(font), size_(fontSize) {
        copy_label(text.c_str());
        fl_font(font_, size_);
        lines_ = textLines(text, true, kMaxTextWidth);
        int width = 0;
        for (const std::string& line : lines_) width = std::max(width, static_cast<int>(lineWidth(line)) + 1);
        size(width, static_cast<int>(lines_.size()) * lineHeight());
    }

    int lineHeight() const {
        fl_font(font_, size_);
        return fl_height() + 2;
    }

    void draw() override {
        fl_font(font_, size_);
        fl_color(FL_FOREGROUND_COLOR);
        const int lh = lineHeight();
        const int baseline = (lh - fl_height()) / 2 + fl_height() - fl_descent();
        for (size_t i = 0; i < lines_.size(); ++i)
            drawLine(lines_[i], x(), y() + static_cast<int>(i) * lh + baseline);
    }

private:
    Fl_Font font_;
    int size_;
    std::vector<std::string> lines_;
};

// The box's one button, with its focus box shown only once the keyboard
// has been used, as the window's own buttons.
class OkButton : public Fl_Button {
public:
    using Fl_Button::Fl_Button;
    void draw() override {
        drawWithFocusCuesAsShown([this] { Fl_Button::draw(); });
    }
};

// Enter and Escape press OK, wherever the focus is in the box; Ctrl+C
// copies the box as the system's boxes on Windows do, for the user to paste
// the message where help is asked. Where no window manager frames it, the
// box draws a frame of its own, so that it does not blend into the window
// beneath.
class BoxWindow : public Fl_Double_Window {
public:
    using Fl_Double_Window::Fl_Double_Window;
    bool framed = false;
    std::string copied;

    void draw() override {
        Fl_Double_Window::draw();
        if (!framed) return;
        fl_color(fl_rgb_color(100, 100, 100));
        fl_rect(0, 0, w(), h());
    }

    int handle(int event) override {
        showFocusCuesOnNavigation(event, *this);
        if (event == FL_SHORTCUT) {
            const int key = Fl::event_key();
            if (key == FL_Enter || key == FL_KP_Enter || key == FL_Escape) {
                hide();
                return 1;
            }
            if (key == 'c' && Fl::event_state(FL_CTRL)) {
                Fl::copy(copied.c_str(), static_cast<int>(copied.size()), 1);
                return 1;
            }
        }
        return Fl_Double_Window::handle(event);
    }
};

Atom atom(const char* name) { return XInternAtom(fl_display, name, False); }

// What a window manager reads as it maps the box: a dialog of the main
// window, modal, that can be moved and closed but neither minimized,
// maximized nor resized.
void markAsDialog(Fl_Window& box, Fl_Window* owner) {
    const Window xid = fl_xid(&box);
    if (owner && owner->shown()) XSetTransientForHint(fl_display, xid, fl_xid(owner));
    const Atom dialog = atom("_NET_WM_WINDOW_TYPE_DIALOG");
    XChangeProperty(fl_display, xid, atom("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&dialog), 1);
    const Atom modal = atom("_NET_WM_STATE_MODAL");
    XChangeProperty(fl_display, xid, atom("_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&modal), 1);
    enum { kFunctions = 1, kDecorations = 2, kMove = 4, kClose = 32, kBorder = 2, kTitle = 8, kMenu = 16 };
    const unsigned long hints[5] = {kFunctions | kDecorations, kMove | kClose, kBorder | kTitle | kMenu, 0, 0};
    const Atom motif = atom("_MOTIF_WM_HINTS");
    XChangeProperty(fl_display, xid, motif, motif, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(hints), 5);
}

}  // namespace

int showMessageBox(const std::string& text, const std::string& caption, uint32_t flags, Fl_Window* owner) {
    const Icon icon = (flags & vcl::MB_ICONSTOP)          ? Icon::Stop
                      : (flags & vcl::MB_ICONINFORMATION) ? Icon::Information
                                                          : Icon::Absent;
    const vcl::TFont font;  // the window's own face
    BoxWindow window(0, 0, caption.c_str());
    window.begin();
    const int textLeft = icon == Icon::Absent ? kMargin : kMargin * 2 + kIconSize;
    if (icon != Icon::Absent) new IconWidget(kMargin, kMargin, icon);
    auto* message = new TextWidget(textLeft, kMargin, text, fontFor(font), sizeFor(font));
    // A short text sits level with the icon's middle.
    const int contentHeight = std::max(icon == Icon::Absent ? 0 : kIconSize, message->h());
    message->position(textLeft, kMargin + (contentHeight - message->h()) / 2);
    // As wide as the text, and as the title needs to show whole.
    fl_font(fontFor(vcl::TFont{"微软雅黑", -kCaptionTextSize, true}), kCaptionTextSize);
    const int titleWidth = static_cast<int>(fl_width(caption.c_str())) + kCaptionRoom;
    const int width = std::max({textLeft + message->w() + kMargin, kButtonWidth + 2 * kMargin + 100, titleWidth});
    const int height = kMargin + contentHeight + kMargin + kButtonHeight + kMargin;
    auto* ok = new OkButton((width - kButtonWidth) / 2, height - kMargin - kButtonHeight, kButtonWidth, kButtonHeight, kOk);
    ok->labelfont(fontFor(font));
    ok->labelsize(sizeFor(font));
    ok->callback([](Fl_Widget* b, void*) { b->window()->hide(); });
    window.end();
    window.size(width, height);
    window.size_range(width, height, width, height);
    int sx, sy, sw, sh;
    Fl::screen_xywh(sx, sy, sw, sh);
    window.position(sx + (sw - width) / 2, sy + (sh - height) / 2);
    // Escape and the window manager's close button both come here.
    window.callback([](Fl_Widget* w, void*) { w->hide(); });
    window.set_modal();
    window.framed = !windowManagerRuns();
    const std::string rule = "---------------------------\n";
    window.copied = rule + caption + "\n" + rule + text + "\n" + rule + kOk + "\n" + rule;
    // FLTK makes and maps the window in one go: with the server held, the
    // window manager reads the names and hints below as it maps it.
    XGrabServer(fl_display);
    window.show();
    setProgramClass(window);
    setLegacyNames(window, caption, caption);
    markAsDialog(window, owner);
    XUngrabServer(fl_display);
    XFlush(fl_display);
    ok->take_focus();
    while (window.shown()) Fl::wait();
    return vcl::IDOK;
}

}  // namespace fltk_backend
