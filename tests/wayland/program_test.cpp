// The real program on a headless sway (or a virtual KWin), driven as a user
// of a Wayland session would: points recorded by `zembrul --record-left/
// --record-right` from a key binding, or on KWin by Ctrl+Q/W themselves,
// while the pointer rests over a native Wayland window, Start pressed with
// the pointer, then stopped the same way. Two native click counters, one per
// output (on sway the second at scale 2), say what arrived.
// The test framework first: X headers define macros (None) it uses as names.
#include "wayland_session.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>

#include "user.h"
#include "shell/product.h"


namespace {

using namespace wayland_test;
using namespace std::chrono_literals;

constexpr unsigned kLeft = 0x110, kRight = 0x111;
// The test's own mark on a counter: a button the program never presses.
constexpr unsigned kMark = 0x113;

std::string socketPath() { return std::string(std::getenv("XDG_RUNTIME_DIR")) + "/zembrul/commands"; }

// Writes raw bytes to the program's socket, as a confused client would.
void sendRaw(const std::string& bytes) {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, socketPath().c_str(), sizeof a.sun_path - 1);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) (void)!send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    close(fd);
}

// Whether a comes no later than b by the compositor's event times (one
// clock for every client of one compositor, wrapping at 32 bits).
bool noLater(const Press& a, const Press& b) { return static_cast<int32_t>(b.time - a.time) >= 0; }

// One click of a pass as a counter sees it: which counter (0 the left one,
// 1 the right one), the button and where on that counter.
struct Expected {
    int counter;
    unsigned button;
    int x, y;
};

// What is wrong with a run of whole passes, each the double clicks of
// `pass` in turn; empty when nothing is. Every press is accounted for:
// button, place within 1 px, order (across counters by the compositor's
// event times).
std::string passesWrong(const std::vector<std::vector<Press>>& seen, const std::vector<Expected>& pass) {
    std::vector<std::vector<size_t>> own(seen.size());  // each counter's steps of a pass
    std::vector<Expected> steps;
    for (const Expected& e : pass)
        for (int k = 0; k < 2; ++k) own[e.counter].push_back(steps.size()), steps.push_back(e);
    size_t passes = SIZE_MAX;
    for (size_t c = 0; c < seen.size(); ++c) {
        if (own[c].empty()) {
            if (!seen[c].empty()) return "counter " + std::to_string(c) + " got presses meant for none";
            continue;
        }
        if (seen[c].size() % own[c].size() != 0 || (passes != SIZE_MAX && seen[c].size() / own[c].size() != passes)) {
            std::string first;
            for (size_t k = 0; k < seen[c].size() && k < 12; ++k)
                first += " " + std::to_string(seen[c][k].button) + "@" + std::to_string(seen[c][k].x) + "," +
                         std::to_string(seen[c][k].y);
            return "counter " + std::to_string(c) + " got " + std::to_string(seen[c].size()) +
                   " presses: passes are not whole (the first:" + first + ")";
        }
        passes = seen[c].size() / own[c].size();
        for (size_t k = 0; k < seen[c].size(); ++k) {
            const Press& p = seen[c][k];
            const Expected& e = steps[own[c][k % own[c].size()]];
            if (p.button != e.button || std::abs(p.x - e.x) > 1 || std::abs(p.y - e.y) > 1)
                return "counter " + std::to_string(c) + ", press " + std::to_string(k) + ": button " +
                       std::to_string(p.button) + " at " + std::to_string(p.x) + ", " + std::to_string(p.y) +
                       " where button " + std::to_string(e.button) + " at " + std::to_string(e.x) + ", " +
                       std::to_string(e.y) + " was due";
        }
    }
    // The press of step j of pass n, in the order the whole run was due.
    const auto at = [&](size_t n, size_t j) -> const Press& {
        const int c = steps[j].counter;
        const size_t rank = std::find(own[c].begin(), own[c].end(), j) - own[c].begin();
        return seen[c][n * own[c].size() + rank];
    };
    for (size_t n = 0; passes != SIZE_MAX && n < passes; ++n)
        for (size_t j = 0; j < steps.size(); ++j) {
            const bool last = j + 1 == steps.size();
            if (last && n + 1 == passes) break;
            if (!noLater(at(n, j), last ? at(n + 1, 0) : at(n, j + 1)))
                return "pass " + std::to_string(n) + " is out of order at its press " + std::to_string(j);
        }
    return {};
}

