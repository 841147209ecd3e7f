/*
 * Keeps a system timer running only while the component is enabled and has a nonzero interval and
 * a handler. The setters go through UpdateTimer, which stops the old timer before starting a new
 * one, and the toolkit then calls Tick.
 */
#include "vcl/timer.h"

#include "vcl/application.h"
#include "vcl/sysutils.h"

namespace vcl {

TTimer::~TTimer() {
    if (running_) running_->stopTimer(*this);
}

void TTimer::SetInterval(uint32_t ms) {
    if (ms == interval_) return;
    interval_ = ms;
    UpdateTimer();
}

void TTimer::SetEnabled(bool on) {
    if (on == enabled_) return;
    enabled_ = on;
    UpdateTimer();
}

void TTimer::SetOnTimer(TNotifyEvent handler) {
    onTimer_ = std::move(handler);
    UpdateTimer();
}

void TTimer::UpdateTimer() {
    if (running_) {
        running_->stopTimer(*this);
        // Cleared before the new start, so a failed one leaves nothing for the destructor to stop.
        running_ = nullptr;
    }
    if (!enabled_ || interval_ == 0 || !onTimer_) return;
    Toolkit& toolkit = Application->GetToolkit();
    if (!toolkit.startTimer(*this, interval_)) throw EOutOfResources("Not enough timers available");
    running_ = &toolkit;
}

void TTimer::Tick() {
    if (inTick_ || !onTimer_) return;
    inTick_ = true;
    Guard([this] { onTimer_(this); });
    inTick_ = false;
}

uint64_t nextDeadline(uint64_t deadline, uint32_t period, uint64_t now) {
    if (period == 0) return now;
    uint64_t next = deadline + period;
    // Deadline 1000, period 100, now 1350: next is 1100, then 250 / 100 * 100 + 100 adds 300,
    // giving 1400.
    if (next <= now) next += (now - next) / period * period + period;
    return next;
}

}  // namespace vcl
