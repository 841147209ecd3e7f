// One button press as the click counter keeps it and dumps it to a file.
#pragma once

#include <cstdint>

namespace bench {

#pragma pack(push, 1)
struct PressRecord {
    uint64_t receivedNs;  // CLOCK_MONOTONIC when the counter read it
    uint32_t serverMs;    // the X server's time stamp of the press
    uint16_t x, y;        // inside the counter window
    uint8_t button;
};
#pragma pack(pop)

}  // namespace bench