// The points recordPoints() records.
const std::vector<Expected> kTwoPoints = {{0, kLeft, 300, 200}, {1, kRight, 200, 150}};

// The compositor the session runs (with-sway or with-kwin): three outputs,
// the program's window on one, counters fullscreen on the other two.
class WaylandProgram : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("WAYLAND_DISPLAY")) GTEST_SKIP() << "needs scripts/lib/with-sway or with-kwin";
        dir = std::getenv("XDG_RUNTIME_DIR");
        if (std::getenv("SWAYSOCK")) {
            // The second output at scale 2 beside the first, the third below.
            ASSERT_TRUE(sway("create_output"));
            ASSERT_TRUE(sway("create_output"));
            ASSERT_TRUE(sway("output HEADLESS-2 resolution 1280x800 position 1280 0 scale 2"));
            ASSERT_TRUE(sway("output HEADLESS-3 resolution 1280x800 position 0 800 scale 1"));
            ASSERT_TRUE(sway("for_window [shell=\"xwayland\"] \"floating enable, move container to output HEADLESS-3\""));
        }
        // sway's seat gets a keyboard of the test's before the window maps
        // (XWayland binds one only when the seat has it); KWin's fake input
        // types on its own seat.
        if (std::getenv("SWAYSOCK")) keyboard = std::make_unique<TestKeyboard>();
        pointer = std::make_unique<TestPointer>();
        ASSERT_TRUE(pointer->ok()) << "the compositor offers no virtual pointer or fake input";
        outputs = pointer->outputs();
        ASSERT_EQ(outputs.size(), 3u);
        std::sort(outputs.begin(), outputs.end(), [](auto& a, auto& b) { return a.name < b.name; });
    }
    void TearDown() override {
        run({"sh", "-c", "cp \"$1\"/*.txt /tmp/w25/ 2>/dev/null; chmod 644 /tmp/w25/*.txt", "_", dir});  // DEBUG
        stop(program);
        if (HasFailure()) std::fprintf(stderr, "the program said:\n%s", readFile(dir + "/zembrul.err").c_str());
    }

    // Starts the program and waits until it takes commands (its window has
    // registered the hot keys) and its window has settled.
    bool startProgram() {
        program = spawn({ZEMBRUL_PROGRAM}, dir + "/zembrul.err");
        const int64_t deadline = nowMs() + 15000;
        while (nowMs() < deadline && alive(program)) {
            if (run({ZEMBRUL_PROGRAM, "--stop"}) == 0) return windowSettles(product::kWindowCaption, 10000ms);
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }

    // A counter fullscreen on each of the two outputs the program's window
    // is not on; `a` and `b` are their outputs.
    void placeCounters() {
        ASSERT_TRUE(windowOrigin(product::kWindowCaption, wx, wy)) << "the program's window is not on the X server";
        std::erase_if(outputs, [&](const OutputPlace& o) {
            return wx >= o.x && wx < o.x + o.width && wy >= o.y && wy < o.y + o.height;
        });
        ASSERT_EQ(outputs.size(), 2u);
        a = outputs[0];
        b = outputs[1];
        left = std::make_unique<Counter>(a.name, dir + "/left.txt", COUNTER_PROGRAM);
        right = std::make_unique<Counter>(b.name, dir + "/right.txt", COUNTER_PROGRAM);
        ASSERT_TRUE(left->waitReady());
        ASSERT_TRUE(right->waitReady());
    }

    // Clicks Start once, with the rate 10 the window comes with, and waits
    // for two whole passes (a double click at each point per pass; how fast
    // is the bench's business).
    void startAndWaitForTwoPasses() {
        reachAndClick("Button2");
        ASSERT_TRUE(waitFor([&] { return !left->presses().empty(); }, 5000ms)) << "a click on Start clicked nothing";
        ASSERT_TRUE(waitFor([&] { return left->presses().size() >= 4 && right->presses().size() >= 4; }, 10000ms));
        ASSERT_TRUE(left->alive() && right->alive());
    }

    // Clicks a control of the program's window (stored layout) with one
    // absolute motion onto it.
    void clickControl(const std::string& name) {
        const bench::Rect r = bench::storedRect(name);
        pointer->click(wx + r.centreX(), wy + r.centreY());
    }

    // Clicks a control after a motion inside the window, as a hand on a
    // mouse comes to it: XWayland's pointer is then where the compositor's
    // is, whatever the program's moves left behind (see
    // AClickByOneMotionAfterTheProgramsJumpHitsTheControl).
    void reachAndClick(const std::string& name) {
        const bench::Rect r = bench::storedRect(name);
        pointer->move(wx + r.centreX() - 5, wy + r.centreY());
        pointer->click(wx + r.centreX(), wy + r.centreY());
    }

    // Types a number into edt1 as the user does: a click into it, Ctrl+A,
    // BackSpace, the digits.
    void typeRate(const std::string& digits) {
        reachAndClick("edt1");
        if (keyboard) {
            ASSERT_TRUE(keyboard->ok()) << "sway offers no virtual keyboard";
            keyboard->replaceText(digits);
            return;
        }
        ASSERT_TRUE(pointer->replaceText(digits));
    }

    // After a stop: the presses on both counters end, a second without one
    // at most ten seconds on (how soon is the bench's business).
    bool clicksEnd() {
        size_t seen = 0;
        int64_t quietSince = nowMs();
        return waitFor(
            [&] {
                const size_t now = left->presses().size() + right->presses().size();
                if (now != seen) seen = now, quietSince = nowMs();
                return nowMs() - quietSince >= 1000;
            },
            10000ms);
    }

    // Every press so far landed on its counter at the point recorded there,
    // with the button recorded.
    void expectPressesAt(const Counter& counter, unsigned button, int x, int y) {
        for (const Press& p : counter.presses()) {
            EXPECT_EQ(p.button, button);
            EXPECT_EQ(p.x, x);
            EXPECT_EQ(p.y, y);
        }
    }

    // A counter's presses that the program made (the test's marks left out).
    static std::vector<Press> clicks(const Counter& counter) {
        std::vector<Press> out = counter.presses();
        std::erase_if(out, [](const Press& p) { return p.button == kMark; });
        return out;
    }
    size_t clickCount() const { return clicks(*left).size() + clicks(*right).size(); }

    // After the clicks have ended: the test presses its mark on each
    // counter and waits until each has read it. The compositor delivers in
    // order, so each counter then has read every press it was sent before,
    // however far behind it was (a loaded machine).
    void settle() {
        for (auto [counter, place] : {std::pair{left.get(), &a}, std::pair{right.get(), &b}}) {
            const auto marks = [counter] { return counter->presses().size() - clicks(*counter).size(); };
            const size_t before = marks();
            pointer->move(place->x + 5, place->y + 5);
            pointer->press(kMark, true);
            pointer->press(kMark, false);
            ASSERT_TRUE(waitFor([&] { return marks() > before; }, 60000ms)) << "a counter never read the test's mark";
        }
    }

    // Records the points of `pass` in turn, with the pointer over them
    // (the counter's place on the layout plus the point's on the counter).
    void recordPoints(const std::vector<Expected>& pass = kTwoPoints) {
        const size_t before = clickCount();
        for (const Expected& e : pass) {
            const OutputPlace& o = e.counter == 0 ? a : b;
            pointer->move(o.x + e.x, o.y + e.y);
            std::string error;
            ASSERT_EQ(run({ZEMBRUL_PROGRAM, e.button == kLeft ? "--record-left" : "--record-right"}, &error), 0) << error;
        }
        ASSERT_EQ(clickCount(), before) << "recording clicked";
    }

    // Clicks Start once, waits for `passes` left double clicks, stops with
    // the command and waits for the presses to end.
    void runPasses(size_t passes) {
        const size_t total = clickCount();
        reachAndClick("Button2");
        ASSERT_TRUE(waitFor([&] { return clickCount() > total; }, 5000ms)) << "a click on Start clicked nothing";
        waitFor([&] { return clickCount() >= total + 4 * passes; }, 20000ms);
        std::string error;
        ASSERT_EQ(run({ZEMBRUL_PROGRAM, "--stop"}, &error), 0) << error;
        ASSERT_TRUE(clicksEnd()) << "the clicks went on after --stop";
        ASSERT_NO_FATAL_FAILURE(settle());
        ASSERT_TRUE(left->alive() && right->alive())
            << readFile(dir + "/left.txt.err") << readFile(dir + "/right.txt.err");
    }

    std::string dir;
    std::unique_ptr<TestPointer> pointer;
    std::unique_ptr<TestKeyboard> keyboard;
    std::vector<OutputPlace> outputs;
    int program = -1;
    int wx = 0, wy = 0;  // the program's window on the layout
    OutputPlace a{}, b{};
    std::unique_ptr<Counter> left, right;
};

