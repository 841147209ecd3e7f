/*
 * Starts FLTK on the X display and ties the desktop's events into its loop, through a descriptor
 * watched for as long as the toolkit lives. Message boxes are passed on with the main window as
 * owner, which is null before there is one.
 */
#include "backends/fltk/fltk_toolkit.h"

#include <FL/Fl.H>
#include <FL/x.H>

#include <cstdlib>
#include <stdexcept>

#include "backends/fltk/fltk_look.h"
#include "backends/fltk/fltk_message_box.h"
#include "backends/fltk/fltk_tray.h"
#include "backends/fltk/fltk_window.h"
#include "platform/desktop.h"

namespace fltk_backend {

FltkToolkit::FltkToolkit(platform::Desktop& desktop) : desktop_(desktop) {
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) throw std::runtime_error("FLTK: no DISPLAY set");
    // Opened here because FLTK's own opening ends the program on failure, where this throws.
    Display* display = XOpenDisplay(name);
    if (!display) throw std::runtime_error(std::string("FLTK: cannot open display '") + name + "'");
    fl_open_display(display);
    Fl::scheme("gtk+");
    // The face colour of the controls the window is made of.
    Fl::background(0xF0, 0xF0, 0xF0);
    registerFonts();
    desktopFd_ = desktop_.eventFd();
    if (desktopFd_ >= 0) Fl::add_fd(desktopFd_, FL_READ, onDesktopEvents, this);
}

FltkToolkit::~FltkToolkit() {
    // The timer and the descriptor both call back with this object's pointer, so neither may
    // outlive it.
    Fl::remove_timeout(onDue, this);
    if (desktopFd_ >= 0) Fl::remove_fd(desktopFd_);
}

int FltkToolkit::messageBox(const std::string& text, const std::string& caption, uint32_t flags) {
    return showMessageBox(text, caption, flags, window_.get());
}

}  // namespace fltk_backend

std::unique_ptr<vcl::Toolkit> vcl::createToolkit(platform::Desktop& desktop) {
    return std::make_unique<fltk_backend::FltkToolkit>(desktop);
}
