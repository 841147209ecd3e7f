// The real program on a headless mutter (scripts/lib/with-mutter), as a
// user of a GNOME Wayland session drives it: points recorded by `zembrul
// --record-left/--record-right` from key bindings while the pointer rests
// over a native Wayland window, Start clicked with the pointer, stopped by
// `zembrul --stop`. A native click counter says what arrived; mutter's bus
// says which remote-desktop sessions exist. The test moves the pointer
// through a remote-desktop session of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <signal.h>
#include <atomic>
#include <sstream>
#include <thread>

#include "../wayland/wayland_session.h"
#include "backends/gnome/xwayland_pointer.h"
#include "mutter_pointer.h"
#include "shell/product.h"
#include "user.h"
#include "virtual_monitor.h"

namespace {

using namespace wayland_test;
using namespace std::chrono_literals;

constexpr unsigned kLeft = 0x110, kRight = 0x111;
// mutter's two virtual monitors, side by side.
constexpr int kMonitorWidth = 1280;

// What a shell command prints on its standard output.
std::string outputOf(const std::string& command) {
    char name[] = "/tmp/zembrul-output.XXXXXX";
    const int fd = mkstemp(name);
    close(fd);
    run({"sh", "-c", command + " > \"$0\"", name});
    const std::string text = readFile(name);
    unlink(name);
    return text;
}

// The connector of a monitor beyond mutter's first two, as its display
// configuration names them; empty when there is none.
std::string addedOutput() {
    const std::string text =
        outputOf("gdbus call --session --dest org.gnome.Mutter.DisplayConfig --object-path "
                 "/org/gnome/Mutter/DisplayConfig --method org.gnome.Mutter.DisplayConfig.GetCurrentState");
    // Each monitor begins ((connector, vendor, product, serial), modes...
    for (size_t at = text.find("(('"); at != std::string::npos; at = text.find("(('", at + 3)) {
        const std::string connector = text.substr(at + 3, text.find('\'', at + 3) - at - 3);
        if (connector != "Meta-0" && connector != "Meta-1") return connector;
    }
    return {};
}

// How many remote-desktop sessions mutter holds now, as its bus lists them.
int sessionsOnTheBus() {
    std::istringstream in(outputOf("gdbus introspect --session --dest org.gnome.Mutter.RemoteDesktop "
                                   "--object-path /org/gnome/Mutter/RemoteDesktop/Session"));
    int nodes = 0;
    for (std::string line; std::getline(in, line);)
        if (line.find("node ") != std::string::npos) ++nodes;
    return std::max(nodes - 1, 0);  // the first is the folder itself
}

// How many sessions the desktop portal holds for the process `pid`.
int portalSessionsOf(int pid) {
    char name[] = "/tmp/zembrul-portal.XXXXXX";
    const int fd = mkstemp(name);
    close(fd);
    // The portal names a session after its caller's bus name: ":1.42" is 1_42.
    const std::string script =
        "bus() { gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus "
        "--method \"org.freedesktop.DBus.$@\"; }\n"
        "for name in $(bus ListNames | grep -o \"':[0-9.]*'\" | tr -d \"'\"); do\n"
        "  [ \"$(bus GetConnectionUnixProcessID \"$name\" 2>/dev/null)\" = \"(uint32 $1,)\" ] || continue\n"
        "  gdbus introspect --session --dest org.freedesktop.portal.Desktop --object-path "
        "/org/freedesktop/portal/desktop/session/$(echo \"${name#:}\" | tr . _) 2>/dev/null\n"
        "done > \"$0\"\n";
    run({"sh", "-c", script, name, std::to_string(pid)});
    std::istringstream in(readFile(name));
    unlink(name);
    int sessions = 0;  // the program's own, below each folder
    for (std::string line; std::getline(in, line);)
        if (line.find("node zembrul") != std::string::npos) ++sessions;
    return sessions;
}

// Holds mutter's answers back, as a loaded mutter does: mutter stopped for
// 40 ms of every 50 while this lives.
class MutterHeldBack {
public:
    explicit MutterHeldBack(int pid)
        : thread_([this, pid] {
              while (!done_) {
                  kill(pid, SIGSTOP);
                  std::this_thread::sleep_for(40ms);
                  kill(pid, SIGCONT);
                  std::this_thread::sleep_for(10ms);
              }
          }) {}
    ~MutterHeldBack() {
        done_ = true;
        thread_.join();
    }

private:
    std::atomic<bool> done_{false};
    std::thread thread_;
};

// A call on a remote-desktop session, as dbus-monitor showed it.
struct SessionCall {
    std::string sender, member;
    std::vector<std::string> args;  // each value as printed
};

// The calls on remote-desktop sessions in dbus-monitor's output.
std::vector<SessionCall> sessionCalls(const std::string& text) {
    std::vector<SessionCall> calls;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("method call ", 0) == 0) {
            const auto field = [&](const std::string& name) {
                const size_t at = line.find(" " + name + "=");
                if (at == std::string::npos) return std::string();
                const size_t from = at + name.size() + 2;
                return line.substr(from, line.find_first_of(" ;", from) - from);
            };
            calls.push_back({field("sender"), field("member"), {}});
            continue;
        }
        std::istringstream words(line);
        std::string type, value;
        if (!calls.empty() && words >> type >> value) calls.back().args.push_back(value);
    }
    return calls;
}