TEST_F(WaylandProgram, RecordsWhereThePointerIsOverNativeWindowsClicksThereAndStops) {
    ASSERT_TRUE(startProgram()) << readFile(dir + "/zembrul.err");
    ASSERT_NO_FATAL_FAILURE(placeCounters());

    // Garbage on the socket first: the program must shrug it off.
    sendRaw("record-left-and-more\n");
    sendRaw(std::string(5000, 'x'));
    sendRaw(std::string("\0\xff\n", 3));
    sendRaw("stop");  // no newline: not a command

    // At (300, 200) on the first output and (200, 150) on the second (on
    // sway at scale 2: 640 x 400 logical pixels).
    pointer->move(a.x + 300, a.y + 200);
    std::string error;
    ASSERT_EQ(run({ZEMBRUL_PROGRAM, "--record-left"}, &error), 0) << error;
    pointer->move(b.x + 200, b.y + 150);
    ASSERT_EQ(run({ZEMBRUL_PROGRAM, "--record-right"}, &error), 0) << error;
    ASSERT_TRUE(left->presses().empty() && right->presses().empty()) << "recording clicked";

    ASSERT_NO_FATAL_FAILURE(startAndWaitForTwoPasses());
    expectPressesAt(*left, kLeft, 300, 200);
    expectPressesAt(*right, kRight, 200, 150);

    ASSERT_EQ(run({ZEMBRUL_PROGRAM, "--stop"}, &error), 0) << error;
    // A middle click of the test's own, once --stop has answered, marks the
    // stop in the left counter's presses: the compositor hands a window its
    // presses in the order it handled them, however late the window reads.
    constexpr unsigned kMiddle = 274;
    pointer->move(a.x + 300, a.y + 200);
    pointer->press(kMiddle, true);
    pointer->press(kMiddle, false);
    EXPECT_TRUE(clicksEnd()) << "the clicks went on after --stop";
    const std::vector<Press> seen = left->presses();
    const auto marker = std::find_if(seen.begin(), seen.end(), [](const Press& p) { return p.button == kMiddle; });
    ASSERT_NE(marker, seen.end()) << "the test's own middle click did not reach the left counter";
    // At rate 10 a stop leaves at most the rest of the pass it came into:
    // the left point's double click at most; a pass after it would add two.
    EXPECT_LE(std::count_if(marker, seen.end(), [](const Press& p) { return p.button == kLeft; }), 2)
        << "a pass after the stop";
    EXPECT_TRUE(alive(program));
}

