// The numbers of the three schedules, read from their edit boxes at the
// moment they are needed, and what they turn into.
#pragma once

#include <cstdint>

#include "vcl/controls.h"

namespace engine {

// Passes per second from the rate field; above 0.
int32_t readRate(const vcl::TEdit& field);
// 1000 / rate ms, halves to even, and 1 ms where that rounds to 0.
uint32_t pacingIntervalFor(int32_t rate);
// How many burst timers a rate runs: none up to 500, one more per 500 up to
// 3000, and all seven above that (there is no tier of six).
int burstTierFor(int32_t rate);

// The fixed schedule's period in ms; the field holds seconds above 0.
uint32_t readFixedInterval(const vcl::TEdit& seconds);

// "随机 lo 秒至 hi 秒": both in seconds, 0 < lo <= hi, and hi seconds must
// fit the timer's millisecond interval.
struct RandomWait {
    int32_t lo;
    int32_t hi;
};
RandomWait readRandomWait(const vcl::TEdit& lo, const vcl::TEdit& hi);

}  // namespace engine