class GnomeProgram : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("MUTTER_SESSION")) GTEST_SKIP() << "needs scripts/lib/with-mutter";
        dir = std::getenv("XDG_RUNTIME_DIR");
        pointer = std::make_unique<MutterPointer>();
        ASSERT_TRUE(pointer->ok()) << "mutter gave the test no remote-desktop session: " << pointer->why();
        // GNOME Shell starts in its overview, which takes every click:
        // Escape leaves it, as the user would.
        if (std::getenv("MUTTER_SHELL")) pointer->keys({{0xff1b}});
    }
    void TearDown() override {
        stop(program);
        if (HasFailure()) std::fprintf(stderr, "the program said:\n%s", readFile(dir + "/zembrul.err").c_str());
    }

    bool startProgram() {
        program = spawn({ZEMBRUL_PROGRAM}, dir + "/zembrul.err");
        const int64_t deadline = nowMs() + 15000;
        while (nowMs() < deadline && alive(program)) {
            if (run({ZEMBRUL_PROGRAM, "--stop"}) == 0) return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }

    // The counter fullscreen on the monitor the program's window is not on.
    void placeCounter() {
        ASSERT_TRUE(windowOrigin(product::kWindowCaption, wx, wy)) << "the program's window is not on the X server";
        counterX = wx < kMonitorWidth ? kMonitorWidth : 0;
        counter = std::make_unique<Counter>(counterX == 0 ? "Meta-0" : "Meta-1", dir + "/counter.txt", COUNTER_PROGRAM);
        ASSERT_TRUE(counter->waitReady());
    }

    // A motion inside the window before the click, as a hand on a mouse
    // comes to a button.
    void clickStart() {
        const bench::Rect start = bench::storedRect("Button2");
        pointer->move(wx + start.centreX() - 5, wy + start.centreY());
        pointer->click(wx + start.centreX(), wy + start.centreY());
    }

    // The rate typed into its field as the user types it: the field takes
    // the focus when clicked, and the keys then reach it through Xwayland.
    void typeRate(const std::string& rate) {
        bench::User user;
        user.useWindow(windowOf(product::kWindowCaption));
        const bench::Rect field = bench::storedRect("edt1");
        pointer->click(wx + field.centreX(), wy + field.centreY());
        std::this_thread::sleep_for(300ms);
        user.replaceText(rate);
        user.sync();
    }

    // Clicks Start once: true when something is clicked then.
    bool startClicking() {
        const size_t before = counter->presses().size();
        clickStart();
        return waitFor([&] { return counter->presses().size() > before; }, 5000ms);
    }

    // The two points of recordTwoPoints(), over the counter.
    void recordTwoPoints() {
        pointer->move(counterX + 300, 200);
        std::string error;
        ASSERT_EQ(run({ZEMBRUL_PROGRAM, "--record-left"}, &error), 0) << error;
        pointer->move(counterX + 900, 700);
        ASSERT_EQ(run({ZEMBRUL_PROGRAM, "--record-right"}, &error), 0) << error;
        ASSERT_TRUE(counter->presses().empty()) << "recording clicked";
    }

    // Whole passes at those points: left, left at the first, right, right
    // at the second.
    void expectWholePasses() {
        const std::vector<Press> presses = counter->presses();
        size_t k = 0;
        while (k < presses.size() && presses[k].button != kLeft) ++k;  // a pass may have begun before the counter saw it
        for (; k + 4 <= presses.size(); k += 4) {
            for (size_t j = 0; j < 4; ++j) {
                const Press& p = presses[k + j];
                const bool left = j < 2;
                EXPECT_EQ(p.button, left ? kLeft : kRight) << "press " << k + j;
                EXPECT_EQ(p.x, left ? 300 : 900) << "press " << k + j;
                EXPECT_EQ(p.y, left ? 200 : 700) << "press " << k + j;
            }
        }
    }

    // `zembrul --stop`; how many presses mutter made after the command
    // returned (by its own time of each press, not when the counter read
    // it), counted a second later. A count, not a time: on a loaded machine
    // mutter works through what it was sent before the stop as slowly as it
    // is let (how soon the last press comes is the bench's figure).
    size_t pressesAfterStop() {
        std::string error;
        EXPECT_EQ(run({ZEMBRUL_PROGRAM, "--stop"}, &error), 0) << error;
        const int64_t stopped = nowMs();
        std::this_thread::sleep_for(1000ms);
        const std::vector<Press> all = counter->presses();
        return std::count_if(all.begin(), all.end(), [&](const Press& p) { return p.eventMs > stopped; });
    }
    static bool portalStarts(std::string& why) {
        return run({"gdbus", "call", "--session", "--timeout", "15", "--dest", "org.freedesktop.portal.Desktop",
                    "--object-path", "/org/freedesktop/portal/desktop", "--method",
                    "org.freedesktop.DBus.Properties.Get", "org.freedesktop.portal.RemoteDesktop", "version"},
                   &why) == 0;
    }
    bool startProgramThroughThePortal() {
        setenv("ZEMBRUL_GNOME_PORTAL", "1", 1);
        const bool started = startProgram();
        unsetenv("ZEMBRUL_GNOME_PORTAL");
        return started;
    }

    // The program's window as Xwayland holds it (covered or not), its
    // pixels as a string; empty when it could not be taken.
    std::string windowShot(const std::string& name) {
        const std::string file = dir + "/" + name + ".rgb";
        const std::string command =
            "import -window " + std::to_string(windowOf(product::kWindowCaption)) + " -depth 8 'rgb:" + file + "'";
        return std::system(command.c_str()) == 0 ? readFile(file) : std::string();
    }

    // At rate 10 a stop leaves at most the rest of the pass it came into.
    static constexpr size_t kPassPresses = 4;

    std::string dir;
    std::unique_ptr<MutterPointer> pointer;
    int program = -1;
    int wx = 0, wy = 0;
    int counterX = 0;
    std::unique_ptr<Counter> counter;
};

