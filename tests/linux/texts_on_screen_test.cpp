// What the user reads on the screen: the hint, the test menu and both
// message boxes, reached the way a user reaches them (pointer motion, a real
// right click, a bad number and Start, the help button). Each is
// photographed: its Chinese must not come out as empty boxes, the glyph a
// face without Chinese draws for every character it lacks.
//
// The test framework first: X headers define macros (None) it uses as names.
#include "program_fixture.h"
#include "screen_shot.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>
#include <FL/x.H>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
// Xlib names a mouse button Button2, as the window names its Start button.
#undef Button2

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

// The empty box FLTK's default face draws for a Chinese character at one
// size, as ink, with the blank ring around it.
struct EmptyBox {
    int w, h;
    std::vector<bool> ink;  // (w + 2) x (h + 2), ring included
};

std::optional<EmptyBox> emptyBoxAt(Fl_Window& window, int size) {
    const int side = size * 3;
    window.make_current();
    Fl_Offscreen offscreen = fl_create_offscreen(side, side);
    fl_begin_offscreen(offscreen);
    fl_color(FL_WHITE);
    fl_rectf(0, 0, side, side);
    fl_color(FL_BLACK);
    fl_font(FL_HELVETICA, size);
    fl_draw("中", size, size * 2);
    std::vector<unsigned char> rgb(static_cast<size_t>(side * side * 3));
    fl_read_image(rgb.data(), 0, 0, side, side);
    fl_end_offscreen();
    fl_delete_offscreen(offscreen);
    Shot shot{side, side, rgb};
    int left = side, top = side, right = -1, bottom = -1;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            if (shot.dark(x, y)) left = std::min(left, x), top = std::min(top, y), right = std::max(right, x),
                                 bottom = std::max(bottom, y);
    if (right < 0) return std::nullopt;
    EmptyBox box{right - left + 1, bottom - top + 1, {}};
    for (int y = top - 1; y <= bottom + 1; ++y)
        for (int x = left - 1; x <= right + 1; ++x) box.ink.push_back(shot.dark(x, y));
    return box;
}

// How many empty boxes of any text size the window shows.
int emptyBoxesIn(const Shot& shot, Fl_Window& any) {
    int found = 0;
    for (int size = 9; size <= 20; ++size) {
        const std::optional<EmptyBox> box = emptyBoxAt(any, size);
        if (!box) continue;
        const int bw = box->w + 2, bh = box->h + 2;
        for (int y = 0; y + bh <= shot.h; ++y)
            for (int x = 0; x + bw <= shot.w; ++x) {
                bool same = true;
                for (int j = 0; j < bh && same; ++j)
                    for (int i = 0; i < bw && same; ++i)
                        same = shot.dark(x + i, y + j) == box->ink[static_cast<size_t>(j * bw + i)];
                found += same;
            }
    }
    return found;
}

class TextsOnScreen : public ProgramTest {
protected:

    // Runs `step` every 20 ms, also inside the modal loops of menus and boxes.
    std::unique_ptr<vcl::TTimer> everyTick(std::function<void()> step) {
        auto timer = std::make_unique<vcl::TTimer>("watch");
        timer->SetInterval(20);
        timer->SetOnTimer([step = std::move(step)](vcl::TObject*) { step(); });
        return timer;
    }

    // Checks that the empty-box glyph really is what a face without Chinese
    // draws here, so that finding none means something.
    void expectTheEmptyBoxIsKnown() {
        int boxes = 0;
        for (int size = 9; size <= 20; ++size) boxes += emptyBoxAt(*toolkit->window(), size).has_value();
        ASSERT_GT(boxes, 0) << "FLTK's default face draws no ink for a Chinese character";
    }

    struct Box {
        bool seen = false;
        std::string title, text;
        std::string legacyTitle;  // WM_NAME, for desktops that read that
        Atom legacyTitleType = 0;
        bool okButton = false;
        Shot shot;
    };

