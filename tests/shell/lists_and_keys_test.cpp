// Saving and loading the point list from its menu, and choosing the hot
// keys in their dialog, on the headless backend with real files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "shell/hot_key_dialog.h"
#include "support/form_fixture.h"
#include "support/temp_folder.h"

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#endif

namespace {

using platform::MOD_ALT;
using platform::MOD_CONTROL;

// Adds to the form fixture the steps a user takes through the list's menu and its dialogs. Each
// helper hands the toolkit its answer first and clicks the menu item second, since the dialog runs
// inside the click and has ended by the time Click returns. A click with no answer queued counts
// as cancelling the file dialog.
class ListsAndKeys : public FormTest {
protected:
    std::vector<std::string> menu() const {
        std::vector<std::string> captions;
        for (const vcl::TMenuItem* item : form->pm3->Items) captions.push_back(item->Caption());
        return captions;
    }
    // The next file dialog answers with this path, so each call must be followed by exactly the
    // dialog it is meant for. An answer left unused would have nothing to belong to.
    void saveAs(const std::string& path) {
        toolkit.answerFileDialog(path);
        form->N14->Click();
    }
    void load(const std::string& path) {
        toolkit.answerFileDialog(path);
        form->N15->Click();
    }
    // The user opens the key dialog, presses `keys` in the field of
    // `action`, and presses 确定; the dialog as it was after 确定.
    struct DialogSeen {
        std::string problem;
        bool closed = false;
    };
    // Returns what the dialog showed straight after 确定. A refused choice leaves ModalResult at
    // mrNone and the dialog open, so cancelAfter then presses cancel to end it. Both fields are
    // read before that press and so describe the answer to 确定, not to the cancel.
    DialogSeen chooseKey(size_t action, vcl::ShortCut keys, bool cancelAfter = true) {
        DialogSeen seen;
        // The callback writes to the local seen by reference, which holds because it runs within
        // the N16 click below, before this function returns.
        toolkit.actInDialog([&, action, keys](vcl::TForm& d) {
            // The cast is unchecked: the next modal form after this call has to be the key dialog,
            // or the field access reads the wrong type.
            auto& dialog = static_cast<THotKeyDialog&>(d);
            dialog.fields[action]->KeysPressed(keys);
            dialog.btnOK->Click();
            seen.problem = dialog.lblProblem->Caption();
            seen.closed = dialog.ModalResult() != vcl::mrNone;
            if (!seen.closed && cancelAfter) dialog.btnCancel->Click();
        });
        form->N16->Click();
        return seen;
    }
    std::string settingsFile() const { return platform::settingsFilePath(); }
    // The user closes the window and starts the program again.
    void restart() {
        form->Close();
        // The old form must be gone before the new one is built. Assigning the new form directly
        // would construct it first, while the old one still existed.
        form.reset();
        form = std::make_unique<TForm1>();
        // The global pointer still refers to the destroyed form until this line, so it is set
        // before Show runs the new form's code.
        Form1 = form.get();
        form->Show();
    }
    // Counts the entries directly in the folder, with a subfolder counting as one and its contents
    // not at all.
    size_t leftoversIn(const std::string& folder) const {
        return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
    }