TEST_F(GnomeProgram, RecordsOverANativeWindowClicksThereWithTheRightButtonsAndStopsAtOnce) {
    ASSERT_TRUE(startProgram()) << readFile(dir + "/zembrul.err");
    ASSERT_NO_FATAL_FAILURE(placeCounter());
    EXPECT_EQ(sessionsOnTheBus(), 1) << "a session before Start (only the test's own may exist)";

    ASSERT_NO_FATAL_FAILURE(recordTwoPoints());

    // Start at rate 10, the window's own.
    ASSERT_TRUE(startClicking()) << "a click on Start clicked nothing";
    EXPECT_EQ(sessionsOnTheBus(), 2) << "the program holds no session while clicking";
    ASSERT_TRUE(waitFor([&] { return counter->presses().size() >= 12; }, 10000ms));

    expectWholePasses();

    EXPECT_LE(pressesAfterStop(), kPassPresses) << "the clicks went on after the stop";
    // mutter ends it once it has taken the calls before the Stop.
    EXPECT_TRUE(waitFor([] { return sessionsOnTheBus() == 1; }, 5000ms)) << "the program's session outlived the clicking";
    EXPECT_TRUE(alive(program));

    // Closed while it clicks, as the user closes it: the session ends with
    // the program, which leaves cleanly (the sanitizer build would say
    // otherwise here).
    ASSERT_TRUE(startClicking()) << "the second Start clicked nothing";
    EXPECT_EQ(sessionsOnTheBus(), 2);
    bench::User user;
    user.useWindow(windowOf(product::kWindowCaption));
    user.closeWindow();
    EXPECT_EQ(waitExit(program, 10000ms), 0);
    program = -1;
    EXPECT_TRUE(waitFor([] { return sessionsOnTheBus() == 1; }, 5000ms)) << "the session outlived the program";
    const std::string said = readFile(dir + "/zembrul.err");
    EXPECT_EQ(said.find("Sanitizer"), std::string::npos) << said;
    EXPECT_EQ(said.find("runtime error"), std::string::npos) << said;
}

