// Exceptions and the text/number helpers of the class library.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace vcl {

// Every error the program raises; its message is what the error box shows.
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    std::string Message() const { return what(); }
};

class EConvertError : public Exception {
    using Exception::Exception;
};
class EZeroDivide : public Exception {
    using Exception::Exception;
};
class EOutOfResources : public Exception {
    using Exception::Exception;
};
class EOSError : public Exception {
public:
    EOSError(uint32_t code, const std::string& message) : Exception(message), ErrorCode(code) {}
    uint32_t ErrorCode;
};

// Field integer: blanks, an optional sign, then decimal digits or hex digits
// after "$", "x", "X" or "0x"; raises EConvertError
// "'<text>' is not a valid integer value" for anything else or out of range.
int32_t StrToInt(const std::string& text);

// Decimal digits with a leading "-" for negatives.
std::string IntToStr(int64_t value);

// 1-based byte position of the first occurrence of sub in s, 0 when absent.
int Pos(const std::string& sub, const std::string& s);

// Bytes index .. index+count-1 (1-based); empty for count <= 0, cut at the end.
std::string Copy(const std::string& s, int index, int count);

// Nearest integer, halves to the even neighbour.
int64_t Round(double value);

// a / b, raising EZeroDivide "Floating point division by zero" when b is 0.
double FloatDiv(double a, double b);

// The process-wide 32-bit generator.
extern uint32_t RandSeed;
// Reseeds from the desktop's high-resolution counter (low 32 bits), or from
// its millisecond tick count when there is no such counter.
void Randomize();
// state = state * 134775813 + 1; returns the high 32 bits of state * n
// (n taken as unsigned): 0 .. n-1 for n > 0, 0 for n = 0.
int32_t Random(int32_t n);

// Raises EOSError "System Error.  Code: <code>.\r\n<text>".
[[noreturn]] void RaiseOSError(uint32_t code, const std::string& text);
// Raises the same for the desktop's last error when ok is false.
void Win32Check(bool ok);

}  // namespace vcl
