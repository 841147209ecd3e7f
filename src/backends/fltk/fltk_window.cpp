#include "backends/fltk/fltk_window.h"

#include <FL/Fl.H>
#include <FL/x.H>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "backends/fltk/fltk_controls.h"
#include "backends/fltk/fltk_icon.h"
#include "backends/fltk/fltk_look.h"
#include "backends/fltk/fltk_toolkit.h"
#include "backends/fltk/fltk_tray.h"
#include "vcl/application.h"

namespace fltk_backend {

namespace {

Atom atom(const char* name) { return XInternAtom(fl_display, name, False); }

}  // namespace

MainWindow::MainWindow(vcl::TForm& form)
    : Fl_Double_Window(form.ClientWidth(), form.ClientHeight(), form.Caption().c_str()), form_(form) {
    color(colorFor(form.Look.Color));
    if (!form.Look.Sizeable) size_range(w(), h(), w(), h());
    if (form.Look.ScreenCenter) {
        int sx, sy, sw, sh;
        Fl::screen_xywh(sx, sy, sw, sh);
        position(sx + (sw - w()) / 2, sy + (sh - h()) / 2);
    }
    icon(&iconImage());
    callback([](Fl_Widget*, void* f) {
        auto* form = static_cast<vcl::TForm*>(f);
        // A dialog's close button and Escape both cancel it.
        if (form->PopupParent) return form->SetModalResult(vcl::mrCancel);
        // Escape closes FLTK windows by default; only the close button may.
        if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape) return;
        form->Close();
    }, &form);
}

void MainWindow::showAbove() {
    // FLTK creates and maps the window in one go: holding the server makes
    // the names below the ones a window manager reads when it maps it.
    const bool creating = !shown();
    if (creating) XGrabServer(fl_display);
    show();
    if (creating) {
        setNames();
        XUngrabServer(fl_display);
    }
    setWindowManagerHints();
}

namespace {

bool overlap(const Fl_Widget& a, const Fl_Widget& b) {
    return a.x() < b.x() + b.w() && b.x() < a.x() + a.w() && a.y() < b.y() + b.h() && b.y() < a.y() + a.h();
}

}  // namespace

void MainWindow::draw() {
    // A control that redraws alone (a list taking a line, a readout) paints
    // over the controls stacked above it, as a test button over the list:
    // those are drawn again after it, in stacking order.
    if (!(damage() & ~FL_DAMAGE_CHILD)) {
        for (int i = 0; i < children(); ++i) {
            const Fl_Widget& below = *child(i);
            if (!below.damage() || !below.visible()) continue;
            for (int j = i + 1; j < children(); ++j)
                if (child(j)->visible() && overlap(below, *child(j))) child(j)->damage(FL_DAMAGE_ALL);
        }
    }
    Fl_Double_Window::draw();
}