// Two points at rate 100 while mutter answers late (stopped 40 ms of
// every 50): passes that find no room are dropped whole. Every pass the
// counter sees is whole, and so is every pass the program sent on the bus
// (a Stop may end the last one between its points).
TEST_F(GnomeProgram, WithMuttersAnswersHeldBackEveryPassSentIsWhole) {
    const char* mutterPid = std::getenv("MUTTER_PID");
    if (!mutterPid) GTEST_SKIP() << "needs MUTTER_PID, which scripts/lib/with-mutter gives";
    ASSERT_TRUE(startProgram()) << readFile(dir + "/zembrul.err");
    ASSERT_NO_FATAL_FAILURE(placeCounter());
    ASSERT_NO_FATAL_FAILURE(recordTwoPoints());
    typeRate("100");

    const std::string log = dir + "/bus.txt";
    // The calls on the bus, as dbus-monitor (on stdout) shows them.
    const int watcher = spawn({"sh", "-c",
                               "exec dbus-monitor --session "
                               "\"type='method_call',interface='org.gnome.Mutter.RemoteDesktop.Session'\" > \"$0\"",
                               log},
                              log + ".err");
    ASSERT_TRUE(waitFor([&] { return !readFile(log).empty(); }, 5000ms)) << readFile(log + ".err");
    ASSERT_TRUE(startClicking()) << "a click on Start clicked nothing";
    {
        MutterHeldBack heldBack(std::atoi(mutterPid));
        std::this_thread::sleep_for(5000ms);
    }
    ASSERT_TRUE(waitFor([&] { return counter->presses().size() >= 40; }, 10000ms))
        << counter->presses().size() << " presses";
    std::string error;
    ASSERT_EQ(run({ZEMBRUL_PROGRAM, "--stop"}, &error), 0) << error;
    std::this_thread::sleep_for(1000ms);
    stop(watcher);

    expectWholePasses();
    const std::vector<SessionCall> all = sessionCalls(readFile(log));
    // The program's calls: its sender is the one that presses the right button.
    std::string sender;
    for (const SessionCall& c : all)
        if (c.member == "NotifyPointerButton" && !c.args.empty() && c.args[0] == "273") sender = c.sender;
    ASSERT_FALSE(sender.empty()) << "the program's calls were not seen on the bus";
    // A move is one call, or the walk of relative ones where there is no
    // screen cast: each run of motion calls is one, its arguments joined.
    std::vector<SessionCall> sent;
    bool moving = false;
    for (const SessionCall& c : all) {
        if (c.sender != sender) continue;
        // (The move by nothing that makes a session's first input is none.)
        if (c.member == "NotifyPointerMotionRelative" && c.args == std::vector<std::string>{"0", "0"}) continue;
        if (c.member.rfind("NotifyPointerMotion", 0) == 0) {
            if (!moving) sent.push_back({c.sender, "move", {""}});
            for (const std::string& a : c.args) sent.back().args[0] += a + " ";
            moving = true;
        } else if (c.member == "NotifyPointerButton") {
            sent.push_back(c);
            moving = false;
        }
    }
    // Each pass: a move, left down, up, down, up; a move, right down, up,
    // down, up.
    ASSERT_GE(sent.size(), 10u);
    EXPECT_EQ(sent[0].member, "move") << "presses before the first move";
    size_t passes = 0;
    for (size_t k = 0; k < sent.size(); k += 10) {
        const size_t left = sent.size() - k;
        for (size_t j = 0; j < std::min<size_t>(left, 10); ++j) {
            const SessionCall& c = sent[k + j];
            if (j % 5 == 0) {
                ASSERT_EQ(c.member, "move") << "call " << k + j << ": pass " << passes << " is not whole";
                ASSERT_EQ(c.args[0], sent[j].args[0]) << "call " << k + j << ": a move elsewhere";
                continue;
            }
            ASSERT_EQ(c.member, "NotifyPointerButton") << "call " << k + j << ": pass " << passes << " is not whole";
            ASSERT_EQ(c.args.size(), 2u);
            EXPECT_EQ(c.args[0], j < 5 ? "272" : "273") << "call " << k + j;
            EXPECT_EQ(c.args[1], j % 5 % 2 == 1 ? "true" : "false") << "call " << k + j;
        }
        // Only the last pass may end early, at a Stop between its points.
        if (left < 10) {
            EXPECT_EQ(left, 5u) << "the last pass ends within a point";
        }
        ++passes;
    }
    EXPECT_GT(passes, 20u);
    std::fprintf(stderr, "%zu passes sent over 5 s with mutter held back\n", passes);
}

