// The Windows program's pacing and throughput, as a separate process under
// the system it runs on (scripts/bench --wine: Wine on a private X server).
// The bench shows a counter window of its own, starts zembrul.exe, records a
// right-click point over the counter with a real Ctrl+W, and then, for each
// measure, types the rate into edt1, presses Start (BM_CLICK, so the cursor
// stays where the point is) and stops with a real Ctrl+Z. Passes press the
// right button, burst timers the left one, so the two are told apart.
// Next to the program, in the same run: at rates 100, 500 and 1000 a bare
// pass loop of the program's pattern (a process of its own: the period on
// absolute deadlines, late ticks skipped, each tick SetCursorPos and a right
// double click in one SendInput, with a burst timer's nine left clicks above
// rate 500), a bare 1 ms high-resolution waitable-timer loop, and a bare
// clicker of 63 clicks per tick (one call per event, then one SendInput per
// tick), so the platform's own limit is in the same table. CPU is read from /proc (Z:\proc under Wine) for the
// program's process and for wineserver.
//
// usage: zembrul_pacing_bench --program EXE [--out DIR] [--rate N]...
//        (--rate: only the pacing at the rates given, 5 s each, each beside
//        the bare pass loop)
//        ZEMBRUL_PROGRAM_WINEDEBUG: WINEDEBUG for the program's process only
//        (+server: its requests to the Wine server, on its stderr)
//        (paths as Windows paths; under Wine, Z:\... for the Unix tree)
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "outside_user.h"
#include "proc_stat.h"
#include "shell/product.h"

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace {

using outside::msBetween;
using outside::now;
using outside::Press;

constexpr RECT kCounterRect{40, 40, 360, 240};  // away from the centred program
constexpr POINT kEdt1{87, 210};                  // stored positions in the client area
constexpr POINT kEdt2{49, 236};
constexpr POINT kRb1{15, 211};
constexpr POINT kRb2{15, 238};
constexpr int kBurstClicks = 63;  // seven burst timers of nine clicks

struct Options {
    std::wstring program;
    std::wstring out;
    std::vector<int> rates;  // only the pacing at these rates, when given
};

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

// CPU seconds (user + system) of the first Unix process whose name starts
// with `comm`, from Z:\proc; -1 when none is found. Wine names a program's
// process after its executable (cut to 15 characters); Debian's server is
// wineserver64.
double cpuSecondsOf(const std::string& comm) {
    WIN32_FIND_DATAW found;
    HANDLE dir = FindFirstFileW(L"Z:\\proc\\*", &found);
    if (dir == INVALID_HANDLE_VALUE) return -1;
    double seconds = -1;
    do {
        const std::wstring name = found.cFileName;
        if (name.empty() || name.find_first_not_of(L"0123456789") != std::wstring::npos) continue;
        std::ifstream commFile((L"Z:\\proc\\" + name + L"\\comm").c_str());
        std::string c;
        std::getline(commFile, c);
        if (c.compare(0, comm.size(), comm) != 0) continue;
        std::ifstream statFile((L"Z:\\proc\\" + name + L"\\stat").c_str());
        std::string stat((std::istreambuf_iterator<char>(statFile)), std::istreambuf_iterator<char>());
        unsigned long long ticks = 0;
        if (bench::cpuTicksOfStat(stat, ticks)) seconds = static_cast<double>(ticks) / 100.0;  // USER_HZ
        break;
    } while (FindNextFileW(dir, &found));
    FindClose(dir);
    return seconds;
}

struct Cpu {
    double program, server;
    static Cpu read(const std::string& program) { return {cpuSecondsOf(program), cpuSecondsOf("wineserver")}; }
};

// A loop on a high-resolution waitable timer with 1 ms absolute deadlines
// that skips the deadlines it missed, as the program's timers do; `tick`
// runs on each wake-up. Returns wake-ups per second.
template <class Tick>
double timerLoop(int spanMs, Tick tick, int periodMs = 1) {
    HANDLE timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
    if (!timer) timer = CreateWaitableTimerW(nullptr, FALSE, nullptr);
    const int64_t start = now();
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    const int64_t period = f.QuadPart / 1000 * periodMs;
    const int64_t end = start + f.QuadPart / 1000 * spanMs;
    int64_t due = start + period;
    long ticks = 0;
    while (due <= end) {
        const int64_t left = due - now();
        if (left > 0) {
            LARGE_INTEGER relative;
            relative.QuadPart = -left * 10000000 / f.QuadPart;
            if (relative.QuadPart == 0) relative.QuadPart = -1;
            SetWaitableTimer(timer, &relative, 0, nullptr, nullptr, FALSE);
            WaitForSingleObject(timer, 100);
        }
        tick();
        ++ticks;
        const int64_t t = now();
        due += period;
        if (due <= t) due += (t - due) / period * period + period;  // skip what was missed
    }
    CloseHandle(timer);
    return static_cast<double>(ticks) / (msBetween(start, now()) / 1000.0);
}

struct Row {
    std::string measure, figure, compared, goal, met;
};

class Bench {
public:
    explicit Bench(const Options& o)
        : options_(o), counters_{kCounterRect}, program_(o.program, outside::wide(product::kWindowCaption)) {}

    std::vector<Row> run() {
        const int64_t launched = now();
        if (!program_.waitWindow(30000)) throw std::runtime_error("the program's window did not show");
        SetEnvironmentVariableW(L"WINEDEBUG", L"-all");
        std::printf("  window shown %.0f ms after CreateProcessW\n", msBetween(launched, now()));
        memo_ = program_.memo();
        edt1_ = program_.controlAt(L"Edit", kEdt1);
        edt2_ = program_.controlAt(L"Edit", kEdt2);
        rb1_ = program_.controlAt(L"Button", kRb1);
        rb2_ = program_.controlAt(L"Button", kRb2);
        start_ = program_.control(L"Button", L"\u5f00\u59cb");  // 开始
        if (!memo_ || !edt1_ || !edt2_ || !rb1_ || !rb2_ || !start_)
            throw std::runtime_error("the program's memo, edit boxes, radio buttons or Start button are missing");

        const POINT target = counters_.centre(0);
        SetCursorPos(target.x, target.y);
        outside::pressCtrl('W');
        if (!outside::waitFor([&] { return outside::textOf(memo_).find(L"右键点击坐标") != std::wstring::npos; }, 5000))
            throw std::runtime_error("a real Ctrl+W recorded no point: the program holds no hot keys");
        std::printf("  point recorded by a real Ctrl+W: %s\n", outside::narrow(outside::textOf(memo_)).c_str());

        std::vector<Row> rows;
        if (!options_.rates.empty()) {
            for (int rate : options_.rates) {
                rows.push_back(pacing(rate, 5));
                rows.push_back(versusBare(rate));
            }
            return rows;
        }
        std::vector<Row> versus;
        for (auto [rate, seconds] : {std::pair{10, 10}, {100, 10}, {500, 5}, {1000, 5}}) {
            rows.push_back(pacing(rate, seconds));
            if (rate < 100) continue;
            versus.push_back(versusBare(rate));
        }
        rows.push_back(everySecond());
        rows.insert(rows.end(), versus.begin(), versus.end());
        const Throughput t = throughput();
        const Stops stops = stopLatency();

        const double bareTimer = timerLoop(3000, [] {});
        const Bare perEvent = bareClicker(false), perTick = bareClicker(true);
        rows[3] = pacing1000Against(rows[3], perEvent, perTick);  // rate 1000
        rows.push_back({"generated clicks/s at rate 5000 (3 s)", fmt("%.0f /s", t.generated),
                        "delivered within the run " + fmt("%.0f /s", t.delivered) + "; bare clicker " +
                            fmt("%.0f /s", perEvent.clicks) + " one call per event, " + fmt("%.0f /s", perTick.clicks) +
                            " one SendInput per tick (" + fmt("%.2f", t.generated / std::max(perEvent.clicks, perTick.clicks)) + "x)",
                        "≥ 0.9 × bare clicker", t.generated >= 0.9 * std::max(perEvent.clicks, perTick.clicks) ? "yes" : "no"});
        rows.push_back({"CPU per click at rate 5000", fmt("program %.1f µs", t.programUs) + fmt(", wineserver %.1f µs", t.serverUs),
                        "bare clicker: " + fmt("%.1f", perEvent.selfUs) + " + " + fmt("%.1f µs", perEvent.serverUs) +
                            " with one call per event, " + fmt("%.1f", perTick.selfUs) + " + " + fmt("%.1f µs", perTick.serverUs) +
                            " with one SendInput per tick (clicker + wineserver)",
                        "—", "—"});
        rows.push_back({"Ctrl+Z (real key) to the last press at rate 5000, p95 of " + std::to_string(stops.ms.size()),
                        fmt("%.1f ms", percentile(stops.ms, 95)),
                        "median " + fmt("%.1f ms", percentile(stops.ms, 50)) + ", max " + fmt("%.1f ms", percentile(stops.ms, 100)),
                        "≤ 20 ms", percentile(stops.ms, 95) <= 20 ? "yes" : "no"});
        rows.push_back({"bare 1 ms high-resolution waitable-timer loop (3 s)", fmt("%.1f ticks/s", bareTimer),
                        "the platform's own timer limit", "—", "—"});
        rows.push_back({"bare clicker, 63 clicks per 1 ms tick (3 s)",
                        fmt("%.1f ticks/s", perEvent.ticks) + " one call per event; " + fmt("%.1f ticks/s", perTick.ticks) +
                            " one SendInput per tick",
                        fmt("%.0f", perEvent.clicks) + " / " + fmt("%.0f clicks/s made", perTick.clicks), "—", "—"});
        return rows;
    }

private:
    struct Throughput {
        double generated, delivered, programUs, serverUs;
    };
    struct Stops {
        std::vector<double> ms;
    };
    struct Bare {
        double ticks, clicks, selfUs, serverUs;
    };

    void setText(HWND edit, const std::wstring& text) {
        SendMessageTimeoutW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()), SMTO_ABORTIFHUNG, 2000, nullptr);
        if (outside::textOf(edit) != text) throw std::runtime_error("an edit box did not take " + outside::narrow(text));
    }
    void press(HWND button) { SendMessageTimeoutW(button, BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, 2000, nullptr); }

    // Waits until no press has come for `quietMs`; the time of the last one.
    int64_t waitQuiet(DWORD quietMs) {
        size_t n = counters_.count();
        int64_t last = now();
        for (;;) {
            Sleep(quietMs);
            const size_t m = counters_.count();
            if (m == n) break;
            n = m;
        }
        const std::vector<Press> all = counters_.presses(n ? n - 1 : 0);
        return all.empty() ? last : all.back().time;
    }

    void stop() {
        outside::pressCtrl('Z');
        waitQuiet(300);
    }

    // Starts the current schedule; the first right press, which begins a pass.
    size_t startAndWaitForAPass() {
        const size_t before = counters_.count();
        press(start_);
        if (!outside::waitFor([&] {
                for (const Press& p : counters_.presses(before))
                    if (p.message == WM_RBUTTONDOWN) return true;
                return false;
            }, 5000))
            throw std::runtime_error("no pass reached the counter");
        const std::vector<Press> got = counters_.presses(before);
        for (size_t i = 0; i < got.size(); ++i)
            if (got[i].message == WM_RBUTTONDOWN) return before + i;
        return before;
    }

    // Passes begin at every other right press from `first` on; passes/s over
    // `seconds` from the first pass.
    struct Paced {
        double perSecond;
        size_t passes;
        double leftPerSecond;
    };
    Paced measure(size_t first, int seconds) {
        const Paced p = countPasses(first, seconds);
        stop();
        return p;
    }
    Paced countPasses(size_t first, int seconds) {
        Sleep(static_cast<DWORD>(seconds) * 1000 + 100);
        const std::vector<Press> all = counters_.presses(first);
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        const int64_t until = all.front().time + f.QuadPart * seconds;
        std::vector<int64_t> passes;
        size_t rights = 0, lefts = 0;
        for (const Press& p : all) {
            if (p.time > until) break;
            if (p.message == WM_RBUTTONDOWN) {
                if (rights++ % 2 == 0) passes.push_back(p.time);
            } else {
                ++lefts;
            }
        }
        if (passes.size() < 2) throw std::runtime_error("too few passes");
        const double span = msBetween(passes.front(), passes.back()) / 1000.0;
        return {static_cast<double>(passes.size() - 1) / span, passes.size(), static_cast<double>(lefts) / seconds};
    }

    Row pacing(int rate, int seconds) {
        setText(edt1_, std::to_wstring(rate));
        const Paced p = measure(startAndWaitForAPass(), seconds);
        const double error = 100.0 * (p.perSecond - rate) / rate;
        std::printf("  rate %d: %.2f passes/s\n", rate, p.perSecond);
        Row r{"passes/s at rate " + std::to_string(rate) + (rate > 500 ? ", bursts on" : "") + " (" + std::to_string(seconds) + " s)",
              fmt("%.2f /s", p.perSecond) + " (" + fmt("%+.2f %%", error) + ")",
              std::to_string(p.passes) + " passes" + (rate > 500 ? fmt("; burst clicks %.0f /s", p.leftPerSecond) : ""),
              "within 1 %", std::fabs(error) <= 1.0 ? "yes" : "no"};
        return r;
    }

    // The bare pass loop at a rate, as a process of its own clicking the
    // program's point; its passes counted as the program's are.
    Paced barePasses(int rate, int seconds) {
        const POINT target = counters_.centre(0);
        wchar_t self[MAX_PATH];
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        std::wstring commandLine = L"\"" + std::wstring(self) + L"\" --bare-pass " + std::to_wstring(rate) + L" " +
                                   std::to_wstring((seconds + 1) * 1000) + L" " + std::to_wstring(target.x) + L" " +
                                   std::to_wstring(target.y);
        STARTUPINFOW si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        const size_t before = counters_.count();
        if (!CreateProcessW(self, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
            throw std::runtime_error("cannot start the bare pass loop");
        size_t first = before;
        const bool started = outside::waitFor([&] {
            const std::vector<Press> got = counters_.presses(before);
            for (size_t i = 0; i < got.size(); ++i)
                if (got[i].message == WM_RBUTTONDOWN) {
                    first = before + i;
                    return true;
                }
            return false;
        }, 5000);
        const Paced p = started ? countPasses(first, seconds) : Paced{0, 0, 0};
        WaitForSingleObject(pi.hProcess, INFINITE);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        waitQuiet(300);
        if (!started) throw std::runtime_error("no pass of the bare pass loop reached the counter");
        std::printf("  bare pass loop at rate %d: %.2f passes/s\n", rate, p.perSecond);
        return p;
    }

    // Burst ticks per pass (nine left presses each) and the button events a
    // second (a pass's four, a burst tick's eighteen) of a measure.
    static double burstsPerPass(const Paced& p) { return p.leftPerSecond / 9.0 / p.perSecond; }
    static double eventsPerSecond(const Paced& p) { return p.perSecond * 4.0 + p.leftPerSecond * 2.0; }

    // The program against the bare pass loop at a rate, in three turns of
    // 3 s each (program then bare, bare then program, program then bare), so
    // that a change in the machine's load meets both alike; the median of
    // the turns' ratios. Above rate 500 the program's burst timer ticks on
    // its own (also inside a pass, when its pump finds it due) and the bare
    // loop's once a pass: the turns give the burst ticks per pass and the
    // ratio of button events a second too.
    Row versusBare(int rate) {
        constexpr int kSeconds = 3;
        std::vector<double> ratios, eventRatios;
        std::string turns, bursts;
        for (int turn = 0; turn < 3; ++turn) {
            Paced program{}, bare{};
            if (turn % 2 == 0) {
                program = programPasses(rate, kSeconds);
                bare = barePasses(rate, kSeconds);
            } else {
                bare = barePasses(rate, kSeconds);
                program = programPasses(rate, kSeconds);
            }
            ratios.push_back(program.perSecond / bare.perSecond);
            eventRatios.push_back(eventsPerSecond(program) / eventsPerSecond(bare));
            turns += (turns.empty() ? "" : "; ") + fmt("%.1f", program.perSecond) + fmt(" / %.1f", bare.perSecond);
            bursts += (bursts.empty() ? "" : "; ") + fmt("%.2f", burstsPerPass(program)) + fmt(" / %.2f", burstsPerPass(bare));
        }
        const double ratio = percentile(ratios, 50);
        std::string compared = "turns of 3 s, program / bare passes/s: " + turns;
        if (rate > 500)
            compared += "; burst ticks per pass, program / bare: " + bursts + "; button events/s, program / bare: " +
                        fmt("%.2fx", percentile(eventRatios, 50)) + " (median)";
        return {"passes/s at rate " + std::to_string(rate) + ": program / bare pass loop, median of 3 turns",
                fmt("%.2fx", ratio) + fmt(" (%.2f", *std::min_element(ratios.begin(), ratios.end())) +
                    fmt("–%.2fx)", *std::max_element(ratios.begin(), ratios.end())),
                compared, "≥ 0.9x", ratio >= 0.9 ? "yes" : "no"};
    }

    Paced programPasses(int rate, int seconds) {
        setText(edt1_, std::to_wstring(rate));
        return measure(startAndWaitForAPass(), seconds);
    }

    Row pacing1000Against(Row r, const Bare& perEvent, const Bare& perTick) {
        // At 1000 the goal under Wine is the bare clicker's tick rate, not 1 %.
        const double measured = std::atof(r.figure.c_str());
        const double bare = std::max(perEvent.ticks, perTick.ticks);
        r.compared += "; bare 63-click clicker " + fmt("%.1f ticks/s", bare);
        r.goal = "within 1 %, or at least the bare clicker's ticks/s";
        r.met = r.met == "yes" || measured >= bare ? "yes" : "no";
        return r;
    }

    Row everySecond() {
        press(rb2_);
        setText(edt2_, L"1");
        const Paced p = measure(startAndWaitForAPass(), 10);
        press(rb1_);
        const double error = 100.0 * (p.perSecond - 1.0);
        std::printf("  every 1 s: %.3f passes/s\n", p.perSecond);
        return {"passes/s, every 1 s (10 s)", fmt("%.3f /s", p.perSecond) + " (" + fmt("%+.2f %%", error) + ")",
                std::to_string(p.passes) + " passes", "within 1 %", std::fabs(error) <= 1.0 ? "yes" : "no"};
    }

    // Presses the system queued in [from, until), GetTickCount ms, whenever
    // they arrived: the counter may read them later than they were made.
    size_t sentBetween(size_t first, DWORD from, DWORD until) const {
        size_t n = 0;
        for (const Press& p : counters_.presses(first))
            if (p.sent - from < until - from) ++n;
        return n;
    }

    Throughput throughput() {
        setText(edt1_, L"5000");
        const size_t first = startAndWaitForAPass();
        Sleep(200);  // every burst timer running
        const Cpu before = Cpu::read("zembrul.exe");
        const DWORD from = GetTickCount();
        const size_t arrivedBefore = counters_.count();
        Sleep(3000);
        const size_t arrived = counters_.count() - arrivedBefore;
        const DWORD until = GetTickCount();
        const Cpu after = Cpu::read("zembrul.exe");
        stop();
        const double seconds = (until - from) / 1000.0;
        const double generated = static_cast<double>(sentBetween(first, from, until));
        std::printf("  rate 5000: %.0f generated, %.0f delivered clicks/s\n", generated / seconds, arrived / seconds);
        return {generated / seconds, arrived / seconds, (after.program - before.program) * 1e6 / generated,
                (after.server - before.server) * 1e6 / generated};
    }

    // From the real Ctrl+Z to the last press the program made, by the time
    // the system queued it (the counter may read it later).
    Stops stopLatency() {
        setText(edt1_, L"5000");
        Stops s;
        for (int i = 0; i < 10; ++i) {
            startAndWaitForAPass();
            Sleep(300);
            const size_t from = counters_.count();
            const DWORD pressed = GetTickCount();
            outside::pressCtrl('Z');
            waitQuiet(300);
            DWORD last = pressed;
            for (const Press& p : counters_.presses(from))
                if (static_cast<int32_t>(p.sent - last) > 0) last = p.sent;
            s.ms.push_back(static_cast<double>(last - pressed));
        }
        std::printf("  stop latency p95 %.1f ms\n", percentile(s.ms, 95));
        return s;
    }

    // The bare clicker runs as a process of its own (this program with
    // --bare-clicker), so that its CPU is its own, like the program's.
    Bare bareClicker(bool onePerTick) {
        const POINT target = counters_.centre(0);
        SetCursorPos(target.x, target.y);
        Sleep(100);
        wchar_t self[MAX_PATH];
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        std::wstring commandLine = L"\"" + std::wstring(self) + L"\" --bare-clicker " + (onePerTick ? L"per-tick" : L"per-event");
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE readEnd, writeEnd;
        CreatePipe(&readEnd, &writeEnd, &inherit, 0);
        SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOW si{};
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdOutput = writeEnd;
        si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
        PROCESS_INFORMATION pi{};
        const size_t first = counters_.count();
        const double server0 = cpuSecondsOf("wineserver");
        if (!CreateProcessW(self, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi))
            throw std::runtime_error("cannot start the bare clicker");
        CloseHandle(writeEnd);
        std::string out;
        char buf[256];
        DWORD n;
        while (ReadFile(readEnd, buf, sizeof buf, &n, nullptr) && n) out.append(buf, n);
        WaitForSingleObject(pi.hProcess, INFINITE);
        const double server1 = cpuSecondsOf("wineserver");
        CloseHandle(readEnd);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        // Its report: ticks/s, its CPU seconds, the first and last tick's time.
        double ticks = 0, cpu = 0;
        unsigned long from = 0, until = 0;
        if (std::sscanf(out.c_str(), "%lf %lf %lu %lu", &ticks, &cpu, &from, &until) != 4)
            throw std::runtime_error("the bare clicker said: " + out);
        waitQuiet(300);
        const double clicks = static_cast<double>(sentBetween(first, static_cast<DWORD>(from), static_cast<DWORD>(until) + 1));
        const double seconds = (until - from) / 1000.0;
        std::printf("  bare clicker (%s): %.1f ticks/s\n", onePerTick ? "one SendInput per tick" : "one call per event", ticks);
        return {ticks, clicks / seconds, cpu * 1e6 / std::max(clicks, 1.0), (server1 - server0) * 1e6 / std::max(clicks, 1.0)};
    }

    const Options& options_;
    outside::Counters counters_;
    outside::Program program_;
    HWND memo_ = nullptr, edt1_ = nullptr, edt2_ = nullptr, rb1_ = nullptr, rb2_ = nullptr, start_ = nullptr;
};

// The bare clicker's process: 63 clicks at the cursor every 1 ms tick for
// 3 s; prints ticks/s, its CPU seconds and its first and last tick's time.
int bareClickerMain(bool onePerTick) {
    std::vector<INPUT> tick(kBurstClicks * 2);
    for (size_t i = 0; i < tick.size(); ++i) {
        tick[i].type = INPUT_MOUSE;
        tick[i].mi.dwFlags = i % 2 ? MOUSEEVENTF_LEFTUP : MOUSEEVENTF_LEFTDOWN;
    }
    const DWORD from = GetTickCount();
    const double ticks = timerLoop(3000, [&] {
        if (onePerTick) {
            SendInput(static_cast<UINT>(tick.size()), tick.data(), sizeof(INPUT));
        } else {
            for (const INPUT& in : tick) mouse_event(in.mi.dwFlags, 0, 0, 0, 0);
        }
    });
    const DWORD until = GetTickCount();
    FILETIME c, e, k, u;
    GetProcessTimes(GetCurrentProcess(), &c, &e, &k, &u);
    const auto seconds = [](FILETIME t) {
        return static_cast<double>((static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7;
    };
    std::printf("%.3f %.4f %lu %lu\n", ticks, seconds(k) + seconds(u), static_cast<unsigned long>(from),
                static_cast<unsigned long>(until));
    return 0;
}

// The bare pass loop's process: the program's pattern at a rate for spanMs,
// at the point (x, y). Each tick SetCursorPos, then in one SendInput a
// right double click and, above rate 500, the nine left clicks of one burst
// timer, as the program's round does. Its period is the program's:
// 1000 / rate ms, rounded, at least 1.
int barePassMain(int rate, int spanMs, int x, int y) {
    const int period = std::max(1, static_cast<int>(std::lround(1000.0 / rate)));
    std::vector<INPUT> tick;
    for (DWORD flags : {MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP, MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP}) {
        INPUT in{};
        in.type = INPUT_MOUSE;
        in.mi.dwFlags = flags;
        tick.push_back(in);
    }
    if (rate > 500)
        for (int i = 0; i < 18; ++i) {
            INPUT in{};
            in.type = INPUT_MOUSE;
            in.mi.dwFlags = i % 2 ? MOUSEEVENTF_LEFTUP : MOUSEEVENTF_LEFTDOWN;
            tick.push_back(in);
        }
    timerLoop(spanMs, [&] {
        SetCursorPos(x, y);
        SendInput(static_cast<UINT>(tick.size()), tick.data(), sizeof(INPUT));
    }, period);
    return 0;
}

Options parse(int argc, wchar_t** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::wstring a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == L"--program" && hasValue) o.program = argv[++i];
        else if (a == L"--out" && hasValue) o.out = argv[++i];
        else if (a == L"--rate" && hasValue) o.rates.push_back(_wtoi(argv[++i]));
        else throw std::runtime_error("usage: zembrul_pacing_bench --program EXE [--out DIR] [--rate N]...");
    }
    if (o.program.empty()) throw std::runtime_error("--program EXE is needed");
    return o;
}

std::string table(const std::vector<Row>& rows) {
    std::string out = "| measure | figure | compared with | goal | met |\n|---|---|---|---|---|\n";
    for (const Row& r : rows) out += "| " + r.measure + " | " + r.figure + " | " + r.compared + " | " + r.goal + " | " + r.met + " |\n";
    return out;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    try {
        if (argc == 3 && std::wstring(argv[1]) == L"--bare-clicker") return bareClickerMain(std::wstring(argv[2]) == L"per-tick");
        if (argc == 6 && std::wstring(argv[1]) == L"--bare-pass")
            return barePassMain(_wtoi(argv[2]), _wtoi(argv[3]), _wtoi(argv[4]), _wtoi(argv[5]));
        // The program alone gets the Wine debug channels asked for.
        wchar_t debug[256];
        if (GetEnvironmentVariableW(L"ZEMBRUL_PROGRAM_WINEDEBUG", debug, 256) > 0) SetEnvironmentVariableW(L"WINEDEBUG", debug);
        const Options o = parse(argc, argv);
        std::vector<Row> rows;
        {
            Bench bench(o);
            rows = bench.run();
        }  // the program ends before the table is written
        const std::string md = table(rows);
        std::printf("\n%s", md.c_str());
        if (!o.out.empty()) {
            CreateDirectoryW(o.out.c_str(), nullptr);
            std::ofstream((o.out + L"\\bench-wine.md").c_str()) << md;
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zembrul_pacing_bench: %s\n", e.what());
        return 1;
    }
}
