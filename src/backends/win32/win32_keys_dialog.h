// The dialog that lets the user choose the hot keys: one row per action,
// each with the system's hot-key control (it takes the next combination
// pressed while it has the focus), a line for what the program has to say
// about the keys chosen, and three buttons: back to the defaults, confirm,
// cancel. It is made at the DPI of the window that owns it, in that
// window's font, and laid out again when it moves to a monitor of another
// scale. Handles travel as void* (HWND) so that this header needs no
// <windows.h>.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "vcl/graphics.h"

namespace win32 {

// A combination as RegisterHotKey takes it: MOD_ALT 1, MOD_CONTROL 2,
// MOD_SHIFT 4, MOD_WIN 8, and a virtual key; key 0 is no combination.
struct KeyCombination {
    uint32_t modifiers = 0;
    uint32_t key = 0;
    bool operator==(const KeyCombination& o) const { return modifiers == o.modifiers && key == o.key; }
};

struct KeysDialog {
    std::string title, restoreDefaults, ok, cancel;
    std::vector<std::string> actions;       // the rows' texts
    std::vector<KeyCombination> keys;       // in: the keys in use; out: the keys confirmed
    std::vector<KeyCombination> defaults;   // what restoreDefaults puts in the fields
    std::string note;                       // shown under the rows from the start (may be empty)
    // On confirm, with the fields' keys: empty takes them and closes the
    // dialog; otherwise the text is shown under the rows and the dialog stays.
    std::function<std::string(const std::vector<KeyCombination>&)> confirm;
    vcl::TFont font;
};

// Modal over owner (HWND; disabled meanwhile). True when the user confirmed
// keys that confirm took. While a field has the focus, a combination that
// this program holds as a hot key, which the system hands to the owner as
// WM_HOTKEY instead of to the field, goes into the field.
bool runKeysDialog(void* owner, KeysDialog& dialog);

}  // namespace win32