    // Reads the message box from inside its modal loop, photographs it and
    // closes it with `key`.
    Box readBoxAfter(const std::function<void()>& open, const std::string& file, const char* key) {
        Box box;
        int ticks = 0;
        auto watch = everyTick([&] {
            Fl_Window* w = otherWindow();
            if (box.seen || !w || ++ticks < 10) return;  // let it draw
            box.seen = true;
            box.title = w->label() ? w->label() : "";
            for (int i = 0; i < w->children(); ++i) {
                Fl_Widget* child = w->child(i);
                if (auto* text = dynamic_cast<Fl_Box*>(child); text && text->label() && box.text.empty())
                    box.text = text->label();
                if (auto* button = dynamic_cast<Fl_Button*>(child))
                    box.okButton = box.okButton || (button->visible() && button->label() == std::string("确定"));
            }
            XTextProperty name{};
            if (XGetWMName(fl_display, fl_xid(w), &name)) {
                box.legacyTitleType = name.encoding;
                char** list = nullptr;
                int count = 0;
                if (Xutf8TextPropertyToTextList(fl_display, &name, &list, &count) == Success && count > 0)
                    box.legacyTitle = list[0];
                if (list) XFreeStringList(list);
                XFree(name.value);
            }
            box.shot = capture(fl_xid(w));
            save(fl_xid(w), file);
            probe.tap(key);
        });
        open();
        EXPECT_TRUE(runUntil([&] { return box.seen && !otherWindow(); })) << "the box did not go on " << key;
        return box;
    }
};

TEST_F(TextsOnScreen, TheHintShowsOnHoverInReadableChinese) {
    start();
    expectTheEmptyBoxIsKnown();
    Fl_Window* hint = hoverForTheHint(*form->btn5);
    ASSERT_NE(hint, nullptr) << "no hint";
    const Shot shot = capture(fl_xid(hint));
    save(fl_xid(hint), "linux-hint.png");
    EXPECT_GT(shot.darkCount(), 300) << "the hint shows no text";
    EXPECT_EQ(emptyBoxesIn(shot, *toolkit->window()), 0) << "the hint's Chinese is drawn as empty boxes";
}

TEST_F(TextsOnScreen, TheTestMenuOpensOnTheRightButtonsReleaseInReadableChinese) {
    start();
    expectTheEmptyBoxIsKnown();
    bool released = false, openedOnPress = false, openedOnRelease = false;
    int ticks = 0;
    Shot shot;
    auto watch = everyTick([&] {
        Fl_Window* menu = otherWindow();
        if (!menu) return;
        if (!released) {
            if (!openedOnPress) probe.tap("Escape");
            openedOnPress = true;
            return;
        }
        if (openedOnRelease || ++ticks < 10) return;
        openedOnRelease = true;
        shot = capture(fl_xid(menu));
        save(fl_xid(menu), "linux-test-menu.png");
        probe.tap("Escape");
    });
    probe.moveTo(centreOf(*form->btn2));
    runFor(100ms);
    probe.button(3, true);
    runFor(400ms);
    released = true;
    probe.button(3, false);
    EXPECT_TRUE(runUntil([&] { return openedOnRelease && !otherWindow(); }, 5s));
    EXPECT_FALSE(openedOnPress) << "the menu opened while the button was still down";
    ASSERT_TRUE(openedOnRelease) << "no menu after the right button's release";
    EXPECT_GT(shot.darkCount(), 500) << "the menu shows no text";
    EXPECT_EQ(emptyBoxesIn(shot, *toolkit->window()), 0) << "the menu's Chinese is drawn as empty boxes";
    EXPECT_EQ(form->btn2->Tag(), 0);  // a right click is no click of the button
}

TEST_F(TextsOnScreen, TheErrorBoxHasAStopSignAndAnOkButtonThatEnterPresses) {
    start();
    expectTheEmptyBoxIsKnown();
    probe.focus(fl_xid(toolkit->window()));
    probe.click(centreOf(*form->edt1));
    ASSERT_TRUE(runUntil([&] { return Fl::focus() && Fl::focus()->x() == form->edt1->Left(); }));
    probe.type(platform::MOD_CONTROL, 'A');
    probe.tap("BackSpace");
    probe.typeText("十");
    ASSERT_TRUE(runUntil([&] { return form->edt1->Text() == "十"; }));

    const Box box = readBoxAfter([&] { probe.click(centreOf(*form->Button2)); }, "linux-error-box.png", "Return");
    ASSERT_TRUE(box.seen) << "no error box";
    EXPECT_EQ(box.title, "Plintor Oskelde出品");
    EXPECT_EQ(box.legacyTitle, "Plintor Oskelde出品");
    EXPECT_NE(box.legacyTitleType, XA_STRING);
    EXPECT_EQ(box.text, "'十' is not a valid integer value.");
    EXPECT_TRUE(box.okButton) << "no 确定 button";
    EXPECT_GT(box.shot.count(red), 150) << "no stop sign";
    EXPECT_EQ(emptyBoxesIn(box.shot, *toolkit->window()), 0) << "the box's Chinese is drawn as empty boxes";
    EXPECT_EQ(form->stat1->Panels(1).Text(), "");  // nothing started
}

