// Pacing of the real Windows program, as a separate process: the bench shows
// a counter window of its own, starts zembrul.exe, records one left-click
// point over the counter, sets the rate and presses Start, then timestamps
// every left press the counter receives (QueryPerformanceCounter).
// Meanwhile a bare sleeper on the same period (a high-resolution waitable
// timer on absolute deadlines) notes how late it wakes: what the machine does
// to any timer at that moment.
//
// usage: zembrul_pacing_bench --program EXE [--out DIR] [--rate N] [--seconds S]
//        (paths as Windows paths; under Wine, Z:\... for the Unix tree)
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "shell/product.h"

// Last, so that its macros cannot rename anything declared by our headers.
#include <windows.h>

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace {

constexpr wchar_t kProgramClass[] = L"ZembrulMainWindow";
constexpr wchar_t kCounterClass[] = L"ZembrulPacingCounter";
// Well away from the program's window, which is centred and on top.
constexpr RECT kCounterRect{40, 40, 360, 240};
constexpr POINT kEdt1{87, 210};  // edt1's stored position in the client area

struct Options {
    std::wstring program;
    std::wstring out;
    int rate = 100;
    int seconds = 10;
};

double frequency() {
    static const double f = [] {
        LARGE_INTEGER v;
        QueryPerformanceFrequency(&v);
        return static_cast<double>(v.QuadPart);
    }();
    return f;
}

int64_t now() {
    LARGE_INTEGER v;
    QueryPerformanceCounter(&v);
    return v.QuadPart;
}

double msBetween(int64_t from, int64_t to) { return static_cast<double>(to - from) * 1000.0 / frequency(); }

std::wstring wide(const char* utf8) {
    std::wstring out(static_cast<size_t>(MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0)), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8, -1, out.data(), static_cast<int>(out.size()));
    out.resize(out.size() - 1);
    return out;
}

std::string narrow(const std::wstring& text) {
    std::string out(static_cast<size_t>(WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr)), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out.data(), static_cast<int>(out.size()), nullptr, nullptr);
    out.resize(out.size() - 1);
    return out;
}

std::string fmt(const char* format, double value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, value);
    return buf;
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return NAN;
    std::sort(v.begin(), v.end());
    const size_t rank = static_cast<size_t>(std::ceil(p / 100.0 * static_cast<double>(v.size())));
    return v[std::min(v.size() - 1, rank == 0 ? 0 : rank - 1)];
}

// The counter: a window on a thread of its own, so that presses are read the
// moment they arrive, whatever the driving thread is waiting for. The
// window class has no CS_DBLCLKS: every press arrives as WM_LBUTTONDOWN.
class Counter {
public:
    Counter() : times_(1u << 20) {
        ready_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        thread_ = CreateThread(nullptr, 0, &Counter::main, this, 0, &threadId_);
        WaitForSingleObject(ready_, 10000);
        if (!window_) throw std::runtime_error("cannot create the counter window");
    }
    ~Counter() {
        PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
        WaitForSingleObject(thread_, 5000);
        CloseHandle(thread_);
        CloseHandle(ready_);
    }

    POINT centre() const {
        return {(kCounterRect.left + kCounterRect.right) / 2, (kCounterRect.top + kCounterRect.bottom) / 2};
    }
    size_t count() const { return count_.load(std::memory_order_acquire); }
    // The press times so far, from `from` on.
    std::vector<int64_t> times(size_t from = 0) const {
        const size_t n = count();
        return {times_.begin() + static_cast<ptrdiff_t>(std::min(from, n)), times_.begin() + static_cast<ptrdiff_t>(n)};
    }

private:
    static DWORD WINAPI main(void* self) { return static_cast<Counter*>(self)->loop(); }

