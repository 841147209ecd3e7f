// Native Win32 controls for the controls of a form, built from each
// control's position, text and Look. Each peer lists its window with its
// control, so the main window's procedure finds it from a notification.
// Handles travel as void* (HWND) so that this header needs no <windows.h>.
#pragma once

#include <memory>

#include "vcl/controls.h"

namespace win32 {

// Creates the child window on parent (HWND) and returns its peer.
std::unique_ptr<vcl::ControlPeer> createControl(vcl::TControl& control, void* parent);

// Lays the control's native window out again at its window's DPI: bounds,
// font, and what else is measured in pixels (status bar parts).
void rescaleControl(vcl::TControl& control);

// The control a window (HWND) stands for, or null for every window that is
// not one of the controls' own: the main window, the system's, any other.
vcl::TControl* controlOf(void* hwnd);
// The reverse: the window (HWND) of a control with a native peer, or null.
void* windowOfControl(const vcl::TControl& control);

// What the main window's procedure forwards: a notification from a child
// (WM_COMMAND's code) and the colours of a static child (WM_CTLCOLORSTATIC,
// returning the brush, as HBRUSH).
void onCommand(void* child, unsigned code);
void* onStaticColour(void* child, void* dc);

// Text for the native controls: "\n" line breaks become "\r\n".
std::wstring nativeText(const std::string& utf8);

}  // namespace win32
