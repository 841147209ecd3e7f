// The program's message box on FLTK: the text in the window's Chinese face,
// a stop sign (MB_ICONSTOP) or an "i" (MB_ICONINFORMATION) beside it, and one
// OK button that Enter, Escape and the close button press. It is modal; the
// program's timers and hot keys go on meanwhile, as its loop runs them.
#pragma once

#include <cstdint>
#include <string>

namespace fltk_backend {

// Returns vcl::IDOK once the box is closed.
int showMessageBox(const std::string& text, const std::string& caption, uint32_t flags);

}  // namespace fltk_backend
