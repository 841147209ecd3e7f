// The running timers of a toolkit on absolute deadlines, in milliseconds of
// the toolkit's own clock. Every backend's event loop keeps one and asks it
// what is due, so all fire timers the same way: each due timer once per
// round, in deadline order (ties in the order they started), a late timer
// on the next point of its own grid.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>

namespace vcl {

class TTimer;

class TimerSchedule {
public:
    void start(TTimer& timer, uint32_t periodMs, uint64_t now);
    void stop(TTimer& timer) { running_.erase(&timer); }
    bool isRunning(const TTimer& timer) const { return running_.count(const_cast<TTimer*>(&timer)) != 0; }
    size_t size() const { return running_.size(); }
    // The earliest deadline, UINT64_MAX when nothing runs.
    uint64_t earliest() const;
    // Ticks every timer due at `now` once; true when any was due. Handlers
    // may start and stop timers, and pump messages, meanwhile.
    bool fireDue(uint64_t now);

private:
    struct Running {
        uint64_t deadline;
        uint32_t period;
        uint64_t order;
    };
    std::map<TTimer*, Running> running_;
    uint64_t started_ = 0;
};

}  // namespace vcl
