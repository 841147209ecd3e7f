// The GNOME rows of the benchmarks, on a headless mutter (scripts/bench runs
// it under scripts/lib/with-mutter): the real program clicking a native
// Wayland counter through mutter's remote desktop, and in the same session a
// bare loop of the bench's own on the same interface (as many calls waiting
// for their answer as the program allows itself), which clicks as fast as
// mutter answers: once with clicks alone, once moving the pointer every
// millisecond as the program's passes do. The bench's pointer is a
// remote-desktop session of its own; the program's window (Xwayland) is
// clicked through it and typed into through Xwayland's test extension; the
// point is recorded with `zembrul --record-right` while the pointer rests
// on the counter. One program measure per session, as on sway.
// Rows are appended to DIR/bench-wayland.{md,csv}.
//
// usage: zembrul_gnome_bench --program EXE --counter EXE --out DIR --measure RATE
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "../../tests/gnome/mutter_pointer.h"
#include "../../tests/wayland/wayland_session.h"
#include "figures.h"
#include "../user.h"
#include "backends/gnome/gnome_desktop.h"
#include "shell/product.h"

namespace {

using namespace wayland_test;
using namespace std::chrono_literals;

constexpr unsigned kLeft = 0x110, kRight = 0x111;

int run(int argc, char** argv) {
    std::string program, counterExe, out, measure;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--program") program = argv[i + 1];
        else if (a == "--counter") counterExe = argv[i + 1];
        else if (a == "--out") out = argv[i + 1];
        else if (a == "--measure") measure = argv[i + 1];
    }
    const int requested = std::atoi(measure.c_str());
    if (program.empty() || counterExe.empty() || out.empty() || !std::getenv("MUTTER_SESSION") || requested <= 0)
        throw std::runtime_error("usage: with-mutter -- zembrul_gnome_bench --program EXE --counter EXE --out DIR --measure RATE");
    const std::string dir = std::getenv("XDG_RUNTIME_DIR");
    std::vector<std::pair<std::string, std::string>> rows;
    auto row = [&](const std::string& measure, const std::string& figure) {
        std::printf("  %-52s %s\n", measure.c_str(), figure.c_str());
        std::fflush(stdout);
        rows.push_back({measure, figure});
    };
    std::ofstream csv(out + "/bench-wayland.csv", std::ios::app);

    MutterPointer pointer;
    if (!pointer.ok()) throw std::runtime_error("mutter gave the bench no session: " + pointer.why());
    const int zembrul = spawn({program}, dir + "/zembrul.err");
    for (int k = 0; k < 150 && wayland_test::run({program, "--stop"}) != 0; ++k) std::this_thread::sleep_for(100ms);
    int wx = 0, wy = 0;
    if (!windowOrigin(product::kWindowCaption, wx, wy)) throw std::runtime_error("the program's window is not on X");
    // The counter on the monitor the window is not on (two of 1280 wide).
    const int counterX = wx < 1280 ? 1280 : 0;
    Counter counter(counterX ? "Meta-1" : "Meta-0", dir + "/presses.txt", counterExe);
    if (!counter.waitReady()) throw std::runtime_error("the counter did not come up");
    const int pointX = counterX + 640, pointY = 512;
    pointer.move(pointX, pointY);
    if (wayland_test::run({program, "--record-right"}) != 0) throw std::runtime_error("--record-right failed");

    bench::User user;
    user.useWindow(windowOf(product::kWindowCaption));
    const bench::Rect field = bench::storedRect("edt1"), start = bench::storedRect("Button2");
    pointer.click(wx + field.centreX(), wy + field.centreY());
    std::this_thread::sleep_for(300ms);
    user.replaceText(std::to_string(requested));
    user.sync();
    pointer.click(wx + start.centreX(), wy + start.centreY());
    const int64_t t0 = nowMs();
    std::this_thread::sleep_for(5000ms);
    if (wayland_test::run({program, "--stop"}) != 0) throw std::runtime_error("--stop failed");
    const int64_t stopped = nowMs();
    std::this_thread::sleep_for(500ms);
    const std::vector<Press> presses = counter.presses();
    stop(zembrul);
    const double passes = rate(presses, t0 + 1000, t0 + 4000, kRight) / 2;
    const double clicks = rate(presses, t0 + 1000, t0 + 4000);
    if (passes < 20)
        throw std::runtime_error("the typed rate did not reach the program's window (" + fmt("%.1f", passes) +
                                 " passes/s); no figures for the program");
    // When mutter made the last press (the counter may read it later).
    const int64_t last = presses.empty() ? stopped : presses.back().eventMs;
    if (requested < 5000) {
        row("GNOME: program at rate " + measure + ": passes/s",
            fmt("%.2f", passes) + " (" + fmt("%+.2f %%", (passes / requested - 1) * 100) + "; burst clicks " +
                fmt("%.0f", rate(presses, t0 + 1000, t0 + 4000, kLeft)) + "/s)");
        csv << "gnome_passes_per_s_" << measure << "," << passes << "\n";
        std::ofstream md(out + "/bench-wayland.md", std::ios::app);
        for (const auto& [m, f] : rows) md << "| " << m << " | " << f << " |\n";
        return 0;
    }

    // The bare loops in the same session, on the same point.
    auto bare = [&](bool moving) {
        const int64_t b0 = nowMs();
        pointer.bareClicks(3000, gnome::kMaxUnanswered, pointX, pointY, moving);
        std::this_thread::sleep_for(300ms);
        return rate(counter.presses(), b0 + 500, b0 + 2500);
    };
    const double bareMoving = bare(true), bareClicking = bare(false);
    row("GNOME: program at rate " + measure + ": delivered clicks/s",
        fmt("%.0f", clicks) + " (passes " + fmt("%.1f", passes) + "/s); bare loop moving every 1 ms " +
            fmt("%.0f", bareMoving) + " (" + fmt("%.2f", clicks / bareMoving) + "x), clicking only " +
            fmt("%.0f", bareClicking) + " (" + fmt("%.2f", clicks / bareClicking) + "x)");
    row("GNOME: --stop to the last press at rate " + measure, fmt("%.0f ms", static_cast<double>(last - stopped)));
    csv << "gnome_clicks_per_s_" << measure << "," << clicks << "\n"
        << "gnome_bare_moving_clicks_per_s," << bareMoving << "\n"
        << "gnome_bare_clicks_per_s," << bareClicking << "\n"
        << "gnome_stop_ms_" << measure << "," << (last - stopped) << "\n";
    std::ofstream md(out + "/bench-wayland.md", std::ios::app);
    for (const auto& [m, f] : rows) md << "| " << m << " | " << f << " |\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zembrul_gnome_bench: %s\n", e.what());
        return 1;
    }
}
