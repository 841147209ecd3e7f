// The main window on X11: fixed size, centred, kept above other windows,
// with a minimize but no maximize button. Closing it closes the form; the
// window manager minimizing it is reported to the form as a minimize.
#pragma once

#include <FL/Fl_Double_Window.H>

#include <string>

#include "vcl/forms.h"

namespace fltk_backend {

class MainWindow : public Fl_Double_Window {
public:
    explicit MainWindow(vcl::TForm& form);
    // Maps the window and asks the window manager for the above state.
    void showAbove();
    // Hides the window on our own account (not a minimize by the user).
    void withdraw();
    int handle(int event) override;

protected:
    void draw() override;

private:
    void setWindowManagerHints();
    void setNames();
    vcl::TForm& form_;
    bool withdrawing_ = false;
};

// Gives a shown window the program's WM_CLASS: the instance name desktops
// match the menu entry by, and the application class they group windows by
// ("Zembrul" for the program "zembrul").
void setProgramClass(Fl_Window& window);

// Whether a window manager runs on the display (it frames our windows).
bool windowManagerRuns();

// Sets the shown window's WM_NAME and WM_ICON_NAME so that desktops reading
// them (rather than the UTF-8 _NET_WM_ names) get the Chinese right.
void setLegacyNames(Fl_Window& window, const std::string& name, const std::string& iconName);

}  // namespace fltk_backend