    // A new folder for each test, as the test framework builds a fresh fixture object every time,
    // so the entry counts start from nothing.
    TempFolder files;
};

TEST_F(ListsAndKeys, TheListsMenuOffersItsCommandsInOrder) {
    EXPECT_EQ(form->mmo1->Look.PopupMenu, form->pm3);
    EXPECT_EQ(menu(), (std::vector<std::string>{"复制", "全选", "-", "保存坐标列表…", "载入坐标列表…", "热键设置…"}));
    form->HandleNeeded();
    // Clicked in the reverse of their menu order, so the recorded commands show which item does
    // which: N12 selects all and N11 copies.
    form->N12->Click();
    form->N11->Click();
    EXPECT_EQ(toolkit.performed(*form->mmo1),
              (std::vector<vcl::TextCommand>{vcl::TextCommand::SelectAll, vcl::TextCommand::Copy}));
}

TEST_F(ListsAndKeys, SavedListHoldsExactlyItsLinesAndLoadsBackForThePasses) {
    record(812, 430);
    // The false makes this entry a right click, as the expected line -1275|88_右键点击坐标 shows. The
    // negative X checks that the sign goes into the file.
    record(-1275, 88, false);
    const std::string path = files.file("two.txt");
    saveAs(path);
    ASSERT_EQ(toolkit.fileDialogs().size(), 1u);
    EXPECT_TRUE(toolkit.fileDialogs()[0].save);
    EXPECT_EQ(toolkit.fileDialogs()[0].dialog.fileName, "坐标列表.txt");
    EXPECT_EQ(toolkit.fileDialogs()[0].dialog.pattern, "*.txt");
    // Compares the whole content, so the last line must end in a line break too: two entries, two
    // breaks, and no mark in front.
    EXPECT_EQ(readWhole(path), std::string("812|430_左键点击坐标") + platform::lineBreak() + "-1275|88_右键点击坐标" +
                                   platform::lineBreak());
    EXPECT_EQ(leftoversIn(files.path()), 1u);  // no temporary file beside it

    // Another list, with CR LF and a mark, replaces the list; the next pass clicks it.
    const std::string other = files.file("other.txt");
    // The literal is split after the mark because a hex escape takes in every hex digit that
    // follows. Written in one piece, \xBF5 would swallow the 5 of the first coordinate.
    writeWhole(other, "\xEF\xBB\xBF" "5|6_左键点击坐标\r\n7|8_右键点击坐标\r\n");
    load(other);
    EXPECT_EQ(lines(), (std::vector<std::string>{"5|6_左键点击坐标", "7|8_右键点击坐标"}));
    EXPECT_EQ(boxCount(), 0u);
    desktop.clearCalls();
    // With 1 in the field, one pass falls due in the 1000 ms advanced below. A pass goes through
    // the loaded entries in order and presses twice at each.
    form->edt1->SetText("1");
    form->Button2->Click();
    toolkit.advance(1000);
    EXPECT_EQ(desktop.described(), (std::vector<std::string>{"move 5,6", "left down", "left up", "left down", "left up",
                                                             "move 7,8", "right down", "right up", "right down",
                                                             "right up"}));
    // An empty file gives an empty list.
    writeWhole(other, "");
    load(other);
    EXPECT_TRUE(lines().empty());
}

// Every refused file must leave the earlier entry 1|2 in place. The first case has two good lines
// ahead of the bad one, so a loader that filled the list as it read would be caught here.
TEST_F(ListsAndKeys, AFileThatWillNotDoIsOneBoxAndTheListStaysAsItWas) {
    record(1, 2);
    const std::string bad = files.file("bad.txt"), big = files.file("big.txt"), many = files.file("many.txt");
    writeWhole(bad, "3|4_左键点击坐标\n5|6_左键点击坐标\n7|x_左键点击坐标\n");
    // One byte past the limit: 1024 * 1024 + 1 = 1048577 bytes.
    writeWhole(big, std::string(1024 * 1024 + 1, '1'));
    std::string manyLines;
    // Each line is 23 bytes in UTF-8 (4 for 1|1_, 18 for the six characters, 1 for the break), so
    // 10001 lines make 230023 bytes. That is well under 1 MiB, which leaves the line limit as the
    // one that is broken.
    for (int i = 0; i < 10001; ++i) manyLines += "1|1_左键点击坐标\n";
    writeWhole(many, manyLines);
    const struct {
        std::string path, says;
    } cases[] = {
        {bad, "第 3 行不是坐标：“7|x_左键点击坐标”"},
        {big, "大于 1 MiB"},
        {many, "超过 10000 行"},
        {files.file("missing.txt"), "missing.txt"},
        {files.path(), "无法载入坐标列表"},  // a folder
    };
    for (const auto& c : cases) {
        // Boxes add up over the cases, so each is measured against the count before it. The ASSERT
        // also makes sure that lastBox below belongs to this case.
        const size_t before = boxCount();
        load(c.path);
        ASSERT_EQ(boxCount(), before + 1) << c.path;
        EXPECT_NE(lastBox().find(c.says), std::string::npos) << lastBox();
        EXPECT_EQ(toolkit.boxes().back().flags, vcl::MB_OK | vcl::MB_ICONSTOP);
        EXPECT_EQ(lines(), (std::vector<std::string>{"1|2_左键点击坐标"})) << c.path;
    }
    // Cancelling either dialog does nothing at all.
    form->N15->Click();
    form->N14->Click();
    // Still the five boxes of the five cases above: neither cancelled dialog added one.
    EXPECT_EQ(boxCount(), 5u);
    EXPECT_EQ(lines(), (std::vector<std::string>{"1|2_左键点击坐标"}));
}

// Tries three ways for a save to fail: a missing folder, a folder in place of the file, and a
// write that breaks off midway. After them the old file has its old bytes and the folder holds no
// partly written file.
TEST_F(ListsAndKeys, AFailedSaveLeavesTheOldFileWholeAndNothingBesideIt) {
    record(1, 2);
    const std::string path = files.file("list.txt");
    const std::string old = "9|9_左键点击坐标\n";
    writeWhole(path, old);
    // Into a folder that is not there, and over a folder.
    saveAs(files.file("no/such/folder/list.txt"));
    EXPECT_NE(lastBox().find("无法保存坐标列表"), std::string::npos) << lastBox();
    std::filesystem::create_directory(files.file("taken.txt"));
    saveAs(files.file("taken.txt"));
    EXPECT_EQ(boxCount(), 2u);
    EXPECT_TRUE(std::filesystem::is_directory(files.file("taken.txt")));
#ifndef _WIN32
    // The disk fills up while writing: the file is too large to be written.
    for (int i = 0; i < 2000; ++i) record(i, i);
    // Writing past the file size limit raises SIGXFSZ, which ends the process by default. With the
    // signal ignored the write returns an error instead, which is the failure wanted here.
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{}, small{1024, 1024};
    getrlimit(RLIMIT_FSIZE, &limit);
    // Only the soft limit is lowered. An ordinary process cannot raise a hard limit again once it
    // has lowered it, and the restoring call below would then fail.
    small.rlim_max = limit.rlim_max;
    setrlimit(RLIMIT_FSIZE, &small);
    saveAs(path);
    // Restored before any expectation runs, because the limit holds for the whole process and
    // would also cut off other files it writes. The 2001 entries take at least 23 bytes each, far
    // more than the 1024 allowed.
    setrlimit(RLIMIT_FSIZE, &limit);
    EXPECT_EQ(boxCount(), 3u);
    EXPECT_NE(lastBox().find("原有的文件没有改变"), std::string::npos) << lastBox();
    EXPECT_EQ(readWhole(path), old);
#endif
    EXPECT_EQ(leftoversIn(files.path()), 2u);  // list.txt and the folder taken.txt
    // A failed save must not touch the list in the window either; its first entry is still the one
    // recorded at the start.
    EXPECT_EQ(form->mmo1->Lines()[0], "1|2_左键点击坐标");
}

// Follows one changed key through each place that depends on it: the desktop's registration, the
// recorded list, the label, the help text, the settings file and the next start.
TEST_F(ListsAndKeys, ChosenKeysAreTakenAtOnceShownEverywhereAndKeptForTheNextStart) {
    form->Show();
    const DialogSeen seen = chooseKey(keys::RecordLeft, {MOD_CONTROL | MOD_ALT, 'Q'});
    EXPECT_TRUE(seen.closed);
    EXPECT_EQ(seen.problem, "");
    EXPECT_EQ(toolkit.modalsShown(), (std::vector<std::string>{"热键设置"}));
    EXPECT_TRUE(desktop.holdsHotKey(MOD_CONTROL | MOD_ALT, 'Q'));
    EXPECT_FALSE(desktop.holdsHotKey(MOD_CONTROL, 'Q'));
    EXPECT_TRUE(desktop.holdsHotKey(MOD_CONTROL, 'W'));
    EXPECT_TRUE(desktop.holdsHotKey(MOD_CONTROL, 'Z'));
    desktop.placeCursor(3, 4);
    // The old combination is pressed first and must do nothing. One line in the list, not two,
    // shows that only Ctrl+Alt+Q still records.
    desktop.pressKey(MOD_CONTROL, 'Q');
    desktop.pressKey(MOD_CONTROL | MOD_ALT, 'Q');
    toolkit.advance(1);
    EXPECT_EQ(lines(), (std::vector<std::string>{"3|4_左键点击坐标"}));
    EXPECT_EQ(form->lbl7->Caption(), "按Ctrl+Alt+Q\n\n按Ctrl+W\n\n\n\n\nCtrl+Z");
    EXPECT_GT(form->lbl7->Width(), 67);
    form->btn7->Click();
    EXPECT_NE(lastBox().find("2、按Ctrl+Alt+Q  设定左键点击"), std::string::npos) << lastBox();
    // All four actions are written, not just the changed one, and an action without a key gets an
    // empty value, as start does here.
    EXPECT_EQ(readWhole(settingsFile()), std::string("record_left = Ctrl+Alt+Q") + platform::lineBreak() +
                                             "record_right = Ctrl+W" + platform::lineBreak() + "stop = Ctrl+Z" +
                                             platform::lineBreak() + "start = " + platform::lineBreak());
    restart();
    EXPECT_TRUE(desktop.holdsHotKey(MOD_CONTROL | MOD_ALT, 'Q'));
    EXPECT_FALSE(desktop.holdsHotKey(MOD_CONTROL, 'Q'));
    EXPECT_EQ(form->lbl7->Caption(), "按Ctrl+Alt+Q\n\n按Ctrl+W\n\n\n\n\nCtrl+Z");
    // Back to the defaults: the file says so too, and the texts are the stored ones.
    toolkit.actInDialog([](vcl::TForm& d) {
        auto& dialog = static_cast<THotKeyDialog&>(d);
        dialog.btnDefaults->Click();
        dialog.btnOK->Click();
    });
    form->N16->Click();
    EXPECT_TRUE(desktop.holdsHotKey(MOD_CONTROL, 'Q'));
    EXPECT_EQ(form->lbl7->Caption(), "按Ctrl+Q\n\n按Ctrl+W\n\n\n\n\nCtrl+Z");
    // 67 is the label's stored width, so going back to the defaults also undoes the widening
    // checked above.
    EXPECT_EQ(form->lbl7->Width(), 67);
    EXPECT_NE(readWhole(settingsFile()).find("record_left = Ctrl+Q"), std::string::npos);
}

TEST_F(ListsAndKeys, AKeyHeldElsewhereOrTakenTwiceIsNamedAndNothingChanges) {
    form->Show();
    // Held for the whole test, so only the first case meets it. The others are refused for what
    // they are: a key used twice, a bare letter, or no key for stopping.
    desktop.holdElsewhere(MOD_CONTROL | MOD_ALT, 'Q');
    const struct {
        size_t action;
        vcl::ShortCut keys;
        std::string says;
    } cases[] = {
        {keys::RecordLeft, {MOD_CONTROL | MOD_ALT, 'Q'}, "Ctrl+Alt+Q 已被其他程序占用"},
        {keys::RecordRight, {MOD_CONTROL, 'Q'}, "Ctrl+Q 同时用于“记录左键点击”和“记录右键点击”"},
        {keys::Start, {MOD_CONTROL, 'Z'}, "Ctrl+Z 同时用于“停止”和“开始”"},
        {keys::RecordLeft, {0, 'Q'}, "会挡住打字"},
        {keys::Stop, {}, "“停止”需要一个热键"},
    };
    for (const auto& c : cases) {
        const DialogSeen seen = chooseKey(c.action, c.keys);
        EXPECT_FALSE(seen.closed) << c.says;
        EXPECT_NE(seen.problem.find(c.says), std::string::npos) << seen.problem;
        // Cancelled: the keys in use are held again, and only they.
        for (const vcl::ShortCut& k : keys::defaults()) {
            // The start action has no key by default, and there is nothing to look up for an empty
            // one.
            if (k.empty()) continue;
            EXPECT_TRUE(desktop.holdsHotKey(k.modifiers, k.key)) << c.says;
        }
        // holdsHotKey has to answer for the program's own keys: this combination is held elsewhere
        // all along, and the result must still be false.
        EXPECT_FALSE(desktop.holdsHotKey(MOD_CONTROL | MOD_ALT, 'Q'));
    }
    EXPECT_EQ(boxCount(), 0u);
    EXPECT_EQ(form->lbl7->Caption(), "按Ctrl+Q\n\n按Ctrl+W\n\n\n\n\nCtrl+Z");
    EXPECT_FALSE(std::filesystem::exists(settingsFile()));
}

TEST_F(ListsAndKeys, WhileTheDialogIsUpOnlyStopIsHeld) {
    form->Show();
    bool onlyStop = false;
    toolkit.actInDialog([&](vcl::TForm&) {
        // Read from inside the dialog, since the recording keys are taken again once it closes, as
        // the Ctrl+Q check below shows.
        onlyStop = !desktop.holdsHotKey(MOD_CONTROL, 'Q') && !desktop.holdsHotKey(MOD_CONTROL, 'W') &&
                   desktop.holdsHotKey(MOD_CONTROL, 'Z');
    });
    form->N16->Click();
    EXPECT_TRUE(onlyStop);
    EXPECT_TRUE(desktop.holdsHotKey(MOD_CONTROL, 'Q'));
    // Confirming the defaults with no file there writes none.
    toolkit.actInDialog([](vcl::TForm& d) { static_cast<THotKeyDialog&>(d).btnOK->Click(); });
    form->N16->Click();
    EXPECT_FALSE(std::filesystem::exists(settingsFile()));
}

TEST_F(ListsAndKeys, TheStartKeyStartsWhileHiddenAndStopStops) {
    toolkit.setNotificationArea(true);
    form->Show();
    record(10, 20);
    // F1 + 5 is F6. A function key is accepted without a modifier, whereas a bare letter such as Q
    // is refused because it would get in the way of typing.
    chooseKey(keys::Start, {0, vcl::VK_F1 + 5});
    EXPECT_NE(form->lbl2->Caption().find("5、        停止执行点击动作"), std::string::npos);
    form->btn7->Click();
    EXPECT_NE(lastBox().find("按开始（或按F6）执行"), std::string::npos) << lastBox();
    platform::Message minimize{vcl::WM_SYSCOMMAND, vcl::SC_MINIMIZE, 0};
    form->HandleMessage(minimize);
    // The hiding relies on the notification area switched on above; without one the same message
    // is an ordinary minimize and the form stays visible.
    ASSERT_FALSE(toolkit.formVisible());
    desktop.pressKey(0, vcl::VK_F1 + 5);
    toolkit.advance(1);
    EXPECT_TRUE(form->tmr2->Enabled());
    EXPECT_EQ(status(), "执行中");
    desktop.pressKey(MOD_CONTROL, 'Z');
    toolkit.advance(1);
    EXPECT_FALSE(form->tmr2->Enabled());
    EXPECT_EQ(status(), "停止");
}

// The three buttons share one row, so a wider btn1 must push btn7 and btn5 to the right. The
// stored layout leaves little room: btn1 ends at 82 + 80 = 162, 9 short of btn7, and btn5 ends at
// 242 + 121 = 363 of 390.
TEST_F(ListsAndKeys, ALongStopKeyWidensItsButtonAndMovesTheOthersWithin) {
    form->Show();
    chooseKey(keys::Stop, {MOD_CONTROL | MOD_ALT, 'Z'});
    EXPECT_EQ(form->btn1->Caption(), "停止 Ctrl+Alt+Z");
    EXPECT_GT(form->btn1->Width(), 80);
    EXPECT_LE(form->btn1->Left() + form->btn1->Width(), form->btn7->Left());
    EXPECT_LE(form->btn7->Left() + form->btn7->Width(), form->btn5->Left());
    EXPECT_LE(form->btn5->Left() + form->btn5->Width(), form->ClientWidth());
    // Too long for the room there is: the caption says only what it does.
    chooseKey(keys::Stop, {MOD_CONTROL | MOD_ALT | platform::MOD_SHIFT | platform::MOD_WIN, 'Z'});
    EXPECT_EQ(form->btn1->Caption(), "停止");
    EXPECT_EQ(form->btn1->Width(), 80);
    // Both numbers are the stored ones, so the short caption also takes back the shift that the
    // previous key had caused.
    EXPECT_EQ(form->btn7->Left(), 171);
}

TEST_F(ListsAndKeys, ASettingsFileThatWillNotDoGivesTheDefaultsAndOneBox) {
    const struct {
        std::string text;
        std::string says;
    } cases[] = {
        {"record_left = Ctrl+\n", "第 1 行"},
        {"# mine\n\nbogus = Ctrl+Q\n", "第 3 行"},
        {"record_left = Ctrl+Alt+Q\nrecord_left = Ctrl+Alt+W\n", "第 2 行"},
        {"record_left = Q\n", "会挡住打字"},
        {"stop = Ctrl+Q\n", "同时用于"},
    };
    for (const auto& c : cases) {
        // Makes the missing parent folders and is no error where they exist, so it can run for
        // every case.
        std::filesystem::create_directories(std::filesystem::path(settingsFile()).parent_path());
        writeWhole(settingsFile(), c.text);
        const size_t before = boxCount();
        restart();
        ASSERT_EQ(boxCount(), before + 1) << c.text;
        EXPECT_NE(lastBox().find(settingsFile()), std::string::npos) << lastBox();
        EXPECT_NE(lastBox().find(c.says), std::string::npos) << lastBox();
        EXPECT_TRUE(desktop.holdsHotKey(MOD_CONTROL, 'Q')) << c.text;
        EXPECT_EQ(form->lbl7->Caption(), "按Ctrl+Q\n\n按Ctrl+W\n\n\n\n\nCtrl+Z");
        // The refused file keeps its text: neither the start nor the fallback to the defaults
        // writes over it.
        EXPECT_EQ(readWhole(settingsFile()), c.text);
    }
    // A good one, with blanks, comments, a mark and CR LF, is taken.
    writeWhole(settingsFile(), "\xEF\xBB\xBF; keys\r\n  start =  ctrl + alt + s \r\nstop=F8\r\n");
    const size_t before = boxCount();
    restart();
    EXPECT_EQ(boxCount(), before);
    EXPECT_TRUE(desktop.holdsHotKey(MOD_CONTROL | MOD_ALT, 'S'));
    // F1 + 7 is F8. The file above also shows that names and modifiers may be in lower case, with
    // blanks around the plus signs.
    EXPECT_TRUE(desktop.holdsHotKey(0, vcl::VK_F1 + 7));
    EXPECT_EQ(form->btn1->Caption(), "停止 F8");
}

TEST_F(ListsAndKeys, TheDesktopsNoteNamesTheChosenKeys) {
    form->Show();
    std::string noted;
    desktop.noteHotKeys("绑定：");
    toolkit.actInDialog([&](vcl::TForm& d) {
        auto& dialog = static_cast<THotKeyDialog&>(d);
        dialog.fields[keys::Start]->KeysPressed({MOD_CONTROL | MOD_ALT, 'S'});
        // Taken before any button is pressed, so the note must follow the fields as they change:
        // it already names Ctrl+Alt+S, which has not been confirmed.
        noted = dialog.mmoDesktop->Lines().Text();
        EXPECT_TRUE(dialog.mmoDesktop->Visible());
    });
    form->N16->Click();
    EXPECT_EQ(noted, "绑定：\n--record-left Ctrl+Q\n--record-right Ctrl+W\n--stop Ctrl+Z\n--start Ctrl+Alt+S\n");
}

}  // namespace
