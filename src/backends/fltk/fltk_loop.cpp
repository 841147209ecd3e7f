// The event loop: FLTK waits for X events, the desktop's descriptor and the
// earliest timer deadline; after every round the desktop sends its input.
#include <FL/Fl.H>

#include <chrono>

#include "backends/fltk/fltk_toolkit.h"
#include "platform/desktop.h"

namespace fltk_backend {

namespace {

uint64_t nowUs() {
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}
uint64_t nowMs() { return nowUs() / 1000; }

}  // namespace

void FltkToolkit::onDesktopEvents(int, void* self) { static_cast<FltkToolkit*>(self)->desktop_.pollEvents(); }

void FltkToolkit::afterRound() {
    // The clicks of this round go out together.
    desktop_.flush();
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

}  // namespace fltk_backend
