// The Wayland row of the benchmarks, on a headless sway (scripts/bench runs
// it under scripts/lib/with-sway): the real program clicking a native
// Wayland counter through the compositor's virtual pointer, beside a bare
// virtual-pointer loop of the bench's own that clicks as the program's top
// rate asks (63 clicks every 1 ms). The program's window (XWayland) is
// clicked through the compositor's pointer and typed into through its
// keyboard (a virtual keyboard of the bench's own); the point is recorded
// with `zembrul --record-right` while the bench's pointer rests on the counter.
//
// One measure per session on sway, so that one leaves nothing behind for
// the next (a click on the window by one motion after the program's jump
// used to land elsewhere there; see the README). Rows are appended to
// DIR/bench-wayland.{md,csv}.
//
// On KWin (--measure kwin) one session holds the bare loop and the program
// at rate 5000 (XWayland's pointer stays right there).
//
// --measure stalls (sway or KWin, one session): for each rate tier, how
// long a native target may stop reading its events before the compositor
// drops it, and whether one that reads them only every 16 ms (once a frame
// at 60 Hz) keeps its connection.
//
// usage: zembrul_wayland_bench --program EXE --counter EXE --out DIR --measure bare|RATE|kwin|stalls
#include <sys/resource.h>

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "../../tests/wayland/wayland_session.h"
#include "figures.h"
#include "../user.h"
#include "shell/product.h"

namespace {

using namespace wayland_test;
using namespace std::chrono_literals;

struct Row {
    std::string measure, figure;
};

struct Bench {
    std::string program, out;
    std::vector<Row> rows;