// At the top rate the program sends what mutter takes and drops the rest,
// whole clicks and whole passes: nothing is left queued behind Stop, and no
// pass loses half its double click. (How many arrive, beside a bare loop on
// the same interface, is the bench's business.)
TEST_F(GnomeProgram, AtTheTopRateDropsWholePassesAndNothingIsQueuedBehindStop) {
    ASSERT_TRUE(startProgram()) << readFile(dir + "/zembrul.err");
    ASSERT_NO_FATAL_FAILURE(placeCounter());
    pointer->move(counterX + 640, 512);
    std::string error;
    // A right-click point: the passes press the right button, the burst
    // timers the left one.
    ASSERT_EQ(run({ZEMBRUL_PROGRAM, "--record-right"}, &error), 0) << error;

    typeRate("5000");
    ASSERT_TRUE(startClicking()) << "a click on Start clicked nothing";
    // The typed rate took: burst clicks (the left button) come only above
    // rate 500. Then a few hundred presses, so that the stop comes into
    // full flow.
    const auto counted = [&](unsigned button) {
        const std::vector<Press> all = counter->presses();
        return std::count_if(all.begin(), all.end(), [&](const Press& p) { return p.button == button; });
    };
    ASSERT_TRUE(waitFor([&] { return counted(kLeft) >= 200 && counted(kRight) >= 20; }, 10000ms))
        << "no burst clicks: the typed rate did not take (" << counted(kLeft) << " left, " << counted(kRight)
        << " right presses)";

    // Calls mutter had queued went on pressing for seconds after their
    // sender stopped (6,106 clicks in one run). The program lets at most 32
    // calls wait for mutter: a stop leaves those behind it, the rest of the
    // pass it came into, and a few presses either side of the command's
    // return.
    constexpr size_t kLeftBehindStop = 48;
    EXPECT_LE(pressesAfterStop(), kLeftBehindStop) << "presses queued behind the stop";
    const std::vector<Press> presses = counter->presses();
    size_t passes = 0;
    for (size_t k = 0; k < presses.size(); ++k) {
        EXPECT_EQ(presses[k].x, 640) << "press " << k;
        EXPECT_EQ(presses[k].y, 512) << "press " << k;
        if (presses[k].button != kRight) continue;
        ASSERT_LT(k + 1, presses.size());
        EXPECT_EQ(presses[k + 1].button, kRight) << "a pass's double click was split at press " << k;
        ++passes, ++k;
    }
    EXPECT_GT(passes, 0u);
    // mutter ends it once it has taken the calls before the Stop.
    EXPECT_TRUE(waitFor([] { return sessionsOnTheBus() == 1; }, 5000ms)) << "the program's session outlived the clicking";
}

