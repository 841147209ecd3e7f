// The four actions a hot key can perform, their default keys, and the
// settings file that keeps the user's own: plain "name = value" lines
// (record_left = Ctrl+Alt+Q), written only once the user confirms keys.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "vcl/shortcut.h"

namespace keys {

enum Action : size_t { RecordLeft, RecordRight, Stop, Start, kActions };

struct ActionInfo {
    const char* does;     // in the window's words, as the key dialog names the row
    const char* setting;  // its name in the settings file
    const char* option;   // the command that stands for it
    bool required;        // must have a key (Start need not)
};
extern const std::array<ActionInfo, kActions> kActionInfo;

using KeySet = std::array<vcl::ShortCut, kActions>;
KeySet defaults();

// What is wrong with a set of keys, in the dialog's words; empty when each
// action that needs one has a usable key and no two share one.
std::string problemWith(const KeySet& keys);

struct ReadSettings {
    KeySet keys;          // the defaults where the file says nothing, or is wrong
    bool exists = false;  // a file is there (read or not)
    std::string problem;  // "<file> 第 3 行：..." when it could not be used; then keys are the defaults
};
ReadSettings readSettings(const std::string& path);
std::string formatSettings(const KeySet& keys, const char* lineBreak);

}  // namespace keys
