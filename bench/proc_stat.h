// The CPU time a process has used, from the text of its /proc/<pid>/stat:
// user + system time in clock ticks (fields 14 and 15, counted after the
// command name, which may itself hold spaces and brackets). Read on Linux by
// the benches, and through Wine's Z: drive by the Windows one.
#pragma once

#include <sstream>
#include <string>

namespace bench {

// False when the text is no stat line (the process is gone).
inline bool cpuTicksOfStat(const std::string& text, unsigned long long& ticks) {
    const size_t close = text.rfind(')');
    if (close == std::string::npos || close + 2 > text.size()) return false;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0;
    for (int i = 3; fields >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) {
            ticks = utime + std::stoull(field);
            return true;
        }
    }
    return false;
}

}  // namespace bench