// A monitor added while the program clicks (a virtual one, as a remote
// screen is added): the program makes its session again for the new
// layout and clicks on; a point then recorded on the new monitor (the
// pointer read over the whole of the grown screen) is clicked there, beside
// the first.
TEST_F(GnomeProgram, FollowsAMonitorAddedWhileItClicksAndClicksAPointRecordedOnIt) {
    if (std::system("command -v gst-launch-1.0 >/dev/null") != 0) GTEST_SKIP() << "needs gst-launch-1.0";
    ASSERT_TRUE(startProgram()) << readFile(dir + "/zembrul.err");
    ASSERT_NO_FATAL_FAILURE(placeCounter());
    gnome::XwaylandPointer xwayland;
    pointer->move(counterX + 300, 200);
    int32_t x = 0, y = 0;
    ASSERT_TRUE(xwayland.read(x, y, 2000));
    ASSERT_EQ(x, counterX + 300);
    ASSERT_EQ(y, 200);
    std::string error;
    ASSERT_EQ(run({ZEMBRUL_PROGRAM, "--record-right"}, &error), 0) << error;
    ASSERT_TRUE(startClicking()) << "a click on Start clicked nothing";

    int32_t width = 0, height = 0;
    ASSERT_TRUE(xwayland.screenSize(width, height));
    ASSERT_EQ(width, 2 * kMonitorWidth);
    auto added = std::make_unique<VirtualMonitor>(1024, 768);
    ASSERT_TRUE(added->ok()) << added->why();
    ASSERT_TRUE(waitFor([&] { return xwayland.screenSize(width, height) && width == 2 * kMonitorWidth + 1024; }, 10000ms))
        << "the screen did not grow (" << width << " wide): " << readFile(dir + "/virtual-monitor.err");
    ASSERT_TRUE(waitFor([&] { return readFile(dir + "/zembrul.err").find("monitors changed") != std::string::npos; },
                        5000ms))
        << "the program did not follow the new monitor";
    const size_t followed = counter->presses().size();
    EXPECT_TRUE(waitFor([&] { return counter->presses().size() >= followed + 8; }, 10000ms))
        << "no clicks after the monitor came";
    EXPECT_LE(pressesAfterStop(), kPassPresses);

    std::string output;
    ASSERT_TRUE(waitFor([&] { return !(output = addedOutput()).empty(); }, 5000ms)) << "mutter names no new monitor";
    Counter onTheNew(output, dir + "/counter2.txt", COUNTER_PROGRAM);
    ASSERT_TRUE(onTheNew.waitReady()) << readFile(dir + "/counter2.txt.err");
    // The test's own pointer made anew, with the new monitor in its casts;
    // where it went, as Xwayland says (what the program reads).
    pointer = std::make_unique<MutterPointer>();
    ASSERT_TRUE(pointer->ok()) << pointer->why();
    pointer->move(2 * kMonitorWidth + 500, 400);
    ASSERT_TRUE(xwayland.read(x, y, 2000));
    ASSERT_EQ(x, 2 * kMonitorWidth + 500);
    ASSERT_EQ(y, 400);
    ASSERT_EQ(run({ZEMBRUL_PROGRAM, "--record-left"}, &error), 0) << error;
    ASSERT_TRUE(startClicking()) << "a click on Start clicked nothing";
    ASSERT_TRUE(waitFor([&] { return onTheNew.presses().size() >= 8; }, 10000ms))
        << "no clicks on the new monitor " << output << " (" << onTheNew.presses().size() << ")";
    EXPECT_LE(pressesAfterStop(), kPassPresses);

    const std::vector<Press> there = onTheNew.presses();
    for (size_t k = 0; k < there.size(); ++k) {
        EXPECT_EQ(there[k].button, kLeft) << "press " << k;
        EXPECT_EQ(there[k].x, 500) << "press " << k;
        EXPECT_EQ(there[k].y, 400) << "press " << k;
    }
    const std::vector<Press> first = counter->presses();
    for (size_t k = 0; k < first.size(); ++k) {
        EXPECT_EQ(first[k].button, kRight) << "press " << k;
        EXPECT_EQ(first[k].x, 300) << "press " << k;
        EXPECT_EQ(first[k].y, 200) << "press " << k;
    }
    // The monitor goes again, for the tests after this one.
    added.reset();
    EXPECT_TRUE(waitFor([&] { return xwayland.screenSize(width, height) && width == 2 * kMonitorWidth; }, 10000ms));
}

