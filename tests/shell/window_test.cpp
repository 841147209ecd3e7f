/*
 * Checks the main window on the headless backend, from its stored layout to whole runs of the
 * program. The Window tests work on the form their fixture provides, while the StartUp tests set
 * up their own toolkit and desktop and call Project1. That call returns when the window is closed,
 * so those tests post their inspection and the closing beforehand. The headless desktop keeps what
 * the program asked of it as lines of text and the toolkit keeps the message boxes, and the tests
 * compare these with what they expect. Timers run as a test advances the toolkit's clock.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "shell/layout.h"
#include "shell/product.h"
#include "shell/project1.h"
#include "support/form_fixture.h"
#include "vcl/sysutils.h"

namespace {

using Strings = std::vector<std::string>;
using Window = FormTest;

// Pins the stored look of the form in a table, one row per control. A tab order of -1 marks the
// labels and the status bar, which take no focus.
TEST_F(Window, StoredLayoutOfKeyControls) {
    struct Case {
        const char* name;
        int left, top, width, height;
        const char* text;
        bool visible;
        int tabOrder;
        // A negative font height measures the characters without the space above them: -12 is 12
        // pixels, or 12 * 72 / 96 = 9 points at 96 dpi.
        int fontHeight;
        bool bold;
        vcl::TColor color;
    } cases[] = {
        {"lbl1", 13, 16, 182, 12, "坐标列表，可设定多个点击位置", true, -1, -12, true, vcl::clWindowText},
        {"lbl3", 248, 267, 108, 12, "下次点击……秒后！", false, -1, -12, false, vcl::clBlue},
        {"lbl4", 184, 236, 193, 21, "（X=,Y=）", true, -1, -21, true, vcl::clWindowText},
        {"lbl5", 177, 213, 96, 12, "即时点击速度检测", true, -1, -12, false, vcl::clRed},
        {"lbl7", 238, 65, 67, 120, "按Ctrl+Q\n\n按Ctrl+W\n\n\n\n\nCtrl+Z", true, -1, -12, true, vcl::clRed},
        {"Button2", 31, 295, 42, 25, "开始", true, 0, -12, false, vcl::clWindowText},
        {"mmo1", 15, 40, 197, 161, "", true, 1, -12, false, vcl::clWindowText},
        {"btn1", 82, 295, 80, 25, "停止 Ctrl+Z", true, 2, -12, false, vcl::clWindowText},
        {"rb3", 15, 265, 234, 17, "随机        秒至        秒点击1次", true, 8, -12, false, vcl::clWindowText},
        {"edt4", 133, 263, 41, 20, "30", true, 12, -12, false, vcl::clWindowText},
        {"btn2", 116, 172, 75, 25, "测试按钮2", true, 3, -12, false, vcl::clWindowText},
        {"btn5", 242, 295, 121, 25, "显示/隐藏测试按钮", true, 13, -12, false, vcl::clWindowText},
        {"stat1", 0, 413, 390, 19, "", true, -1, -12, false, vcl::clWindowText},
        {"chk1", 245, 323, 120, 17, "显示三个测试按钮", true, 17, -12, false, vcl::clWindowText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Null both when no component has that name and when it is not a control, so the ASSERT
        // below covers a renamed field as well as one of the wrong kind.
        auto* control = dynamic_cast<vcl::TControl*>(form->FindComponent(c.name));
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->Left(), c.left);
        EXPECT_EQ(control->Top(), c.top);
        EXPECT_EQ(control->Width(), c.width);
        EXPECT_EQ(control->Height(), c.height);
        EXPECT_EQ(control->Caption(), c.text);
        EXPECT_EQ(control->Visible(), c.visible);
        EXPECT_EQ(control->Look.TabOrder, c.tabOrder);
        EXPECT_EQ(control->Look.Font.Height, c.fontHeight);
        EXPECT_EQ(control->Look.Font.Bold, c.bold);
        EXPECT_EQ(control->Look.Font.Color, c.color);
        EXPECT_EQ(control->Look.Font.Charset, vcl::GB2312_CHARSET);
    }
    // The few settings that only some controls carry.
    EXPECT_EQ(form->lbl6->Look.Font.Name, "微软雅黑");
    EXPECT_EQ(form->lbl6->Look.Cursor, vcl::TCursor::HandPoint);
    EXPECT_EQ(form->lbl4->Look.Alignment, vcl::TAlignment::Center);
    EXPECT_TRUE(form->lbl2->Look.WordWrap && form->lbl2->Look.Transparent && !form->lbl2->Look.AutoSize);
    EXPECT_TRUE(form->mmo1->Look.ReadOnly);
    EXPECT_EQ(form->mmo1->Look.ScrollBars, vcl::TScrollStyle::ssVertical);
    EXPECT_EQ(form->btn3->Look.PopupMenu, form->pm2);
    EXPECT_TRUE(form->btn4->Look.Default);
    EXPECT_EQ(form->btn5->Look.Hint, "如果觉得测试按钮位置不理想，可以重新点击变换位置");
    EXPECT_EQ(form->lbl5->Tag(), 0);
    EXPECT_EQ(form->pm2->Items.size(), 7u);
    EXPECT_EQ(form->pm2->Items[1]->Caption(), "这是个模拟右键菜单");
    EXPECT_EQ(form->stat1->PanelCount(), 3);
    EXPECT_EQ(form->stat1->Panels(0).Text(), "执行状态");
    EXPECT_EQ(form->stat1->Panels(0).Width(), 60);
    EXPECT_EQ(form->Caption(), "Zembrul 2.0  Oskelde网络 荣誉出品");
    EXPECT_EQ(form->ClientWidth(), 390);
    EXPECT_EQ(form->ClientHeight(), 432);
    EXPECT_TRUE(form->Look.StayOnTop && form->Look.ScreenCenter && !form->Look.Sizeable && !form->Look.MaximizeBox);
    EXPECT_EQ(form->tmr1->Interval(), 100u);
    EXPECT_TRUE(form->tmr1->Enabled() && form->tmr3->Enabled());
}

// Runs the program from start to close and compares its full list of desktop calls, so an
// additional call or a changed order fails as surely as a missing one.
TEST(StartUp, RegistersHotKeysThenScattersAndClosesByReleasingThenOpeningThePage) {
    headless::HeadlessToolkit toolkit;
    headless::HeadlessDesktop desktop{toolkit};
    // Hands out a pointer to a local object, which is why it is set back to null before the test
    // ends and the desktop is destroyed.
    platform::useDesktop(&desktop);
    // The counter feeds the random seed, so a fixed value makes the scattered positions
    // repeatable. It has to be set before the program starts.
    desktop.setCounter(0x5EED);

    std::string title;
    int btn3Left = -1, btn4Left = -1, btn3Top = -1, btn4Top = -1;
    bool shown = false;
    // The program's loop drains this, as the user closing the window.
    toolkit.post([&] {
        title = vcl::Application->Title();
        shown = toolkit.formVisible();
        btn3Left = Form1->btn3->Left();
        btn4Left = Form1->btn4->Left();
        btn3Top = Form1->btn3->Top();
        btn4Top = Form1->btn4->Top();
        Form1->Close();
    });
    EXPECT_EQ(Project1(toolkit), 0);
    platform::useDesktop(nullptr);

    EXPECT_EQ(title, "Plintor Oskelde出品");
    EXPECT_TRUE(shown);
    const Strings calls = desktop.described();
    // One id per combination, counted from the atom: some systems keep only
    // the last combination registered under one id. All three go at close.
    const int atom = 0xC000;  // the headless desktop's first string atom
    // Turns an index into the suffix the desktop prints: id(2) is 0xC000 + 2 = 49154, giving "
    // #49154". In the lines below, 2 is the Ctrl modifier and 0x51, 0x57 and 0x5A are Q, W and Z.
    const auto id = [&](int i) { return " #" + std::to_string(atom + i); };
    // The opt-out of power throttling comes first, before the window.
    const Strings expected = {"keep pace while hidden",
                              "atom mykey_show",
                              "hotkey 2+0x51" + id(0),
                              "hotkey 2+0x57" + id(1),
                              "hotkey 2+0x5A" + id(2),
                              "unhotkey" + id(0),
                              "unhotkey" + id(1),
                              "unhotkey" + id(2),
                              "open https://www.example.com/?thread-index-fid-1-tid-201.htm"};
    EXPECT_EQ(calls, expected);

    // The scatter reseeds from the counter at start-up, then draws in this
    // order: btn3 left, btn4 left, btn3 top, btn4 top.
    vcl::RandSeed = 0x5EED;
    EXPECT_EQ(btn3Left, vcl::Random(300));
    EXPECT_EQ(btn4Left, vcl::Random(300));
    EXPECT_EQ(btn3Top, vcl::Random(280));
    EXPECT_EQ(btn4Top, vcl::Random(280));
}

// Keys another program holds: once the window shows, one box in the error
// box's style names them and says what still works; the rest runs on.
TEST(StartUp, NamesTheKeysAnotherProgramHoldsOnceTheWindowShows) {
    // One row for each situation: all three keys held, one held, none held. The box must divide
    // the keys between those it names as lost and those it says still work.
    struct Case {
        std::vector<uint32_t> held;
        std::string heldNamed;   // as the box lists them
        std::string stillWorks;  // what it says still works
    };
    const Case cases[] = {
        {{0x51, 0x57, 0x5A}, "Ctrl+Q（记录左键点击）、Ctrl+W（记录右键点击）、Ctrl+Z（停止）", "按钮。"},
        {{0x51}, "Ctrl+Q（记录左键点击）", "按钮，以及热键 Ctrl+W（记录右键点击）、Ctrl+Z（停止）。"},
        {{}, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.held.size());
        headless::HeadlessToolkit toolkit;
        headless::HeadlessDesktop desktop{toolkit};
        platform::useDesktop(&desktop);
        // Must come before Project1, since the program asks for its keys while starting.
        for (uint32_t key : c.held) desktop.holdElsewhere(platform::MOD_CONTROL, key);
        bool shownFirst = false;
        size_t boxesAtStart = 0;
        std::string recorded;
        toolkit.post([&] {
            // Counted as the first thing in the program's loop, so the box has to have appeared by
            // then, with the window already visible.
            boxesAtStart = toolkit.boxes().size();
            shownFirst = toolkit.formVisible();
            // What the system still gives the program keeps working.
            desktop.placeCursor(7, 8);
            desktop.pressKey(platform::MOD_CONTROL, 0x57);
            // The key press is waiting as a message, and this job is itself running inside the
            // loop. The queue is therefore emptied here, before the list is read.
            toolkit.processMessages();
            recorded = Form1->mmo1->Lines().Text();
            Form1->Close();
        });
        EXPECT_EQ(Project1(toolkit), 0);
        platform::useDesktop(nullptr);

        const bool wHeld = std::find(c.held.begin(), c.held.end(), 0x57u) != c.held.end();
        // With only Ctrl+Q held elsewhere, Ctrl+W still records 7|8. With all three held the press
        // does not reach the program and the list stays empty.
        EXPECT_EQ(recorded, wHeld ? "" : "7|8_右键点击坐标\n");
        if (c.held.empty()) {
            EXPECT_TRUE(toolkit.boxes().empty());
            continue;
        }
        ASSERT_EQ(boxesAtStart, 1u);
        EXPECT_TRUE(shownFirst);
        const headless::ShownBox& box = toolkit.boxes().front();
        EXPECT_EQ(box.caption, "Plintor Oskelde出品");
        EXPECT_EQ(box.flags, vcl::MB_OK | vcl::MB_ICONSTOP);
        // The full stop and line break right after the names fix the end of the list, so a further
        // key named by mistake would fail too.
        EXPECT_NE(box.text.find("本程序无法使用：" + c.heldNamed + "。\n"), std::string::npos) << box.text;
        EXPECT_NE(box.text.find("仍可使用：【开始】和【停止 Ctrl+Z】" + c.stillWorks), std::string::npos) << box.text;
    }
}

// Posts the hot key messages straight to the form, past the desktop's registration, to see how it
// tells them apart. All carry the same id, so the choice can rest only on the modifiers and key in
// the message.
TEST_F(Window, HotKeyDispatch) {
    const uint16_t id = 0xC000;
    auto press = [&](uint16_t modifiers, uint16_t key) {
        // The modifiers go in the low half and the key in the high half: Ctrl+Q is 0x00510002.
        // Ctrl+Shift+Q has 2 + 4 = 6 below and must not pass for Ctrl+Q.
        platform::Message m{platform::WM_HOTKEY, id, platform::makeLParam(modifiers, key)};
        toolkit.postMessage(*form, m);
        toolkit.processMessages();
    };
    desktop.placeCursor(3, 4);
    press(2, 0x51);
    press(2, 0x57);
    press(6, 0x51);  // Ctrl+Shift+Q
    press(2, 0x41);  // Ctrl+A
    press(0, 0x51);
    EXPECT_EQ(lines(), (Strings{"3|4_左键点击坐标", "3|4_右键点击坐标"}));

    EXPECT_EQ(status(), "");
    press(2, 0x5A);  // Ctrl+Z while stopped: the status only
    EXPECT_EQ(status(), "停止");
    EXPECT_EQ(lines().size(), 2u);
    EXPECT_EQ(boxCount(), 0u);
}

TEST_F(Window, UserStoryRecordStartAndStopByHotKeys) {
    desktop.placeCursor(812, 430);
    desktop.pressKey(platform::MOD_CONTROL, 'Q');
    toolkit.processMessages();
    desktop.placeCursor(20, 30);
    desktop.pressKey(platform::MOD_CONTROL, 'W');
    desktop.pressKey(platform::MOD_CONTROL | platform::MOD_SHIFT, 'Q');  // not registered
    toolkit.processMessages();
    EXPECT_EQ(lines(), (Strings{"812|430_左键点击坐标", "20|30_右键点击坐标"}));

    desktop.clearCalls();
    // 10 in the field means ten passes in the second advanced below, one every 100 ms, each
    // working through both points in the order recorded.
    form->edt1->SetText("10");
    form->Button2->Click();
    EXPECT_EQ(status(), "执行中");
    toolkit.advance(1000);
    Strings pass = {"move 812,430", "left down", "left up", "left down", "left up",
                    "move 20,30",   "right down", "right up", "right down", "right up"};
    Strings ten;
    for (int i = 0; i < 10; ++i) ten.insert(ten.end(), pass.begin(), pass.end());
    EXPECT_EQ(desktop.described(), ten);
    // The readout ends on the second point because the program's own moves shift the cursor it
    // reads.
    EXPECT_EQ(form->lbl4->Caption(), "（X=20,Y=30）");

    desktop.pressKey(platform::MOD_CONTROL, 'Z');
    // No messages are processed separately here: the waiting Ctrl+Z has to take effect before the
    // next pass falls due, or the list of calls would grow beyond the ten passes.
    toolkit.advance(1000);
    EXPECT_EQ(desktop.described(), ten);
    EXPECT_EQ(status(), "停止");

    // A bad field: one box under the program's title, nothing else.
    form->edt1->SetText("十");
    // The text is the Chinese character for ten, which the conversion refuses. Starting ends
    // there, so the status still says stopped.
    form->Button2->Click();
    ASSERT_EQ(boxCount(), 1u);
    EXPECT_EQ(toolkit.boxes()[0].text, "'十' is not a valid integer value.");
    EXPECT_EQ(toolkit.boxes()[0].caption, "Plintor Oskelde出品");
    EXPECT_EQ(status(), "停止");
}

TEST_F(Window, HelpBoxAndProductPageLink) {
    form->btn7->Click();
    ASSERT_EQ(boxCount(), 1u);
    const headless::ShownBox& box = toolkit.boxes()[0];
    EXPECT_EQ(box.caption, "信息提示");
    EXPECT_EQ(box.flags, vcl::MB_OK | vcl::MB_ICONINFORMATION);
    // Searching backwards from position 0 can match only at the very start, so this checks how the
    // text begins and leaves the rest free to change.
    EXPECT_EQ(box.text.rfind("使用方法：\n\n1、移动鼠标到你想要点击的地方\n2、按Ctrl+Q  设定左键点击\n", 0), 0u);
    EXPECT_NE(box.text.find("\n7、"), std::string::npos);

    desktop.clearCalls();
    form->lbl6->Click();
    EXPECT_EQ(desktop.described(), Strings{std::string("open ") + product::kProductPage});
}

TEST_F(Window, MinimizeHidesInTheNotificationAreaOnlyWhereThereIsOne) {
    form->Show();
    platform::Message minimize{vcl::WM_SYSCOMMAND, vcl::SC_MINIMIZE, 0};

    // No notification area: an ordinary minimize, the window stays reachable.
    form->HandleMessage(minimize);
    EXPECT_TRUE(toolkit.minimized());
    EXPECT_TRUE(toolkit.formVisible());
    EXPECT_FALSE(toolkit.trayIcon());

    toolkit.setNotificationArea(true);
    form->HandleMessage(minimize);
    EXPECT_FALSE(toolkit.formVisible());
    EXPECT_TRUE(toolkit.trayIcon());

    // Hot keys still work while hidden.
    desktop.placeCursor(9, 9);
    desktop.pressKey(platform::MOD_CONTROL, 'Q');
    toolkit.processMessages();
    EXPECT_EQ(lines(), Strings{"9|9_左键点击坐标"});

    form->RestoreFromTray();
    EXPECT_TRUE(toolkit.formVisible());
    EXPECT_FALSE(toolkit.trayIcon());

    // Closing while hidden takes the icon away too.
    form->HandleMessage(minimize);
    // Close must take the icon away by itself, as RestoreFromTray has not been called since the
    // last minimize.
    form->Close();
    EXPECT_FALSE(toolkit.trayIcon());
}

TEST_F(Window, MinimizeWhereTheNotificationAreaRefusesTheIconStaysOnTheTaskBar) {
    form->Show();
    toolkit.setNotificationArea(true);
    // The area exists but will not take the icon, so its presence alone must not be enough to hide
    // the form. Hiding without an icon would leave nothing to click to get the window back.
    toolkit.refuseTrayIcon(true);
    platform::Message minimize{vcl::WM_SYSCOMMAND, vcl::SC_MINIMIZE, 0};
    form->HandleMessage(minimize);
    EXPECT_TRUE(toolkit.minimized());
    EXPECT_TRUE(toolkit.formVisible());
    // The form's own flag has to agree with what the toolkit shows; a form that thought itself
    // hidden would be out of step with its window.
    EXPECT_TRUE(form->Visible());
    EXPECT_FALSE(toolkit.trayIcon());
}

}  // namespace
