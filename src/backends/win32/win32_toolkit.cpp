#include "backends/win32/win32_toolkit.h"

// Our headers before the system's: <windows.h> defines names such as
// WM_HOTKEY as macros, which would otherwise rewrite them in ours.
#include "backends/win32/win32_controls.h"
#include "backends/win32/win32_loop.h"
#include "backends/win32/win32_text.h"

#include <windows.h>
#include <commctrl.h>
#include <mmsystem.h>

#include <map>
#include <stdexcept>

namespace win32 {

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

Win32Toolkit::Win32Toolkit(platform::Desktop& desktop) : desktop_(desktop) {
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_STANDARD_CLASSES | ICC_BAR_CLASSES | ICC_WIN95_CLASSES};
    InitCommonControlsEx(&icc);

    waitable_ = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
    highResolution_ = waitable_ != nullptr;
    if (!waitable_) {
        // Older systems refuse the flag; an ordinary waitable timer then,
        // with the system's timer resolution raised to 1 ms.
        waitable_ = CreateWaitableTimerW(nullptr, FALSE, nullptr);
        timeBeginPeriod(1);
    }
    if (!waitable_) throw std::runtime_error("Win32: no waitable timer");
}

Win32Toolkit::~Win32Toolkit() {
    if (!highResolution_) timeEndPeriod(1);
    CloseHandle(static_cast<HANDLE>(waitable_));
    if (classRegistered_) UnregisterClassW(kMainWindowClass, GetModuleHandleW(nullptr));
}

int Win32Toolkit::messageBox(const std::string& text, const std::string& caption, uint32_t flags) {
    ModalTicks ticks(window_);
    return MessageBoxW(static_cast<HWND>(window_), nativeText(text).c_str(), toWide(caption).c_str(), flags);
}

void* programIcon(int size) {
    constexpr int kProgramIcon = 1;  // the resource id of the icon
    // One per size: the window asks again whenever its DPI changes.
    static std::map<int, HICON> icons;
    HICON& icon = icons[size];
    if (!icon)
        icon = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kProgramIcon), IMAGE_ICON,
                                             size, size, LR_DEFAULTCOLOR));
    return icon;
}

}  // namespace win32

std::unique_ptr<vcl::Toolkit> vcl::createToolkit(platform::Desktop& desktop) {
    return std::make_unique<win32::Win32Toolkit>(desktop);
}
