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

namespace {

NOTIFYICONDATAW iconData(void* hwnd) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = static_cast<HWND>(hwnd);
    data.uID = kTrayIconId;
    return data;
}

}  // namespace

bool Win32Toolkit::hasNotificationArea() { return FindWindowW(L"Shell_TrayWnd", nullptr) != nullptr; }

bool Win32Toolkit::addTrayIcon(vcl::TForm& form) {
    NOTIFYICONDATAW data = iconData(window_);
    data.uFlags = NIF_ICON | NIF_MESSAGE | NIF_TIP;
    data.uCallbackMessage = kTrayMessage;
    // The notification area draws small icons at the scale of its own monitor.
    data.hIcon = static_cast<HICON>(programIcon(metricAt(SM_CXSMICON, dpiOf(window_))));
    const std::wstring tip = toWide(form.Caption()).substr(0, std::size(data.szTip) - 1);
    std::copy(tip.begin(), tip.end(), data.szTip);
    trayShown_ = Shell_NotifyIconW(NIM_ADD, &data) != FALSE;
    return trayShown_;
}

void Win32Toolkit::setTrayIcon(vcl::TForm& form, bool shown) {
    if (!window_) {
        if (shown) form.TrayIconShown(false);
        return;
    }
    if (shown == trayShown_) {
        if (shown) form.TrayIconShown(true);
        return;
    }
    if (shown) {
        form.TrayIconShown(addTrayIcon(form));
        return;
    }
    NOTIFYICONDATAW data = iconData(window_);
    Shell_NotifyIconW(NIM_DELETE, &data);
    trayShown_ = false;
}

void Win32Toolkit::onTaskbarCreated() {
    if (!trayShown_ || !form_) return;
    // The new shell knows nothing of the old one's icons: ours goes in
    // again, or the hidden window would be out of reach.
    trayShown_ = false;
    if (!addTrayIcon(*form_)) form_->TrayIconShown(false);
}

}  // namespace win32
