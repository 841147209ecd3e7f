// A control's hint, shown as the system's tooltips are: once the pointer
// has rested on the control for half a second, just below the pointer, the
// text in the window's face with room around it inside a thin frame; gone
// when the pointer leaves the control or a button goes down.
#pragma once

#include <string>

class Fl_Widget;

namespace fltk_backend {

// The pointer entered or moved over `owner`, whose hint is `text`.
void pointerRestsOn(Fl_Widget& owner, const std::string& text);
// The pointer left, a button went down, or the owner went away.
void hideHint(const Fl_Widget* owner = nullptr);

}  // namespace fltk_backend
