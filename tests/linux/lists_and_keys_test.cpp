// Saving and loading the point list and choosing the hot keys as the user
// does it: a real right click on the list opens its menu, real keys choose
// in it and drive the dialog; another X client grabs the key the program
// gave up.
#include "backends/fltk/fltk_look.h"
#include "program_fixture.h"
#include "screen_shot.h"
#include "support/temp_folder.h"
#include "trayer.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>
#include <FL/x.H>
// Xlib names a mouse button Button2, as the window names its Start button.
#undef Button2

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"

namespace {

using namespace std::chrono_literals;
constexpr uint32_t kCtrl = platform::MOD_CONTROL;
constexpr uint32_t kAlt = platform::MOD_ALT;

class ListsAndKeys : public ProgramTest {
protected:
    // A shown window of ours whose title is `title`, or null.
    Fl_Window* windowTitled(const std::string& title) const {
        for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w))
            if (w->shown() && w->visible() && w->label() && title == w->label()) return w;
        return nullptr;
    }

    // A right click on the list, then the menu's `nth` item (1 is the first,
    // separators not counted) chosen with the arrow keys and Enter; then
    // `inside` runs once per step while what the item opened is up, until it
    // says it is done. Returns whether every step ran.
    bool chooseFromTheListsMenu(int nth, const std::vector<std::function<bool()>>& inside) {
        const platform::Point list = centreOf(*form->mmo1);
        probe.moveTo(list);
        runFor(50ms);
        size_t step = 0;
        bool menuSeen = false;
        vcl::TTimer watch("watch");
        watch.SetInterval(30);
        watch.SetOnTimer([&](vcl::TObject*) {
            if (!menuSeen) {
                if (!Fl::grab()) return;
                menuSeen = true;
                for (int i = 0; i < nth; ++i) probe.tap("Down");
                probe.tap("Return");
                return;
            }
            if (step < inside.size() && inside[step]()) ++step;
        });
        probe.button(3, true);
        probe.button(3, false);
        runUntil([&] { return step == inside.size(); }, 20s);
        return step == inside.size();
    }
};

TEST_F(ListsAndKeys, ChosenKeyIsTakenAtOnceTheOldOneGoesToAnotherClientAndARestartKeepsIt) {
    start();
    Fl_Window* dialog = nullptr;
    ASSERT_TRUE(chooseFromTheListsMenu(5, {
        [&] { return (dialog = windowTitled("热键设置")) != nullptr; },
        [&] {
            // The first field has the focus: the next combination goes in.
            probe.type(kCtrl | kAlt, 'Q');
            return true;
        },
        [&] {
            probe.tap("Return");
            return true;
        },
        [&] { return windowTitled("热键设置") == nullptr; },
    }));
    // Plain Ctrl+Q is free for every other program now.
    auto other = platform::createDesktop();
    struct Sink : platform::MessageTarget {
        int got = 0;
        void HandleMessage(platform::Message&) override { ++got; }
    } sink;
    ASSERT_TRUE(other->registerHotKey(sink, 1, kCtrl, 'Q'));
    probe.type(kCtrl, 'Q');
    EXPECT_TRUE(runUntil([&] {
        other->pollEvents();
        return sink.got == 1;
    }));
    EXPECT_EQ(form->mmo1->Lines().Count(), 0);
    // The new one records.
    probe.moveTo({40, 50});
    probe.type(kCtrl | kAlt, 'Q');
    ASSERT_TRUE(runUntil([&] { return form->mmo1->Lines().Count() == 1; }));
    EXPECT_EQ(form->mmo1->Lines()[0], "40|50_左键点击坐标");
    EXPECT_EQ(form->lbl7->Caption(), "按Ctrl+Alt+Q\n\n按Ctrl+W\n\n\n\n\nCtrl+Z");
    const std::string settings = readWhole(platform::settingsFilePath());
    EXPECT_NE(settings.find("record_left = Ctrl+Alt+Q\n"), std::string::npos) << settings;

    // Closed and started again, in the program's order: the key is still its.
    form->Close();
    form.reset();
    start();
    EXPECT_FALSE(other->registerHotKey(sink, 2, kCtrl | kAlt, 'Q'));
    probe.type(kCtrl | kAlt, 'Q');
    EXPECT_TRUE(runUntil([&] { return form->mmo1->Lines().Count() == 1; }));
}