// A stop is performed at once: `zembrul --stop` reads no pointer position
// (it needs none), where a key that records a point reads one. The program
// reads the position with a surface of its own over the pointer, so the
// window under the pointer sees the pointer leave exactly when it reads: the
// compositor says so, however loaded the machine. (A read before a stop held
// a pass at the top rate some 200 ms on KWin; how soon a stop returns is the
// bench's figure.) At the top rate the clicks then end.
TEST_F(WaylandProgram, AStopReadsNoPointerAndEndsTheTopRate) {
    ASSERT_TRUE(startProgram()) << readFile(dir + "/zembrul.err");
    ASSERT_NO_FATAL_FAILURE(placeCounters());
    std::string error;
    // How often the pointer leaves the left counter while a command runs:
    // the pointer rests on it before (moved off and back where a read left
    // it outside), and any read is over when the command returns.
    const auto leavesDuring = [&](const std::string& command) {
        if (!waitFor([&] { return left->pointer().here; }, 1000ms)) {
            pointer->move(a.x + 310, a.y + 200);
            pointer->move(a.x + 300, a.y + 200);
        }
        EXPECT_TRUE(waitFor([&] { return left->pointer().here; }, 5000ms)) << "the pointer is not on the counter";
        const int before = left->pointer().leaves;
        EXPECT_EQ(run({ZEMBRUL_PROGRAM, command}, &error), 0) << error;
        std::this_thread::sleep_for(500ms);
        return left->pointer().leaves - before;
    };
    pointer->move(a.x + 300, a.y + 200);
    EXPECT_GE(leavesDuring("--record-left"), 1) << "recording a point read no pointer position";
    EXPECT_EQ(leavesDuring("--stop"), 0) << "--stop read where the pointer is";

    // Running at the top rate with the one point: passes and burst clicks
    // pour into one counter (a pointer crossing between two outputs a
    // thousand times a second on top of that got a counter dropped on a
    // loaded machine: one that falls behind reading is cut off by the
    // compositor, and then this run shows nothing).
    ASSERT_NO_FATAL_FAILURE(typeRate("5000"));
    clickControl("Button2");
    ASSERT_TRUE(waitFor([&] { return left->presses().size() >= 400; }, 10000ms))
        << "the clicks at rate 5000 did not come (" << left->presses().size() << ")";
    ASSERT_TRUE(left->alive()) << readFile(dir + "/left.txt.err");
    ASSERT_EQ(run({ZEMBRUL_PROGRAM, "--stop"}, &error), 0) << error;
    EXPECT_TRUE(clicksEnd()) << "the clicks went on after --stop";
    EXPECT_TRUE(alive(program));
}