TEST_F(TextsOnScreen, TheHelpBoxHasAnInformationSignAnOkButtonThatEscapePressesAndTheWordOnWayland) {
    struct Session {
        const char* name;
        const char* waylandDisplay;
        const char* sessionType;
        bool notice;
    };
    const Session sessions[] = {
        {"X11 session", nullptr, "x11", false},
        {"Wayland session", "wayland-0", "wayland", true},
        {"Wayland by its type only", nullptr, "wayland", true},
    };
    start();
    expectTheEmptyBoxIsKnown();
    for (const Session& s : sessions) {
        SCOPED_TRACE(s.name);
        s.waylandDisplay ? setenv("WAYLAND_DISPLAY", s.waylandDisplay, 1) : unsetenv("WAYLAND_DISPLAY");
        setenv("XDG_SESSION_TYPE", s.sessionType, 1);
        const Box box = readBoxAfter([&] { probe.click(centreOf(*form->btn7)); },
                                     std::string("linux-help-box") + (s.notice ? "-wayland" : "") + ".png", "Escape");
        ASSERT_TRUE(box.seen) << "no help box";
        EXPECT_EQ(box.title, "信息提示");
        EXPECT_EQ(box.text.rfind("使用方法：\n\n1、", 0), 0u) << box.text;
        const bool noticeShown = box.text.find("\nWayland 会话：") != std::string::npos;
        EXPECT_EQ(noticeShown, s.notice) << box.text;
        if (s.notice) {
            EXPECT_NE(box.text.find("X11 会话"), std::string::npos);
        }
        EXPECT_TRUE(box.okButton) << "no 确定 button";
        EXPECT_GT(box.shot.count(blue), 150) << "no information sign";
        EXPECT_EQ(box.shot.count(red), 0);
        EXPECT_EQ(emptyBoxesIn(box.shot, *toolkit->window()), 0) << "the box's Chinese is drawn as empty boxes";
    }
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("XDG_SESSION_TYPE");
}

TEST_F(TextsOnScreen, ClickingGoesOnWhileTheHelpBoxIsUp) {
    start();
    probe.showClickCounter(10, 10, 60, 60);
    desktop->setCursorPos(40, 40);
    desktop->flush();
    probe.type(platform::MOD_CONTROL, 'Q');
    ASSERT_TRUE(runUntil([&] { return form->mmo1->Lines().Count() == 1; }));
    form->Button2->Click();  // rate 10: twenty presses a second

    int atOpen = -1, aSecondLater = -1;
    std::chrono::steady_clock::time_point opened;
    auto watch = everyTick([&] {
        Fl_Window* box = otherWindow();
        if (!box || aSecondLater >= 0) return;
        probe.countUntil([] { return true; }, 0ms);
        if (atOpen < 0) {
            atOpen = probe.presses(1);
            opened = std::chrono::steady_clock::now();
        } else if (std::chrono::steady_clock::now() - opened >= 1s) {
            aSecondLater = probe.presses(1);
            // The pointer is over the counter, which would get the key.
            probe.focus(fl_xid(box));
            probe.tap("Escape");
        }
    });
    probe.click(centreOf(*form->btn7));
    ASSERT_TRUE(runUntil([&] { return aSecondLater >= 0 && !otherWindow(); }));
    EXPECT_GE(aSecondLater - atOpen, 16) << "the pacing timer stopped while the box was up";
    EXPECT_EQ(form->stat1->Panels(1).Text(), "执行中");
}

}  // namespace
