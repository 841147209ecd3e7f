// The window's details as a Chinese-speaking user sees them: message boxes
// that are modal dialogs of the main window, of its class, titled in full,
// with the button 确定 and a frame of their own where no window manager
// draws one; the Song face with digits that read as digits and punctuation
// at the left of its cell; the controls' face colour; focus cues only once
// the keyboard is used; a list that shows no thumb while nothing scrolls;
// hints padded and placed below the pointer. Under a window manager of the
// test's own (openbox) as well, where the suite runs with
// ZEMBRUL_WINDOW_MANAGER set.
//
// The test framework first: X headers define macros (None) it uses as names.
#include "program_fixture.h"
#include "screen_shot.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Scrollbar.H>
#include <FL/Fl_Text_Display.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>
#include <FL/x.H>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
// Xlib names a mouse button Button2, as the window names its Start button.
#undef Button2

#include <algorithm>
#include <cstdio>
#include <set>
#include <unistd.h>
#include <string>
#include <vector>

#include "backends/fltk/fltk_look.h"

namespace {

using namespace std::chrono_literals;

Atom atom(const char* name) { return XInternAtom(fl_display, name, False); }

std::vector<unsigned long> property(Window w, const char* name, Atom type) {
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> out;
    if (XGetWindowProperty(fl_display, w, atom(name), 0, 64, False, type, &actual, &format, &count, &after, &data) ==
            Success &&
        data && format == 32) {
        const auto* values = reinterpret_cast<const unsigned long*>(data);
        out.assign(values, values + count);
    }
    if (data) XFree(data);
    return out;
}

bool holds(const std::vector<unsigned long>& atoms, const char* name) {
    return std::find(atoms.begin(), atoms.end(), atom(name)) != atoms.end();
}

std::pair<std::string, std::string> classOf(Window w) {
    XClassHint hint{};
    std::pair<std::string, std::string> out;
    if (XGetClassHint(fl_display, w, &hint)) {
        out = {hint.res_name, hint.res_class};
        XFree(hint.res_name);
        XFree(hint.res_class);
    }
    return out;
}

// What a command prints.
std::string outputOf(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
        pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

// What OCR reads inside a control's bounds (less a 2 px frame) in a saved
// screenshot, from the given alphabet: enlarged smoothly, on a white margin.
std::string readBack(const std::string& png, const vcl::TControl& c, const char* alphabet) {
    const std::string crop = png + ".part.png";
    return outputOf("convert '" + png + "' -crop " + std::to_string(c.Width() - 4) + "x" + std::to_string(c.Height() - 4) +
                    "+" + std::to_string(c.Left() + 2) + "+" + std::to_string(c.Top() + 2) +
                    " +repage -resize 400% -bordercolor white -border 30 '" + crop + "' && tesseract '" + crop +
                    "' stdout --psm 7 -c tessedit_char_whitelist='" + alphabet + "' 2>/dev/null");
}

bool underAWindowManager() { return std::getenv("ZEMBRUL_WINDOW_MANAGER") != nullptr; }

class WindowDetails : public ProgramTest {
protected:
    // The window manager the suite runs under (ZEMBRUL_WINDOW_MANAGER) is
    // up before it starts: its ctest entry waits for openbox's own word.

    // Starts the program and waits until its window is on screen (and framed,
    // where a window manager runs), drawn.
    void startShown() {
        start();
        const Window xid = fl_xid(toolkit->window());
        ASSERT_TRUE(runUntil([&] {
            XWindowAttributes a;
            XGetWindowAttributes(fl_display, xid, &a);
            return a.map_state == IsViewable &&
                   (!underAWindowManager() || !property(xid, "_NET_FRAME_EXTENTS", XA_CARDINAL).empty());
        })) << "the window did not come up";
        runFor(300ms);
    }


    // The error box as the X server and the window manager hold it.
    struct Seen {
        Window xid = 0;
        int w = 0, h = 0;
        std::string title, button;
        std::pair<std::string, std::string> windowClass;
        Window transientFor = 0;
        std::vector<unsigned long> type, state, allowed, frame, motif;
        XSizeHints size{};
        Shot shot;
    };

    // A bad rate and Start: the error box, titled with the application's
    // title, read from inside its modal loop and closed with Escape.
    Seen errorBox(const std::string& picture) {
        form->edt1->SetText("x");
        Seen seen;
        int ticks = 0;
        vcl::TTimer watch("watch");
        watch.SetInterval(20);
        watch.SetOnTimer([&](vcl::TObject*) {
            Fl_Window* box = otherWindow();
            if (!box || seen.xid || ++ticks < 15) return;  // let it draw, and the window manager frame it
            seen.xid = fl_xid(box);
            seen.w = box->w();
            seen.h = box->h();
            seen.title = box->label() ? box->label() : "";
            for (int i = 0; i < box->children(); ++i)
                if (auto* b = dynamic_cast<Fl_Button*>(box->child(i)); b && b->label()) seen.button = b->label();
            seen.windowClass = classOf(seen.xid);
            XGetTransientForHint(fl_display, seen.xid, &seen.transientFor);
            seen.type = property(seen.xid, "_NET_WM_WINDOW_TYPE", XA_ATOM);
            seen.state = property(seen.xid, "_NET_WM_STATE", XA_ATOM);
            seen.allowed = property(seen.xid, "_NET_WM_ALLOWED_ACTIONS", XA_ATOM);
            seen.frame = property(seen.xid, "_NET_FRAME_EXTENTS", XA_CARDINAL);
            seen.motif = property(seen.xid, "_MOTIF_WM_HINTS", atom("_MOTIF_WM_HINTS"));
            long supplied = 0;
            XGetWMNormalHints(fl_display, seen.xid, &seen.size, &supplied);
            seen.shot = capture(seen.xid);
            // With its frame, where a window manager drew one.
            Window root = 0, parent = 0, *children = nullptr;
            unsigned count = 0;
            Window outer = seen.xid;
            while (XQueryTree(fl_display, outer, &root, &parent, &children, &count) && parent != root) {
                if (children) XFree(children);
                outer = parent;
            }
            if (children) XFree(children);
            save(outer, picture);
            probe.tap("Escape");
        });
        probe.click(centreOf(*form->Button2));
        EXPECT_TRUE(runUntil([&] { return seen.xid && !otherWindow(); })) << "no error box, or it stayed";
        return seen;
    }
};

TEST_F(WindowDetails, TheErrorBoxIsAModalDialogOfTheMainWindowInItsClassTitledInFull) {
    startShown();
    const Seen box = errorBox(underAWindowManager() ? "linux-error-box-framed.png" : "linux-error-box-unframed.png");
    ASSERT_NE(box.xid, 0u);
    EXPECT_EQ(box.title, "Plintor Oskelde出品");
    EXPECT_EQ(box.button, "确定");

    // One program to the desktop: the main window's class.
    const auto mainClass = classOf(fl_xid(toolkit->window()));
    EXPECT_EQ(box.windowClass, mainClass);
    EXPECT_EQ(box.windowClass.second.substr(0, 8), "Zembrul_");  // the test program's own class

    EXPECT_EQ(box.transientFor, fl_xid(toolkit->window()));
    EXPECT_TRUE(holds(box.type, "_NET_WM_WINDOW_TYPE_DIALOG"));
    EXPECT_TRUE(holds(box.state, "_NET_WM_STATE_MODAL"));
    // Fixed size; moved and closed, never minimized, maximized or resized.
    EXPECT_TRUE((box.size.flags & PMinSize) && (box.size.flags & PMaxSize));
    EXPECT_EQ(box.size.min_width, box.w);
    EXPECT_EQ(box.size.max_width, box.w);
    EXPECT_EQ(box.size.min_height, box.h);
    EXPECT_EQ(box.size.max_height, box.h);
    ASSERT_GE(box.motif.size(), 2u);
    EXPECT_EQ(box.motif[1] & (2 | 8 | 16), 0u) << "resize, minimize or maximize offered";

    // As wide as its title needs: the title in a bold face of the window's
    // size, beside a window manager's icon and three buttons.
    fl_font(fltk_backend::fontFor(vcl::TFont{"宋体", -12, true}), 12);
    EXPECT_GE(box.w, static_cast<int>(fl_width(box.title.c_str())) + 100);

    const std::array<int, 3> edge = box.shot.at(0, box.h / 2), inside = box.shot.at(3, box.h / 2);
    if (underAWindowManager()) {
        // The window manager frames it, and offers what the hints allow
        // (openbox keeps its minimize button whatever a window asks).
        EXPECT_EQ(box.frame.size(), 4u) << "no frame";
        EXPECT_FALSE(holds(box.allowed, "_NET_WM_ACTION_MAXIMIZE_HORZ"));
        EXPECT_FALSE(holds(box.allowed, "_NET_WM_ACTION_RESIZE"));
        EXPECT_TRUE(holds(box.allowed, "_NET_WM_ACTION_CLOSE"));
        EXPECT_EQ(edge, inside) << "a frame of its own inside the window manager's";
    } else {
        EXPECT_NE(edge, inside) << "no frame where no window manager draws one";
        EXPECT_LT(edge[0], 160);
    }
}

TEST_F(WindowDetails, TheSongFaceDrawsDigitsThatReadAsDigits) {
    startShown();
    // The layout's Song face stands as a Song face, installed, not a fallback.
    const char* face = Fl::get_font(fltk_backend::fontFor(vcl::TFont{}));
    ASSERT_NE(face, nullptr);
    EXPECT_STREQ(face + 1, "AR PL UMing CN");
    EXPECT_EQ(outputOf("fc-match -f '%{family[0]}' 'AR PL UMing CN'"), "AR PL UMing CN");

    desktop->setCursorPos(640, 512);
    desktop->flush();
    ASSERT_TRUE(runUntil([&] { return form->lbl4->Caption() == "（X=640,Y=512）"; }));
    form->edt4->SetText("30");
    runFor(500ms);
    const std::string png = std::string(ZEMBRUL_SCREENSHOT_DIR) + "/linux-window-digits.png";
    save(fl_xid(toolkit->window()), "linux-window-digits.png");
    struct Read {
        vcl::TControl* control;
        const char* alphabet;
        std::string wanted;
    };
    for (const Read& r : {Read{form->edt1, "0123456789", "10"}, Read{form->edt4, "0123456789", "30"},
                          Read{form->lbl4, "0123456789XY=,", "X=640,Y=512"}}) {
        SCOPED_TRACE(r.control->Name());
        const std::string read = readBack(png, *r.control, r.alphabet);
        EXPECT_NE(read.find(r.wanted), std::string::npos) << "read as '" << read << "'";
    }
}

// Simplified Chinese puts full-width punctuation at the left of its cell:
// the ink of "，", "：" and "。" lies in the left part, as the labels, boxes
// and hints draw a line (in the Song face, and in the Hei face of the link)
// and as the menus draw their items.
TEST_F(WindowDetails, FullWidthPunctuationSitsAtTheLeftOfItsCell) {
    startShown();
    struct Face {
        vcl::TFont font;
        const char* where;
        bool byTheWindow;  // drawn by the window's own line drawing, or by FLTK's menus
    };
    const Face faces[] = {{vcl::TFont{}, "labels", true},
                          {vcl::TFont{"宋体", -12, true}, "bold labels", true},
                          {vcl::TFont{"微软雅黑", -16, true}, "the link", true},
                          {fltk_backend::menuFont(), "menus", false}};
    for (const Face& f : faces) {
        for (const char* mark : {"，", "：", "。"}) {
            SCOPED_TRACE(std::string(f.where) + " " + mark);
            const int size = fltk_backend::sizeFor(f.font), side = size * 3;
            toolkit->window()->make_current();
            Fl_Offscreen offscreen = fl_create_offscreen(side, side);
            fl_begin_offscreen(offscreen);
            fl_color(FL_WHITE);
            fl_rectf(0, 0, side, side);
            fl_color(FL_BLACK);
            fl_font(fltk_backend::fontFor(f.font), size);
            const int advance = static_cast<int>((f.byTheWindow ? fltk_backend::lineWidth(mark) : fl_width(mark)) + 0.5);
            if (f.byTheWindow) {
                fltk_backend::drawLine(mark, size, size * 2);
            } else {
                fl_draw(mark, size, size * 2);
            }
            std::vector<unsigned char> rgb(static_cast<size_t>(side * side * 3));
            fl_read_image(rgb.data(), 0, 0, side, side);
            fl_end_offscreen();
            fl_delete_offscreen(offscreen);
            const Shot shot{side, side, rgb};
            int left = side, right = -1;
            for (int y = 0; y < side; ++y)
                for (int x = 0; x < side; ++x)
                    if (shot.dark(x, y)) left = std::min(left, x), right = std::max(right, x);
            ASSERT_GE(right, 0) << "no ink";
            EXPECT_GE(advance, size) << "not full-width";
            EXPECT_LE(advance, size + 1) << "not full-width";  // bold adds a pixel
            // Centred punctuation has its ink's middle at half the cell.
            EXPECT_LT((left + right) / 2.0 - size, 0.4 * advance)
                << "ink from " << left - size << " to " << right - size << " of " << advance;
        }
    }
}

TEST_F(WindowDetails, FaceColourFocusCuesAndTheListsScrollBar) {
    startShown();
    const Window xid = fl_xid(toolkit->window());
    Shot shot = capture(xid);
    const std::array<int, 3> face{0xF0, 0xF0, 0xF0};
    EXPECT_EQ(shot.at(5, 5), face);
    EXPECT_EQ(shot.at(200, 330), face);

    // Focus cues: 开始 holds the focus at start but shows no cue; the first
    // Tab moves the focus on and shows it from then on.
    auto region = [](const Shot& s, const Fl_Widget& w) {
        std::vector<std::array<int, 3>> px;
        for (int y = w.y(); y < w.y() + w.h(); ++y)
            for (int x = w.x(); x < w.x() + w.w(); ++x) px.push_back(s.at(x, y));
        return px;
    };
    // The window gets the keyboard focus, as a window manager gives it.
    probe.focus(xid);
    ASSERT_TRUE(runUntil([&] { return Fl::focus() != nullptr; })) << "no focus";
    runFor(200ms);
    shot = capture(xid);
    Fl_Widget* const focused = Fl::focus();
    EXPECT_EQ(focused->x(), form->Button2->Left()) << "开始 has no focus at start";
    // Every widget as it looks at start; the one Tab reaches is compared later.
    std::vector<std::pair<Fl_Widget*, std::vector<std::array<int, 3>>>> atStart;
    for (int i = 0; i < toolkit->window()->children(); ++i)
        atStart.emplace_back(toolkit->window()->child(i), region(shot, *toolkit->window()->child(i)));
    // Tab on to the next button (the list between draws no cue of its own).
    Fl_Widget* next = nullptr;
    for (int presses = 0; presses < 4 && !next; ++presses) {
        Fl_Widget* before = Fl::focus();
        probe.tap("Tab");
        ASSERT_TRUE(runUntil([&] { return Fl::focus() != before; }));
        if (dynamic_cast<Fl_Button*>(Fl::focus())) next = Fl::focus();
    }
    ASSERT_NE(next, nullptr) << "Tab reached no button";
    runFor(200ms);
    shot = capture(xid);
    for (const auto& [widget, pixels] : atStart) {
        if (widget == focused) {
            EXPECT_EQ(region(shot, *widget), pixels) << "开始 showed a focus cue at start";
        }
        if (widget == next) {
            EXPECT_NE(region(shot, *widget), pixels) << "no focus cue after Tab";
        }
    }

    // The list's scroll bar: no thumb while the lines fit, one once they do not.
    Fl_Scrollbar* const bar = listScrollBar();
    ASSERT_NE(bar, nullptr);
    auto troughColours = [&] {
        const Shot s = capture(xid);
        std::set<std::array<int, 3>> colours;
        for (int y = bar->y() + bar->w() + 1; y < bar->y() + bar->h() - bar->w() - 1; ++y)
            colours.insert(s.at(bar->x() + bar->w() / 2, y));
        return colours.size();
    };
    EXPECT_EQ(troughColours(), 1u) << "a thumb on the empty list";
    desktop->setCursorPos(5, 5);
    desktop->flush();
    for (int i = 0; i < 23; ++i) form->N1->Click();
    runFor(200ms);
    EXPECT_GT(troughColours(), 1u) << "no thumb on a list that scrolls";
}

TEST_F(WindowDetails, TheHintHasRoomAroundItsTextAndShowsBelowThePointer) {
    startShown();
    const platform::Point target = centreOf(*form->btn5);
    Fl_Window* hint = hoverForTheHint(*form->btn5);
    ASSERT_NE(hint, nullptr) << "no hint";
    save(fl_xid(hint), "linux-hint.png");
    // Below the pointer, clear of its arrow, starting where it points.
    EXPECT_GE(hint->y(), target.y + 16);
    EXPECT_NEAR(hint->x(), target.x, 2);
    // Room around the text: the ink keeps at least 4 px from each side.
    const Shot shot = capture(fl_xid(hint));
    int left = shot.w, right = -1;
    for (int y = 1; y < shot.h - 1; ++y)
        for (int x = 1; x < shot.w - 1; ++x)
            if (shot.dark(x, y)) left = std::min(left, x), right = std::max(right, x);
    ASSERT_GE(right, 0) << "no text";
    EXPECT_GE(left, 4);
    EXPECT_LE(right, shot.w - 5);
}

}  // namespace