// After the program has moved the pointer far away, a click that reaches its
// window by one absolute motion (a tablet, a touch screen, a remote desktop)
// lands on the control under it: XWayland's pointer is where the
// compositor's is.
TEST_F(WaylandProgram, AClickByOneMotionAfterTheProgramsJumpHitsTheControl) {
    ASSERT_TRUE(startProgram()) << readFile(dir + "/zembrul.err");
    ASSERT_NO_FATAL_FAILURE(placeCounters());
    std::string error;
    pointer->move(b.x + b.width - 40, b.y + 30);  // far from the window
    ASSERT_EQ(run({ZEMBRUL_PROGRAM, "--record-left"}, &error), 0) << error;
    const bench::Rect start = bench::storedRect("Button2");
    const int x = wx + start.left + start.width / 2, y = wy + start.top + start.height / 2;
    // Start is clicked after a motion inside the window, which puts
    // XWayland's pointer right whatever came before.
    pointer->move(x - 5, y);
    pointer->click(x, y);
    ASSERT_TRUE(waitFor([&] { return right->presses().size() >= 4; }, 5000ms)) << "nothing clicked";
    ASSERT_EQ(run({ZEMBRUL_PROGRAM, "--stop"}, &error), 0) << error;
    std::this_thread::sleep_for(300ms);
    const size_t stopped = right->presses().size();

    // One motion onto Start, then the press: clicking starts again, and
    // XWayland's own pointer is where the press was.
    pointer->click(x, y);
    EXPECT_TRUE(waitFor([&] { return right->presses().size() > stopped; }, 3000ms)) << "the click missed Start";
    ASSERT_EQ(run({ZEMBRUL_PROGRAM, "--stop"}, &error), 0) << error;
    int px = 0, py = 0;
    EXPECT_TRUE(x11Pointer(px, py) && px == x && py == y)
        << "XWayland's pointer went to " << px << ", " << py << " with the press at " << x << ", " << y;
}

