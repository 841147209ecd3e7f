#include "backends/fltk/fltk_tray.h"

#include <FL/Fl.H>
#include <FL/x.H>
#include <X11/Xutil.h>

#include <string>

#include "backends/fltk/fltk_icon.h"
#include "backends/fltk/fltk_toolkit.h"
#include "vcl/forms.h"

namespace fltk_backend {

namespace {

constexpr long kRequestDock = 0;
constexpr long kXembedMapped = 1;
// Smaller than this an icon cannot be seen, let alone found and clicked.
constexpr int kSmallestVisible = 16;

Atom atom(const char* name) { return XInternAtom(fl_display, name, False); }

Atom traySelection() { return atom(("_NET_SYSTEM_TRAY_S" + std::to_string(fl_screen)).c_str()); }

Window trayManager() { return XGetSelectionOwner(fl_display, traySelection()); }

}  // namespace

bool TrayIcon::available() { return trayManager() != 0; }

TrayIcon::TrayIcon(std::function<void()> onClick, std::function<void(bool)> onShown)
    : onClick_(std::move(onClick)), onShown_(std::move(onShown)) {
    // A new tray announces itself on the root window (MANAGER); FLTK's own
    // interest in the root is kept.
    const Window root = RootWindow(fl_display, fl_screen);
    XWindowAttributes rootAttributes{};
    XGetWindowAttributes(fl_display, root, &rootAttributes);
    rootMask_ = rootAttributes.your_event_mask;
    XSelectInput(fl_display, root, rootMask_ | StructureNotifyMask);
    Fl::add_system_handler(onEvent, this);
    createWindow();
    requestDock();
}

TrayIcon::~TrayIcon() {
    Fl::remove_timeout(onTimeout, this);
    Fl::remove_system_handler(onEvent);
    XSelectInput(fl_display, RootWindow(fl_display, fl_screen), rootMask_);
    if (window_) XDestroyWindow(fl_display, window_);
    XFlush(fl_display);
}

void TrayIcon::createWindow() {
    const Window root = RootWindow(fl_display, fl_screen);
    XSetWindowAttributes attributes{};
    attributes.background_pixmap = ParentRelative;  // the tray's own background
    attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | StructureNotifyMask;
    window_ = XCreateWindow(fl_display, root, 0, 0, kIconSize, kIconSize, 0, CopyFromParent, InputOutput,
                            CopyFromParent, CWBackPixmap | CWEventMask, &attributes);
    parent_ = root;
    mapped_ = false;
    width_ = height_ = kIconSize;
    // Trays size an icon by its hints; without them some give it one pixel.
    XSizeHints hints{};
    hints.flags = PMinSize | PBaseSize;
    hints.min_width = hints.min_height = kSmallestVisible;
    hints.base_width = hints.base_height = kIconSize;
    XSetWMNormalHints(fl_display, window_, &hints);
    XStoreName(fl_display, window_, "zembrul");
    const long info[2] = {0, kXembedMapped};  // protocol version, flags
    const Atom xembedInfo = atom("_XEMBED_INFO");
    XChangeProperty(fl_display, window_, xembedInfo, xembedInfo, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(info), 2);
}

bool TrayIcon::showing() const {
    return window_ && parent_ != RootWindow(fl_display, fl_screen) && mapped_ && width_ >= kSmallestVisible &&
           height_ >= kSmallestVisible;
}

void TrayIcon::requestDock() {
    Fl::remove_timeout(onTimeout, this);
    if (const Window manager = trayManager()) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = manager;
        e.xclient.message_type = atom("_NET_SYSTEM_TRAY_OPCODE");
        e.xclient.format = 32;
        e.xclient.data.l[0] = CurrentTime;
        e.xclient.data.l[1] = kRequestDock;
        e.xclient.data.l[2] = static_cast<long>(window_);
        XSendEvent(fl_display, manager, False, NoEventMask, &e);
        XFlush(fl_display);
        Fl::add_timeout(kDockTimeout, onTimeout, this);
    } else {
        Fl::add_timeout(kNewTrayTimeout, onTimeout, this);
    }
}

// Tells the owner when the icon starts or stops showing.
void TrayIcon::check() {
    const bool now = showing();
    if (now == reported_) return;
    reported_ = now;
    if (now) {
        Fl::remove_timeout(onTimeout, this);
        onShown_(true);
    } else {
        // Out of its tray (the tray ended, or took it out): wait for a new one.
        requestDock();
    }
}

void TrayIcon::onTimeout(void* self) {
    auto* icon = static_cast<TrayIcon*>(self);
    if (icon->showing()) return;
    // No tray took the icon in time: the owner may destroy it here.
    std::function<void(bool)> shown = icon->onShown_;
    shown(false);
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
        const int sy = y * kIconSize / a.height;
        for (int x = 0; x < a.width;) {
            const unsigned char* p = px + (sy * kIconSize + x * kIconSize / a.width) * 4;
            int run = 1;
            while (x + run < a.width) {
                const unsigned char* q = px + (sy * kIconSize + (x + run) * kIconSize / a.width) * 4;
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
    if (e.type == ClientMessage && e.xclient.window == RootWindow(fl_display, fl_screen) &&
        e.xclient.message_type == atom("MANAGER") && static_cast<Atom>(e.xclient.data.l[1]) == traySelection()) {
        // A fresh window for the new tray: one that another tray embedded
        // before was seen handed back at once.
        if (!icon->showing()) {
            XDestroyWindow(fl_display, icon->window_);
            icon->createWindow();
            icon->requestDock();
        }
        return 0;  // others may want to know too
    }
    if (e.xany.window != icon->window_) return 0;
    switch (e.type) {
        case Expose:
            if (e.xexpose.count == 0) icon->draw();
            break;
        case ReparentNotify:
            icon->parent_ = e.xreparent.parent;
            // A tray that ends hands its icons back to the root window, mapped.
            if (icon->parent_ == RootWindow(fl_display, fl_screen)) XUnmapWindow(fl_display, icon->window_);
            break;
        case MapNotify: icon->mapped_ = true; break;
        case UnmapNotify: icon->mapped_ = false; break;
        case ConfigureNotify:
            icon->width_ = e.xconfigure.width;
            icon->height_ = e.xconfigure.height;
            break;
        case DestroyNotify:
            // A tray that ends without saving its icons takes them with it.
            icon->createWindow();
            break;
        case ButtonRelease:
            if (e.xbutton.button == Button1) {
                // The action may take the icon away: nothing of it is touched after.
                std::function<void()> action = icon->onClick_;
                action();
                return 1;
            }
            break;
        default: break;
    }
    icon->check();
    return 1;
}

bool FltkToolkit::hasNotificationArea() { return TrayIcon::available(); }

void FltkToolkit::setTrayIcon(vcl::TForm& form, bool shown) {
    if (!shown) {
        tray_.reset();
        return;
    }
    tray_ = std::make_unique<TrayIcon>([&form] { form.RestoreFromTray(); },
                                       [&form](bool showing) { form.TrayIconShown(showing); });
}

}  // namespace fltk_backend
