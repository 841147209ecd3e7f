#include "backends/win32/win32_toolkit.h"

// Our headers before the system's: <windows.h> defines WM_HOTKEY,
// WM_SYSCOMMAND and SC_MINIMIZE as macros, which would otherwise rewrite
// the same names in them. Below, those names are the system's macros.
#include "backends/win32/win32_controls.h"
#include "backends/win32/win32_text.h"
#include "backends/win32/win32_windows.h"
#include "vcl/forms.h"

#include <windows.h>
#include <commctrl.h>
#include <mmsystem.h>
#include <shellapi.h>
#include <windowsx.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace win32 {

namespace {

constexpr wchar_t kWindowClass[] = L"ZembrulMainWindow";
constexpr UINT kTrayMessage = WM_APP + 1;
constexpr UINT_PTR kModalTimer = 1;
constexpr int kProgramIcon = 1;  // the resource id of the icon

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

uint64_t nowMs() {
    static const LONGLONG frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f.QuadPart;
    }();
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    return static_cast<uint64_t>(c.QuadPart / frequency * 1000 + c.QuadPart % frequency * 1000 / frequency);
}

Win32Toolkit* instance = nullptr;

LRESULT CALLBACK mainWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (instance) return instance->handle(hwnd, msg, wParam, lParam);
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

HICON programIcon(int size) {
    return static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kProgramIcon), IMAGE_ICON, size,
                                         size, LR_DEFAULTCOLOR));
}

}  // namespace

class Win32Toolkit::ModalTicks {
public:
    explicit ModalTicks(void* hwnd) : hwnd_(static_cast<HWND>(hwnd)) {
        if (hwnd_) SetTimer(hwnd_, kModalTimer, USER_TIMER_MINIMUM, nullptr);
    }
    ~ModalTicks() {
        if (hwnd_) KillTimer(hwnd_, kModalTimer);
    }

private:
    HWND hwnd_;
};

Win32Toolkit::Win32Toolkit() {
    instance = this;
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

    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = mainWindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hIcon = programIcon(GetSystemMetrics(SM_CXICON));
    wc.hIconSm = programIcon(GetSystemMetrics(SM_CXSMICON));
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kWindowClass;
    RegisterClassExW(&wc);
}

Win32Toolkit::~Win32Toolkit() {
    destroyWindow();
    if (!highResolution_) timeEndPeriod(1);
    CloseHandle(static_cast<HANDLE>(waitable_));
    UnregisterClassW(kWindowClass, GetModuleHandleW(nullptr));
    instance = nullptr;
}

void Win32Toolkit::destroyWindow() {
    if (!window_) return;
    setTrayIcon(*form_, false);
    HWND hwnd = static_cast<HWND>(window_);
    bindWindow(*form_, nullptr);
    window_ = nullptr;
    form_ = nullptr;
    DestroyWindow(hwnd);
}

