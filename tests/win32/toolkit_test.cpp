// The Win32 toolkit's own loop against the real user32: our timers keep
// ticking while a modal message box runs the system's loop instead.
#include <gtest/gtest.h>

#include <chrono>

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
