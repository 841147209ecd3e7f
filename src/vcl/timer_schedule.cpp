/*
 * Keeps one deadline per timer in a map; fireDue ticks the timers whose deadline has come, after
 * moving each on with nextDeadline.
 */
#include "vcl/timer_schedule.h"

#include <algorithm>
#include <vector>

#include "vcl/timer.h"

namespace vcl {

void TimerSchedule::start(TTimer& timer, uint32_t periodMs, uint64_t now) {
    running_[&timer] = Running{now + periodMs, periodMs, started_++};
}

uint64_t TimerSchedule::earliest() const {
    uint64_t earliest = UINT64_MAX;
    for (const auto& [timer, r] : running_) earliest = std::min(earliest, r.deadline);
    return earliest;
}

bool TimerSchedule::fireDue(uint64_t now) {
    // A copy, since handlers may change running_ during the round; each pointer is looked up again
    // before use because its timer may be gone.
    std::vector<std::pair<TTimer*, Running>> due;
    for (const auto& [timer, r] : running_)
        if (r.deadline <= now) due.emplace_back(timer, r);
    std::sort(due.begin(), due.end(), [](const auto& a, const auto& b) {
        return a.second.deadline != b.second.deadline ? a.second.deadline < b.second.deadline
                                                      : a.second.order < b.second.order;
    });
    for (const auto& entry : due) {
        auto it = running_.find(entry.first);
        // stopped or restarted by an earlier handler of this round
        if (it == running_.end() || it->second.deadline > now) continue;
        // Moved on before the tick, so a nested fireDue at the same time skips this timer and a
        // restart by the handler is not overwritten.
        it->second.deadline = nextDeadline(it->second.deadline, it->second.period, now);
        entry.first->Tick();
    }
    return !due.empty();
}

}  // namespace vcl