// The user ends the session from the desktop (on GNOME Shell the screen-
// sharing indicator's stop button; here PipeWire going away, which ends the
// screen cast and mutter's session with it): clicking stops as Stop would,
// with a line saying why, and the next Start clicks again in a new session.
TEST_F(GnomeProgram, ASessionEndedFromOutsideStopsClickingAndTheNextStartMakesANewOne) {
    const char* pipewire = std::getenv("MUTTER_PIPEWIRE_PID");
    if (!pipewire) GTEST_SKIP() << "needs PipeWire, which scripts/lib/with-mutter starts";
    // The test's own pointer must outlive PipeWire: no screen cast for it.
    pointer = std::make_unique<MutterPointer>(true);
    ASSERT_TRUE(pointer->ok()) << pointer->why();
    ASSERT_TRUE(startProgram()) << readFile(dir + "/zembrul.err");
    ASSERT_NO_FATAL_FAILURE(placeCounter());
    pointer->move(counterX + 400, 300);
    std::string error;
    ASSERT_EQ(run({ZEMBRUL_PROGRAM, "--record-right"}, &error), 0) << error;
    ASSERT_TRUE(startClicking()) << "a click on Start clicked nothing";
    ASSERT_EQ(sessionsOnTheBus(), 2);

    ASSERT_EQ(kill(std::atoi(pipewire), SIGTERM), 0);
    ASSERT_TRUE(waitFor([&] { return sessionsOnTheBus() == 1; }, 5000ms)) << "mutter kept the program's session";
    ASSERT_TRUE(waitFor([&] { return readFile(dir + "/zembrul.err").find("clicking stopped") != std::string::npos; },
                        5000ms))
        << "the program did not say that clicking stopped";
    const size_t before = counter->presses().size();
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(counter->presses().size(), before) << "clicking went on";

    // Start again: a new session (relative moves now), at the same point.
    clickStart();
    ASSERT_TRUE(waitFor([&] { return counter->presses().size() >= before + 4; }, 5000ms)) << "the next Start clicked nothing";
    for (size_t k = before; k < counter->presses().size(); ++k) {
        const Press p = counter->presses()[k];
        EXPECT_EQ(p.button, kRight);
        EXPECT_EQ(p.x, 400);
        EXPECT_EQ(p.y, 300);
    }
    ASSERT_EQ(run({ZEMBRUL_PROGRAM, "--stop"}, &error), 0) << error;
}

// Where mutter's own remote desktop refuses a client, the program goes
// through the desktop portal's (told to here, by ZEMBRUL_GNOME_PORTAL=1),
// whose dialog asks the user first, at every Start. Answered with the
// keyboard through the test's own session on mutter: allowed, the program
// clicks at the recorded points in order and stops at once; refused, it
// clicks nothing and says why in its error box.
TEST_F(GnomeProgram, ThroughThePortalClicksOnlyOnceTheUserAllowsIt) {
    std::string why;
    if (!portalStarts(why)) GTEST_SKIP() << "the desktop portal's remote desktop does not start here: " << why;
    ASSERT_TRUE(startProgramThroughThePortal()) << readFile(dir + "/zembrul.err");
    ASSERT_NO_FATAL_FAILURE(placeCounter());
    ASSERT_NO_FATAL_FAILURE(recordTwoPoints());

    // The dialog (GNOME 43's) takes the keyboard focus with none of its
    // parts chosen: the monitors are a list in which the focus is the
    // choice, then comes the "Allow remote interaction" switch, and Share
    // (Alt+S) can be pressed once a monitor is chosen.
    constexpr uint32_t kShift = 0xffe1, kTab = 0xff09, kSpace = 0x20, kAlt = 0xffe9, kS = 0x73, kEscape = 0xff1b;
    // Space chooses the first monitor, Tab moves the choice to the second,
    // Tab again reaches the switch, Space turns it on; Shift+Tab twice
    // goes back to the first monitor, choosing it.
    std::vector<std::vector<uint32_t>> allow = {{kSpace}, {kTab}, {kTab}, {kSpace}};
    if (counterX == 0) allow.insert(allow.end(), {{kShift, kTab}, {kShift, kTab}});
    allow.push_back({kAlt, kS});
    // Nothing tells the test that the dialog is up (the portal's sessions
    // exist before it shows, and Xwayland's focus does not change): a wait
    // that was ample here (the keys took at 2.5 s in every run).
    constexpr auto kDialogShows = 2500ms;

    // The portal's session exists before its dialog shows: from then on a
    // loaded machine delays the dialog no more than it does here.
    clickStart();
    ASSERT_TRUE(waitFor([&] { return portalSessionsOf(program) == 1; }, 10000ms)) << "the portal was not asked";
    std::this_thread::sleep_for(kDialogShows);
    EXPECT_TRUE(counter->presses().empty()) << "clicks before the user allowed them";
    pointer->keys(allow);
    ASSERT_TRUE(waitFor([&] { return counter->presses().size() >= 12; }, 10000ms)) << "nothing clicked";
    expectWholePasses();
    EXPECT_EQ(portalSessionsOf(program), 1);

    EXPECT_LE(pressesAfterStop(), kPassPresses) << "the clicks went on after the stop";
    EXPECT_TRUE(waitFor([] { return sessionsOnTheBus() == 1; }, 5000ms)) << "the portal's session outlived the clicking";
    EXPECT_EQ(portalSessionsOf(program), 0);

    // Refused (Escape closes the dialog): no click, and the error box.
    const size_t before = counter->presses().size();
    clickStart();
    ASSERT_TRUE(waitFor([&] { return portalSessionsOf(program) == 1; }, 10000ms)) << "the portal was not asked";
    std::this_thread::sleep_for(kDialogShows);
    pointer->keys({{kEscape}});
    EXPECT_TRUE(waitFor([] { return windowOf(product::kApplicationTitle) != 0; }, 5000ms)) << "no error box";
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(counter->presses().size(), before) << "clicked without the user's leave";
    // (GNOME 43's portal leaves its own session on mutter behind here.)
    EXPECT_TRUE(waitFor([&] { return portalSessionsOf(program) == 0; }, 5000ms)) << "the refused session was left open";
    ASSERT_TRUE(alive(program));

    // The box closed, then the window, as the user closes them: a clean
    // exit (the sanitizer build would say otherwise here).
    bench::User user;
    user.useWindow(windowOf(product::kApplicationTitle));
    user.closeWindow();
    ASSERT_TRUE(waitFor([] { return windowOf(product::kApplicationTitle) == 0; }, 5000ms)) << "the box stayed";
    user.useWindow(windowOf(product::kWindowCaption));
    user.closeWindow();
    EXPECT_EQ(waitExit(program, 10000ms), 0);
    program = -1;
    const std::string said = readFile(dir + "/zembrul.err");
    EXPECT_EQ(said.find("Sanitizer"), std::string::npos) << said;
    EXPECT_EQ(said.find("runtime error"), std::string::npos) << said;
}