TEST_F(ListsAndKeys, AKeyAnotherClientTakesMeanwhileIsNamedInTheDialogAndNothingChanges) {
    // A key another client holds never reaches the field: the user types a
    // free one, and another program takes it before they press Enter.
    auto other = platform::createDesktop();
    struct Sink : platform::MessageTarget {
        void HandleMessage(platform::Message&) override {}
    } sink;
    start();
    std::string said;
    ASSERT_TRUE(chooseFromTheListsMenu(5, {
        [&] { return windowTitled("热键设置") != nullptr; },
        [&] {
            probe.tap("Tab");  // on to the right-click row
            probe.type(kCtrl | kAlt, 'W');
            return true;
        },
        [&] {
            EXPECT_TRUE(other->registerHotKey(sink, 1, kCtrl | kAlt, 'W'));
            probe.tap("Return");
            return true;
        },
        [&] {
            for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w))
                if (w->label() && std::string(w->label()) == "热键设置")
                    for (int i = 0; i < w->children(); ++i)
                        if (w->child(i)->label() && std::string(w->child(i)->label()).find("占用") != std::string::npos)
                            said = w->child(i)->label();
            if (said.empty()) return false;
            probe.tap("Escape");
            return true;
        },
        [&] { return windowTitled("热键设置") == nullptr; },
    }));
    EXPECT_NE(said.find("Ctrl+Alt+W 已被其他程序占用"), std::string::npos) << said;
    // The old keys work as before, and no settings were written.
    probe.type(kCtrl, 'W');
    EXPECT_TRUE(runUntil([&] { return form->mmo1->Lines().Count() == 1; }));
    EXPECT_FALSE(std::filesystem::exists(platform::settingsFilePath()));
}

TEST_F(ListsAndKeys, AMalformedSettingsFileGivesTheDefaultsAndOneBoxNamingItsLine) {
    const std::string path = platform::settingsFilePath();
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    writeWhole(path, "record_left = Ctrl+Alt+Q\nrecord_right = Ctrl+\n");
    const Box box = readTheBoxOf([&] { start(); });
    ASSERT_TRUE(box.seen);
    EXPECT_NE(box.text.find(path + " 第 2 行"), std::string::npos) << box.text;
    probe.type(kCtrl, 'Q');
    EXPECT_TRUE(runUntil([&] { return form->mmo1->Lines().Count() == 1; }));
    EXPECT_EQ(readWhole(path), "record_left = Ctrl+Alt+Q\nrecord_right = Ctrl+\n");
}

