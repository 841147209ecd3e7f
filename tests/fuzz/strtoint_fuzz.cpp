// libFuzzer target: vcl::StrToInt against a model of the field-integer
// rules written here from scratch, in another way (prefix table, digit
// strings compared as text). Any input where the two disagree, or the
// conversion itself misbehaves under the sanitizers, stops the run.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "vcl/sysutils.h"

namespace {

struct Outcome {
    bool valid = false;
    int32_t value = 0;
};

bool allOf(const std::string& s, const char* alphabet) {
    return s.find_first_not_of(alphabet) == std::string::npos;
}

Outcome model(const std::string& text) {
    const size_t start = text.find_first_not_of(' ');
    if (start == std::string::npos) return {};
    std::string rest = text.substr(start);

    bool negative = false;
    if (rest[0] == '+' || rest[0] == '-') {
        negative = rest[0] == '-';
        rest.erase(0, 1);
    }

    bool hex = false;
    for (const char* prefix : {"0x", "0X", "$", "x", "X"}) {
        if (rest.compare(0, std::strlen(prefix), prefix) == 0) {
            hex = true;
            rest.erase(0, std::strlen(prefix));
            break;
        }
    }
    if (rest.empty()) return {};
    if (!allOf(rest, hex ? "0123456789abcdefABCDEF" : "0123456789")) return {};

    const size_t firstSignificant = rest.find_first_not_of('0');
    const std::string digits = firstSignificant == std::string::npos ? "" : rest.substr(firstSignificant);

    if (hex) {
        if (digits.size() > 8) return {};
        const uint32_t pattern = digits.empty() ? 0u : static_cast<uint32_t>(std::strtoul(digits.c_str(), nullptr, 16));
        return {true, static_cast<int32_t>(negative ? 0u - pattern : pattern)};
    }
    // Decimal: the magnitude as text against the largest one allowed.
    const std::string limit = negative ? "2147483648" : "2147483647";
    if (digits.size() > limit.size() || (digits.size() == limit.size() && digits > limit)) return {};
    const long long magnitude = digits.empty() ? 0 : std::atoll(digits.c_str());
    return {true, static_cast<int32_t>(negative ? -magnitude : magnitude)};
}

[[noreturn]] void disagree(const std::string& text, const std::string& what) {
    std::fprintf(stderr, "StrToInt disagrees with the model on '%s': %s\n", text.c_str(), what.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An edit box's text is a C string: it ends at the first NUL, and so
    // does the message an exception carries.
    const std::string text(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
    const Outcome expected = model(text);
    try {
        const int32_t got = vcl::StrToInt(text);
        if (!expected.valid) disagree(text, "accepted as " + std::to_string(got));
        if (got != expected.value)
            disagree(text, "gave " + std::to_string(got) + ", the model " + std::to_string(expected.value));
    } catch (const vcl::EConvertError& e) {
        if (expected.valid) disagree(text, "rejected, the model gives " + std::to_string(expected.value));
        if (e.Message() != "'" + text + "' is not a valid integer value") disagree(text, "message " + e.Message());
    }
    return 0;
}
