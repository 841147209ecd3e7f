// The main window's stored layout as data: one row per component, read once
// when the window is created. Backends build their native controls from what
// the rows put into the controls (position, text, Look).
#pragma once

#include <cstdint>
#include <vector>

#include "shell/unit1.h"

namespace layout {

enum class Kind {
    Label, Button, Edit, Memo, RadioButton, CheckBox, StatusBar,
    Timer, PopupMenu, MenuItem, TrayIcon, Manifest,
};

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
    const char* menu = nullptr;       // menu items: the popup menu holding them
    const char* popupMenu = nullptr;  // controls: the menu a right click opens
    // look; font fields left at 0/null take the window's font
    const char* fontName = nullptr;
    int fontHeight = 0;
    bool bold = false;
    vcl::TColor fontColor = vcl::clWindowText;
    vcl::TAlignment alignment = vcl::TAlignment::LeftJustify;
    bool fixedSize = false;  // labels: keep the stored size instead of fitting the text
    bool wordWrap = false;
    bool transparent = false;
    bool handCursor = false;
    const char* hint = "";
    bool showHint = false;
    int tabOrder = -1;
    bool isDefault = false;
    bool readOnly = false;
    bool verticalScrollBar = false;
};

struct PanelRow {
    int width;
    vcl::TAlignment alignment;
    const char* text;
};

struct WindowRow {
    const char* caption;
    int clientWidth, clientHeight;
    vcl::TFormLook look;
};

const WindowRow& form1Window();
const std::vector<Row>& form1Rows();
const std::vector<PanelRow>& stat1Panels();

}  // namespace layout
