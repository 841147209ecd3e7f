// The program's message box on FLTK: the text in the window's Chinese face,
// a stop sign (MB_ICONSTOP) or an "i" (MB_ICONINFORMATION) beside it, and one
// button (确定, OK) that Enter, Escape and the close button press; Ctrl+C
// copies its title, text and button to the clipboard. It is a
// modal dialog of the main window, of the program's class, as wide as its
// title needs; the program's timers and hot keys go on meanwhile, as its
// loop runs them.
#pragma once

#include <cstdint>
#include <string>

class Fl_Window;

namespace fltk_backend {

// Returns vcl::IDOK once the box is closed. owner: the main window, or null.
int showMessageBox(const std::string& text, const std::string& caption, uint32_t flags, Fl_Window* owner);

}  // namespace fltk_backend
