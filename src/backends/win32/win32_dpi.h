// Display scale. The stored layout is in 96-DPI units; the window and its
// controls are made at the DPI of the monitor the window is on and made
// again when it moves to a monitor of another scale. The calls that name a
// DPI came with Windows 10 (1607): they are looked up, and older systems get
// the system's one DPI.
// Handles travel as void* (HWND, RECT*) so that this header needs no <windows.h>.
#pragma once

namespace win32 {

constexpr int kLayoutDpi = 96;

// A length of the stored layout at dpi, rounded to the nearest pixel.
int scaled(int layoutLength, int dpi);

// The DPI the system gives new windows (that of the primary monitor).
int systemDpi();
// The DPI of the window's monitor, as the window was last told.
int dpiOf(void* hwnd);

// GetSystemMetrics at dpi (icon sizes, frame widths).
int metricAt(int index, int dpi);

// Grows rect (RECT*, a client area) to the window's outer bounds at dpi.
void adjustWindowRect(void* rect, unsigned long style, unsigned long exStyle, int dpi);

}  // namespace win32
