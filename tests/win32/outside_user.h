// The user of zembrul.exe, from outside its process: starts the program,
// finds its window and controls as any other program would, presses real
// keys and clicks through SendInput, and counts the presses the program makes
// in counter windows of its own. Shared by the Windows story test and the
// Wine pacing bench.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

// Last, so that its macros cannot rename anything declared by our headers.
#include <windows.h>

namespace outside {

inline int64_t now() {
    LARGE_INTEGER v;
    QueryPerformanceCounter(&v);
    return v.QuadPart;
}

inline double msBetween(int64_t from, int64_t to) {
    static const double frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return static_cast<double>(f.QuadPart);
    }();
    return static_cast<double>(to - from) * 1000.0 / frequency;
}

inline std::wstring wide(const std::string& utf8) {
    std::wstring out(static_cast<size_t>(MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0)), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, out.data(), static_cast<int>(out.size()));
    out.resize(out.size() - 1);
    return out;
}

inline std::string narrow(const std::wstring& text) {
    std::string out(static_cast<size_t>(WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr)),
                    '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out.data(), static_cast<int>(out.size()), nullptr, nullptr);
    out.resize(out.size() - 1);
    return out;
}

template <class Done>
bool waitFor(Done done, DWORD timeoutMs) {
    const ULONGLONG until = GetTickCount64() + timeoutMs;
    while (!done()) {
        if (GetTickCount64() >= until) return false;
        Sleep(5);
    }
    return true;
}

// One button press that reached a counter window.
struct Press {
    int counter;   // index of the window
    UINT message;  // WM_LBUTTONDOWN or WM_RBUTTONDOWN
    POINT at;      // in the window's client area
    int64_t time;  // when it arrived: QueryPerformanceCounter
    DWORD sent;    // when the system queued it: the message time, in GetTickCount ms
};

// Counter windows on a thread of their own, so that presses are read the
// moment they arrive, whatever the driving thread waits for. Their class has
// no CS_DBLCLKS (every press is a button-down) and they never take the focus.
class Counters {
public:
    explicit Counters(std::initializer_list<RECT> bounds) : bounds_(bounds), log_(1u << 22) {
        ready_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        thread_ = CreateThread(nullptr, 0, &Counters::main, this, 0, &threadId_);
        WaitForSingleObject(ready_, 10000);
        if (windows_.size() != bounds_.size()) throw std::runtime_error("cannot create the counter windows");
    }
    ~Counters() {
        PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
        WaitForSingleObject(thread_, 5000);
        CloseHandle(thread_);
        CloseHandle(ready_);
    }
    Counters(const Counters&) = delete;
    Counters& operator=(const Counters&) = delete;

    POINT centre(int i) const {
        const RECT& r = bounds_[static_cast<size_t>(i)];
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    size_t count() const { return count_.load(std::memory_order_acquire); }
    std::vector<Press> presses(size_t from = 0) const {
        const size_t n = count();
        return {log_.begin() + static_cast<ptrdiff_t>(std::min(from, n)), log_.begin() + static_cast<ptrdiff_t>(n)};
    }

private:
    static DWORD WINAPI main(void* self) { return static_cast<Counters*>(self)->loop(); }

    static LRESULT CALLBACK proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
        if (msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN) {
            const int64_t t = now();
            auto* self = reinterpret_cast<Counters*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
            const auto it = std::find(self->windows_.begin(), self->windows_.end(), hwnd);
            const size_t n = self->count_.load(std::memory_order_relaxed);
            if (n < self->log_.size()) {
                self->log_[n] = {static_cast<int>(it - self->windows_.begin()), msg,
                                 {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))}, t,
                                 static_cast<DWORD>(GetMessageTime())};
                self->count_.store(n + 1, std::memory_order_release);
            }
            return 0;
        }
        if (msg == WM_MOUSEACTIVATE) return MA_NOACTIVATE;
        if (msg == WM_CONTEXTMENU) return 0;
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }

    static constexpr wchar_t kClass[] = L"ZembrulOutsideCounter";

    DWORD loop() {
        WNDCLASSW wc{};
        wc.lpfnWndProc = &Counters::proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        wc.lpszClassName = kClass;
        RegisterClassW(&wc);
        std::vector<HWND> made;
        for (const RECT& r : bounds_) {
            HWND hwnd = CreateWindowExW(WS_EX_TOPMOST | WS_EX_NOACTIVATE, kClass, L"clicks", WS_POPUP | WS_BORDER,
                                        r.left, r.top, r.right - r.left, r.bottom - r.top, nullptr, nullptr,
                                        wc.hInstance, nullptr);
            if (!hwnd) break;
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
            ShowWindow(hwnd, SW_SHOWNOACTIVATE);
            UpdateWindow(hwnd);
            made.push_back(hwnd);
        }
        windows_ = made;
        SetEvent(ready_);
        MSG msg;
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
        for (HWND hwnd : made) DestroyWindow(hwnd);
        return 0;
    }

    std::vector<RECT> bounds_;
    std::vector<HWND> windows_;
    std::vector<Press> log_;
    std::atomic<size_t> count_{0};
    HANDLE ready_ = nullptr;
    HANDLE thread_ = nullptr;
    DWORD threadId_ = 0;
};

