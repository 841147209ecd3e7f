// The Win32 desktop against the real user32, and a real window for it to
// work on. Under Wine the prefix uses the null display driver: windows, the
// cursor, synthetic input and hot keys all live in the Wine server, so none
// of this needs an X server.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <vector>

#include "backends/win32/win32_desktop.h"
#include "backends/win32/win32_text.h"
#include "backends/win32/win32_windows.h"
#include "platform/desktop.h"
#include "platform/message.h"
#include "vcl/sysutils.h"

// Last, so that its macros cannot rename anything declared by our headers.
#include <windows.h>

// Stands in for the main window's handler: keeps every message it is given.
class RecordingTarget : public platform::MessageTarget {
public:
    std::vector<platform::Message> received;
    void HandleMessage(platform::Message& m) override { received.push_back(m); }
};

// A window bound to its target through the backend's registry. Its window
// procedure is the least the Win32 toolkit will do: hot keys and button
// messages of a bound window go up to the target.
class TestWindow {
public:
    TestWindow(RecordingTarget& target, RECT bounds, bool visible) : target_(target) {
        static const ATOM windowClass = [] {
            WNDCLASSW wc{};
            wc.lpfnWndProc = procedure;
            wc.hInstance = GetModuleHandleW(nullptr);
            wc.lpszClassName = L"ZembrulTestWindow";
            return RegisterClassW(&wc);
        }();
        hwnd_ = CreateWindowExW(WS_EX_TOPMOST, MAKEINTRESOURCEW(windowClass), L"test", WS_POPUP | (visible ? WS_VISIBLE : 0),
                                bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top,
                                nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        win32::bindWindow(target_, hwnd_);
    }
    ~TestWindow() {
        win32::bindWindow(target_, nullptr);
        DestroyWindow(hwnd_);
    }
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    HWND hwnd() const { return hwnd_; }

private:
    static LRESULT CALLBACK procedure(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
        const bool forwarded = msg == WM_HOTKEY || msg == WM_LBUTTONDOWN || msg == WM_LBUTTONUP ||
                               msg == WM_RBUTTONDOWN || msg == WM_RBUTTONUP;
        if (platform::MessageTarget* target = win32::targetOf(hwnd); target && forwarded) {
            platform::Message m{msg, wParam, lParam, 0};
            target->HandleMessage(m);
            return m.result;
        }
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }

    RecordingTarget& target_;
    HWND hwnd_;
};

// Runs every queued message of this thread, as the toolkit's pump will.
inline void pumpMessages() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// A key press of the user, through the same input queue as a real keyboard.
inline void pressKeys(std::initializer_list<WORD> keys) {
    std::vector<INPUT> input;
    for (WORD key : keys) {
        INPUT in{};
        in.type = INPUT_KEYBOARD;
        in.ki.wVk = key;
        input.push_back(in);
    }
    for (auto it = keys.end(); it != keys.begin();) {
        INPUT in{};
        in.type = INPUT_KEYBOARD;
        in.ki.wVk = *--it;
        in.ki.dwFlags = KEYEVENTF_KEYUP;
        input.push_back(in);
    }
    ASSERT_EQ(SendInput(static_cast<UINT>(input.size()), input.data(), sizeof(INPUT)), input.size());
}

class Win32DesktopTest : public ::testing::Test {
protected:
    Win32DesktopTest() : desktop(platform::createDesktop()) {
        // The program has its window before it moves the cursor, and so the
        // desktop is up. Under Wine a process that has none yet can catch the
        // previous desktop shutting down, and the cursor is held at 0,0.
        GetDesktopWindow();
        platform::useDesktop(desktop.get());
    }
    ~Win32DesktopTest() override { platform::useDesktop(nullptr); }

    std::unique_ptr<platform::Desktop> desktop;
};