    static LRESULT CALLBACK proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
        if (msg == WM_LBUTTONDOWN) {
            auto* self = reinterpret_cast<Counter*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
            const int64_t t = now();
            const size_t n = self->count_.load(std::memory_order_relaxed);
            if (n < self->times_.size()) {
                self->times_[n] = t;
                self->count_.store(n + 1, std::memory_order_release);
            }
            return 0;
        }
        if (msg == WM_MOUSEACTIVATE) return MA_NOACTIVATE;  // leave the focus where it is
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }

    DWORD loop() {
        WNDCLASSW wc{};
        wc.lpfnWndProc = &Counter::proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        wc.lpszClassName = kCounterClass;
        RegisterClassW(&wc);
        HWND hwnd = CreateWindowExW(WS_EX_TOPMOST | WS_EX_NOACTIVATE, kCounterClass, L"clicks", WS_POPUP | WS_BORDER,
                                    kCounterRect.left, kCounterRect.top, kCounterRect.right - kCounterRect.left,
                                    kCounterRect.bottom - kCounterRect.top, nullptr, nullptr, wc.hInstance, nullptr);
        if (hwnd) {
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
            ShowWindow(hwnd, SW_SHOWNOACTIVATE);
            UpdateWindow(hwnd);
        }
        window_ = hwnd;
        SetEvent(ready_);
        MSG msg;
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
        if (hwnd) DestroyWindow(hwnd);
        return 0;
    }

    std::vector<int64_t> times_;
    std::atomic<size_t> count_{0};
    HANDLE ready_ = nullptr;
    HANDLE thread_ = nullptr;
    DWORD threadId_ = 0;
    std::atomic<HWND> window_{nullptr};
};

// Sleeps on `periodMs` deadlines for `spanMs` and returns how late each wake-up was, in ms.
std::vector<double> wakeupLateness(int spanMs, int periodMs) {
    HANDLE timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
    if (!timer) timer = CreateWaitableTimerW(nullptr, FALSE, nullptr);
    std::vector<double> late;
    const int64_t start = now();
    const int64_t period = static_cast<int64_t>(frequency() * periodMs / 1000.0);
    for (int64_t due = start + period; msBetween(start, due) <= spanMs; due += period) {
        const int64_t left = due - now();
        if (left > 0) {
            LARGE_INTEGER relative;
            relative.QuadPart = -static_cast<LONGLONG>(static_cast<double>(left) * 1e7 / frequency());
            SetWaitableTimer(timer, &relative, 0, nullptr, nullptr, FALSE);
            WaitForSingleObject(timer, static_cast<DWORD>(periodMs * 10));
        }
        late.push_back(std::max(0.0, msBetween(due, now())));
    }
    CloseHandle(timer);
    return late;
}

template <class Done>
bool waitFor(Done done, DWORD timeoutMs) {
    const ULONGLONG until = GetTickCount64() + timeoutMs;
    while (!done()) {
        if (GetTickCount64() >= until) return false;
        Sleep(10);
    }
    return true;
}

std::wstring textOf(HWND hwnd) {
    wchar_t buf[4096];
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(hwnd, WM_GETTEXT, std::size(buf), reinterpret_cast<LPARAM>(buf), SMTO_ABORTIFHUNG, 2000,
                             &length))
        return {};
    return std::wstring(buf, std::min<size_t>(length, std::size(buf) - 1));
}

struct Child {
    HWND hwnd;
    POINT at;  // in the parent's client area
    std::wstring cls;
    LONG_PTR style;
};

BOOL CALLBACK addChild(HWND hwnd, LPARAM list) {
    Child c{hwnd, {}, {}, GetWindowLongPtrW(hwnd, GWL_STYLE)};
    RECT r;
    GetWindowRect(hwnd, &r);
    c.at = {r.left, r.top};
    ScreenToClient(GetParent(hwnd), &c.at);
    wchar_t cls[64];
    GetClassNameW(hwnd, cls, 64);
    c.cls = cls;
    reinterpret_cast<std::vector<Child>*>(list)->push_back(c);
    return TRUE;
}

std::vector<Child> childrenOf(HWND parent) {
    std::vector<Child> found;
    EnumChildWindows(parent, addChild, reinterpret_cast<LPARAM>(&found));
    return found;
}

bool isEdit(const Child& c) { return lstrcmpiW(c.cls.c_str(), L"Edit") == 0; }

// One key, down or up, as the keyboard would send it.
void key(WORD vk, bool up) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    SendInput(1, &in, sizeof in);
}

// Wine takes the modifiers of a hot key from the key state, which follows
// a key only once the thread with the focus has read it: a pause after each.
void pressCtrl(WORD vk) {
    for (auto [k, up] : {std::pair{VK_CONTROL, false}, {static_cast<int>(vk), false}, {static_cast<int>(vk), true},
                         {VK_CONTROL, true}}) {
        key(static_cast<WORD>(k), up);
        Sleep(50);
    }
}

