// The timer component. Setting Interval or Enabled to its current value does
// nothing; a different value restarts the full period. Interval 0 never ticks.
#pragma once

#include <cstdint>

#include "vcl/controls.h"

namespace vcl {

class TTimer : public TComponent {
public:
    explicit TTimer(std::string name) : TComponent(std::move(name)) {}
    ~TTimer() override;
    TTimer(const TTimer&) = delete;
    TTimer& operator=(const TTimer&) = delete;

    uint32_t Interval() const { return interval_; }
    void SetInterval(uint32_t ms);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool on);
    void SetOnTimer(TNotifyEvent handler);

    // Entry for the toolkit when the period has passed. A tick that comes
    // while this timer's own handler still runs (its handler pumped messages)
    // is dropped, so a handler never runs nested inside itself.
    void Tick();

private:
    void UpdateTimer();

    uint32_t interval_ = 1000;
    bool enabled_ = true;
    TNotifyEvent onTimer_;
    Toolkit* running_ = nullptr;  // the toolkit holding our system timer
    bool inTick_ = false;
};

// The next deadline of a periodic timer that was due at `deadline` and fired
// at `now`: one period on, or, when ticks were missed, the first point of the
// same grid after now, so late ticks never bunch up and the phase never drifts.
uint64_t nextDeadline(uint64_t deadline, uint32_t period, uint64_t now);

}  // namespace vcl
