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

// Waits up to this long are on the timer alone (see run()).
constexpr DWORD kShortWaitMs = 2;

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
    pumped_ = true;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            quit_ = true;
            return;
        }
        // Tab between controls, Enter for the default button (and in a
        // dialog Escape for its cancel button).
        HWND keys = static_cast<HWND>(modal_ ? modal_ : window_);
        if (keys && IsDialogMessageW(keys, &msg)) continue;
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
    // Under Wine every wait and every pump is a round trip to the server. A
    // round that is due already does not wait; it pumps, then runs its
    // timers, as a round woken by a message does. A round woken by the timer
    // goes straight to its timers and pumps after them, unless a pass did
    // meanwhile (it pumps before each of its points): a message that came
    // during the wait would have ended it (MWMO_INPUTAVAILABLE), so what
    // waits is only what came while the timers ran. A wait of a couple of
    // milliseconds is on the timer alone: a message that comes meanwhile
    // waits no longer than that for the round's pump, and the wait spares
    // the server the queue's wake mask.
    while (!quit_) runRound();
}

void Win32Toolkit::runRound() {
    HANDLE timer = static_cast<HANDLE>(waitable_);
    const uint64_t earliest = timers_.earliest();
    DWORD wait = INFINITE;
    bool late = false;  // a timer is due already
    bool soon = false;  // due within kShortWaitMs
    if (earliest != UINT64_MAX) {
        const uint64_t now = nowMs();
        if (earliest <= now) {
            late = true;
        } else {
            // Relative due time in 100 ns units; the wait itself is on
            // the timer, so the timeout here is only a guard.
            LARGE_INTEGER due;
            due.QuadPart = -static_cast<LONGLONG>((earliest - now) * 10000);
            SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE);
            wait = static_cast<DWORD>(std::min<uint64_t>(earliest - now + 50, INFINITE - 1));
            soon = earliest - now <= kShortWaitMs;
        }
    }
    pumped_ = false;
    if (late) {
        pumpPending();
    } else if (soon) {
        WaitForSingleObject(timer, wait);
    } else if (MsgWaitForMultipleObjectsEx(1, &timer, wait, QS_ALLINPUT, MWMO_INPUTAVAILABLE) != WAIT_OBJECT_0) {
        pumpPending();
    }
    fireDueTimers();
    if (!pumped_) pumpPending();
}

bool Win32Toolkit::startTimer(vcl::TTimer& timer, uint32_t periodMs) {
    timers_.start(timer, periodMs, nowMs());
    return true;
}

}  // namespace win32