// Where the desktop keeps global shortcuts for programs (KDE's, through the
// desktop portal), Ctrl+Q/W/Z reach the program whatever window has the
// focus: here the counters, native Wayland windows whose keys the X11 grabs
// never see.
TEST_F(WaylandProgram, DesktopShortcutsRecordOverNativeWindowsAndStop) {
    if (!std::getenv("KWIN_SESSION") || !std::getenv("DBUS_SESSION_BUS_ADDRESS"))
        GTEST_SKIP() << "the desktop portal's shortcuts are tried on KWin with its session bus";
    // Closing opens the product page: a stand-in opener takes it here.
    ASSERT_EQ(run({"sh", "-c", "mkdir -p \"$1/bin\" && printf '#!/bin/sh\\n' > \"$1/bin/xdg-open\" && chmod +x \"$1/bin/xdg-open\"",
                   "_", dir}),
              0);
    setenv("PATH", (dir + "/bin:" + std::getenv("PATH")).c_str(), 1);
    ASSERT_TRUE(startProgram()) << readFile(dir + "/zembrul.err");
    // Asks KWin's shortcut registry about the program's component: true
    // when its answer to `method` passes `check`, shell code on $answer.
    const auto registry = [](const std::string& method, const std::string& check) {
        return run({"sh", "-c",
                    "answer=$(gdbus call --session --dest org.kde.kglobalaccel --object-path /component/zembrul "
                    "--method org.kde.kglobalaccel.Component." +
                        method + ") && " + check}) == 0;
    };
    // Asks the system, not the program: the portal holds a session of this
    // very program (an earlier one's may linger in KWin's registry), and
    // KWin's shortcut registry holds the three keys.
    const auto held = [&] {
        return run({PORTAL_SESSION_OF, std::to_string(program), "zembrul"}) == 0 &&
               registry("shortcutNames",
                        "for n in record-left record-right stop; do "
                        "case \"$answer\" in *\"'$n'\"*) ;; *) exit 1 ;; esac; done");
    };
    ASSERT_TRUE(waitFor(held, 20000ms)) << "the portal or KWin never held the program's shortcuts";
    ASSERT_NO_FATAL_FAILURE(placeCounters());

    // The program reads where the pointer is with a surface of its own over
    // it, so the counter under the pointer sees it leave: then the key has
    // been taken, and the pointer may move on. The compositor may give the
    // counter the pointer a little after the move: the key waits for that.
    constexpr unsigned kCtrl = 29, kQ = 16, kW = 17, kZ = 44;  // evdev codes
    const auto recordWith = [&](unsigned key, const Counter& under) {
        if (!waitFor([&] { return under.pointer().here; }, 5000ms)) return false;
        const int before = under.pointer().leaves;
        return pointer->chord({kCtrl, key}) && waitFor([&] { return under.pointer().leaves > before; }, 5000ms);
    };
    pointer->move(a.x + 300, a.y + 200);
    ASSERT_TRUE(recordWith(kQ, *left)) << "Ctrl+Q over a native window did not reach the program";
    pointer->move(b.x + 200, b.y + 150);
    ASSERT_TRUE(recordWith(kW, *right)) << "Ctrl+W over a native window did not reach the program";
    ASSERT_TRUE(left->presses().empty() && right->presses().empty()) << "recording clicked";

    ASSERT_NO_FATAL_FAILURE(startAndWaitForTwoPasses());
    expectPressesAt(*left, kLeft, 300, 200);
    expectPressesAt(*right, kRight, 200, 150);

    // Ctrl+Z: the presses end.
    ASSERT_TRUE(pointer->chord({kCtrl, kZ}));
    EXPECT_TRUE(clicksEnd()) << "the clicks went on after Ctrl+Z";

    // Closed as the user closes it: the program leaves the bus and the
    // compositor cleanly (the sanitizer build would say otherwise here).
    bench::User user;
    const unsigned long window = windowOf(product::kWindowCaption);
    ASSERT_NE(window, 0u);
    user.useWindow(window);
    user.closeWindow();
    EXPECT_EQ(waitExit(program, 10000ms), 0);
    program = -1;
    const std::string said = readFile(dir + "/zembrul.err");
    EXPECT_EQ(said.find("Sanitizer"), std::string::npos) << said;
    EXPECT_EQ(said.find("runtime error"), std::string::npos) << said;
    // And the keys go back to the other programs: KWin no longer holds them.
    EXPECT_TRUE(waitFor([&] { return registry("isActive", "case \"$answer\" in *false*) ;; *) exit 1 ;; esac"); },
                        10000ms))
        << "Ctrl+Q/W/Z stay taken after the program ended";
}

