// The program's icon for the window and the notification area.
#pragma once

class Fl_RGB_Image;

namespace fltk_backend {

constexpr int kIconSize = 32;
// kIconSize x kIconSize RGBA pixels, row by row.
const unsigned char* iconPixels();
const Fl_RGB_Image& iconImage();

}  // namespace fltk_backend
