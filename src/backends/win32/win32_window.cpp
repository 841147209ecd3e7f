// The main window: made hidden on the form's first need, with a native
// child per control; its procedure turns the system's messages into the
// form's and the controls' own entries.
#include "backends/win32/win32_controls.h"
#include "backends/win32/win32_dpi.h"
#include "backends/win32/win32_loop.h"
#include "backends/win32/win32_text.h"
#include "backends/win32/win32_windows.h"
#include "vcl/forms.h"
#include "vcl/sysutils.h"

// Last: <windows.h> defines WM_HOTKEY, WM_SYSCOMMAND and SC_MINIMIZE as
// macros, which would otherwise rewrite the same names in our headers.
// Below, those names are the system's macros.
#include <windows.h>
#include <windowsx.h>

#include <vector>

namespace win32 {

const wchar_t kMainWindowClass[] = L"ZembrulMainWindow";

namespace {

LRESULT CALLBACK mainWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // The toolkit rides in the window's user data from WM_NCCREATE on.
    if (msg == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* toolkit = reinterpret_cast<Win32Toolkit*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (toolkit) return toolkit->handle(hwnd, msg, wParam, lParam);
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

[[noreturn]] void raiseLastError() {
    const DWORD code = GetLastError();
    vcl::RaiseOSError(code, systemMessage(code));
}

}  // namespace

void Win32Toolkit::registerWindowClass() {
    if (classRegistered_) return;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = mainWindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hIcon = static_cast<HICON>(programIcon(GetSystemMetrics(SM_CXICON)));
    wc.hIconSm = static_cast<HICON>(programIcon(GetSystemMetrics(SM_CXSMICON)));
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kMainWindowClass;
    if (!RegisterClassExW(&wc)) raiseLastError();
    classRegistered_ = true;
    // What the shell broadcasts to every top-level window when it starts.
    taskbarCreated_ = RegisterWindowMessageW(L"TaskbarCreated");
}

namespace {

DWORD styleOf(const vcl::TFormLook& look) {
    return WS_OVERLAPPED | WS_CAPTION | (look.SystemMenu ? WS_SYSMENU : 0) | (look.MinimizeBox ? WS_MINIMIZEBOX : 0) |
           (look.MaximizeBox ? WS_MAXIMIZEBOX : 0) | (look.Sizeable ? WS_THICKFRAME : 0);
}

DWORD exStyleOf(const vcl::TFormLook& look) { return WS_EX_CONTROLPARENT | (look.StayOnTop ? WS_EX_TOPMOST : 0); }

// The window's outer size for the stored client size at dpi.
SIZE outerSize(const vcl::TForm& form, int dpi) {
    RECT r{0, 0, scaled(form.ClientWidth(), dpi), scaled(form.ClientHeight(), dpi)};
    adjustWindowRect(&r, styleOf(form.Look), exStyleOf(form.Look), dpi);
    return {r.right - r.left, r.bottom - r.top};
}

// The caption's and the task switcher's icons, in the sizes the DPI asks for.
void setIcons(HWND hwnd, int dpi) {
    SendMessageW(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(programIcon(metricAt(SM_CXICON, dpi))));
    SendMessageW(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(programIcon(metricAt(SM_CXSMICON, dpi))));
}

}  // namespace

void Win32Toolkit::createWindow(vcl::TForm& form) {
    registerWindowClass();
    if (form.PopupParent) return createDialog(form);
    const vcl::TFormLook& look = form.Look;
    const DWORD style = styleOf(look), exStyle = exStyleOf(look);
    // A new window opens on the primary monitor, at its scale.
    int dpi = systemDpi();
    SIZE size = outerSize(form, dpi);
    int x = CW_USEDEFAULT, y = CW_USEDEFAULT;
    if (look.ScreenCenter) {
        RECT work;
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        x = work.left + (work.right - work.left - size.cx) / 2;
        y = work.top + (work.bottom - work.top - size.cy) / 2;
    }
    // The form is known before the first message, so none is lost.
    form_ = &form;
    HWND hwnd = CreateWindowExW(exStyle, kMainWindowClass, toWide(form.Caption()).c_str(), style, x, y, size.cx,
                                size.cy, nullptr, nullptr, GetModuleHandleW(nullptr), this);
    if (!hwnd) {
        form_ = nullptr;
        raiseLastError();
    }
    window_ = hwnd;
    bindWindow(form, hwnd);
    // Where the system placed it on a monitor of another scale, the size
    // follows that monitor's.
    const int actual = queryDpi(hwnd);
    setDpiOf(hwnd, actual);
    if (actual != dpi) {
        dpi = actual;
        size = outerSize(form, dpi);
        SetWindowPos(hwnd, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    setIcons(hwnd, dpi);
    // Windows puts the first-made child on top: the top one comes first.
    const std::vector<vcl::TControl*> order = vcl::ControlsBottomToTop(form);
    for (auto it = order.rbegin(); it != order.rend(); ++it) (*it)->AttachPeer(createControl(**it, hwnd));
}

void Win32Toolkit::createDialog(vcl::TForm& form) {
    HWND owner = static_cast<HWND>(windowOf(*form.PopupParent));
    // Above its owner, which may stay on top of other windows.
    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    const DWORD exStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT |
                          (owner && (GetWindowLongPtrW(owner, GWL_EXSTYLE) & WS_EX_TOPMOST) ? WS_EX_TOPMOST : 0);
    // At its owner's scale; the system says so if it lands on another.
    const int dpi = owner ? dpiOf(owner) : systemDpi();
    RECT r{0, 0, scaled(form.ClientWidth(), dpi), scaled(form.ClientHeight(), dpi)};
    adjustWindowRect(&r, style, exStyle, dpi);
    HWND hwnd = CreateWindowExW(exStyle, kMainWindowClass, toWide(form.Caption()).c_str(), style, CW_USEDEFAULT,
                                CW_USEDEFAULT, r.right - r.left, r.bottom - r.top, owner, nullptr,
                                GetModuleHandleW(nullptr), this);
    if (!hwnd) raiseLastError();
    dialogs_[hwnd] = &form;
    setDpiOf(hwnd, dpi);
    // Made in tab order, which the system's Tab follows (first made, first
    // reached); a dialog's controls do not overlap, so their stacking does
    // not show.
    for (vcl::TControl* control : vcl::ControlsBottomToTop(form)) control->AttachPeer(createControl(*control, hwnd));
}

vcl::TForm* Win32Toolkit::formOf(void* hwnd) const {
    if (hwnd && hwnd == window_) return form_;
    const auto it = dialogs_.find(hwnd);
    return it == dialogs_.end() ? nullptr : it->second;
}

void* Win32Toolkit::windowOf(const vcl::TForm& form) const {
    if (&form == form_) return window_;
    for (const auto& [hwnd, dialog] : dialogs_)
        if (dialog == &form) return hwnd;
    return nullptr;
}

void Win32Toolkit::rescaleWindow(void* window, vcl::TForm& form, int dpi, const void* suggested) {
    HWND hwnd = static_cast<HWND>(window);
    setDpiOf(hwnd, dpi);
    const RECT& r = *static_cast<const RECT*>(suggested);
    SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
    if (hwnd == window_) setIcons(hwnd, dpi);
    for (vcl::TControl* control : vcl::ControlsBottomToTop(form)) rescaleControl(*control);
    InvalidateRect(hwnd, nullptr, TRUE);
}

void Win32Toolkit::destroyWindow(vcl::TForm& form) {
    if (HWND dialog = static_cast<HWND>(windowOf(form)); dialog && dialog != window_) {
        // A dialog goes alone; the main window stays as it is.
        dialogs_.erase(dialog);
        if (modal_ == dialog) modal_ = nullptr;
        DestroyWindow(dialog);
        setDpiOf(dialog, 0);
        return;
    }
    if (!window_) return;
    HWND hwnd = static_cast<HWND>(window_);
    bindWindow(form, nullptr);
    window_ = nullptr;
    form_ = nullptr;
    DestroyWindow(hwnd);
    setDpiOf(hwnd, 0);
}

void Win32Toolkit::showForm(vcl::TForm&) {
    if (!window_) return;
    ShowWindow(static_cast<HWND>(window_), SW_SHOW);
    UpdateWindow(static_cast<HWND>(window_));
}

void Win32Toolkit::setFormVisible(vcl::TForm&, bool visible) {
    if (!window_) return;
    HWND hwnd = static_cast<HWND>(window_);
    if (!visible) {
        ShowWindow(hwnd, SW_HIDE);
        return;
    }
    ShowWindow(hwnd, IsIconic(hwnd) ? SW_RESTORE : SW_SHOW);
    SetForegroundWindow(hwnd);
}

void Win32Toolkit::minimizeForm(vcl::TForm&) {
    if (window_) ShowWindow(static_cast<HWND>(window_), SW_MINIMIZE);
}

namespace {

// The menu of the control a right click was on, if it has one; the item
// chosen runs once the menu is gone. Whether a menu was shown.
bool showPopupMenu(HWND hwnd, WPARAM wParam, LPARAM lParam) {
    vcl::TControl* control = controlOf(reinterpret_cast<HWND>(wParam));
    if (!control || !control->Look.PopupMenu) return false;
    HMENU menu = CreatePopupMenu();
    const auto& items = control->Look.PopupMenu->Items;
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i]->IsLine()) AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        else AppendMenuW(menu, MF_STRING, i + 1, toWide(items[i]->Caption()).c_str());
    }
    POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    if (at.x == -1 && at.y == -1) GetCursorPos(&at);  // from the keyboard
    UINT chosen;
    {
        Win32Toolkit::ModalTicks ticks(mainWindow());
        chosen = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x, at.y, 0, hwnd, nullptr);
    }
    DestroyMenu(menu);
    if (chosen) items[chosen - 1]->Click();
    return true;
}

bool setControlCursor(WPARAM wParam) {
    vcl::TControl* control = controlOf(reinterpret_cast<HWND>(wParam));
    if (!control || control->Look.Cursor != vcl::TCursor::HandPoint) return false;
    SetCursor(LoadCursorW(nullptr, IDC_HAND));
    return true;
}

// The button Escape presses in a dialog: the visible, enabled one marked
// to cancel.
vcl::TButton* cancelButton(const vcl::TForm& form) {
    for (vcl::TControl* control : vcl::ControlsBottomToTop(form))
        if (control->Kind() == vcl::ControlKind::Button && control->Look.Cancel && control->Visible() &&
            control->Enabled())
            return static_cast<vcl::TButton*>(control);
    return nullptr;
}

}  // namespace

