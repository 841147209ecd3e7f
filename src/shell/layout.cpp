#include "shell/layout.h"

namespace layout {

using K = Kind;

const std::vector<Row>& form1Rows() {
    static const std::vector<Row> rows = {
        {.name = "lbl3", .kind = K::Label, .left = 248, .top = 267, .width = 108, .height = 12,
         .text = "下次点击……秒后！", .visible = false},
        {.name = "Button2", .kind = K::Button, .left = 31, .top = 295, .width = 42, .height = 25, .text = "开始",
         .event = &TForm1::Button2Click},
        {.name = "mmo1", .kind = K::Memo, .left = 15, .top = 40, .width = 197, .height = 161},
        {.name = "btn1", .kind = K::Button, .left = 82, .top = 295, .width = 80, .height = 25, .text = "停止 Ctrl+Z",
         .event = &TForm1::btn1Click},
        {.name = "rb1", .kind = K::RadioButton, .left = 15, .top = 211, .width = 154, .height = 17,
         .text = "每秒点击          次", .event = &TForm1::rb1Click, .checked = true},
        {.name = "rb2", .kind = K::RadioButton, .left = 15, .top = 238, .width = 162, .height = 17,
         .text = "每         秒点击1次", .event = &TForm1::rb2Click},
        {.name = "rb3", .kind = K::RadioButton, .left = 15, .top = 265, .width = 234, .height = 17,
         .text = "随机        秒至        秒点击1次", .event = &TForm1::rb3Click},
        {.name = "edt1", .kind = K::Edit, .left = 87, .top = 210, .width = 49, .height = 20, .text = "10"},
        {.name = "edt2", .kind = K::Edit, .left = 49, .top = 236, .width = 46, .height = 20, .text = "5"},
        {.name = "edt3", .kind = K::Edit, .left = 60, .top = 263, .width = 41, .height = 20, .text = "1"},
        {.name = "edt4", .kind = K::Edit, .left = 133, .top = 263, .width = 41, .height = 20, .text = "30"},
        {.name = "btn6", .kind = K::Button, .left = 223, .top = 176, .width = 146, .height = 25,
         .text = "清空鼠标点击定位表", .event = &TForm1::btn6Click},
        {.name = "stat1", .kind = K::StatusBar, .left = 0, .top = 413, .width = 390, .height = 19},
        {.name = "tmr2", .kind = K::Timer, .event = &TForm1::tmr2Timer, .interval = 200, .enabled = false},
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
    };
    return rows;
}

const std::vector<PanelRow>& stat1Panels() {
    static const std::vector<PanelRow> panels = {
        {60, vcl::TAlignment::Center, "执行状态"},
        {50, vcl::TAlignment::LeftJustify, ""},
        {50, vcl::TAlignment::LeftJustify, ""},
    };
    return panels;
}

}  // namespace layout
