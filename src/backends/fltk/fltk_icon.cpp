/*
 * Holds the icon's pixels once, compiled in, and hands them out raw or as an FLTK image reading
 * the same array.
 */
#include "backends/fltk/fltk_icon.h"

#include <FL/Fl_RGB_Image.H>

namespace fltk_backend {

namespace {
const unsigned char kPixels[kIconSize * kIconSize * 4] = {
#include "backends/fltk/fltk_icon_pixels.inc"
};
}  // namespace

const unsigned char* iconPixels() { return kPixels; }

const Fl_RGB_Image& iconImage() {
    static const Fl_RGB_Image image(kPixels, kIconSize, kIconSize, 4);
    return image;
}

}  // namespace fltk_backend
