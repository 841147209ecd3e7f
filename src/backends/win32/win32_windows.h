// Which native window stands for which message target. The Win32 toolkit
// binds the main window when it creates it and unbinds it when it is
// destroyed; the desktop looks the window up to register hot keys on it, and
// the window procedure looks the target up to hand it WM_HOTKEY.
// Handles travel as void* (HWND) so that this header needs no <windows.h>.
#pragma once

#include "platform/message.h"

namespace win32 {

// Binds target to hwnd (HWND), replacing an earlier binding of target;
// a null hwnd removes the binding.
void bindWindow(platform::MessageTarget& target, void* hwnd);

// The HWND bound to target, or null.
void* windowOf(const platform::MessageTarget& target);

// The target bound to hwnd (HWND), or null.
platform::MessageTarget* targetOf(void* hwnd);

// The window bound first and still bound (the program's main window), or
// null: the owner of what the shell opens.
void* mainWindow();

}  // namespace win32
