// The Wayland row of the benchmarks, on a headless sway (scripts/bench runs
// it under scripts/lib/with-sway): the real program clicking a native
// Wayland counter through the compositor's virtual pointer, beside a bare
// virtual-pointer loop of the bench's own that clicks as the program's top
// rate asks (63 clicks every 1 ms). The program's window (XWayland) is
// clicked through the compositor and typed into with XTest; points are recorded with
// `zembrul --record-right` while the bench's pointer rests on the counter.
//
// usage: zembrul_wayland_bench --program EXE --counter EXE --out DIR
#include <cmath>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "../../tests/wayland/wayland_session.h"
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

std::string fmt(const char* format, double v) {
    char b[64];
    std::snprintf(b, sizeof b, format, v);
    return b;
}

// Presses that arrived in [from, to), per second.
double rate(const std::vector<Press>& presses, int64_t from, int64_t to, unsigned button = 0) {
    long n = 0;
    for (const Press& p : presses)
        if (p.ms >= from && p.ms < to && (button == 0 || p.button == button)) ++n;
    return static_cast<double>(n) * 1000.0 / static_cast<double>(to - from);
}

int run(int argc, char** argv) {
    Bench b;
    std::string counterExe;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--program") b.program = argv[i + 1];
        else if (a == "--counter") counterExe = argv[i + 1];
        else if (a == "--out") b.out = argv[i + 1];
    }
    if (b.program.empty() || counterExe.empty() || b.out.empty() || !std::getenv("SWAYSOCK"))
        throw std::runtime_error("usage: with-sway -- zembrul_wayland_bench --program EXE --counter EXE --out DIR");
    const std::string dir = std::getenv("XDG_RUNTIME_DIR");

    // The counter fills the first output; the program's window goes to a
    // second one, where the bench's XTest user reaches it.
    sway("create_output");
    sway("output HEADLESS-2 resolution 1280x800 position 1280 0 scale 1");
    sway("for_window [shell=\"xwayland\"] \"floating enable, move container to output HEADLESS-2, focus\"");
    bench::User user;
    user.watchMaps();
    const int zembrul = spawn({b.program}, dir + "/zembrul.err");
    const unsigned long window = user.waitMapped(product::kWindowCaption, 15000);
    if (!window) throw std::runtime_error("the program's window did not appear");
    user.useWindow(window);
    for (int k = 0; k < 100 && wayland_test::run({b.program, "--stop"}) != 0; ++k) std::this_thread::sleep_for(100ms);
    Counter counter("HEADLESS-1", dir + "/presses.txt", counterExe);
    if (!counter.waitReady()) throw std::runtime_error("the counter did not come up");
    TestPointer pointer;
    if (!pointer.ok()) throw std::runtime_error("sway offers no virtual pointer");
    pointer.move(640, 400);

    std::printf("Wayland (headless sway, virtual pointer)\n");
    // The bare loop: what the compositor and the counter take at all.
    int64_t t0 = nowMs();
    const long ticks = pointer.pacedClicks(3000, 63);
    std::this_thread::sleep_for(300ms);
    const auto bare = counter.presses();
    if (!counter.alive()) throw std::runtime_error("the counter was dropped by the bare loop: " + readFile(dir + "/presses.txt.err"));
    b.row("bare virtual-pointer loop, 63 clicks / 1 ms: clicks/s",
          fmt("%.0f", rate(bare, t0 + 500, t0 + 2500)) + " (requested " + fmt("%.0f", ticks * 63 / 3.0) + ")");

    // A right-click point: passes press the right button, burst ticks the left.
    pointer.move(640, 400);
    if (wayland_test::run({b.program, "--record-right"}) != 0) throw std::runtime_error("--record-right failed");

    std::ofstream csv(b.out + "/bench-wayland.csv");
    csv << "measure,value\n";
    int wx = 0, wy = 0;
    if (!windowOrigin(product::kWindowCaption, wx, wy)) throw std::runtime_error("the program's window is not on X");
    // Clicks through the compositor, as the user's own pointer; keys through XTest.
    auto clickControl = [&](const std::string& name) {
        const bench::Rect r = bench::storedRect(name);
        pointer.click(wx + r.centreX(), wy + r.centreY());
    };
    for (int requested : {100, 1000, 5000}) {
        clickControl("edt1");
        user.replaceText(std::to_string(requested));
        clickControl("Button2");
        const int64_t start = nowMs();
        std::this_thread::sleep_for(5000ms);
        if (wayland_test::run({b.program, "--stop"}) != 0) throw std::runtime_error("--stop failed");
        std::this_thread::sleep_for(300ms);
        const auto presses = counter.presses();
        const double passes = rate(presses, start + 1000, start + 4000, 0x111) / 2;
        const double clicks = rate(presses, start + 1000, start + 4000);
        // The rate is typed with XTest; where that does not reach the window
        // the program runs at its stored 10, and the figures would lie.
        if (requested == 100 && passes < 50)
            throw std::runtime_error("the typed rate did not reach the program's window (" + fmt("%.1f", passes) +
                                     " passes/s at rate 100); no figures for the program");
        if (requested == 5000) {
            b.row("program at rate 5000: delivered clicks/s", fmt("%.0f", clicks));
            csv << "clicks_per_s_5000," << clicks << "\n";
        } else {
            b.row("program at rate " + std::to_string(requested) + ": passes/s",
                  fmt("%.1f", passes) + " (" + fmt("%+.1f %%", (passes / requested - 1) * 100) + ")");
            csv << "passes_per_s_" << requested << "," << passes << "\n";
        }
    }
    csv << "bare_clicks_per_s," << rate(bare, t0 + 500, t0 + 2500) << "\n";
    b.row("counter still connected after the bursts", counter.alive() ? "yes" : "no (dropped by the compositor)");
    stop(zembrul);

    std::ofstream md(b.out + "/bench-wayland.md");
    for (const Row& r : b.rows) md << "| " << r.measure << " | " << r.figure << " |\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zembrul_wayland_bench: %s\n", e.what());
        return 1;
    }
}