void MainWindow::setNames() {
    // Where a desktop shows the program's name apart from the caption (the
    // icon name), it shows the application's title.
    std::string title = vcl::Application ? vcl::Application->Title() : std::string();
    if (title.empty()) title = form_.Caption();
    setProgramClass(*this);
    const Atom utf8 = atom("UTF8_STRING");
    XChangeProperty(fl_display, fl_xid(this), atom("_NET_WM_ICON_NAME"), utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
    setLegacyNames(*this, form_.Caption(), title);
}

void setProgramClass(Fl_Window& window) {
    // res_name as every X program takes it: $RESOURCE_NAME or the
    // executable's name, which is also the name of the menu entry. The class
    // is the executable's name capitalised, as X programs name theirs (the
    // menu entry's StartupWMClass); Latin-1 by definition, so ASCII here.
    const char* resourceName = std::getenv("RESOURCE_NAME");
    std::string instance = resourceName && *resourceName ? resourceName : program_invocation_short_name;
    std::string applicationClass = program_invocation_short_name;
    if (!applicationClass.empty() && applicationClass[0] >= 'a' && applicationClass[0] <= 'z')
        applicationClass[0] = static_cast<char>(applicationClass[0] - 'a' + 'A');
    XClassHint classHint{instance.data(), applicationClass.data()};
    XSetClassHint(fl_display, fl_xid(&window), &classHint);
}

bool windowManagerRuns() {
    // A compliant window manager names its check window on the root.
    const Window root = RootWindow(fl_display, fl_screen);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const bool found = XGetWindowProperty(fl_display, root, atom("_NET_SUPPORTING_WM_CHECK"), 0, 1, False, XA_WINDOW,
                                          &type, &format, &count, &after, &data) == Success &&
                       type == XA_WINDOW && count == 1;
    if (data) XFree(data);
    return found;
}

void setLegacyNames(Fl_Window& window, const std::string& name, const std::string& iconName) {
    // FLTK types the UTF-8 bytes of both names as Latin-1 STRING; older
    // desktops read those. Compound text holds the Chinese characters.
    auto set = [&](const std::string& text, void (*setter)(Display*, Window, XTextProperty*)) {
        char* list[] = {const_cast<char*>(text.c_str())};
        XTextProperty property{};
        if (Xutf8TextListToTextProperty(fl_display, list, 1, XStdICCTextStyle, &property) < Success) return;
        setter(fl_display, fl_xid(&window), &property);
        XFree(property.value);
    };
    set(iconName, XSetWMIconName);
    set(name, XSetWMName);
}

void MainWindow::setWindowManagerHints() {
    const Window xid = fl_xid(this);
    if (form_.Look.StayOnTop) {
        // Ask a running window manager, and state it on the window itself so
        // that it holds where none runs yet.
        const Atom state = atom("_NET_WM_STATE");
        const Atom above = atom("_NET_WM_STATE_ABOVE");
        XChangeProperty(fl_display, xid, state, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&above), 1);
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = xid;
        e.xclient.message_type = state;
        e.xclient.format = 32;
        e.xclient.data.l[0] = 1;  // _NET_WM_STATE_ADD
        e.xclient.data.l[1] = static_cast<long>(above);
        e.xclient.data.l[3] = 1;  // from a normal application
        XSendEvent(fl_display, RootWindow(fl_display, fl_screen), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &e);
    }
    // Motif hints: move, minimize and close, but no maximize or resize.
    struct {
        unsigned long flags, functions, decorations;
        long inputMode;
        unsigned long status;
    } hints = {1 | 2, 0, 0, 0, 0};
    enum { kResize = 2, kMove = 4, kMinimize = 8, kMaximize = 16, kClose = 32 };
    enum { kBorder = 2, kTitle = 8, kMenu = 16, kMinimizeButton = 32, kMaximizeButton = 64 };
    hints.functions = kMove | kClose | (form_.Look.MinimizeBox ? kMinimize : 0) |
                      (form_.Look.Sizeable ? kResize : 0) | (form_.Look.MaximizeBox ? kMaximize : 0);
    hints.decorations = kBorder | kTitle | (form_.Look.SystemMenu ? kMenu : 0) |
                        (form_.Look.MinimizeBox ? kMinimizeButton : 0) | (form_.Look.MaximizeBox ? kMaximizeButton : 0);
    const Atom motif = atom("_MOTIF_WM_HINTS");
    XChangeProperty(fl_display, xid, motif, motif, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&hints), 5);
    XFlush(fl_display);
}

void MainWindow::withdraw() {
    withdrawing_ = true;
    hide();
    withdrawing_ = false;
}

int MainWindow::handle(int event) {
    showFocusCuesOnNavigation(event, *this);
    // Enter presses the default button, unless a button has the focus and
    // takes the key itself.
    if (event == FL_SHORTCUT && (Fl::event_key() == FL_Enter || Fl::event_key() == FL_KP_Enter)) {
        if (vcl::TButton* button = form_.DefaultButton()) {
            button->Click();
            return 1;
        }
    }
    // The window manager unmapped us without a close: a minimize.
    if (event == FL_HIDE && !withdrawing_ && shown() && !form_.PopupParent) {
        platform::Message m{vcl::WM_SYSCOMMAND, vcl::SC_MINIMIZE, 0};
        form_.HandleMessage(m);
    }
    return Fl_Double_Window::handle(event);
}

void FltkToolkit::createWindow(vcl::TForm& form) {
    std::unique_ptr<MainWindow>& window = form.PopupParent ? dialogs_[&form] : window_;
    window = std::make_unique<MainWindow>(form);
    window->begin();
    // FLTK stacks widgets in the order they are made.
    for (vcl::TControl* control : vcl::ControlsBottomToTop(form)) control->AttachPeer(createPeer(*control));
    window->end();
}

void FltkToolkit::destroyWindow(vcl::TForm& form) {
    if (auto dialog = dialogs_.find(&form); dialog != dialogs_.end()) {
        if (dialog->second) dialog->second->withdraw();
        dialogs_.erase(dialog);
        return;
    }
    tray_.reset();
    if (window_) window_->withdraw();
    window_.reset();
}

void FltkToolkit::showForm(vcl::TForm&) {
    if (window_) window_->showAbove();
}

void FltkToolkit::setFormVisible(vcl::TForm&, bool visible) {
    if (!window_) return;
    if (visible) window_->showAbove();
    else window_->withdraw();
}

void FltkToolkit::minimizeForm(vcl::TForm&) {
    if (window_ && window_->shown() && window_->visible()) window_->iconize();
}

}  // namespace fltk_backend
