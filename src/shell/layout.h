// The main window's stored layout as data: one row per component, read once
// when the window is created. Backends build their native controls from the
// properties the rows put into the controls.
#pragma once

#include <cstdint>
#include <vector>

#include "shell/unit1.h"

namespace layout {

enum class Kind { Label, Button, Edit, Memo, RadioButton, CheckBox, StatusBar, Timer, PopupMenu, MenuItem };

using Handler = void (TForm1::*)(vcl::TObject*);

struct Row {
    const char* name;
    Kind kind;
    int left = 0, top = 0, width = 0, height = 0;
    const char* text = "";
    Handler event = nullptr;  // OnClick, or OnTimer of a timer
    bool visible = true;
    bool checked = false;
    int32_t tag = 0;
    uint32_t interval = 1000;  // timers
    bool enabled = true;       // timers
    const char* menu = nullptr;  // menu items: the popup menu holding them
};

struct PanelRow {
    int width;
    vcl::TAlignment alignment;
    const char* text;
};

const std::vector<Row>& form1Rows();
const std::vector<PanelRow>& stat1Panels();

}  // namespace layout
