#include "backends/win32/win32_desktop.h"

#include <memory>
#include <vector>

#include "backends/win32/win32_text.h"
#include "backends/win32/win32_windows.h"

// Last, so that its macros cannot rename anything declared by our headers.
#include <windows.h>
#include <shellapi.h>

namespace win32 {

bool Win32Desktop::failed() {
    error_ = GetLastError();
    return false;
}

bool Win32Desktop::getCursorPos(platform::Point& p) {
    POINT at;
    if (!GetCursorPos(&at)) return failed();
    p.x = at.x;
    p.y = at.y;
    return true;
}

platform::OsError Win32Desktop::lastError() { return {error_, systemMessage(error_)}; }

Win32Desktop::~Win32Desktop() { flush(); }

bool Win32Desktop::setCursorPos(int32_t x, int32_t y) {
    // The queued events act where the cursor was when they were queued.
    flush();
    return SetCursorPos(x, y) || failed();
}

void Win32Desktop::mouseEvent(uint32_t flags) { queued_.push_back(flags); }

void Win32Desktop::flush() {
    if (queued_.empty()) return;
    // No MOUSEEVENTF_MOVE and no coordinates: each event acts at the
    // cursor's position, as mouse_event(flags, 0, 0, 0, 0) does.
    std::vector<INPUT> input(queued_.size());
    for (size_t i = 0; i < queued_.size(); ++i) {
        input[i].type = INPUT_MOUSE;
        input[i].mi.dwFlags = queued_[i];
    }
    queued_.clear();
    SendInput(static_cast<UINT>(input.size()), input.data(), sizeof(INPUT));
}

uint16_t Win32Desktop::globalAddAtom(const std::string& name) {
    const ATOM atom = GlobalAddAtomW(toWide(name).c_str());
    if (!atom) failed();
    return atom;
}

bool Win32Desktop::registerHotKey(platform::MessageTarget& window, int id, uint32_t modifiers, uint32_t key) {
    // A null HWND would tie the hot key to the calling thread instead of the
    // window, and its WM_HOTKEY would reach no window procedure.
    const HWND hwnd = static_cast<HWND>(windowOf(window));
    if (!hwnd) {
        error_ = ERROR_INVALID_WINDOW_HANDLE;
        return false;
    }
    return RegisterHotKey(hwnd, id, modifiers, key) || failed();
}

bool Win32Desktop::unregisterHotKey(platform::MessageTarget& window, int id) {
    const HWND hwnd = static_cast<HWND>(windowOf(window));
    if (!hwnd) {
        error_ = ERROR_INVALID_WINDOW_HANDLE;
        return false;
    }
    return UnregisterHotKey(hwnd, id) || failed();
}

void Win32Desktop::shellOpen(const std::string& address) {
    // The address is the document to open, never a command line: no
    // interpreter sees it. Whether a program opened it is not our concern.
    ShellExecuteW(static_cast<HWND>(mainWindow()), L"open", toWide(address).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

bool Win32Desktop::queryPerformanceCounter(uint64_t& value) {
    LARGE_INTEGER counter;
    if (!QueryPerformanceCounter(&counter)) return failed();
    value = static_cast<uint64_t>(counter.QuadPart);
    return true;
}

uint32_t Win32Desktop::tickCount() { return GetTickCount(); }

bool Win32Desktop::keepPaceWhileHidden() {
    // Looked up, not linked: Windows 7 has no SetProcessInformation.
    using SetInformation = BOOL(WINAPI*)(HANDLE, PROCESS_INFORMATION_CLASS, LPVOID, DWORD);
    const auto set = reinterpret_cast<SetInformation>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetProcessInformation")));
    if (!set) return false;
    // Both kinds of throttling named in the control mask and cleared in the
    // state: the system must neither slow the process (efficiency mode) nor
    // ignore its timer resolution while its windows are hidden.
    PROCESS_POWER_THROTTLING_STATE state{};
    state.Version = PROCESS_POWER_THROTTLING_CURRENT_VERSION;
    state.ControlMask = PROCESS_POWER_THROTTLING_EXECUTION_SPEED | PROCESS_POWER_THROTTLING_IGNORE_TIMER_RESOLUTION;
    state.StateMask = 0;
    return set(GetCurrentProcess(), ProcessPowerThrottling, &state, sizeof state) || failed();
}

}  // namespace win32

std::unique_ptr<platform::Desktop> platform::createDesktop() { return std::make_unique<win32::Win32Desktop>(); }
