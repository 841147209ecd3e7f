// Saving and loading the point list and choosing the hot keys as the user
// does it: a real right click on the list opens its menu, real keys choose
// in it and drive the dialogs; another X client grabs the key the program
// gave up, and a window of the test's own counts the clicks of a loaded
// list.
#include "program_fixture.h"
#include "screen_shot.h"
#include "support/temp_folder.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>
// Xlib names a mouse button Button2, as the window names its Start button.
#undef Button2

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
    ListsAndKeys() {
        // FLTK's own file chooser runs inside FLTK's loop, where a test's
        // timer can type into it; the desktop's own (GTK) is a program of
        // its own the test cannot wait on.
        Fl::option(Fl::OPTION_FNFC_USES_GTK, false);
    }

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

    TempFolder files;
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

TEST_F(ListsAndKeys, ListSavedAndLoadedThroughTheDialogsClicksItsPointsOnAWindowOfTheTestsOwn) {
    probe.showClickCounter(20, 20, 160, 160);
    start();
    for (const platform::Point at : {platform::Point{60, 60}, platform::Point{120, 140}}) {
        probe.moveTo(at);
        runFor(50ms);
        probe.type(kCtrl, at.x == 60 ? 'Q' : 'W');
        ASSERT_TRUE(runUntil([&] { return form->mmo1->Lines().Count() == (at.x == 60 ? 1 : 2); }));
    }
    const std::string path = files.file("two.txt");
    auto typePathInto = [&](const char* title) {
        return std::vector<std::function<bool()>>{
            [&, title] { return windowTitled(title) != nullptr; },
            [&] {
                // The name field has the focus, with the offered name selected.
                probe.type(kCtrl, 'A');
                probe.typeText(path);
                probe.tap("Return");
                return true;
            },
            [&, title] { return windowTitled(title) == nullptr; },
        };
    };
    ASSERT_TRUE(chooseFromTheListsMenu(3, typePathInto("保存坐标列表")));
    ASSERT_TRUE(runUntil([&] { return std::filesystem::exists(path); }));
    EXPECT_EQ(readWhole(path), "60|60_左键点击坐标\n120|140_右键点击坐标\n");

    form->btn6->Click();
    ASSERT_TRUE(chooseFromTheListsMenu(4, typePathInto("载入坐标列表")));
    ASSERT_TRUE(runUntil([&] { return form->mmo1->Lines().Count() == 2; }));
    form->edt1->SetText("1");
    form->Button2->Click();
    // One pass: a double click of each button on the counter.
    ASSERT_TRUE(runUntil([&] {
        probe.countUntil([] { return false; }, 1ms);
        return probe.releases(3) == 2;
    }));
    form->btn1->Click();
    runFor(100ms);
    probe.countUntil([] { return false; }, 100ms);
    EXPECT_EQ(probe.presses(1), 2);
    EXPECT_EQ(probe.releases(1), 2);
    EXPECT_EQ(probe.presses(3), 2);
    EXPECT_EQ(probe.releases(3), 2);

    // A file with a bad third line: a box naming it, and the list as it was.
    const std::string bad = files.file("bad.txt");
    writeWhole(bad, "1|1_左键点击坐标\n2|2_左键点击坐标\n3|oops_左键点击坐标\n");
    std::string boxText;
    ASSERT_TRUE(chooseFromTheListsMenu(4, {
        [&] { return windowTitled("载入坐标列表") != nullptr; },
        [&] {
            probe.type(kCtrl, 'A');
            probe.typeText(bad);
            probe.tap("Return");
            return true;
        },
        [&] {
            Fl_Window* box = windowTitled("Plintor Oskelde出品");
            if (!box) return false;
            for (int i = 0; i < box->children(); ++i)
                if (auto* message = dynamic_cast<Fl_Box*>(box->child(i)); message && message->label())
                    boxText = message->label();
            probe.tap("Escape");
            return true;
        },
        [&] { return windowTitled("Plintor Oskelde出品") == nullptr; },
    }));
    EXPECT_NE(boxText.find("第 3 行不是坐标：“3|oops_左键点击坐标”"), std::string::npos) << boxText;
    EXPECT_EQ(form->mmo1->Lines().Count(), 2);
    EXPECT_EQ(form->mmo1->Lines()[0], "60|60_左键点击坐标");
}

}  // namespace