// Real input, through the same queue as the keyboard and the mouse.
inline void sendInput(std::vector<INPUT> input) {
    SendInput(static_cast<UINT>(input.size()), input.data(), sizeof(INPUT));
}

inline INPUT keyInput(WORD vk, bool up) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    return in;
}

// Ctrl+vk as the user types it: Ctrl down, the key down and up, Ctrl up.
inline void pressCtrl(WORD vk) {
    sendInput({keyInput(VK_CONTROL, false), keyInput(vk, false), keyInput(vk, true), keyInput(VK_CONTROL, true)});
}

// A left click at a screen position: the cursor there, then the button.
inline void clickAt(POINT screen) {
    SetCursorPos(screen.x, screen.y);
    INPUT down{}, up{};
    down.type = up.type = INPUT_MOUSE;
    down.mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    up.mi.dwFlags = MOUSEEVENTF_LEFTUP;
    sendInput({down, up});
}

// Presses and releases one key.
inline void pressKey(WORD vk) { sendInput({keyInput(vk, false), keyInput(vk, true)}); }

// The keys down in order, then up in reverse: Ctrl+Alt+Q is
// pressChord({VK_CONTROL, VK_MENU, 'Q'}).
inline void pressChord(std::initializer_list<WORD> keys) {
    std::vector<INPUT> input;
    for (WORD vk : keys) input.push_back(keyInput(vk, false));
    for (auto it = keys.end(); it != keys.begin();) input.push_back(keyInput(*--it, true));
    sendInput(input);
}

// Text typed as a keyboard of any layout types it: one character a key.
inline void typeText(const std::wstring& text) {
    std::vector<INPUT> input;
    for (wchar_t ch : text) {
        INPUT in{};
        in.type = INPUT_KEYBOARD;
        in.ki.wScan = ch;
        in.ki.dwFlags = KEYEVENTF_UNICODE;
        input.push_back(in);
        in.ki.dwFlags |= KEYEVENTF_KEYUP;
        input.push_back(in);
    }
    sendInput(input);
}

// A right click at a screen position.
inline void rightClickAt(POINT screen) {
    SetCursorPos(screen.x, screen.y);
    INPUT down{}, up{};
    down.type = up.type = INPUT_MOUSE;
    down.mi.dwFlags = MOUSEEVENTF_RIGHTDOWN;
    up.mi.dwFlags = MOUSEEVENTF_RIGHTUP;
    sendInput({down, up});
}

struct FindWindowOf {
    DWORD pid;
    const wchar_t* cls;
    HWND owner;
    HWND found;
};

// EnumWindows' callback, in the system's calling convention (which a
// lambda lacks in the 32-bit build).
inline BOOL CALLBACK matchWindowOf(HWND hwnd, LPARAM arg) {
    auto* f = reinterpret_cast<FindWindowOf*>(arg);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    wchar_t name[64];
    GetClassNameW(hwnd, name, 64);
    if (pid != f->pid || !IsWindowVisible(hwnd) || lstrcmpW(name, f->cls) != 0) return TRUE;
    if (f->owner && GetWindow(hwnd, GW_OWNER) != f->owner) return TRUE;
    f->found = hwnd;
    return FALSE;
}

// A visible top-level window of the process, by class ("#32770" for the
// system's dialogs and message boxes, "#32768" for a menu), and where an
// owner is given, owned by it; null if none.
inline HWND visibleWindowOf(HANDLE process, const wchar_t* cls, HWND owner = nullptr) {
    FindWindowOf find{GetProcessId(process), cls, owner, nullptr};
    EnumWindows(&matchWindowOf, reinterpret_cast<LPARAM>(&find));
    return find.found;
}

inline std::wstring textOf(HWND hwnd) {
    wchar_t buf[8192];
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(hwnd, WM_GETTEXT, std::size(buf), reinterpret_cast<LPARAM>(buf), SMTO_ABORTIFHUNG, 2000,
                             &length))
        return {};
    return std::wstring(buf, std::min<size_t>(length, std::size(buf) - 1));
}

// The folder of this test program (its probes sit beside it).
inline std::wstring programFolder() {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    return folder.substr(0, folder.find_last_of(L'\\'));
}

// A plain window of this process, to ask the system about hot keys.
inline HWND makeAskingWindow() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"ZembrulTestAsker";
    RegisterClassW(&wc);
    return CreateWindowExW(0, wc.lpszClassName, L"asker", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, wc.hInstance, nullptr);
}


// Whether some window holds the combination (Ctrl+vk unless told) as a hot
// key: the system refuses it to another window with
// ERROR_HOTKEY_ALREADY_REGISTERED. Returns the error of a registration of
// our own (0 when it was free, and it is freed again).
inline DWORD hotKeyRefusal(HWND ours, UINT vk, UINT modifiers = MOD_CONTROL) {
    if (RegisterHotKey(ours, 0x0BAD, modifiers, vk)) {
        UnregisterHotKey(ours, 0x0BAD);
        return 0;
    }
    return GetLastError();
}