    void row(const std::string& measure, const std::string& figure) {
        std::printf("  %-52s %s\n", measure.c_str(), figure.c_str());
        std::fflush(stdout);
        rows.push_back({measure, figure});
    }
};

std::string loadAverage() {
    const std::string text = readFile("/proc/loadavg");
    return text.substr(0, text.find(' '));
}

// `zembrul --stop` while the program clicks: how long the command takes to
// return, and how long after it returned the compositor handled the last
// press (the press's own event time on the counter's clock; how late the
// counter reads is its own matter), in ms.
struct StopTimes {
    int64_t toReturn = 0, lastPressAfter = 0;
};
StopTimes timedStop(const std::string& program, const Counter& counter) {
    const int64_t asked = nowMs();
    if (wayland_test::run({program, "--stop"}) != 0) throw std::runtime_error("--stop failed");
    const int64_t returned = nowMs();
    std::this_thread::sleep_for(300ms);
    return {returned - asked, counter.lastHandled() - returned};
}
std::string stopFigure(const StopTimes& t) {
    return fmt("%.0f", double(t.toReturn)) + " ms to return; the last press " + fmt("%.0f", double(t.lastPressAfter)) +
           " ms after it returned";
}

// Starts the program, waits until it takes commands and its window has
// settled; returns its process id and the window's origin on the X screen.
int startProgram(Bench& b, const std::string& dir, int& wx, int& wy) {
    const int zembrul = spawn({b.program}, dir + "/zembrul.err");
    for (int k = 0; k < 150 && wayland_test::run({b.program, "--stop"}) != 0; ++k) std::this_thread::sleep_for(100ms);
    if (!windowSettles(product::kWindowCaption, 10000ms)) throw std::runtime_error("the program's window did not settle");
    if (!windowOrigin(product::kWindowCaption, wx, wy)) throw std::runtime_error("the program's window is not on X");
    return zembrul;
}

// The first output that does not hold the window's origin.
OutputPlace outputBeside(const TestPointer& pointer, int wx, int wy, const char* noneMessage) {
    for (const OutputPlace& o : pointer.outputs())
        if (!(wx >= o.x && wx < o.x + o.width && wy >= o.y && wy < o.y + o.height)) return o;
    throw std::runtime_error(noneMessage);
}

// On KWin (scripts/lib/with-kwin), in one session: the bare fake-input loop
// with the program's own pattern at its top rate (each 1 ms a move to the
// right-click point, a right double click there, 63 left clicks), the
// program at rate 5000 with the same point, the bare loop again; the
// program is compared with the mean of the two bare runs around it, so that
// a change of load shows. (With a second point on another output the
// pointer crosses between two counters a thousand times a second, and KWin
// drops one of them on a loaded machine.)
int runKwin(Bench& b, const std::string& counterExe) {
    const std::string dir = std::getenv("XDG_RUNTIME_DIR");
    std::ofstream csv(b.out + "/bench-wayland.csv", std::ios::app);
    const std::string loadAtStart = loadAverage();
    int wx = 0, wy = 0;
    const int zembrul = startProgram(b, dir, wx, wy);
    TestPointer pointer;
    if (!pointer.ok()) throw std::runtime_error("KWin lends no fake input to the bench");
    const OutputPlace o = outputBeside(pointer, wx, wy, "KWin shows no output beside the program's window");
    Counter counter(o.name, dir + "/presses.txt", counterExe);
    if (!counter.waitReady()) throw std::runtime_error("the counter did not come up");
    const std::vector<TestPointer::PassPoint> pass = {{o.x + o.width / 2, o.y + o.height / 2, 0x111u}};
    pointer.move(pass[0].x, pass[0].y);
    if (wayland_test::run({b.program, "--record-right"}) != 0) throw std::runtime_error("--record-right failed");
    auto bare = [&](bool skipLate) {
        std::this_thread::sleep_for(500ms);
        const int64_t t0 = nowMs();
        pointer.pacedClicks(3000, 63, pass, skipLate);
        std::this_thread::sleep_for(300ms);
        return rate(counter.presses(), t0 + 500, t0 + 2500);
    };
    const double bare1 = bare(false);
    const double bareSkipping = bare(true);
    auto clickControl = [&](const std::string& name) {
        const bench::Rect r = bench::storedRect(name);
        pointer.click(wx + r.centreX(), wy + r.centreY());
    };
    clickControl("edt1");
    pointer.replaceText("5000");
    // XWayland may lose a press that comes with the motion onto its window:
    // when nothing starts, Start is clicked again, as a user would.
    const size_t before = counter.presses().size();
    for (int attempt = 0; attempt < 3; ++attempt) {
        clickControl("Button2");
        if (waitFor([&] { return counter.presses().size() > before; }, 1500ms)) break;
    }
    const int64_t start = nowMs();
    std::this_thread::sleep_for(5000ms);
    const StopTimes stopped = timedStop(b.program, counter);
    const auto presses = counter.presses();
    const double passes = rate(presses, start + 1000, start + 4000, 0x111) / 2;
    const double clicks = rate(presses, start + 1000, start + 4000);
    if (!counter.alive())
        throw std::runtime_error("KWin dropped a counter (it fell behind reading the clicks); no figures");
    if (passes < 20)
        throw std::runtime_error("the typed rate did not reach the program's window (" + fmt("%.1f", passes) +
                                 " passes/s, " + std::to_string(presses.size()) + " presses in all); no figures for the program");
    const double bare2 = bare(false);
    stop(zembrul);
    const double bareMean = (bare1 + bare2) / 2;
    b.row("KWin: program at rate 5000: delivered clicks/s",
          fmt("%.0f", clicks) + " (" + fmt("%.2f", clicks / bareMean) + " x the bare loop; passes " + fmt("%.1f", passes) +
              "/s)");
    b.row("KWin: bare fake-input loop, the program's pattern: clicks/s",
          fmt("%.0f", bareMean) + " (before " + fmt("%.0f", bare1) + ", after " + fmt("%.0f", bare2) +
              "; skipping late ticks as the program's timers do " + fmt("%.0f", bareSkipping) + ")");
    b.row("KWin: --stop at rate 5000", stopFigure(stopped));
    b.row("KWin: load average at the start", loadAtStart);
    b.row("KWin: counter still connected", counter.alive() ? "yes" : "no (dropped by the compositor)");
    csv << "kwin_clicks_per_s_5000," << clicks << "\n"
        << "kwin_bare_clicks_per_s," << bareMean << "\n"
        << "kwin_bare_skipping_clicks_per_s," << bareSkipping << "\n"
        << "kwin_ratio," << clicks / bareMean << "\n"
        << "kwin_stop_return_ms," << stopped.toReturn << "\n"
        << "kwin_stop_last_press_after_ms," << stopped.lastPressAfter << "\n";
    std::ofstream md(b.out + "/bench-wayland.md", std::ios::app);
    for (const Row& r : b.rows) md << "| " << r.measure << " | " << r.figure << " |\n";
    return 0;
}

// The stall measure. A fresh counter for each trial, fullscreen where the
// program clicks; a stall is taken as survived when the counter is still
// connected half a second after it; the longest survived one is found by
// doubling from 10 ms, then halving the gap to the first dropped one twice.
int runStalls(Bench& b, const std::string& counterExe) {
    const std::string dir = std::getenv("XDG_RUNTIME_DIR");
    const bool onSway = std::getenv("SWAYSOCK") != nullptr;
    const std::string who = onSway ? "sway" : "KWin";
    std::ofstream csv(b.out + "/bench-wayland.csv", std::ios::app);
    if (onSway) {
        sway("create_output");
        sway("output HEADLESS-2 resolution 1280x800 position 1280 0 scale 1");
        sway("for_window [shell=\"xwayland\"] \"floating enable, move container to output HEADLESS-1, focus\"");
    }
    std::unique_ptr<TestKeyboard> keyboard;
    if (onSway) keyboard = std::make_unique<TestKeyboard>();
    const std::string loadAtStart = loadAverage();
    int wx = 0, wy = 0;
    const int zembrul = startProgram(b, dir, wx, wy);
    TestPointer pointer;
    if (!pointer.ok()) throw std::runtime_error("the compositor lends the bench no pointer");
    const OutputPlace o = outputBeside(pointer, wx, wy, "no output beside the program's window");
    int trial = 0;
    const auto counterFor = [&](const std::string& slowness) {
        auto c = std::make_unique<Counter>(o.name, dir + "/stall-" + std::to_string(++trial) + ".txt", counterExe, slowness);
        if (!c->waitReady()) throw std::runtime_error("a counter did not come up");
        return c;
    };
    {
        auto first = counterFor("");
        pointer.move(o.x + o.width / 2, o.y + o.height / 2);
        if (wayland_test::run({b.program, "--record-right"}) != 0) throw std::runtime_error("--record-right failed");
    }
    const auto clickControl = [&](const std::string& name) {
        const bench::Rect r = bench::storedRect(name);
        pointer.click(wx + r.centreX(), wy + r.centreY());
    };
    for (int rate : {100, 500, 1000, 2000, 5000}) {
        wayland_test::run({b.program, "--stop"});
        clickControl("edt1");
        if (keyboard)
            keyboard->replaceText(std::to_string(rate));
        else
            pointer.replaceText(std::to_string(rate));
        clickControl("Button2");
        // Whether a target stalling `ms` once keeps its connection.
        const auto survives = [&](int ms) {
            auto c = counterFor("stall:" + std::to_string(ms));
            waitFor([&] { return c->stalled() || !c->alive(); }, std::chrono::milliseconds(ms + 10000));
            if (c->presses().empty()) throw std::runtime_error("the program's clicks did not reach a counter");
            std::this_thread::sleep_for(500ms);
            return c->alive();
        };
        int kept = 0, dropped = 0;
        for (int ms = 10; ms <= 5120; ms *= 2) {
            if (!survives(ms)) {
                dropped = ms;
                break;
            }
            kept = ms;
        }
        for (int k = 0; k < 2 && dropped > 0 && dropped - kept > 2; ++k) {
            const int mid = (kept + dropped) / 2;
            (survives(mid) ? kept : dropped) = mid;
        }
        bool framely = false;
        {
            auto c = counterFor("every:16");
            std::this_thread::sleep_for(3000ms);
            framely = c->alive() && !c->presses().empty();
        }
        const std::string figure =
            dropped == 0 ? "over " + std::to_string(kept) + " ms" : std::to_string(kept) + " ms (dropped at " + std::to_string(dropped) + ")";
        b.row(who + ": rate " + std::to_string(rate) + ": longest stall a target survives", figure);
        b.row(who + ": rate " + std::to_string(rate) + ": target reading every 16 ms", framely ? "kept" : "dropped");
        const std::string key = (onSway ? "sway" : "kwin") + std::string("_rate_") + std::to_string(rate);
        csv << key << "_stall_kept_ms," << kept << "\n"
            << key << "_stall_dropped_ms," << dropped << "\n"
            << key << "_every16_kept," << (framely ? 1 : 0) << "\n";
    }
    wayland_test::run({b.program, "--stop"});
    stop(zembrul);
    b.row(who + ": stalls: load average at the start", loadAtStart);
    std::ofstream md(b.out + "/bench-wayland.md", std::ios::app);
    for (const Row& r : b.rows) md << "| " << r.measure << " | " << r.figure << " |\n";
    return 0;
}

int run(int argc, char** argv) {
    Bench b;
    std::string counterExe, measure;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--program") b.program = argv[i + 1];
        else if (a == "--counter") counterExe = argv[i + 1];
        else if (a == "--out") b.out = argv[i + 1];
        else if (a == "--measure") measure = argv[i + 1];
    }
    if (measure == "kwin" && !b.program.empty() && !counterExe.empty() && !b.out.empty() && std::getenv("KWIN_SESSION"))
        return runKwin(b, counterExe);
    if (measure == "stalls" && !b.program.empty() && !counterExe.empty() && !b.out.empty())
        return runStalls(b, counterExe);
    const int requested = measure == "bare" ? 0 : std::atoi(measure.c_str());
    if (b.program.empty() || counterExe.empty() || b.out.empty() || !std::getenv("SWAYSOCK") ||
        (measure != "bare" && requested <= 0))
        throw std::runtime_error(
            "usage: with-sway -- zembrul_wayland_bench --program EXE --counter EXE --out DIR --measure bare|RATE\n"
            "       with-kwin -- zembrul_wayland_bench --program EXE --counter EXE --out DIR --measure kwin");
    const std::string dir = std::getenv("XDG_RUNTIME_DIR");

