// The message loop: it waits for messages and for the earliest timer
// deadline on a waitable timer, runs what is due, and after every round the
// desktop sends its input.
#include "backends/win32/win32_loop.h"
#include "platform/desktop.h"

// Last, so that its macros cannot rename anything declared by our headers.
#include <windows.h>

#include <algorithm>

namespace win32 {

namespace {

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

}  // namespace

Win32Toolkit::ModalTicks::ModalTicks(void* hwnd) : hwnd_(hwnd) {
    if (hwnd_) SetTimer(static_cast<HWND>(hwnd_), kModalTimerId, USER_TIMER_MINIMUM, nullptr);
}

Win32Toolkit::ModalTicks::~ModalTicks() {
    if (hwnd_) KillTimer(static_cast<HWND>(hwnd_), kModalTimerId);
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

void Win32Toolkit::afterRound() {
    // The clicks of this round go out together.
    desktop_.flush();
}

void Win32Toolkit::fireDueTimers() {
    timers_.fireDue(nowMs());
    afterRound();
}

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
        // Woken by the timer, the round goes straight to the timers: a pass
        // pumps before each of its points anyway, and a message that came
        // meanwhile ends the next wait at once (MWMO_INPUTAVAILABLE). Under
        // Wine each pump is a round trip to the server, one of the few a
        // pass makes.
        if (MsgWaitForMultipleObjectsEx(1, &timer, wait, QS_ALLINPUT, MWMO_INPUTAVAILABLE) != WAIT_OBJECT_0)
            pumpPending();
        fireDueTimers();
    }
}

bool Win32Toolkit::startTimer(vcl::TTimer& timer, uint32_t periodMs) {
    timers_.start(timer, periodMs, nowMs());
    return true;
}

}  // namespace win32
