// The clock of the Linux desktops' waits, deadlines and event times: it never
// goes back when the wall clock is set.
#pragma once

#include <time.h>

#include <cstdint>

namespace linux_desktops {

inline uint64_t monotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}

inline int64_t monotonicMs() { return static_cast<int64_t>(monotonicNs() / 1000000u); }

}  // namespace linux_desktops
