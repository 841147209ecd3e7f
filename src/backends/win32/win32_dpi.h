// Display scale. The stored layout is in 96-DPI units; the window and its
// controls are made at the DPI of the monitor the window is on and made
// again when it moves to a monitor of another scale. The calls that name a
// DPI came with Windows 10 (1607): they are looked up. Before them, a
// window's DPI is its monitor's (Windows 8.1's GetDpiForMonitor, looked up
// too), and on systems older still the system's one DPI.
// Handles travel as void* (HWND, RECT*) so that this header needs no <windows.h>.
#pragma once

namespace win32 {

constexpr int kLayoutDpi = 96;

// A length of the stored layout at dpi, rounded to the nearest pixel.
int scaled(int layoutLength, int dpi);

// The DPI the system gives new windows (that of the primary monitor).
int systemDpi();
// The DPI of the window's monitor, as the window was last told (setDpiOf),
// or else as the system gives it now (queryDpi).
int dpiOf(void* hwnd);
int queryDpi(void* hwnd);
// The DPI of the window's monitor as Windows 8.1 gives it (GetDpiForMonitor),
// what queryDpi falls back on where GetDpiForWindow is missing; 0 where
// that is missing too.
int monitorDpi(void* hwnd);
// Keeps the DPI WM_DPICHANGED told the window (0 forgets the window).
void setDpiOf(void* hwnd, int dpi);

// GetSystemMetrics at dpi (icon sizes, frame widths).
int metricAt(int index, int dpi);

// Grows rect (RECT*, a client area) to the window's outer bounds at dpi.
void adjustWindowRect(void* rect, unsigned long style, unsigned long exStyle, int dpi);

}  // namespace win32
