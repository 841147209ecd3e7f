// The program's icon in the notification area while the window is hidden;
// clicking it brings the window back.
#include "backends/win32/win32_dpi.h"
#include "backends/win32/win32_loop.h"
#include "backends/win32/win32_text.h"
#include "vcl/forms.h"

#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <iterator>

namespace win32 {

bool Win32Toolkit::hasNotificationArea() { return FindWindowW(L"Shell_TrayWnd", nullptr) != nullptr; }

void Win32Toolkit::setTrayIcon(vcl::TForm& form, bool shown) {
    if (!window_ || shown == trayShown_) return;
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = static_cast<HWND>(window_);
    data.uID = 1;
    if (!shown) {
        Shell_NotifyIconW(NIM_DELETE, &data);
        trayShown_ = false;
        return;
    }
    data.uFlags = NIF_ICON | NIF_MESSAGE | NIF_TIP;
    data.uCallbackMessage = kTrayMessage;
    // The notification area draws small icons at the scale of its own monitor.
    data.hIcon = static_cast<HICON>(programIcon(metricAt(SM_CXSMICON, dpiOf(window_))));
    const std::wstring tip = toWide(form.Caption()).substr(0, std::size(data.szTip) - 1);
    std::copy(tip.begin(), tip.end(), data.szTip);
    trayShown_ = Shell_NotifyIconW(NIM_ADD, &data) != FALSE;
    form.TrayIconShown(trayShown_);
}

}  // namespace win32
