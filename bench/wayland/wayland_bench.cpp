// The Wayland row of the benchmarks, on a headless sway (scripts/bench runs
// it under scripts/lib/with-sway): the real program clicking a native
// Wayland counter through the compositor's virtual pointer, beside a bare
// virtual-pointer loop of the bench's own that clicks as the program's top
// rate asks (63 clicks every 1 ms). The program's window (XWayland) is
// clicked through the compositor's pointer and typed into through its
// keyboard (a virtual keyboard of the bench's own); the point is recorded
// with `zembrul --record-right` while the bench's pointer rests on the counter.
//
// One measure per session: once the program has moved the pointer off its
// window, XWayland's own pointer no longer matches the compositor's (the jump
// reaches XWayland as relative motion) and a later click on the window lands
// elsewhere. Rows are appended to DIR/bench-wayland.{md,csv}.
//
// usage: zembrul_wayland_bench --program EXE --counter EXE --out DIR --measure bare|RATE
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
    std::string counterExe, measure;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--program") b.program = argv[i + 1];
        else if (a == "--counter") counterExe = argv[i + 1];
        else if (a == "--out") b.out = argv[i + 1];
        else if (a == "--measure") measure = argv[i + 1];
    }
    const int requested = measure == "bare" ? 0 : std::atoi(measure.c_str());
    if (b.program.empty() || counterExe.empty() || b.out.empty() || !std::getenv("SWAYSOCK") ||
        (measure != "bare" && requested <= 0))
        throw std::runtime_error(
            "usage: with-sway -- zembrul_wayland_bench --program EXE --counter EXE --out DIR --measure bare|RATE");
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
        if (wayland_test::run({b.program, "--stop"}) != 0) throw std::runtime_error("--stop failed");
        std::this_thread::sleep_for(300ms);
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
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zembrul_wayland_bench: %s\n", e.what());
        return 1;
    }
}
