#include "vcl/sysutils.h"

#include <cmath>
#include <limits>

#include "platform/desktop.h"

namespace vcl {

uint32_t RandSeed = 0;

namespace {

[[noreturn]] void invalidInteger(const std::string& text) {
    throw EConvertError("'" + text + "' is not a valid integer value");
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

int32_t StrToInt(const std::string& text) {
    const size_t n = text.size();
    size_t i = 0;
    // Only spaces count as leading blanks; a tab is an invalid character.
    while (i < n && text[i] == ' ') ++i;

    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }

    bool hex = false;
    if (i < n && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < n && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }

    if (i == n) invalidInteger(text);  // no digits at all

    if (hex) {
        // Accumulated by value, so leading zeros beyond eight digits are fine.
        uint32_t value = 0;
        for (; i < n; ++i) {
            const int d = hexDigit(text[i]);
            if (d < 0 || value > 0x0FFFFFFFu) invalidInteger(text);
            value = (value << 4) | static_cast<uint32_t>(d);
        }
        // The digits are a 32-bit pattern; the sign negates it modulo 2^32.
        if (negative) value = 0u - value;
        return static_cast<int32_t>(value);
    }

    // The magnitude of INT32_MIN is one more than INT32_MAX.
    const int64_t limit = negative ? 2147483648LL : 2147483647LL;
    int64_t value = 0;
    for (; i < n; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') invalidInteger(text);
        value = value * 10 + (c - '0');
        if (value > limit) invalidInteger(text);  // stops before int64 could overflow
    }
    return static_cast<int32_t>(negative ? -value : value);
}

std::string IntToStr(int64_t value) {
    // Work on the unsigned magnitude so INT64_MIN needs no extra branch.
    uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    char buf[24];
    char* p = buf + sizeof buf;
    do {
        *--p = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) *--p = '-';
    return std::string(p, buf + sizeof buf);
}

int Pos(const std::string& sub, const std::string& s) {
    if (sub.empty()) return 0;
    const size_t at = s.find(sub);
    return at == std::string::npos ? 0 : static_cast<int>(at) + 1;
}

std::string Copy(const std::string& s, int index, int count) {
    if (count <= 0) return std::string();
    if (index < 1) index = 1;
    const size_t start = static_cast<size_t>(index) - 1;
    if (start >= s.size()) return std::string();
    return s.substr(start, static_cast<size_t>(count));
}

int64_t Round(double value) {
    // Done by hand so the result does not follow the current FP rounding mode.
    // NaN and values outside int64 give INT64_MIN, the "integer indefinite"
    // a hardware conversion produces, instead of undefined behaviour.
    if (!(value >= -9223372036854775808.0 && value < 9223372036854775808.0))
        return std::numeric_limits<int64_t>::min();
    // From 2^52 up every double is already an integer; converting those
    // directly also keeps -2^63 from overflowing when the sign is restored.
    const double magnitude = std::fabs(value);
    if (magnitude >= 4503599627370496.0) return static_cast<int64_t>(value);

    // Halves to even is symmetric, so round the magnitude and restore the
    // sign; for a non-negative value below 2^52 the fraction is exact.
    const double below = std::floor(magnitude);
    const double fraction = magnitude - below;
    int64_t result = static_cast<int64_t>(below);
    if (fraction > 0.5 || (fraction == 0.5 && (result & 1) != 0)) ++result;
    return value < 0 ? -result : result;
}

double FloatDiv(double a, double b) {
    if (b == 0) throw EZeroDivide("Floating point division by zero");
    return a / b;
}

void Randomize() {
    uint64_t counter = 0;
    if (platform::desktop().queryPerformanceCounter(counter))
        RandSeed = static_cast<uint32_t>(counter);
    else
        RandSeed = platform::desktop().tickCount();
}

int32_t Random(int32_t n) {
    RandSeed = RandSeed * 134775813u + 1u;  // uint32_t arithmetic wraps mod 2^32
    const uint64_t product = static_cast<uint64_t>(RandSeed) * static_cast<uint32_t>(n);
    return static_cast<int32_t>(static_cast<uint32_t>(product >> 32));
}

void RaiseOSError(uint32_t code, const std::string& text) {
    throw EOSError(code, "System Error.  Code: " + std::to_string(code) + ".\r\n" + text);
}

void Win32Check(bool ok) {
    if (ok) return;
    const platform::OsError error = platform::desktop().lastError();
    RaiseOSError(error.code, error.text);
}

}  // namespace vcl
