// Cursor, synthetic button events, time sources and the shell, each through
// the Win32 desktop and checked against what the system itself reports.
#include <iterator>
#include <string>

#include "win32_fixture.h"

namespace {

std::wstring programFolder() {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    return folder.substr(0, folder.find_last_of(L'\\'));
}

}  // namespace

TEST_F(Win32DesktopTest, TheCursorGoesWhereItIsSentAndReadsBack) {
    // Corners and unequal coordinates, so a swapped or dropped axis shows.
    const platform::Point points[] = {{0, 0}, {123, 45}, {7, 700}, {1023, 767}};
    for (const platform::Point& to : points) {
        SCOPED_TRACE(std::to_string(to.x) + "," + std::to_string(to.y));
        ASSERT_TRUE(desktop->setCursorPos(to.x, to.y));

        POINT system;
        ASSERT_TRUE(GetCursorPos(&system));
        EXPECT_EQ(system.x, to.x);
        EXPECT_EQ(system.y, to.y);

        platform::Point read{-1, -1};
        ASSERT_TRUE(desktop->getCursorPos(read));
        EXPECT_EQ(read.x, to.x);
        EXPECT_EQ(read.y, to.y);
    }
}

TEST_F(Win32DesktopTest, ButtonEventsGoOutAtTheFlushInOrderWhereTheCursorWasWhenQueued) {
    RecordingTarget target;
    TestWindow window(target, {200, 150, 320, 250}, true);
    pumpMessages();

    // A round as a pass makes it: a move, a left double click, another move,
    // a right double click, then a burst of left clicks where it stopped.
    struct Sent {
        platform::Point at;
        uint32_t flags;  // the seam's values
        UINT message;
    };
    const Sent round[] = {
        {{231, 172}, 0x0002, WM_LBUTTONDOWN}, {{231, 172}, 0x0004, WM_LBUTTONUP},
        {{231, 172}, 0x0002, WM_LBUTTONDOWN}, {{231, 172}, 0x0004, WM_LBUTTONUP},
        {{290, 240}, 0x0008, WM_RBUTTONDOWN}, {{290, 240}, 0x0010, WM_RBUTTONUP},
        {{290, 240}, 0x0008, WM_RBUTTONDOWN}, {{290, 240}, 0x0010, WM_RBUTTONUP},
        {{290, 240}, 0x0002, WM_LBUTTONDOWN}, {{290, 240}, 0x0004, WM_LBUTTONUP},
    };
    ASSERT_TRUE(desktop->setCursorPos(round[0].at.x, round[0].at.y));
    for (size_t i = 0; i < std::size(round); ++i) {
        if (i > 0 && (round[i].at.x != round[i - 1].at.x || round[i].at.y != round[i - 1].at.y)) {
            ASSERT_TRUE(desktop->setCursorPos(round[i].at.x, round[i].at.y));
        }
        desktop->mouseEvent(round[i].flags);
    }
    pumpMessages();
    // Before the flush only what a move let out has arrived.
    EXPECT_EQ(target.received.size(), 4u);

    desktop->flush();
    pumpMessages();
    ASSERT_EQ(target.received.size(), std::size(round));
    for (size_t i = 0; i < std::size(round); ++i) {
        SCOPED_TRACE(i);
        POINT at{round[i].at.x, round[i].at.y};
        ScreenToClient(window.hwnd(), &at);
        EXPECT_EQ(target.received[i].msg, round[i].message);
        EXPECT_EQ(platform::loWord(target.received[i].lParam), at.x);
        EXPECT_EQ(platform::hiWord(target.received[i].lParam), at.y);
    }
}

TEST_F(Win32DesktopTest, TimeSourcesReadTheSystemCounters) {
    LARGE_INTEGER before, after;
    uint64_t counter = 0;
    QueryPerformanceCounter(&before);
    ASSERT_TRUE(desktop->queryPerformanceCounter(counter));
    QueryPerformanceCounter(&after);
    EXPECT_NE(counter, 0u);
    EXPECT_LE(static_cast<uint64_t>(before.QuadPart), counter);
    EXPECT_LE(counter, static_cast<uint64_t>(after.QuadPart));

    const DWORD ticksBefore = GetTickCount();
    const uint32_t ticks = desktop->tickCount();
    const DWORD ticksAfter = GetTickCount();
    EXPECT_LE(ticksBefore, ticks);
    EXPECT_LE(ticks, ticksAfter);
}

TEST_F(Win32DesktopTest, ShellOpenHandsTheAddressOverWholeWithNoCommandInterpreter) {
    // A command interpreter would cut this path at "&" and run nothing.
    const std::wstring folder = programFolder() + L"\\shell open & probe";
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring probe = folder + L"\\probe.exe";
    ASSERT_TRUE(CopyFileW((programFolder() + L"\\shell_open_probe.exe").c_str(), probe.c_str(), FALSE));

    const std::wstring eventName = L"zembrul-shell-open-" + std::to_wstring(GetCurrentProcessId());
    HANDLE ran = CreateEventW(nullptr, TRUE, FALSE, eventName.c_str());
    ASSERT_NE(ran, nullptr);
    SetEnvironmentVariableW(L"ZEMBRUL_SHELL_OPEN_EVENT", eventName.c_str());

    desktop->shellOpen(win32::toUtf8(probe));

    // Only a bound on a broken open, which would otherwise hang the run.
    EXPECT_EQ(WaitForSingleObject(ran, 30000), WAIT_OBJECT_0);
    CloseHandle(ran);
}

// The opt-out of power throttling, as the system holds it. Where the system
// cannot be asked (Wine answers no GetProcessInformation), the start-up's
// call is checked through the headless desktop's record instead.
TEST_F(Win32DesktopTest, KeepingThePaceWhileHiddenOptsOutOfPowerThrottling) {
    const bool made = desktop->keepPaceWhileHidden();
    using GetInformation = BOOL(WINAPI*)(HANDLE, PROCESS_INFORMATION_CLASS, LPVOID, DWORD);
    const auto get = reinterpret_cast<GetInformation>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetProcessInformation")));
    if (!get) GTEST_SKIP() << "this system has no GetProcessInformation to ask (the call was "
                           << (made ? "taken" : "refused") << ")";
    PROCESS_POWER_THROTTLING_STATE state{};
    state.Version = PROCESS_POWER_THROTTLING_CURRENT_VERSION;
    ASSERT_TRUE(get(GetCurrentProcess(), ProcessPowerThrottling, &state, sizeof state));
    EXPECT_TRUE(made);
    const ULONG both = PROCESS_POWER_THROTTLING_EXECUTION_SPEED | PROCESS_POWER_THROTTLING_IGNORE_TIMER_RESOLUTION;
    EXPECT_EQ(state.ControlMask & both, both);
    EXPECT_EQ(state.StateMask & both, 0u);
}