// The hot key as the system delivers it, when the real key press does not
// reach the program (under Wine only the last hot key of an id is kept).
void postHotKey(HWND program, WORD vk) {
    const ATOM id = GlobalFindAtomA("mykey_show");
    PostMessageW(program, WM_HOTKEY, id, MAKELPARAM(MOD_CONTROL, vk));
}

Options parse(int argc, wchar_t** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::wstring a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == L"--program" && hasValue) o.program = argv[++i];
        else if (a == L"--out" && hasValue) o.out = argv[++i];
        else if (a == L"--rate" && hasValue) o.rate = _wtoi(argv[++i]);
        else if (a == L"--seconds" && hasValue) o.seconds = _wtoi(argv[++i]);
        else throw std::runtime_error("usage: zembrul_pacing_bench --program EXE [--out DIR] [--rate N] [--seconds S]");
    }
    if (o.program.empty() || o.rate <= 0 || o.seconds <= 0) throw std::runtime_error("--program EXE is needed");
    return o;
}

class Program {
public:
    explicit Program(const std::wstring& exe) {
        STARTUPINFOW si{};
        si.cb = sizeof si;
        std::wstring commandLine = L"\"" + exe + L"\"";
        if (!CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &info_))
            throw std::runtime_error("cannot start " + narrow(exe) + " (error " + std::to_string(GetLastError()) + ")");
    }
    // Closing would open the product page; the bench ends it instead.
    ~Program() {
        TerminateProcess(info_.hProcess, 0);
        WaitForSingleObject(info_.hProcess, 5000);
        CloseHandle(info_.hThread);
        CloseHandle(info_.hProcess);
    }
    bool running() const { return WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT; }

private:
    PROCESS_INFORMATION info_{};
};