// Every press of every pass reaches its point, at a rate where each pass
// follows a pause (10: the first move of each pass is made under the
// overlay on sway) and one where passes follow each other closely (100:
// only the first pass of a Start follows a pause). Two Starts at each
// rate: the first pass after Start counts as much as the others. Both
// points on one window (at scale 2), then one on each of two windows.
TEST_F(WaylandProgram, EveryPressOfEveryPassReachesItsPointInOrder) {
    ASSERT_TRUE(startProgram()) << readFile(dir + "/zembrul.err");
    ASSERT_NO_FATAL_FAILURE(placeCounters());
    const std::vector<Expected> oneWindow = {{1, kLeft, 300, 200}, {1, kRight, 500, 300}};
    for (const std::vector<Expected>* pass : {&oneWindow, &kTwoPoints}) {
        SCOPED_TRACE(pass == &kTwoPoints ? "a point on each counter" : "both points on one counter");
        if (pass != &oneWindow) {  // a program of its own for each list
            stop(program);
            ASSERT_TRUE(startProgram()) << readFile(dir + "/zembrul.err");
            ASSERT_TRUE(windowOrigin(product::kWindowCaption, wx, wy));
        }
        ASSERT_NO_FATAL_FAILURE(recordPoints(*pass));
        const size_t fromLeft = clicks(*left).size(), fromRight = clicks(*right).size();
        for (const char* rate : {"10", "100"}) {
            SCOPED_TRACE(std::string("rate ") + rate);
            ASSERT_NO_FATAL_FAILURE(typeRate(rate));
            for (int run = 0; run < 2; ++run) {
                ASSERT_NO_FATAL_FAILURE(runPasses(std::string(rate) == "10" ? 5 : 30));
                const std::vector<Press> l = clicks(*left), r = clicks(*right);
                ASSERT_EQ(passesWrong({{l.begin() + static_cast<long>(fromLeft), l.end()},
                                       {r.begin() + static_cast<long>(fromRight), r.end()}},
                                      *pass),
                          "");
            }
        }
    }
    EXPECT_TRUE(alive(program));
}

// The overlay made for a move gets no pointer: a button held through the
// compositor keeps the pointer with the window it was pressed on. And an
// output comes and goes, again and again, while such overlays are up and
// down (for a quarter of a second each pass). Afterwards no part of
// the overlay is left over the outputs (each counter gets the pointer when
// it comes), the program's connection is up, and every pass is whole again.
TEST_F(WaylandProgram, AnOverlayThePointerNeverEntersIsTakenDownAndClicksGoOn) {
    if (!std::getenv("SWAYSOCK")) GTEST_SKIP() << "moves under the overlay are made on wlroots compositors";
    // A fourth output inside the layout's box, so that the box, and with it
    // the absolute motions of the test's own pointer, stay as they are.
    ASSERT_TRUE(sway("create_output"));
    ASSERT_TRUE(sway("output HEADLESS-4 resolution 640x400 position 1280 400 scale 1"));
    ASSERT_TRUE(startProgram()) << readFile(dir + "/zembrul.err");
    ASSERT_NO_FATAL_FAILURE(placeCounters());
    ASSERT_NO_FATAL_FAILURE(recordPoints());
    ASSERT_NO_FATAL_FAILURE(typeRate("1"));
    reachAndClick("Button2");
    ASSERT_TRUE(waitFor([&] { return right->presses().size() == 2; }, 5000ms)) << "the first pass did not come";

    // Right after a pass, the middle button is held on the first counter
    // for two passes and more, while the fourth output goes and comes.
    constexpr unsigned kMiddle = 0x112;
    pointer->move(a.x + 500, a.y + 300);
    const int64_t held = nowMs();
    pointer->press(kMiddle, true);
    while (nowMs() - held < 2300) {
        ASSERT_TRUE(sway("output HEADLESS-4 disable"));
        std::this_thread::sleep_for(50ms);
        ASSERT_TRUE(sway("output HEADLESS-4 enable"));
        std::this_thread::sleep_for(50ms);
    }
    pointer->press(kMiddle, false);
    const int64_t released = nowMs();

    ASSERT_TRUE(waitFor([&] { return right->handledAfter(released) >= 4; }, 10000ms))
        << "the clicks did not go on after the button came up";
    std::string error;
    ASSERT_EQ(run({ZEMBRUL_PROGRAM, "--stop"}, &error), 0) << error;
    ASSERT_TRUE(clicksEnd());
    ASSERT_NO_FATAL_FAILURE(settle());

    // Before the hold and after it, whole passes at the recorded points.
    const auto split = [](const std::vector<Press>& all, int64_t from, int64_t to) {
        std::vector<Press> out;
        for (const Press& p : all)
            if (p.eventMs >= from && p.eventMs < to) out.push_back(p);
        return out;
    };
    EXPECT_EQ(passesWrong({split(clicks(*left), 0, held), split(clicks(*right), 0, held)}, kTwoPoints), "");
    std::vector<Press> afterLeft = split(clicks(*left), released, INT64_MAX);
    std::vector<Press> afterRight;
    ASSERT_FALSE(afterLeft.empty());
    for (const Press& p : clicks(*right))
        if (noLater(afterLeft.front(), p)) afterRight.push_back(p);
    EXPECT_EQ(passesWrong({afterLeft, afterRight}, kTwoPoints), "");

    // No overlay left: each counter gets the pointer when it comes.
    pointer->move(b.x + 100, b.y + 100);
    EXPECT_TRUE(waitFor([&] { return right->pointer().here; }, 3000ms)) << "something covers the second output";
    pointer->move(a.x + 100, a.y + 100);
    EXPECT_TRUE(waitFor([&] { return left->pointer().here; }, 3000ms)) << "something covers the first output";
    EXPECT_TRUE(alive(program));
    EXPECT_EQ(readFile(dir + "/zembrul.err").find("Wayland: "), std::string::npos) << "the connection was lost";
}

