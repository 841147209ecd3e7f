// What the system under test does with global hot keys, asked directly:
//
//   hot_key_probe held      which of Ctrl+Q/W/Z a window holds after three
//                           registrations with one id, and with three ids,
//                           and after one UnregisterHotKey of each kind
//   hot_key_probe listen S  holds the three (three ids) on a focused window
//                           and reports which real key input arrives as
//                           WM_HOTKEY: SendInput from this process, SendInput
//                           from another process, then, for S seconds after
//                           printing "ready", keys from outside (the X keyboard)
//   hot_key_probe press VK  (the other process) sends Ctrl+VK with SendInput
//
// scripts/bench --probe runs it under Wine on a private X server.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <windows.h>

namespace {

constexpr UINT kKeys[] = {'Q', 'W', 'Z'};

HWND makeWindow(bool visible) {
    static const ATOM cls = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"ZembrulHotKeyProbe";
        return RegisterClassW(&wc);
    }();
    return CreateWindowExW(0, MAKEINTRESOURCEW(cls), L"hot key probe", WS_OVERLAPPEDWINDOW | (visible ? WS_VISIBLE : 0),
                           100, 100, 200, 100, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
}

// Whether some window holds Ctrl+vk: another window's registration is refused.
const char* heldState(HWND other, UINT vk) {
    if (RegisterHotKey(other, 1, MOD_CONTROL, vk)) {
        UnregisterHotKey(other, 1);
        return "free";
    }
    return GetLastError() == ERROR_HOTKEY_ALREADY_REGISTERED ? "held" : "error";
}

void report(const char* what, HWND other) {
    std::printf("  %-40s", what);
    for (UINT vk : kKeys) std::printf(" Ctrl+%c %s", static_cast<char>(vk), heldState(other, vk));
    std::printf("\n");
}

int held() {
    HWND holder = makeWindow(false), other = makeWindow(false);
    const int id = GlobalAddAtomW(L"zembrul hot key probe");
    for (UINT vk : kKeys)
        if (!RegisterHotKey(holder, id, MOD_CONTROL, vk)) std::printf("  one id: Ctrl+%c refused, error %lu\n", vk, GetLastError());
    report("three registrations with one id:", other);
    UnregisterHotKey(holder, id);
    report("after one UnregisterHotKey:", other);

    for (int i = 0; i < 3; ++i)
        if (!RegisterHotKey(holder, id + i, MOD_CONTROL, kKeys[i]))
            std::printf("  ids: Ctrl+%c refused, error %lu\n", kKeys[i], GetLastError());
    report("three ids:", other);
    for (int i = 0; i < 3; ++i) UnregisterHotKey(holder, id + i);
    report("after UnregisterHotKey of each id:", other);
    return 0;
}

// The hot keys that arrive at this thread's windows within `ms`.
std::string collect(DWORD ms) {
    std::string got;
    const ULONGLONG until = GetTickCount64() + ms;
    while (GetTickCount64() < until) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_HOTKEY) {
                got += got.empty() ? "" : " ";
                got += "Ctrl+";
                got += static_cast<char>(HIWORD(msg.lParam));
            }
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    return got.empty() ? "nothing" : got;
}

void key(WORD vk, bool up) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    SendInput(1, &in, sizeof in);
}

void pressCtrl(WORD vk, DWORD pause) {
    key(VK_CONTROL, false);
    Sleep(pause);
    key(vk, false);
    Sleep(pause);
    key(vk, true);
    Sleep(pause);
    key(VK_CONTROL, true);
}

int press(WORD vk) {
    // One call, no pauses: whether the modifier state is taken from the
    // events themselves or from what some thread has read already.
    INPUT in[4]{};
    const WORD keys[] = {VK_CONTROL, vk, vk, VK_CONTROL};
    for (int i = 0; i < 4; ++i) {
        in[i].type = INPUT_KEYBOARD;
        in[i].ki.wVk = keys[i];
        in[i].ki.dwFlags = i >= 2 ? KEYEVENTF_KEYUP : 0;
    }
    return SendInput(4, in, sizeof(INPUT)) == 4 ? 0 : 1;
}

bool runChild(const std::wstring& arguments) {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring commandLine = L"\"" + std::wstring(self) + L"\" " + arguments;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(self, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return false;
    WaitForSingleObject(pi.hProcess, 10000);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return true;
}

int listen(int seconds) {
    HWND window = makeWindow(true);
    const int id = GlobalAddAtomW(L"zembrul hot key probe");
    for (int i = 0; i < 3; ++i)
        if (!RegisterHotKey(window, id + i, MOD_CONTROL, kKeys[i]))
            std::printf("  Ctrl+%c refused, error %lu\n", kKeys[i], GetLastError());
    SetForegroundWindow(window);
    collect(300);
    std::printf("  foreground is the probe's window: %s\n", GetForegroundWindow() == window ? "yes" : "no");

    pressCtrl('Q', 0);
    std::printf("  SendInput, this process, no pauses:         %s\n", collect(500).c_str());
    pressCtrl('Q', 50);
    std::printf("  SendInput, this process, 50 ms pauses:      %s\n", collect(500).c_str());
    if (!runChild(L"press 87")) std::printf("  cannot start the other process\n");
    std::printf("  SendInput, another process, one call:       %s\n", collect(500).c_str());

    // The same with the focus on a window of no hot key: the keys go to the
    // system, not to a window.
    HWND elsewhere = makeWindow(true);
    SetForegroundWindow(elsewhere);
    collect(300);
    runChild(L"press 90");
    std::printf("  SendInput, another process, focus elsewhere: %s\n", collect(500).c_str());
    SetForegroundWindow(window);
    collect(300);

    std::printf("ready\n");
    std::fflush(stdout);
    std::printf("  keys from outside within %d s:              %s\n", seconds,
                collect(static_cast<DWORD>(seconds) * 1000).c_str());
    for (int i = 0; i < 3; ++i) UnregisterHotKey(window, id + i);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    setvbuf(stdout, nullptr, _IONBF, 0);
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "held") return held();
    if (mode == "listen") return listen(argc > 2 ? std::atoi(argv[2]) : 5);
    if (mode == "press" && argc > 2) return press(static_cast<WORD>(std::atoi(argv[2])));
    std::fprintf(stderr, "usage: hot_key_probe held | listen SECONDS | press VK\n");
    return 2;
}
