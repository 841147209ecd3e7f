/*
 * Keeps the program's icon in the notification area with plain Xlib calls. The constructor makes a
 * window, describes it in a property and asks the tray manager to dock it; after that everything
 * is driven by X events, which FLTK passes to onEvent for drawing and clicks. FLTK's display must
 * be open before any of this runs.
 */
#include "backends/fltk/fltk_tray.h"

#include <FL/Fl.H>
#include <FL/x.H>

#include <string>

#include "backends/fltk/fltk_icon.h"
#include "backends/fltk/fltk_toolkit.h"
#include "vcl/forms.h"

namespace fltk_backend {

namespace {

constexpr long kRequestDock = 0;
constexpr long kXembedMapped = 1;

Atom atom(const char* name) { return XInternAtom(fl_display, name, False); }

// The tray's manager is whoever owns the selection named after the screen, _NET_SYSTEM_TRAY_S0 for
// screen 0. Without an owner the result is 0, which available() reads as no tray.
Window trayManager() {
    const std::string selection = "_NET_SYSTEM_TRAY_S" + std::to_string(fl_screen);
    return XGetSelectionOwner(fl_display, atom(selection.c_str()));
}

}  // namespace

bool TrayIcon::available() { return trayManager() != 0; }

TrayIcon::TrayIcon(std::function<void()> onClick) : onClick_(std::move(onClick)) {
    const Window root = RootWindow(fl_display, fl_screen);
    XSetWindowAttributes attributes{};
    attributes.background_pixmap = ParentRelative;  // the tray's own background
    attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | StructureNotifyMask;
    window_ = XCreateWindow(fl_display, root, 0, 0, kIconSize, kIconSize, 0, CopyFromParent, InputOutput,
                            CopyFromParent, CWBackPixmap | CWEventMask, &attributes);
    // Xlib takes format 32 data as an array of long, even where long has 64 bits. The property is
    // in place before the dock request, so the tray finds it when it embeds the window.
    const long info[2] = {0, kXembedMapped};  // protocol version, flags
    const Atom xembedInfo = atom("_XEMBED_INFO");
    XChangeProperty(fl_display, window_, xembedInfo, xembedInfo, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(info), 2);
    Fl::add_system_handler(onEvent, this);

    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = trayManager();
    e.xclient.message_type = atom("_NET_SYSTEM_TRAY_OPCODE");
    e.xclient.format = 32;
    e.xclient.data.l[0] = CurrentTime;
    e.xclient.data.l[1] = kRequestDock;
    e.xclient.data.l[2] = static_cast<long>(window_);
    XSendEvent(fl_display, e.xclient.window, False, NoEventMask, &e);
    XFlush(fl_display);
}

TrayIcon::~TrayIcon() {
    Fl::remove_system_handler(onEvent);
    XDestroyWindow(fl_display, window_);
    XFlush(fl_display);
}

// The icon scaled to the window the tray gave us; transparent pixels show
// the tray behind. Drawn in runs of one colour per row.
void TrayIcon::draw() {
    XWindowAttributes a;
    if (!XGetWindowAttributes(fl_display, window_, &a) || a.width <= 0 || a.height <= 0) return;
    GC gc = XCreateGC(fl_display, window_, 0, nullptr);
    XClearWindow(fl_display, window_);
    const unsigned char* px = iconPixels();
    for (int y = 0; y < a.height; ++y) {
        // Nearest-pixel scaling: in a tray window 16 px high, row 5 reads icon row 5 * 32 / 16 =
        // 10.
        const int sy = y * kIconSize / a.height;
        for (int x = 0; x < a.width;) {
            const unsigned char* p = px + (sy * kIconSize + x * kIconSize / a.width) * 4;
            int run = 1;
            while (x + run < a.width) {
                const unsigned char* q = px + (sy * kIconSize + (x + run) * kIconSize / a.width) * 4;
                // A run ends where opacity changes, with alpha 128 as the threshold, or where the
                // colour of opaque pixels does. Colours under transparent pixels are ignored, so
                // these join into one run that is skipped.
                if ((q[3] < 128) != (p[3] < 128) || (p[3] >= 128 && (q[0] != p[0] || q[1] != p[1] || q[2] != p[2])))
                    break;
                ++run;
            }
            if (p[3] >= 128) {
                XSetForeground(fl_display, gc, fl_xpixel(p[0], p[1], p[2]));
                XFillRectangle(fl_display, window_, gc, x, y, static_cast<unsigned>(run), 1);
            }
            x += run;
        }
    }
    XFreeGC(fl_display, gc);
}

int TrayIcon::onEvent(void* event, void* self) {
    auto* icon = static_cast<TrayIcon*>(self);
    const XEvent& e = *static_cast<XEvent*>(event);
    // Returning 0 leaves other windows' events to FLTK; the icon's own end here with 1.
    if (e.xany.window != icon->window_) return 0;
    // The count tells how many expose events still follow, so a burst of them is drawn once, at
    // the last.
    if (e.type == Expose && e.xexpose.count == 0) icon->draw();
    if (e.type == ButtonRelease && e.xbutton.button == Button1) {
        // The action may take the icon away: nothing of it is touched after.
        std::function<void()> action = icon->onClick_;
        action();
    }
    return 1;
}

bool FltkToolkit::hasNotificationArea() { return TrayIcon::available(); }

// The click action holds a reference to the form, which must therefore outlive the icon.
bool FltkToolkit::setTrayIcon(vcl::TForm& form, bool shown) {
    if (!shown) {
        tray_.reset();
        return true;
    }
    // The dock request goes to a tray manager that is there; it answers by
    // embedding, later, with no refusal to wait for.
    tray_ = std::make_unique<TrayIcon>([&form] { form.RestoreFromTray(); });
    return true;
}

}  // namespace fltk_backend