// The compositor's connection ends under the running program: the
// compositor goes (the relay cuts it, at rate 10) or hangs (the relay stops
// taking what the program sends, at the top rate, until the program's
// socket is full). One box says so, the clicks stop, and the program does
// not spin on the dead socket.
TEST_F(WaylandProgram, ALostCompositorStopsClickingWithOneBoxAndNoSpinning) {
    struct Case {
        const char* rate;
        bool hang;
    };
    for (const Case c : {Case{"10", false}, Case{"5000", true}}) {
        SCOPED_TRACE(std::string("rate ") + c.rate + (c.hang ? ", a hanging compositor" : ", a closed connection"));
        Relay relay;
        const std::string display = std::getenv("WAYLAND_DISPLAY");
        setenv("WAYLAND_DISPLAY", relay.name().c_str(), 1);
        const bool started = startProgram();
        setenv("WAYLAND_DISPLAY", display.c_str(), 1);
        ASSERT_TRUE(started) << readFile(dir + "/zembrul.err");
        if (!left) {
            ASSERT_NO_FATAL_FAILURE(placeCounters());
        }
        ASSERT_NO_FATAL_FAILURE(recordPoints());
        ASSERT_NO_FATAL_FAILURE(typeRate(c.rate));
        const size_t before = left->presses().size();
        reachAndClick("Button2");
        ASSERT_TRUE(waitFor([&] { return left->presses().size() >= before + 4; }, 5000ms)) << "nothing clicked";

        c.hang ? relay.stall() : relay.cut();
        EXPECT_TRUE(waitFor([&] { return windowsShown(product::kApplicationTitle) == 1; }, 10000ms))
            << "no box said the connection was lost";
        EXPECT_TRUE(clicksEnd()) << "the clicks went on";
        const long cpu = cpuTicks(program);
        std::this_thread::sleep_for(2000ms);
        const long used = cpuTicks(program) - cpu;
        // A loop spinning on the socket takes most of the 2 s (a busy
        // machine halves that); an idle one a few ticks.
        EXPECT_LE(used, sysconf(_SC_CLK_TCK) / 10) << "the program used " << used << " ticks in 2 s";
        EXPECT_EQ(windowsShown(product::kApplicationTitle), 1) << "not one box";
        const std::string said = readFile(dir + "/zembrul.err");
        const size_t first = said.find("zembrul: Wayland: ");
        EXPECT_NE(first, std::string::npos) << said;
        EXPECT_EQ(said.find("zembrul: Wayland: ", first + 1), std::string::npos) << said;
        EXPECT_TRUE(alive(program));
        stop(program);
        program = -1;
    }
}

}  // namespace
