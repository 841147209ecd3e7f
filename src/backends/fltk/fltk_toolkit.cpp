#include "backends/fltk/fltk_toolkit.h"

#include <FL/Fl.H>
#include <FL/fl_ask.H>
#include <FL/x.H>

#include <chrono>
#include <cstdlib>
#include <stdexcept>

#include "backends/fltk/fltk_look.h"
#include "backends/fltk/fltk_peers.h"
#include "backends/fltk/fltk_tray.h"
#include "backends/fltk/fltk_window.h"
#include "platform/desktop.h"
#include "vcl/forms.h"

namespace fltk_backend {

namespace {

uint64_t nowUs() {
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}
uint64_t nowMs() { return nowUs() / 1000; }

void pollDesktop(int, void*) { platform::desktop().pollEvents(); }

}  // namespace

FltkToolkit::FltkToolkit() {
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) throw std::runtime_error("FLTK: no DISPLAY set");
    Display* display = XOpenDisplay(name);
    if (!display) throw std::runtime_error(std::string("FLTK: cannot open display '") + name + "'");
    fl_open_display(display);
    Fl::scheme("gtk+");
    registerFonts();
    fl_message_font(fontFor(vcl::TFont{}), 14);
    desktopFd_ = platform::desktop().eventFd();
    if (desktopFd_ >= 0) Fl::add_fd(desktopFd_, FL_READ, pollDesktop);
}

FltkToolkit::~FltkToolkit() {
    Fl::remove_timeout(onDue, this);
    if (desktopFd_ >= 0) Fl::remove_fd(desktopFd_);
    destroyWindow();
}

void FltkToolkit::destroyWindow() {
    tray_.reset();
    if (window_) window_->withdraw();
    window_.reset();
    windowForm_ = nullptr;
}

void FltkToolkit::afterRound() {
    // The clicks of this round go out together.
    platform::desktop().flush();
}

void FltkToolkit::run() {
    quit_ = false;
    while (!quit_) {
        Fl::wait(1.0);
        afterRound();
    }
}

void FltkToolkit::processMessages() {
    Fl::check();
    fireDueTimers();
}

void FltkToolkit::onDue(void* self) { static_cast<FltkToolkit*>(self)->fireDueTimers(); }

void FltkToolkit::fireDueTimers() {
    timers_.fireDue(nowMs());
    afterRound();
    reschedule();
}

void FltkToolkit::reschedule() {
    Fl::remove_timeout(onDue, this);
    const uint64_t earliest = timers_.earliest();
    if (earliest == UINT64_MAX) return;
    const uint64_t now = nowUs();
    const uint64_t at = earliest * 1000;
    Fl::add_timeout(at > now ? static_cast<double>(at - now) / 1e6 : 0.0, onDue, this);
}

bool FltkToolkit::startTimer(vcl::TTimer& timer, uint32_t periodMs) {
    timers_.start(timer, periodMs, nowMs());
    reschedule();
    return true;
}

void FltkToolkit::stopTimer(vcl::TTimer& timer) {
    timers_.stop(timer);
    reschedule();
}

int FltkToolkit::messageBox(const std::string& text, const std::string& caption, uint32_t flags) {
    fl_message_title(caption.c_str());
    if (flags & vcl::MB_ICONSTOP) fl_alert("%s", text.c_str());
    else fl_message("%s", text.c_str());
    return vcl::IDOK;
}

std::unique_ptr<vcl::ControlPeer> FltkToolkit::createPeer(vcl::TControl& control) {
    return fltk_backend::createPeer(control);
}

void FltkToolkit::showForm(vcl::TForm& form) {
    if (windowForm_ != &form) {
        destroyWindow();
        window_ = std::make_unique<MainWindow>(form);
        windowForm_ = &form;
        window_->begin();
        // FLTK stacks widgets in the order they are made.
        for (vcl::TControl* control : vcl::ControlsBottomToTop(form)) control->AttachPeer(createPeer(*control));
        window_->end();
    }
    window_->showAbove();
}

void FltkToolkit::setFormVisible(vcl::TForm&, bool visible) {
    if (!window_) return;
    if (visible) window_->showAbove();
    else window_->withdraw();
}

void FltkToolkit::minimizeForm(vcl::TForm&) {
    if (window_ && window_->shown() && window_->visible()) window_->iconize();
}

bool FltkToolkit::hasNotificationArea() { return TrayIcon::available(); }

void FltkToolkit::setTrayIcon(vcl::TForm& form, bool shown) {
    if (!shown) {
        tray_.reset();
        return;
    }
    tray_ = std::make_unique<TrayIcon>([&form] { form.RestoreFromTray(); });
}

}  // namespace fltk_backend

std::unique_ptr<vcl::Toolkit> vcl::createToolkit() { return std::make_unique<fltk_backend::FltkToolkit>(); }