// Stop while the portal's dialog waits for the user: the window goes on
// working meanwhile (a point recorded shows in it at once), Stop is taken
// at once and the session being made is given up with its dialog: the
// user's Allow that comes later clicks nothing.
TEST_F(GnomeProgram, ThroughThePortalStopWhileItsDialogIsUpStopsAtOnceAndTheWindowRepaints) {
    std::string why;
    if (!portalStarts(why)) GTEST_SKIP() << "the desktop portal's remote desktop does not start here: " << why;
    ASSERT_TRUE(startProgramThroughThePortal()) << readFile(dir + "/zembrul.err");
    ASSERT_NO_FATAL_FAILURE(placeCounter());
    pointer->move(counterX + 300, 200);
    std::string error;
    ASSERT_EQ(run({ZEMBRUL_PROGRAM, "--record-right"}, &error), 0) << error;

    clickStart();
    ASSERT_TRUE(waitFor([&] { return portalSessionsOf(program) == 1; }, 10000ms)) << "the portal was not asked";
    std::this_thread::sleep_for(2500ms);  // the dialog shows (see the test above)
    const std::string before = windowShot("before");
    ASSERT_FALSE(before.empty());
    pointer->move(counterX + 900, 700);
    ASSERT_EQ(run({ZEMBRUL_PROGRAM, "--record-left"}, &error), 0) << "the window did not answer: " << error;
    std::string after;
    EXPECT_TRUE(waitFor(
        [&] {
            after = windowShot("after");
            return !after.empty() && after != before;
        },
        5000ms))
        << "the window did not repaint while the dialog was up";
    std::system(("import -window " + std::to_string(windowOf(product::kWindowCaption)) + " '" + dir +
                 "/while-the-dialog-is-up.png'").c_str());

    ASSERT_EQ(run({ZEMBRUL_PROGRAM, "--stop"}, &error), 0) << "Stop was not taken: " << error;
    EXPECT_TRUE(waitFor([&] { return portalSessionsOf(program) == 0; }, 5000ms))
        << "the session being made outlived the Stop";
    // What would have allowed it (the keys of the test above).
    constexpr uint32_t kTab = 0xff09, kSpace = 0x20, kAlt = 0xffe9, kS = 0x73;
    pointer->keys({{kSpace}, {kTab}, {kTab}, {kSpace}, {kAlt, kS}});
    std::this_thread::sleep_for(1000ms);
    EXPECT_TRUE(counter->presses().empty()) << "clicked after the Stop";
    EXPECT_EQ(portalSessionsOf(program), 0);
    EXPECT_EQ(windowOf(product::kApplicationTitle), 0u) << "an error box for a Stop";
    ASSERT_TRUE(alive(program));
}

}  // namespace
