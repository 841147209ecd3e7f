// The codes Windows gives for the failures the Linux desktops report too, so
// that the program sees one set of codes whatever the desktop.
#pragma once

#include <cstdint>

namespace linux_desktops::windows_errors {

constexpr uint32_t ERROR_ACCESS_DENIED = 5;
constexpr uint32_t ERROR_INVALID_PARAMETER = 87;
constexpr uint32_t ERROR_BROKEN_PIPE = 109;
// ERROR_NO_UNICODE_TRANSLATION: no key of the keyboard types the letter.
constexpr uint32_t ERROR_NO_KEY = 1113;
constexpr uint32_t ERROR_HOTKEY_ALREADY_REGISTERED = 1409;
constexpr uint32_t ERROR_HOTKEY_NOT_REGISTERED = 1419;

}  // namespace linux_desktops::windows_errors