int run(const Options& o) {
    Counter counter;
    const int64_t launched = now();
    Program program(o.program);
    const std::wstring caption = wide(product::kWindowCaption);
    HWND window = nullptr;
    if (!waitFor([&] { return program.running() && (window = FindWindowW(kProgramClass, caption.c_str())) && IsWindowVisible(window); },
                 30000))
        throw std::runtime_error("the program's window did not show");
    std::printf("  window shown %.0f ms after CreateProcessW\n", msBetween(launched, now()));

    // Its controls, found by class and stored position.
    HWND memo = nullptr, edt1 = nullptr;
    for (const Child& c : childrenOf(window)) {
        if (!isEdit(c)) continue;
        if (c.style & ES_MULTILINE) memo = c.hwnd;
        else if (c.at.x == kEdt1.x && c.at.y == kEdt1.y) edt1 = c.hwnd;
    }
    HWND start = FindWindowExW(window, nullptr, L"Button", L"开始");
    if (!memo || !edt1 || !start) throw std::runtime_error("the program's memo, edt1 or Start button is missing");

    // A left-click point over the counter: the cursor there, then Ctrl+Q.
    const POINT target = counter.centre();
    SetCursorPos(target.x, target.y);
    const auto recorded = [&] { return textOf(memo).find(L"左键点击坐标") != std::wstring::npos; };
    const char* recordedBy = "a real Ctrl+Q";
    SetForegroundWindow(window);  // some thread must read the keys
    pressCtrl('Q');
    if (!waitFor(recorded, 1000)) {
        recordedBy = "a posted WM_HOTKEY Ctrl+Q";
        postHotKey(window, 'Q');
        if (!waitFor(recorded, 3000)) throw std::runtime_error("no point was recorded");
    }
    std::printf("  point recorded by %s: %s\n", recordedBy, narrow(textOf(memo)).c_str());
    SetCursorPos(target.x, target.y);  // put back, should the program have moved it

    const std::wstring rate = std::to_wstring(o.rate);
    SendMessageTimeoutW(edt1, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(rate.c_str()), SMTO_ABORTIFHUNG, 2000, nullptr);
    if (textOf(edt1) != rate) throw std::runtime_error("edt1 did not take the rate");

    const size_t before = counter.count();
    SendMessageTimeoutW(start, BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, 2000, nullptr);
    if (!waitFor([&] { return counter.count() > before; }, 3000)) throw std::runtime_error("no click reached the counter");

    const int64_t from = now();
    const int periodMs = static_cast<int>(std::lround(1000.0 / o.rate));
    const std::vector<double> late = wakeupLateness(o.seconds * 1000, periodMs);
    const int64_t until = now();
    std::vector<int64_t> presses;
    for (int64_t t : counter.times(before))
        if (t >= from && t <= until) presses.push_back(t);

    // Stop: the real Ctrl+Z first, the system's message if it does not arrive.
    const auto stopped = [&] {
        const size_t n = counter.count();
        Sleep(200);
        return counter.count() == n;
    };
    const char* stoppedBy = "a real Ctrl+Z";
    pressCtrl('Z');
    if (!waitFor(stopped, 1000)) {
        stoppedBy = "a posted WM_HOTKEY Ctrl+Z";
        postHotKey(window, 'Z');
        if (!waitFor(stopped, 3000)) throw std::runtime_error("the program did not stop");
    }
    std::printf("  stopped by %s\n", stoppedBy);

    // Each pass double-clicks the one point: pass k begins at press 2k.
    // The window opens at a press, which may be the second of a pass.
    std::vector<int64_t> passes;
    const size_t first = presses.size() > 1 && msBetween(presses[0], presses[1]) > periodMs / 2.0 ? 1 : 0;
    for (size_t i = first; i < presses.size(); i += 2) passes.push_back(presses[i]);
    if (passes.size() < 3) throw std::runtime_error("too few passes: " + std::to_string(passes.size()));
    const double span = msBetween(passes.front(), passes.back()) / 1000.0;
    const double measured = static_cast<double>(passes.size() - 1) / span;
    const double errorPct = 100.0 * (measured - o.rate) / o.rate;
    std::vector<double> dev;
    for (size_t i = 1; i < passes.size(); ++i) dev.push_back(std::fabs(msBetween(passes[i - 1], passes[i]) - periodMs));
    const double missed = 100.0 * static_cast<double>(std::count_if(late.begin(), late.end(), [&](double l) {
                              return l >= periodMs;
                          })) / static_cast<double>(late.size());

    const std::string measure = "passes/s at rate " + std::to_string(o.rate) + " under Wine (" + std::to_string(o.seconds) + " s)";
    const std::string figure = fmt("%.2f /s", measured) + " (" + fmt("%+.2f %%", errorPct) + ")";
    const std::string compared = std::to_string(passes.size()) + " passes, " + std::to_string(presses.size()) +
                                 " presses; gap deviation p99 " + fmt("%.2f ms", percentile(dev, 99)) + ", median " +
                                 fmt("%.2f ms", percentile(dev, 50)) + "; a bare " + std::to_string(periodMs) +
                                 " ms sleeper meanwhile woke late by p99 " + fmt("%.2f ms", percentile(late, 99)) +
                                 " and missed " + fmt("%.1f %%", missed) + " of ticks";
    const std::string met = std::fabs(errorPct) <= 5.0 ? "yes" : "no";
    std::printf("  %-44s %s\n\n| measure | figure | compared with | goal | met |\n|---|---|---|---|---|\n"
                "| %s | %s | %s | within 5 %% | %s |\n",
                measure.c_str(), figure.c_str(), measure.c_str(), figure.c_str(), compared.c_str(), met.c_str());

    if (!o.out.empty()) {
        CreateDirectoryW(o.out.c_str(), nullptr);
        std::ofstream md((o.out + L"\\bench-wine.md").c_str());
        md << "| measure | figure | compared with | goal | met |\n|---|---|---|---|---|\n"
           << "| " << measure << " | " << figure << " | " << compared << " | within 5 % | " << met << " |\n";
        std::ofstream csv((o.out + L"\\bench-wine.csv").c_str());
        csv << "name,value\n"
            << "wine_passes_per_s_rate_" << o.rate << "," << fmt("%.6g", measured) << "\n"
            << "wine_pacing_error_pct_rate_" << o.rate << "," << fmt("%.6g", errorPct) << "\n"
            << "wine_gap_deviation_ms_p99_rate_" << o.rate << "," << fmt("%.6g", percentile(dev, 99)) << "\n"
            << "wine_machine_wakeup_lateness_ms_p99," << fmt("%.6g", percentile(late, 99)) << "\n"
            << "wine_machine_missed_ticks_pct," << fmt("%.6g", missed) << "\n";
        std::ofstream gaps((o.out + L"\\bench-wine-gaps.csv").c_str());
        gaps << "pass,gap_ms\n";
        for (size_t i = 1; i < passes.size(); ++i) gaps << i << "," << fmt("%.3f", msBetween(passes[i - 1], passes[i])) << "\n";
    }
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    try {
        return run(parse(argc, argv));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zembrul_pacing_bench: %s\n", e.what());
        return 1;
    }
}
