// What the Wayland benches make of the presses a counter got: a rate, and a
// figure as the tables print it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "../../tests/wayland/wayland_session.h"

namespace wayland_test {

inline std::string fmt(const char* format, double v) {
    char b[64];
    std::snprintf(b, sizeof b, format, v);
    return b;
}

// Presses that arrived in [from, to), per second; of one button, or of any (0).
inline double rate(const std::vector<Press>& presses, int64_t from, int64_t to, unsigned button = 0) {
    long n = 0;
    for (const Press& p : presses)
        if (p.ms >= from && p.ms < to && (button == 0 || p.button == button)) ++n;
    return static_cast<double>(n) * 1000.0 / static_cast<double>(to - from);
}

}  // namespace wayland_test
