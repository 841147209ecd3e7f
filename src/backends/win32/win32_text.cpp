/*
 * Converts text in two passes, first asking the system for the length and then filling a string of
 * exactly that size.
 */
#include "backends/win32/win32_text.h"

#include <windows.h>

namespace win32 {

std::string toUtf8(std::wstring_view text) {
    // The conversion call fails on a source length of 0, so empty text returns early.
    if (text.empty()) return {};
    const int wideLength = static_cast<int>(text.size());
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), wideLength, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), wideLength, out.data(), length, nullptr, nullptr);
    return out;
}

std::wstring toWide(std::string_view utf8) {
    if (utf8.empty()) return {};
    const int narrowLength = static_cast<int>(utf8.size());
    // Given an explicit length, the count includes no terminator: the two bytes of "é" give 1.
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), narrowLength, nullptr, 0);
    std::wstring out(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), narrowLength, out.data(), length);
    return out;
}

std::string systemMessage(uint32_t code) {
    wchar_t* buffer = nullptr;
    // No arguments are passed, so inserts such as %1 must stay unexpanded.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
        0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text(buffer ? buffer : L"", length);
    // The system allocated this buffer, and text already holds its copy.
    LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) text.pop_back();
    return toUtf8(text);
}

}  // namespace win32