// Run once at each DPI a session may set (the table in CMakeLists.txt): an X
// server of that DPI with Xft.dpi set as xrdb sets it. FLTK 1.3 sizes its
// faces in pixels whatever the DPI, so the same layout must hold every text
// whole at each.
TEST_F(ListsAndKeys, TheMenuAndTheDialogShowEveryTextWhole) {
    std::string shotSuffix;
    if (const char* dpi = std::getenv("ZEMBRUL_SESSION_DPI")) {
        shotSuffix = std::string("-") + dpi + "dpi";
        const int screen = DefaultScreen(fl_display);
        const double serverDpi = DisplayWidth(fl_display, screen) * 25.4 / DisplayWidthMM(fl_display, screen);
        EXPECT_NEAR(serverDpi, std::atoi(dpi), 1.0) << "the X server's DPI";
        const char* xftDpi = XGetDefault(fl_display, "Xft", "dpi");
        EXPECT_STREQ(xftDpi ? xftDpi : "(none)", dpi) << "the session's Xft.dpi";
    }
    start();
    // The menu, photographed while it is up, then left with Escape.
    const platform::Point list = centreOf(*form->mmo1);
    probe.moveTo(list);
    runFor(50ms);
    bool menuShot = false;
    std::vector<std::string> cutInTheMenu;
    vcl::TTimer watch("watch");
    watch.SetInterval(30);
    watch.SetOnTimer([&](vcl::TObject*) {
        if (menuShot || !Fl::grab()) return;
        runFor(200ms);
        for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w))
            if (w != toolkit->window() && w->shown()) {
                save(fl_xid(w), "list-menu" + shotSuffix + ".png");
                // Every item's text fits inside the menu's frame (FLTK sets
                // a label 3 px in), in the face menus draw in.
                const vcl::TFont face = fltk_backend::menuFont();
                fl_font(fltk_backend::fontFor(face), fltk_backend::sizeFor(face));
                const int room = w->w() - 2 * Fl::box_dx(FL_UP_BOX) - 3;
                for (const vcl::TMenuItem* item : form->pm3->Items) {
                    const int width = static_cast<int>(std::ceil(fl_width(item->Caption().c_str())));
                    if (!item->IsLine() && width > room)
                        cutInTheMenu.push_back(item->Caption() + " (" + std::to_string(width) + " px in " +
                                               std::to_string(room) + ")");
                }
                menuShot = true;
            }
        probe.tap("Escape");
    });
    probe.button(3, true);
    probe.button(3, false);
    EXPECT_TRUE(runUntil([&] { return menuShot && !Fl::grab(); }));
    watch.SetEnabled(false);
    EXPECT_TRUE(cutInTheMenu.empty()) << cutInTheMenu.front();

    // The dialog with a long key in it: each text fits its control.
    std::vector<std::string> cut;
    ASSERT_TRUE(chooseFromTheListsMenu(5, {
        [&] { return windowTitled("热键设置") != nullptr; },
        [&] {
            probe.type(kCtrl | kAlt | platform::MOD_SHIFT, 'Q');
            return true;
        },
        [&] {
            Fl_Window* dialog = windowTitled("热键设置");
            runFor(200ms);
            save(fl_xid(dialog), "key-dialog" + shotSuffix + ".png");
            for (int i = 0; i < dialog->children(); ++i) {
                Fl_Widget* c = dialog->child(i);
                if (!c->label() || !c->visible()) continue;
                fl_font(c->labelfont(), c->labelsize());
                if (static_cast<int>(fl_width(c->label())) > c->w() - 2) cut.push_back(c->label());
            }
            probe.tap("Escape");
            return true;
        },
        [&] { return windowTitled("热键设置") == nullptr; },
    }));
    EXPECT_TRUE(cut.empty()) << cut.front();
}

// A start key (here from the settings file), the window hidden in a real
// notification area: the key, pressed for real, starts clicking as the
// Start button does, and Ctrl+Z stops it.
TEST_F(ListsAndKeys, AStartKeyStartsWithTheWindowInTheTrayAndCtrlZStops) {
    const std::string path = platform::settingsFilePath();
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    writeWhole(path, "start = F6\n");
    Trayer tray;
    start();
    probe.showClickCounter(600, 500, 200, 200);
    probe.moveTo({700, 600});
    probe.type(kCtrl, 'Q');
    ASSERT_TRUE(runUntil([&] { return form->mmo1->Lines().Count() == 1; }));

    platform::Message minimize{vcl::WM_SYSCOMMAND, vcl::SC_MINIMIZE, 0};
    form->HandleMessage(minimize);
    ASSERT_TRUE(runUntil([&] { return toolkit->trayIcon() && !toolkit->window()->visible(); }))
        << "the window did not go to the tray";

    constexpr uint32_t kF6 = 0x75;
    probe.type(0, kF6);
    const auto presses = [&] {
        probe.countUntil([] { return true; }, 0ms);
        return probe.presses(1);
    };
    EXPECT_TRUE(runUntil([&] { return presses() >= 6; }, 10s)) << presses() << " presses after the start key";
    EXPECT_FALSE(toolkit->window()->visible()) << "the start key showed the window";

    probe.type(kCtrl, 'Z');
    EXPECT_TRUE(runUntil([&] { return form->tmr2->Enabled() == false; }));
    // The clicks end: a second goes by with no press, and every press has
    // its release.
    int seen = presses();
    int quietRounds = 0;
    runUntil([&] {
        const int now = presses();
        quietRounds = now == seen ? quietRounds + 1 : 0;
        seen = now;
        return quietRounds >= 50;
    }, 10s);
    EXPECT_GE(quietRounds, 50) << "the clicks went on after Ctrl+Z";
    EXPECT_EQ(probe.releases(1), probe.presses(1));
}

}  // namespace