// zembrul.exe as a separate process and its window, found as another
// program finds it: by the process, the caption and the controls' classes.
class Program {
public:
    // arguments: the rest of the command line, as the system passes it on.
    Program(const std::wstring& exe, const std::wstring& caption, const std::wstring& arguments = {}) {
        STARTUPINFOW si{};
        si.cb = sizeof si;
        std::wstring commandLine = L"\"" + exe + L"\"" + (arguments.empty() ? L"" : L" " + arguments);
        if (!CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &info_))
            throw std::runtime_error("cannot start " + narrow(exe) + " (error " + std::to_string(GetLastError()) + ")");
        caption_ = caption;
    }
    ~Program() {
        if (running()) TerminateProcess(info_.hProcess, 0);
        WaitForSingleObject(info_.hProcess, 5000);
        CloseHandle(info_.hThread);
        CloseHandle(info_.hProcess);
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool running() const { return WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT; }
    bool waitExit(DWORD ms) const { return WaitForSingleObject(info_.hProcess, ms) == WAIT_OBJECT_0; }
    HANDLE process() const { return info_.hProcess; }

    // The visible main window, once it shows (null when it does not).
    HWND waitWindow(DWORD ms) {
        waitFor(
            [&] {
                window_ = nullptr;
                EnumWindows(&Program::matchWindow, reinterpret_cast<LPARAM>(this));
                return window_ != nullptr || !running();
            },
            ms);
        return window_;
    }
    HWND window() const { return window_; }

    // A child control: by class and text, or by class and client position.
    HWND control(const wchar_t* cls, const wchar_t* text) const { return FindWindowExW(window_, nullptr, cls, text); }
    HWND controlAt(const wchar_t* cls, POINT client) const {
        Search s{cls, client, nullptr};
        EnumChildWindows(window_, &Program::matchChild, reinterpret_cast<LPARAM>(&s));
        return s.found;
    }
    HWND memo() const {
        HWND found = nullptr;
        EnumChildWindows(window_, &Program::matchMemo, reinterpret_cast<LPARAM>(&found));
        return found;
    }
    // The screen position of a control's centre.
    static POINT centreOf(HWND control) {
        RECT r;
        GetWindowRect(control, &r);
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }

private:
    struct Search {
        const wchar_t* cls;
        POINT at;
        HWND found;
    };
    static BOOL CALLBACK matchWindow(HWND hwnd, LPARAM self) {
        auto* p = reinterpret_cast<Program*>(self);
        DWORD pid = 0;
        GetWindowThreadProcessId(hwnd, &pid);
        if (pid != p->info_.dwProcessId || !IsWindowVisible(hwnd) || textOf(hwnd) != p->caption_) return TRUE;
        p->window_ = hwnd;
        return FALSE;
    }
    static BOOL CALLBACK matchMemo(HWND hwnd, LPARAM out) {
        wchar_t cls[32];
        GetClassNameW(hwnd, cls, 32);
        if (lstrcmpiW(cls, L"Edit") != 0 || !(GetWindowLongPtrW(hwnd, GWL_STYLE) & ES_MULTILINE)) return TRUE;
        *reinterpret_cast<HWND*>(out) = hwnd;
        return FALSE;
    }
    static BOOL CALLBACK matchChild(HWND hwnd, LPARAM search) {
        auto* s = reinterpret_cast<Search*>(search);
        wchar_t cls[32];
        GetClassNameW(hwnd, cls, 32);
        RECT r;
        GetWindowRect(hwnd, &r);
        POINT at{r.left, r.top};
        ScreenToClient(GetParent(hwnd), &at);
        if (lstrcmpiW(cls, s->cls) != 0 || at.x != s->at.x || at.y != s->at.y) return TRUE;
        s->found = hwnd;
        return FALSE;
    }

    PROCESS_INFORMATION info_{};
    std::wstring caption_;
    HWND window_ = nullptr;
};

// The program the shell's "open" of an https address runs, for as long as
// this lives; the prefix's own handler comes back afterwards. Wine looks the
// handler of an address up in HKEY_CLASSES_ROOT only.
class HttpsHandler {
public:
    explicit HttpsHandler(const std::wstring& command) {
        wchar_t previous[1024];
        DWORD size = sizeof previous;
        if (RegGetValueW(HKEY_CLASSES_ROOT, kKey, nullptr, RRF_RT_REG_SZ, nullptr, previous, &size) == ERROR_SUCCESS)
            previous_ = previous;
        set(command);
    }
    ~HttpsHandler() {
        if (previous_.empty()) RegDeleteKeyValueW(HKEY_CLASSES_ROOT, kKey, nullptr);
        else set(previous_);
    }
    HttpsHandler(const HttpsHandler&) = delete;
    HttpsHandler& operator=(const HttpsHandler&) = delete;

private:
    static constexpr wchar_t kKey[] = L"https\\shell\\open\\command";
    static void set(const std::wstring& command) {
        HKEY key;
        if (RegCreateKeyExW(HKEY_CLASSES_ROOT, kKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
            return;
        RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                       static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
    }
    std::wstring previous_;
};

}  // namespace outside
