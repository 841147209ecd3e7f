// Text at the Windows API boundary: the program's text is UTF-8, the wide
// (W) functions take UTF-16.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace win32 {

std::string toUtf8(std::wstring_view text);
std::wstring toWide(std::string_view utf8);

// The system's own text for an error code, in UTF-8, without the line break
// Windows ends it with; empty for a code the system has no text for.
std::string systemMessage(uint32_t code);

}  // namespace win32