void Win32Toolkit::pumpPending() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            quit_ = true;
            return;
        }
        // Tab between controls and Enter for the default button.
        if (window_ && IsDialogMessageW(static_cast<HWND>(window_), &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

void Win32Toolkit::fireDueTimers() { timers_.fireDue(nowMs()); }

void Win32Toolkit::processMessages() {
    pumpPending();
    fireDueTimers();
}

void Win32Toolkit::run() {
    quit_ = false;
    HANDLE timer = static_cast<HANDLE>(waitable_);
    while (!quit_) {
        const uint64_t earliest = timers_.earliest();
        DWORD wait = INFINITE;
        if (earliest != UINT64_MAX) {
            const uint64_t now = nowMs();
            if (earliest <= now) {
                wait = 0;
            } else {
                // Relative due time in 100 ns units; the wait itself is on
                // the timer, so the timeout here is only a guard.
                LARGE_INTEGER due;
                due.QuadPart = -static_cast<LONGLONG>((earliest - now) * 10000);
                SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE);
                wait = static_cast<DWORD>(std::min<uint64_t>(earliest - now + 50, INFINITE - 1));
            }
        }
        MsgWaitForMultipleObjectsEx(1, &timer, wait, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        pumpPending();
        fireDueTimers();
    }
}

bool Win32Toolkit::startTimer(vcl::TTimer& timer, uint32_t periodMs) {
    timers_.start(timer, periodMs, nowMs());
    return true;
}

int Win32Toolkit::messageBox(const std::string& text, const std::string& caption, uint32_t flags) {
    ModalTicks ticks(window_);
    return MessageBoxW(static_cast<HWND>(window_), nativeText(text).c_str(), toWide(caption).c_str(), flags);
}

std::unique_ptr<vcl::ControlPeer> Win32Toolkit::createPeer(vcl::TControl& control) {
    return createControl(control, window_);
}

void Win32Toolkit::showForm(vcl::TForm& form) {
    if (form_ != &form) {
        destroyWindow();
        const vcl::TFormLook& look = form.Look;
        DWORD style = WS_OVERLAPPED | WS_CAPTION | (look.SystemMenu ? WS_SYSMENU : 0) |
                      (look.MinimizeBox ? WS_MINIMIZEBOX : 0) | (look.MaximizeBox ? WS_MAXIMIZEBOX : 0) |
                      (look.Sizeable ? WS_THICKFRAME : 0);
        DWORD exStyle = WS_EX_CONTROLPARENT | (look.StayOnTop ? WS_EX_TOPMOST : 0);
        RECT r{0, 0, form.ClientWidth(), form.ClientHeight()};
        AdjustWindowRectEx(&r, style, FALSE, exStyle);
        const int w = r.right - r.left, h = r.bottom - r.top;
        int x = CW_USEDEFAULT, y = CW_USEDEFAULT;
        if (look.ScreenCenter) {
            RECT work;
            SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
            x = work.left + (work.right - work.left - w) / 2;
            y = work.top + (work.bottom - work.top - h) / 2;
        }
        HWND hwnd = CreateWindowExW(exStyle, kWindowClass, toWide(form.Caption()).c_str(), style, x, y, w, h, nullptr,
                                    nullptr, GetModuleHandleW(nullptr), nullptr);
        if (!hwnd) throw std::runtime_error("Win32: cannot create the main window");
        window_ = hwnd;
        form_ = &form;
        bindWindow(form, hwnd);
        // Windows puts the first-made child on top: the top one comes first.
        const std::vector<vcl::TControl*> order = vcl::ControlsBottomToTop(form);
        for (auto it = order.rbegin(); it != order.rend(); ++it) (*it)->AttachPeer(createControl(**it, hwnd));
    }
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
    data.hIcon = programIcon(GetSystemMetrics(SM_CXSMICON));
    const std::wstring tip = toWide(form.Caption()).substr(0, std::size(data.szTip) - 1);
    std::copy(tip.begin(), tip.end(), data.szTip);
    trayShown_ = Shell_NotifyIconW(NIM_ADD, &data) != FALSE;
}

intptr_t Win32Toolkit::handle(void* window, unsigned msg, uintptr_t wParam, intptr_t lParam) {
    HWND hwnd = static_cast<HWND>(window);
    vcl::TForm* form = hwnd == window_ ? form_ : nullptr;
    if (!form) return DefWindowProcW(hwnd, msg, wParam, lParam);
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
        case WM_COMMAND:
            if (lParam) {
                onCommand(reinterpret_cast<HWND>(lParam), HIWORD(wParam));
            } else if (LOWORD(wParam) == IDOK) {
                // Enter outside a button: the default button, as the first
                // visible one of the stored order.
                for (const auto& component : form->Components()) {
                    auto* button = dynamic_cast<vcl::TButton*>(component.get());
                    if (button && button->Look.Default && button->Visible() && button->Enabled()) {
                        button->Click();
                        break;
                    }
                }
            }
            return 0;
        case WM_CTLCOLORSTATIC:
            return reinterpret_cast<intptr_t>(onStaticColour(reinterpret_cast<HWND>(lParam), reinterpret_cast<HDC>(wParam)));
        case WM_CONTEXTMENU: {
            vcl::TControl* control = controlOf(reinterpret_cast<HWND>(wParam));
            if (!control || !control->Look.PopupMenu) break;
            HMENU menu = CreatePopupMenu();
            const auto& items = control->Look.PopupMenu->Items;
            for (size_t i = 0; i < items.size(); ++i)
                AppendMenuW(menu, MF_STRING, i + 1, toWide(items[i]->Caption()).c_str());
            POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            if (at.x == -1 && at.y == -1) GetCursorPos(&at);  // from the keyboard
            UINT chosen;
            {
                ModalTicks ticks(window_);
                chosen = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x, at.y, 0, hwnd, nullptr);
            }
            DestroyMenu(menu);
            if (chosen) items[chosen - 1]->Click();
            return 0;
        }
        case WM_SETCURSOR: {
            vcl::TControl* control = controlOf(reinterpret_cast<HWND>(wParam));
            if (control && control->Look.Cursor == vcl::TCursor::HandPoint) {
                SetCursor(LoadCursorW(nullptr, IDC_HAND));
                return TRUE;
            }
            break;
        }
        case WM_TIMER:
            if (wParam == kModalTimer) {
                fireDueTimers();
                return 0;
            }
            break;
        case kTrayMessage:
            if (lParam == WM_LBUTTONUP || lParam == WM_LBUTTONDBLCLK) form->RestoreFromTray();
            return 0;
        default: break;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace win32

std::unique_ptr<vcl::Toolkit> vcl::createToolkit() { return std::make_unique<win32::Win32Toolkit>(); }
