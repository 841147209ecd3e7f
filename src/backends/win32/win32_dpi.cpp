#include "backends/win32/win32_dpi.h"

#include <windows.h>

namespace win32 {

namespace {

template <class F>
F user32(const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), name)));
}

using DpiForWindow = UINT(WINAPI*)(HWND);
using DpiForSystem = UINT(WINAPI*)();
using MetricsForDpi = int(WINAPI*)(int, UINT);
using AdjustForDpi = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);

}  // namespace

int scaled(int layoutLength, int dpi) { return MulDiv(layoutLength, dpi, kLayoutDpi); }

int systemDpi() {
    static const auto forSystem = user32<DpiForSystem>("GetDpiForSystem");
    if (forSystem) return static_cast<int>(forSystem());
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : kLayoutDpi;
}

int dpiOf(void* hwnd) {
    static const auto forWindow = user32<DpiForWindow>("GetDpiForWindow");
    const UINT dpi = forWindow && hwnd ? forWindow(static_cast<HWND>(hwnd)) : 0;
    return dpi ? static_cast<int>(dpi) : systemDpi();
}

int metricAt(int index, int dpi) {
    static const auto forDpi = user32<MetricsForDpi>("GetSystemMetricsForDpi");
    if (forDpi) return forDpi(index, static_cast<UINT>(dpi));
    // Without it the system's metrics are those of its one DPI.
    return MulDiv(GetSystemMetrics(index), dpi, systemDpi());
}

void adjustWindowRect(void* rect, unsigned long style, unsigned long exStyle, int dpi) {
    static const auto forDpi = user32<AdjustForDpi>("AdjustWindowRectExForDpi");
    RECT* r = static_cast<RECT*>(rect);
    if (forDpi) forDpi(r, style, FALSE, exStyle, static_cast<UINT>(dpi));
    else AdjustWindowRectEx(r, style, FALSE, exStyle);
}

}  // namespace win32
