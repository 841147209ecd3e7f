/*
 * Works out the DPI a window is to be laid out at, and scales lengths, system metrics and window
 * frames to it. dpiOf prefers the value setDpiOf has kept and asks the system through queryDpi
 * only for a window without one. Calls that older systems lack are looked up by name at first use
 * and held in function-local statics, where a null pointer selects the fallback.
 */
#include "backends/win32/win32_dpi.h"

#include <windows.h>

#include <map>

namespace win32 {

namespace {

// Null when user32.dll has no such export, so callers test the result first. F must match the
// export's real signature: nothing checks the cast.
template <class F>
F user32(const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), name)));
}

// shcore.dll's GetDpiForMonitor (Windows 8.1).
using DpiForMonitor = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
constexpr int kEffectiveDpi = 0;  // MDT_EFFECTIVE_DPI

}  // namespace

int monitorDpi(void* window) {
    HWND hwnd = static_cast<HWND>(window);
    static const auto forMonitor = [] {
        HMODULE shcore = LoadLibraryW(L"shcore.dll");
        return shcore ? reinterpret_cast<DpiForMonitor>(reinterpret_cast<void*>(GetProcAddress(shcore, "GetDpiForMonitor")))
                      : nullptr;
    }();
    UINT x = 0, y = 0;
    if (!forMonitor || FAILED(forMonitor(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), kEffectiveDpi, &x, &y)))
        return 0;
    return static_cast<int>(y);
}

namespace {

// The DPI each window was last told by WM_DPICHANGED (or found as it was
// made): asking the system again during the change may give the old one.
std::map<HWND, int>& toldDpi() {
    static std::map<HWND, int> all;
    return all;
}

using DpiForWindow = UINT(WINAPI*)(HWND);
using DpiForSystem = UINT(WINAPI*)();
using MetricsForDpi = int(WINAPI*)(int, UINT);
using AdjustForDpi = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);

}  // namespace

// MulDiv rounds to nearest: 21 at 144 DPI is 31.5, which gives 32.
int scaled(int layoutLength, int dpi) { return MulDiv(layoutLength, dpi, kLayoutDpi); }

int systemDpi() {
    static const auto forSystem = user32<DpiForSystem>("GetDpiForSystem");
    if (forSystem) return static_cast<int>(forSystem());
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : kLayoutDpi;
}

int queryDpi(void* window) {
    static const auto forWindow = user32<DpiForWindow>("GetDpiForWindow");
    HWND hwnd = static_cast<HWND>(window);
    if (!hwnd) return systemDpi();
    int dpi = forWindow ? static_cast<int>(forWindow(hwnd)) : monitorDpi(hwnd);
    // 0 from either call means it had no answer; the system's DPI then stands in.
    return dpi > 0 ? dpi : systemDpi();
}

int dpiOf(void* hwnd) {
    const auto& told = toldDpi();
    const auto it = told.find(static_cast<HWND>(hwnd));
    return it != told.end() ? it->second : queryDpi(hwnd);
}

void setDpiOf(void* hwnd, int dpi) {
    if (dpi > 0) toldDpi()[static_cast<HWND>(hwnd)] = dpi;
    else toldDpi().erase(static_cast<HWND>(hwnd));
}

// Where the per-DPI call is missing, a 16-pixel metric on a 96-DPI system becomes 24 for 144.
int metricAt(int index, int dpi) {
    static const auto forDpi = user32<MetricsForDpi>("GetSystemMetricsForDpi");
    if (forDpi) return forDpi(index, static_cast<UINT>(dpi));
    // Without it the system's metrics are those of its one DPI.
    return MulDiv(GetSystemMetrics(index), dpi, systemDpi());
}

void adjustWindowRect(void* rect, unsigned long style, unsigned long exStyle, int dpi) {
    static const auto forDpi = user32<AdjustForDpi>("AdjustWindowRectExForDpi");
    RECT* r = static_cast<RECT*>(rect);
    // FALSE says the window has no menu bar. The older call takes no DPI, so dpi has no effect
    // there.
    if (forDpi) forDpi(r, style, FALSE, exStyle, static_cast<UINT>(dpi));
    else AdjustWindowRectEx(r, style, FALSE, exStyle);
}

}  // namespace win32
