#include "backends/headless/headless_toolkit.h"

#include <algorithm>

#include "vcl/controls.h"
#include "vcl/timer.h"

namespace headless {

void HeadlessToolkit::run() {
    // Without a clock of its own the loop only drains what is queued; tests
    // drive time with advance().
    quit_ = false;
    while (!quit_ && !queue_.empty()) processMessages();
}

void HeadlessToolkit::runQueue() {
    while (!queue_.empty()) {
        auto message = std::move(queue_.front());
        queue_.pop_front();
        message();
    }
}

bool HeadlessToolkit::fireDueTimers() {
    std::vector<std::pair<const vcl::TTimer*, Running>> due;
    for (const auto& [timer, r] : timers_)
        if (r.deadline <= now_) due.emplace_back(timer, r);
    std::sort(due.begin(), due.end(), [](const auto& a, const auto& b) {
        return a.second.deadline != b.second.deadline ? a.second.deadline < b.second.deadline
                                                      : a.second.order < b.second.order;
    });
    for (const auto& entry : due) {
        auto it = timers_.find(entry.first);
        // stopped or restarted by an earlier handler of this round
        if (it == timers_.end() || it->second.deadline > now_) continue;
        it->second.deadline = vcl::nextDeadline(it->second.deadline, it->second.period, now_);
        const_cast<vcl::TTimer*>(entry.first)->Tick();
    }
    return !due.empty();
}

void HeadlessToolkit::processMessages() {
    runQueue();
    if (fireDueTimers()) runQueue();
}

void HeadlessToolkit::advance(uint64_t ms) {
    const uint64_t target = now_ + ms;
    processMessages();
    for (;;) {
        uint64_t earliest = UINT64_MAX;
        for (const auto& [timer, r] : timers_) earliest = std::min(earliest, r.deadline);
        if (earliest > target) break;
        now_ = std::max(now_, earliest);
        processMessages();
    }
    now_ = std::max(now_, target);
    processMessages();
}

bool HeadlessToolkit::startTimer(vcl::TTimer& timer, uint32_t periodMs) {
    if (timers_.size() >= timerLimit_) return false;
    timers_[&timer] = Running{now_ + periodMs, periodMs, started_++};
    return true;
}

void HeadlessToolkit::stopTimer(vcl::TTimer& timer) { timers_.erase(&timer); }

int HeadlessToolkit::messageBox(const std::string& text, const std::string& caption, uint32_t flags) {
    boxes_.push_back({text, caption, flags});
    return vcl::IDOK;
}

void HeadlessToolkit::postMessage(platform::MessageTarget& window, platform::Message m) {
    post([&window, m]() mutable { window.HandleMessage(m); });
}

void HeadlessToolkit::postClick(vcl::TControl& control) {
    post([&control] { control.Click(); });
}

}  // namespace headless
