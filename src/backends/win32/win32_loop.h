// What the loop shares with the window procedure: the class name of the
// main window and the timer that keeps our timers ticking in modal loops.
#pragma once

#include "backends/win32/win32_toolkit.h"

namespace win32 {

extern const wchar_t kMainWindowClass[];
constexpr unsigned kModalTimerId = 1;
constexpr unsigned kTrayMessage = 0x8000 + 1;  // WM_APP + 1: a click on the tray icon
constexpr unsigned kTrayIconId = 1;            // our one icon's id on the window

class Win32Toolkit::ModalTicks {
public:
    explicit ModalTicks(void* hwnd);
    ~ModalTicks();
    ModalTicks(const ModalTicks&) = delete;
    ModalTicks& operator=(const ModalTicks&) = delete;

private:
    void* hwnd_;  // HWND
};

}  // namespace win32
