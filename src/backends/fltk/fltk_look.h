// Fonts, colours and cursors of the stored layout, mapped to FLTK.
#pragma once

#include <FL/Enumerations.H>

class Fl_Widget;

#include <functional>
#include <string>
#include <vector>

#include "vcl/graphics.h"

namespace fltk_backend {

// Registers the CJK font faces once the display is open.
void registerFonts();
// The FLTK face for a stored font: every Chinese face maps to one installed
// CJK family (the program's texts are Simplified Chinese).
Fl_Font fontFor(const vcl::TFont& font);
int sizeFor(const vcl::TFont& font);
// The face menus draw in: the system's (a Hei face at 12 px on a Chinese
// desktop), not the window's.
vcl::TFont menuFont();
// Distance between the baselines of two lines of a multi-line label.
int lineHeightFor(const vcl::TFont& font);
Fl_Color colorFor(vcl::TColor color);
// Focus cues stay hidden until the keyboard is first used to move the focus,
// as on Windows; the focus itself is where it always is.
bool focusCuesShown();
// A window's key event: the keys that move the focus (and Alt) show the
// cues from then on, and the window is drawn again with them.
void showFocusCuesOnNavigation(int event, Fl_Widget& window);
// Runs a widget's draw with FLTK's focus box shown or hidden as the cues are.
void drawWithFocusCuesAsShown(const std::function<void()>& draw);
// One line of text in the current fl_font, as the window's labels, boxes
// and hints draw it: full-width punctuation (，。、；：！？) comes from the
// Hei face at the left of its cell, as Simplified Chinese sets it (the Song
// face centres it); the rest in the current face. Width and drawing agree.
double lineWidth(const std::string& line);
void drawLine(const std::string& line, int x, int baseline);
// Breaks a text into the lines it shows in the current fl_font: at each line
// break and, with wrap, where the next piece would pass the width (Chinese
// breaks between characters, but not before closing or after opening
// punctuation, nor inside a Latin word; see line_breaks.h).
std::vector<std::string> textLines(const std::string& text, bool wrap, int width);

}  // namespace fltk_backend