    // The program's window on the first output, the counter fills the second.
    sway("create_output");
    sway("output HEADLESS-2 resolution 1280x800 position 1280 0 scale 1");
    sway("for_window [shell=\"xwayland\"] \"floating enable, move container to output HEADLESS-1, focus\"");
    // The seat's keyboard first: XWayland binds one only when the seat has it.
    TestKeyboard keyboard;
    if (!keyboard.ok()) throw std::runtime_error("sway offers no virtual keyboard");
    // The program first, when it is measured: its window maps under the
    // compositor's pointer, which is where XWayland first learns of it.
    bench::User user;
    int zembrul = -1;
    if (measure != "bare") {
        user.watchMaps();
        zembrul = spawn({b.program}, dir + "/zembrul.err");
        if (!user.waitMapped(product::kWindowCaption, 15000)) throw std::runtime_error("the program's window did not appear");
        for (int k = 0; k < 100 && wayland_test::run({b.program, "--stop"}) != 0; ++k) std::this_thread::sleep_for(100ms);
    }
    Counter counter("HEADLESS-2", dir + "/presses.txt", counterExe);
    if (!counter.waitReady()) throw std::runtime_error("the counter did not come up");
    TestPointer pointer;
    if (!pointer.ok()) throw std::runtime_error("sway offers no virtual pointer");
    const int pointX = 1920, pointY = 400;
    pointer.move(pointX, pointY);
    std::ofstream csv(b.out + "/bench-wayland.csv", std::ios::app);
    auto counterRow = [&] {
        b.row("counter still connected after " + (measure == "bare" ? std::string("the bare loop") : "rate " + measure), counter.alive() ? "yes" : "no (dropped by the compositor)");
    };