intptr_t Win32Toolkit::handleDialog(void* window, vcl::TForm& form, unsigned msg, uintptr_t wParam, intptr_t lParam) {
    HWND hwnd = static_cast<HWND>(window);
    switch (msg) {
        case WM_CLOSE: form.SetModalResult(vcl::mrCancel); return 0;
        case WM_DPICHANGED:
            rescaleWindow(hwnd, form, HIWORD(wParam), reinterpret_cast<const void*>(lParam));
            return 0;
        case WM_COMMAND:
            if (lParam) {
                onCommand(reinterpret_cast<HWND>(lParam), HIWORD(wParam));
            } else if (LOWORD(wParam) == IDOK) {
                if (vcl::TButton* button = form.DefaultButton()) button->Click();
            } else if (LOWORD(wParam) == IDCANCEL) {
                if (vcl::TButton* button = cancelButton(form)) button->Click();
                else form.SetModalResult(vcl::mrCancel);
            }
            return 0;
        default: break;
    }
    return handleEither(hwnd, msg, wParam, lParam);
}

intptr_t Win32Toolkit::handle(void* window, unsigned msg, uintptr_t wParam, intptr_t lParam) {
    HWND hwnd = static_cast<HWND>(window);
    vcl::TForm* form = formOf(hwnd);
    if (!form) return DefWindowProcW(hwnd, msg, wParam, lParam);
    if (form != form_) return handleDialog(hwnd, *form, msg, wParam, lParam);
    if (msg == taskbarCreated_ && taskbarCreated_) {
        onTaskbarCreated();
        return 0;
    }
    switch (msg) {
        case WM_HOTKEY: {
            platform::Message m{WM_HOTKEY, wParam, lParam};
            form->HandleMessage(m);
            return 0;
        }
        case WM_SYSCOMMAND:
            if ((wParam & 0xFFF0) == SC_MINIMIZE) {
                // The form decides: into the notification area, or an
                // ordinary minimize.
                platform::Message m{WM_SYSCOMMAND, wParam, lParam};
                form->HandleMessage(m);
                return 0;
            }
            break;
        case WM_CLOSE: form->Close(); return 0;
        case WM_DPICHANGED:
            // Moved to a monitor of another scale: the system names the
            // new DPI and suggests the bounds that keep the window where
            // the user put it.
            rescaleWindow(hwnd, *form, HIWORD(wParam), reinterpret_cast<const void*>(lParam));
            return 0;
        case WM_COMMAND:
            if (lParam) {
                onCommand(reinterpret_cast<HWND>(lParam), HIWORD(wParam));
            } else if (LOWORD(wParam) == IDOK) {
                // Enter outside a button.
                if (vcl::TButton* button = form->DefaultButton()) button->Click();
            }
            return 0;
        case kTrayMessage:
            if (lParam == WM_LBUTTONUP || lParam == WM_LBUTTONDBLCLK) form->RestoreFromTray();
            return 0;
        default: break;
    }
    return handleEither(hwnd, msg, wParam, lParam);
}

// What the main window and the dialogs answer alike.
intptr_t Win32Toolkit::handleEither(void* window, unsigned msg, uintptr_t wParam, intptr_t lParam) {
    HWND hwnd = static_cast<HWND>(window);
    switch (msg) {
        case WM_CTLCOLORSTATIC:
            return reinterpret_cast<intptr_t>(onStaticColour(reinterpret_cast<HWND>(lParam), reinterpret_cast<HDC>(wParam)));
        case WM_CONTEXTMENU:
            if (showPopupMenu(hwnd, wParam, lParam)) return 0;
            break;
        case WM_SETCURSOR:
            if (setControlCursor(wParam)) return TRUE;
            break;
        case WM_TIMER:
            if (wParam == kModalTimerId) {
                fireDueTimers();
                return 0;
            }
            break;
        default: break;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace win32
