// Fonts, colours and cursors of the stored layout, mapped to FLTK.
#pragma once

#include <FL/Enumerations.H>

#include "vcl/graphics.h"

namespace fltk_backend {

// Registers the CJK font faces once the display is open.
void registerFonts();
// The FLTK face for a stored font: every Chinese face maps to one installed
// CJK family (the program's texts are Simplified Chinese).
Fl_Font fontFor(const vcl::TFont& font);
int sizeFor(const vcl::TFont& font);
// Distance between the baselines of two lines of a multi-line label.
int lineHeightFor(const vcl::TFont& font);
Fl_Color colorFor(vcl::TColor color);

}  // namespace fltk_backend
