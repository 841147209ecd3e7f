// The Win32 toolkit's own loop against the real user32: what one
// ProcessMessages runs, and our timers ticking while a modal message box
// runs the system's loop instead.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "backends/win32/win32_desktop.h"
#include "backends/win32/win32_toolkit.h"
#include "vcl/application.h"
#include "vcl/forms.h"
#include "vcl/timer.h"

// Last, so that its macros cannot rename anything declared by our headers.
#include <windows.h>

namespace {

constexpr wchar_t kBoxTitle[] = L"timers under a box";

void closeBox() {
    if (HWND box = FindWindowW(L"#32770", kBoxTitle)) PostMessageW(box, WM_COMMAND, IDOK, 0);
}

// Closes the box after a while whatever happens, so that a failure ends.
DWORD WINAPI watchdog(void* cancel) {
    if (WaitForSingleObject(cancel, 10000) == WAIT_TIMEOUT) closeBox();
    return 0;
}

std::vector<UINT> received;  // the test window's messages of its own, in order

LRESULT CALLBACK recordingProcedure(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg >= WM_APP) received.push_back(msg);
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

DWORD WINAPI sendFromAnotherThread(void* hwnd) {
    // Queued for the window's thread as a sent message; returns at once.
    SendNotifyMessageW(static_cast<HWND>(hwnd), WM_APP + 2, 0, 0);
    return 0;
}

// A pass pumps before each point with one ProcessMessages: whatever waits in
// the queue runs then (a posted message that a peek has already seen and
// left there; a message sent from another thread), and a timer many periods
// late ticks once. WM_QUIT, too, is found by the pump and ends the loop.
TEST(Win32Toolkit, ProcessMessagesRunsWhatWaitsAndEachDueTimerOnceThenWmQuitEndsTheLoop) {
    win32::Win32Desktop desktop;
    platform::useDesktop(&desktop);
    {
        win32::Win32Toolkit toolkit(desktop);
        vcl::TApplication app(toolkit);
        WNDCLASSW wc{};
        wc.lpfnWndProc = recordingProcedure;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"ZembrulPumpTestWindow";
        ASSERT_NE(RegisterClassW(&wc), 0);
        HWND hwnd = CreateWindowExW(0, wc.lpszClassName, L"pump", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance,
                                    nullptr);
        ASSERT_NE(hwnd, nullptr);
        received.clear();

        int ticks = 0;
        vcl::TTimer timer("t");
        timer.SetInterval(1);
        timer.SetOnTimer([&](vcl::TObject*) { ++ticks; });

        // Each alone, so that one cannot wake the pump for the other.
        PostMessageW(hwnd, WM_APP + 1, 0, 0);
        MSG seen;
        ASSERT_TRUE(PeekMessageW(&seen, hwnd, WM_APP + 1, WM_APP + 1, PM_NOREMOVE));
        Sleep(20);  // the timer many periods late
        app.ProcessMessages();
        EXPECT_EQ(received, std::vector<UINT>{WM_APP + 1});
        EXPECT_EQ(ticks, 1);

        HANDLE sender = CreateThread(nullptr, 0, sendFromAnotherThread, hwnd, 0, nullptr);
        WaitForSingleObject(sender, INFINITE);
        CloseHandle(sender);
        app.ProcessMessages();
        EXPECT_EQ(received, (std::vector<UINT>{WM_APP + 1, WM_APP + 2}));

        timer.SetEnabled(false);
        vcl::TTimer guard("guard");  // ends the loop should WM_QUIT not do it
        guard.SetInterval(5000);
        guard.SetOnTimer([&](vcl::TObject*) { toolkit.quit(); });
        PostQuitMessage(0);
        const auto start = std::chrono::steady_clock::now();
        toolkit.run();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4))
            << "WM_QUIT did not end the loop; the guard timer did";

        DestroyWindow(hwnd);
        UnregisterClassW(wc.lpszClassName, wc.hInstance);
    }
    platform::useDesktop(nullptr);
}

TEST(Win32Toolkit, TimersTickWhileAMessageBoxIsUp) {
    win32::Win32Desktop desktop;
    platform::useDesktop(&desktop);
    {
        win32::Win32Toolkit toolkit(desktop);
        vcl::TApplication app(toolkit);
        vcl::TForm form("owner");
        form.SetCaption("owner of the box");
        form.SetClientSize(100, 80);
        form.HandleNeeded();  // the box's owner, as the program's boxes have one

        int ticks = 0;
        vcl::TTimer timer("t");
        timer.SetInterval(20);
        timer.SetOnTimer([&](vcl::TObject*) {
            if (++ticks == 10) closeBox();
        });
        HANDLE cancel = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        HANDLE guard = CreateThread(nullptr, 0, watchdog, cancel, 0, nullptr);

        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(toolkit.messageBox("text", "timers under a box", MB_OK | MB_ICONINFORMATION), IDOK);
        const auto took = std::chrono::steady_clock::now() - start;

        SetEvent(cancel);
        WaitForSingleObject(guard, INFINITE);
        CloseHandle(guard);
        CloseHandle(cancel);
        EXPECT_GE(ticks, 10);
        // The timer closed it, not the watchdog.
        EXPECT_LT(took, std::chrono::seconds(9));
    }
    platform::useDesktop(nullptr);
}

}  // namespace