    if (measure == "bare") {
        // What the compositor and the counter take at all.
        const int64_t t0 = nowMs();
        const long ticks = pointer.pacedClicks(3000, 63);
        std::this_thread::sleep_for(300ms);
        const double clicks = rate(counter.presses(), t0 + 500, t0 + 2500);
        b.row("bare virtual-pointer loop, 63 clicks / 1 ms: clicks/s",
              fmt("%.0f", clicks) + " (requested " + fmt("%.0f", ticks * 63 / 3.0) + ")");
        csv << "bare_clicks_per_s," << clicks << "\n";
        counterRow();
    } else {
        // A right-click point: passes press the right button, burst ticks the left.
        pointer.move(pointX, pointY);
        if (wayland_test::run({b.program, "--record-right"}) != 0) throw std::runtime_error("--record-right failed");
        int wx = 0, wy = 0;
        if (!windowOrigin(product::kWindowCaption, wx, wy)) throw std::runtime_error("the program's window is not on X");
        auto clickControl = [&](const std::string& name) {
            const bench::Rect r = bench::storedRect(name);
            pointer.click(wx + r.centreX(), wy + r.centreY());
        };
        clickControl("edt1");
        keyboard.replaceText(std::to_string(requested));
        clickControl("Button2");
        const int64_t start = nowMs();
        std::this_thread::sleep_for(5000ms);
        const StopTimes stopped = timedStop(b.program, counter);
        const auto presses = counter.presses();
        stop(zembrul);
        const double passes = rate(presses, start + 1000, start + 4000, 0x111) / 2;
        const double bursts = rate(presses, start + 1000, start + 4000, 0x110);
        const double clicks = rate(presses, start + 1000, start + 4000);
        // Where the typing did not arrive the program runs at its stored 10,
        // and the figures would lie.
        if (passes < 20)
            throw std::runtime_error("the typed rate did not reach the program's window (" + fmt("%.1f", passes) +
                                     " passes/s); no figures for the program");
        if (requested >= 5000) {
            b.row("program at rate " + measure + ": delivered clicks/s",
                  fmt("%.0f", clicks) + " (passes " + fmt("%.1f", passes) + "/s, burst clicks " + fmt("%.0f", bursts) + "/s)");
            csv << "clicks_per_s_" << measure << "," << clicks << "\n";
            b.row("--stop at rate " + measure, stopFigure(stopped));
            csv << "stop_return_ms_" << measure << "," << stopped.toReturn << "\n"
                << "stop_last_press_after_ms_" << measure << "," << stopped.lastPressAfter << "\n";
        } else {
            b.row("program at rate " + measure + ": passes/s",
                  fmt("%.1f", passes) + " (" + fmt("%+.1f %%", (passes / requested - 1) * 100) + "; burst clicks " +
                      fmt("%.0f", bursts) + "/s)");
            csv << "passes_per_s_" << measure << "," << passes << "\n";
        }
        counterRow();
    }

    std::ofstream md(b.out + "/bench-wayland.md", std::ios::app);
    for (const Row& r : b.rows) md << "| " << r.measure << " | " << r.figure << " |\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // The bench's own loop runs at the usual priority, beside the program;
    // only the counters keep the lift the session gave (see wayland_session).
    if (const char* lift = std::getenv("ZEMBRUL_LIFTED"); lift && *lift)
        setpriority(PRIO_PROCESS, 0, getpriority(PRIO_PROCESS, 0) + std::atoi(lift));
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zembrul_wayland_bench: %s\n", e.what());
        return 1;
    }
}
