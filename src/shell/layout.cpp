/*
 * Describes the main window as data: its caption, size and look, its components with their texts,
 * places and handlers, and the panels of its status bar. Nothing is created here; each function
 * returns a reference to a constant table that is built on the first call and lives until the
 * program ends, so callers can hold on to it. Rows refer to one another by component name and to
 * behaviour through TForm1 member pointers. The values are only a starting state:
 * showKeysInTexts(), for one, later rewrites lbl2, lbl7 and btn1 and moves btn7 and btn5 to suit
 * the keys in use.
 */
#include "shell/layout.h"

#include "shell/product.h"

namespace layout {

using K = Kind;
using vcl::clBlue;
using vcl::clRed;
using vcl::TAlignment;

// The window can be neither resized nor maximised, so the fixed coordinates in form1Rows() hold;
// 390 by 432 is exactly what they fill, as stat1 starts at 413, is 19 high and spans 390. The
// negative font height follows the Windows convention: 12 pixels for the characters themselves,
// not for the line cell. roughWidth() in hot_keys.cpp counts 12 pixels for a Chinese character,
// and the blanks in lbl2 are measured in 6-pixel spaces, so another font or size here needs those
// figures reworked too.
const WindowRow& form1Window() {
    static const WindowRow window = {
        product::kWindowCaption, 390, 432,
        vcl::TFormLook{.Sizeable = false, .SystemMenu = true, .MinimizeBox = true, .MaximizeBox = false,
                       .StayOnTop = true, .ScreenCenter = true, .Color = vcl::clBtnFace,
                       .Font = vcl::TFont{.Name = "宋体", .Height = -12, .Charset = vcl::GB2312_CHARSET}},
    };
    return window;
}

// Designated initialisers must follow the order in which Row declares its members, and a member
// left out keeps its default. A misspelt name in .menu or .popupMenu still compiles, since these
// are plain strings. Stacking matters where controls overlap: edt1 to edt4 come after the radio
// buttons because they sit in the gaps of those captions, and lbl7 comes after lbl2 because it
// writes the red keys into lbl2's blanks. Handlers are shared: tmr4 to tmr10 all run tmr4Timer, N2
// does what btn1 does, and the three test buttons use btn2Click, which tells them apart by Sender.
const std::vector<Row>& form1Rows() {
    // Components without a shape first, so the controls can name their
    // popup menu; the controls then in stacking order, later ones above.
    static const std::vector<Row> rows = {
        {.name = "tmr1", .kind = K::Timer, .event = &TForm1::tmr1Timer, .interval = 100},
        {.name = "tmr2", .kind = K::Timer, .event = &TForm1::tmr2Timer, .interval = 200, .enabled = false},
        {.name = "tmr3", .kind = K::Timer, .event = &TForm1::tmr3Timer, .interval = 1000},
        {.name = "tmr4", .kind = K::Timer, .event = &TForm1::tmr4Timer, .interval = 1, .enabled = false},
        {.name = "tmr5", .kind = K::Timer, .event = &TForm1::tmr4Timer, .interval = 1, .enabled = false},
        {.name = "tmr6", .kind = K::Timer, .event = &TForm1::tmr4Timer, .interval = 1, .enabled = false},
        {.name = "tmr7", .kind = K::Timer, .event = &TForm1::tmr4Timer, .interval = 1, .enabled = false},
        {.name = "tmr8", .kind = K::Timer, .event = &TForm1::tmr4Timer, .interval = 1, .enabled = false},
        {.name = "tmr9", .kind = K::Timer, .event = &TForm1::tmr4Timer, .interval = 1, .enabled = false},
        {.name = "tmr10", .kind = K::Timer, .event = &TForm1::tmr4Timer, .interval = 1, .enabled = false},
        {.name = "pm1", .kind = K::PopupMenu},
        {.name = "N1", .kind = K::MenuItem, .text = "记录左键点击", .event = &TForm1::N1Click, .menu = "pm1"},
        {.name = "N3", .kind = K::MenuItem, .text = "记录右键点击", .event = &TForm1::N3Click, .menu = "pm1"},
        {.name = "N2", .kind = K::MenuItem, .text = "停止抢单", .event = &TForm1::btn1Click, .menu = "pm1"},
        {.name = "pm2", .kind = K::PopupMenu},
        {.name = "N4", .kind = K::MenuItem, .text = "测试弹出菜单", .menu = "pm2"},
        {.name = "N5", .kind = K::MenuItem, .text = "这是个模拟右键菜单", .menu = "pm2"},
        {.name = "N6", .kind = K::MenuItem, .text = "仅用于测试", .menu = "pm2"},
        {.name = "N7", .kind = K::MenuItem, .text = "作者：Oskelde网络", .menu = "pm2"},
        {.name = "N8", .kind = K::MenuItem, .text = "联系我们：请见产品主页", .menu = "pm2"},
        {.name = "N9", .kind = K::MenuItem, .text = "承接软件定制开发", .menu = "pm2"},
        {.name = "N10", .kind = K::MenuItem, .text = "各类软件项目均可洽谈", .menu = "pm2"},
        // The point list's own menu, in place of the system's edit menu.
        {.name = "pm3", .kind = K::PopupMenu},
        {.name = "N11", .kind = K::MenuItem, .text = "复制", .event = &TForm1::N11Click, .menu = "pm3"},
        {.name = "N12", .kind = K::MenuItem, .text = "全选", .event = &TForm1::N12Click, .menu = "pm3"},
        {.name = "N13", .kind = K::MenuItem, .text = "-", .menu = "pm3"},
        {.name = "N14", .kind = K::MenuItem, .text = "保存坐标列表…", .event = &TForm1::N14Click, .menu = "pm3"},
        {.name = "N15", .kind = K::MenuItem, .text = "载入坐标列表…", .event = &TForm1::N15Click, .menu = "pm3"},
        {.name = "N16", .kind = K::MenuItem, .text = "热键设置…", .event = &TForm1::N16Click, .menu = "pm3"},
        {.name = "ti1", .kind = K::TrayIcon},
        {.name = "xpmnfst1", .kind = K::Manifest},

        {.name = "lbl1", .kind = K::Label, .left = 13, .top = 16, .width = 182, .height = 12,
         .text = "坐标列表，可设定多个点击位置", .bold = true},
        {.name = "lbl2", .kind = K::Label, .left = 220, .top = 17, .width = 165, .height = 156,
         .text = "使用方法：\n\n"
                 "1、移动鼠标到目标点击位置\n\n"
                 "2、          设定左键点击\n\n"
                 "3、          设定右键点击\n\n"
                 "4、设定完后，按开始执行，程序则自动开始连点。\n\n"
                 "5、        停止执行点击动作",
         .fontColor = clBlue, .fixedSize = true, .wordWrap = true, .transparent = true},
        {.name = "lbl3", .kind = K::Label, .left = 248, .top = 267, .width = 108, .height = 12,
         .text = "下次点击……秒后！", .visible = false, .fontColor = clBlue},
        {.name = "lbl4", .kind = K::Label, .left = 184, .top = 236, .width = 193, .height = 21, .text = "（X=,Y=）",
         .fontHeight = -21, .bold = true, .alignment = TAlignment::Center, .fixedSize = true},
        // The previous sample of the speed meter starts at 0 clicks, so the
        // first reading is a true one.
        {.name = "lbl5", .kind = K::Label, .left = 177, .top = 213, .width = 96, .height = 12,
         .text = "即时点击速度检测", .tag = 0, .fontColor = clRed},
        {.name = "lbl6", .kind = K::Label, .left = 22, .top = 354, .width = 348, .height = 44,
         .text = "连点速度最高可设每秒65000次\n每分钟390万次，快人一步", .event = &TForm1::lbl6Click,
         .fontName = "微软雅黑", .fontHeight = -16, .bold = true, .fontColor = clBlue,
         .alignment = TAlignment::Center, .handCursor = true},
        {.name = "lbl7", .kind = K::Label, .left = 238, .top = 65, .width = 67, .height = 120,
         .text = "按Ctrl+Q\n\n按Ctrl+W\n\n\n\n\nCtrl+Z", .bold = true, .fontColor = clRed, .fixedSize = true,
         .wordWrap = true, .transparent = true},
        {.name = "Button2", .kind = K::Button, .left = 31, .top = 295, .width = 42, .height = 25, .text = "开始",
         .event = &TForm1::Button2Click, .tabOrder = 0},
        {.name = "mmo1", .kind = K::Memo, .left = 15, .top = 40, .width = 197, .height = 161, .popupMenu = "pm3",
         .tabOrder = 1, .readOnly = true, .verticalScrollBar = true},
        {.name = "btn1", .kind = K::Button, .left = 82, .top = 295, .width = 80, .height = 25, .text = "停止 Ctrl+Z",
         .event = &TForm1::btn1Click, .tabOrder = 2},
        {.name = "rb1", .kind = K::RadioButton, .left = 15, .top = 211, .width = 154, .height = 17,
         .text = "每秒点击          次", .event = &TForm1::rb1Click, .checked = true, .handCursor = true, .tabOrder = 6},
        {.name = "rb2", .kind = K::RadioButton, .left = 15, .top = 238, .width = 162, .height = 17,
         .text = "每         秒点击1次", .event = &TForm1::rb2Click, .handCursor = true, .tabOrder = 7},
        {.name = "rb3", .kind = K::RadioButton, .left = 15, .top = 265, .width = 234, .height = 17,
         .text = "随机        秒至        秒点击1次", .event = &TForm1::rb3Click, .handCursor = true,
         .tabOrder = 8},
        {.name = "edt1", .kind = K::Edit, .left = 87, .top = 210, .width = 49, .height = 20, .text = "10",
         .tabOrder = 9},
        {.name = "edt2", .kind = K::Edit, .left = 49, .top = 236, .width = 46, .height = 20, .text = "5",
         .tabOrder = 10},
        {.name = "edt3", .kind = K::Edit, .left = 60, .top = 263, .width = 41, .height = 20, .text = "1",
         .tabOrder = 11},
        {.name = "edt4", .kind = K::Edit, .left = 133, .top = 263, .width = 41, .height = 20, .text = "30",
         .tabOrder = 12},
        {.name = "btn3", .kind = K::Button, .left = 32, .top = 56, .width = 75, .height = 25, .text = "测试按钮3",
         .event = &TForm1::btn2Click, .visible = false, .popupMenu = "pm2", .tabOrder = 4, .isDefault = true},
        {.name = "btn2", .kind = K::Button, .left = 116, .top = 172, .width = 75, .height = 25, .text = "测试按钮2",
         .event = &TForm1::btn2Click, .popupMenu = "pm2", .tabOrder = 3, .isDefault = true},
        {.name = "btn4", .kind = K::Button, .left = 144, .top = 72, .width = 75, .height = 25, .text = "测试按钮4",
         .event = &TForm1::btn2Click, .visible = false, .popupMenu = "pm2", .tabOrder = 5, .isDefault = true},
        {.name = "btn5", .kind = K::Button, .left = 242, .top = 295, .width = 121, .height = 25,
         .text = "显示/隐藏测试按钮", .event = &TForm1::btn5Click,
         .hint = "如果觉得测试按钮位置不理想，可以重新点击变换位置", .showHint = true, .tabOrder = 13},
        {.name = "btn6", .kind = K::Button, .left = 223, .top = 176, .width = 146, .height = 25,
         .text = "清空鼠标点击定位表", .event = &TForm1::btn6Click, .tabOrder = 14},
        {.name = "btn7", .kind = K::Button, .left = 171, .top = 295, .width = 62, .height = 25, .text = "使用说明",
         .event = &TForm1::btn7Click, .tabOrder = 15},
        {.name = "stat1", .kind = K::StatusBar, .left = 0, .top = 413, .width = 390, .height = 19},
        {.name = "chk1", .kind = K::CheckBox, .left = 245, .top = 323, .width = 120, .height = 17,
         .text = "显示三个测试按钮", .tabOrder = 17},
    };
    // Some of these numbers depend on others. lbl7 starts at 238 because "2、" takes 6 + 12 pixels
    // from lbl2's left edge at 220, and at 65 because that line is the fifth of 12 pixels below
    // 17. tmr1Timer() multiplies by 10 because tmr1 fires every 100 ms, and tmr3Timer() takes off
    // one second per 1000 ms tick. btn2's place is repeated as the home position in
    // test_targets.cpp, and showKeysInTexts() repeats the lefts of btn1, btn7 and btn5 and the
    // widths of btn1 and lbl7.
    return rows;
}

// Panels have no names, unlike the rows above, so a panel is known only by its place in the
// vector; inserting one in front shifts the index of those after it. The values in each entry are
// positional too and rely on the member order of PanelRow. The second panel starts out empty.
const std::vector<PanelRow>& stat1Panels() {
    static const std::vector<PanelRow> panels = {
        {60, TAlignment::Center, "执行状态"},
        {50, TAlignment::LeftJustify, ""},
        {50, TAlignment::LeftJustify, "Oskelde网络  www.example.com"},
    };
    return panels;
}

}  // namespace layout
