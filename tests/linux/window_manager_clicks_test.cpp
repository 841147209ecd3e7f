// Clicks under the window managers people run (each ctest entry starts one
// with scripts/lib/with-wm): the real program as a separate process, points
// recorded with the real hot keys over ordinary managed windows of the test's
// own, which log every press and release the server gives them. Managers
// grab the buttons on the windows they frame (click to focus, their mouse
// bindings) and may freeze the pointer until they replay a press; every
// press and release of every pass must still land where and in the order
// the pass made it.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/keysym.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "linux/button_log.h"
#include "processes.h"
#include "shell/product.h"
#include "user.h"

namespace {

using namespace button_log;

bool windowManagerAlive() {
    const char* pid = std::getenv("ZEMBRUL_WM_PID");
    return pid && kill(std::atoi(pid), 0) == 0;
}

// A point of the target that the program's window (always on top) does not cover.
bool pickPoint(const Rect& target, const Rect& program, int& x, int& y) {
    for (int gy = 1; gy < 8; ++gy)
        for (int gx = 1; gx < 8; ++gx) {
            x = target.x + target.w * gx / 8;
            y = target.y + target.h * gy / 8;
            if (!program.contains(x, y)) return true;
        }
    return false;
}

long wmState(Display* d, Window w) {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    const Atom wmStateAtom = XInternAtom(d, "WM_STATE", False);
    long state = -1;
    if (XGetWindowProperty(d, w, wmStateAtom, 0, 2, False, wmStateAtom, &type, &format, &count, &after, &data) ==
            Success &&
        count > 0)
        state = reinterpret_cast<long*>(data)[0];
    if (data) XFree(data);
    return state;
}

// Every event the targets logged belongs to a whole pass, in the pass's order.
void expectWholePasses(const std::vector<ButtonEvent>& log, const std::vector<ButtonEvent>& pass) {
    EXPECT_EQ(departureFromPasses(log, pass), "");
}

class UnderAWindowManager : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        ASSERT_NE(targets.display(), nullptr);
        if (!std::getenv("ZEMBRUL_WM_PID")) GTEST_SKIP() << "run by scripts/lib/with-wm";
        const auto end = Clock::now() + std::chrono::seconds(30);
        while (!targets.managerRunning() && windowManagerAlive() && Clock::now() < end) bench::sleepMs(50);
        if (!windowManagerAlive()) GTEST_SKIP() << std::getenv("ZEMBRUL_WINDOW_MANAGER") << " did not start";
        ASSERT_TRUE(targets.managerRunning()) << "no window manager took the screen within 30 s";
    }

    // Opens the targets and waits until the manager has framed them all.
    // A manager still starting may not take in a window mapped meanwhile:
    // the windows are the test's own, so they are mapped again then.
    std::vector<Window> openTargets(int count) {
        std::vector<Window> ws;
        const Rect places[] = {{40, 40, 330, 300}, {880, 660, 330, 300}};
        if (count == 1) ws.push_back(targets.open("zembrul test target", {40, 40, 400, 360}));
        else
            for (int i = 0; i < count; ++i) ws.push_back(targets.open("zembrul test target " + std::to_string(i), places[i]));
        for (int attempt = 0; attempt < 3; ++attempt) {
            const auto end = Clock::now() + std::chrono::seconds(5);
            auto all = [&] {
                for (Window w : ws)
                    if (!targets.managed(w)) return false;
                return true;
            };
            while (!all() && Clock::now() < end) targets.read(50);
            if (all()) break;
            for (Window w : ws) {
                XUnmapWindow(targets.display(), w);
                XMapWindow(targets.display(), w);
            }
        }
        for (Window w : ws) EXPECT_TRUE(targets.managed(w)) << "the manager never took the target in";
        targets.read(300);  // placement settles
        return ws;
    }

    // The program's window while it shows, once the manager has taken it in; else 0.
    Window shownProgramWindow(bench::User& user) {
        const Window w = user.findWindow(product::kWindowCaption, 0);
        return w && targets.managed(w) ? w : 0;
    }
    // Waits up to 20 s for it, and a moment more for its placement to settle.
    Window waitForProgramWindow(bench::User& user) {
        Window window = 0;
        for (int i = 0; i < 400 && !(window = shownProgramWindow(user)); ++i) targets.read(50);
        if (window) targets.read(300);
        return window;
    }

    // Records one left-click point on `target`, clear of the program's
    // window, with Ctrl+Q as a user does, and types the rate; the point
    // goes to x, y. False when the target has no spot clear of the window.
    bool recordPointAt(bench::User& user, Window window, Window target, const char* rate, int& x, int& y) {
        if (!pickPoint(targets.onScreen(target), targets.onScreen(window), x, y)) return false;
        user.moveTo(x, y);
        user.sync();
        user.ctrlKey('q');
        bench::sleepMs(400);
        user.typeInto("edt1", rate);
        targets.read(300);
        targets.log.clear();
        return true;
    }

    // Minimizes the window as the manager's button asks for it: false when
    // it is still shown and not iconic after five seconds.
    template <class ProgramWindow>
    bool minimize(Window window, ProgramWindow programWindow) {
        Display* d = targets.display();
        XIconifyWindow(d, window, DefaultScreen(d));
        XFlush(d);
        for (int i = 0; i < 100 && programWindow() && wmState(d, window) != IconicState; ++i) targets.read(50);
        return !programWindow() || wmState(d, window) == IconicState;
    }

    Targets targets;
};

// Every pass: two left clicks at the first point, two right clicks at the
// second, each a press then a release, on one window (focused after the
// first pass) or on two (each point's window unfocused when it is clicked).
TEST_P(UnderAWindowManager, EveryPressAndReleaseOfEveryPassLandsInOrder) {
    const int windows = GetParam();
    const std::vector<Window> ws = openTargets(windows);

    // The product page the program opens on its way out goes nowhere.
    setenv("PATH", (std::string(ZEMBRUL_STAND_INS) + ":" + std::getenv("PATH")).c_str(), 1);

    bench::User user;
    bench::Child program({ZEMBRUL_PROGRAM}, false);
    Window window = 0;
    for (int i = 0; i < 400 && !window; ++i) {
        window = user.findWindow(product::kWindowCaption, 0);
        if (!window || !targets.managed(window)) window = 0, targets.read(50);
    }
    ASSERT_NE(window, 0u) << "the program's window never showed";
    targets.read(300);
    user.useWindow(window);

    // The class desktops match to the menu entry, in the encoding of its
    // property (Latin-1): the entry's StartupWMClass.
    XClassHint hint{};
    ASSERT_TRUE(XGetClassHint(targets.display(), window, &hint));
    const std::string windowClass = hint.res_class;
    XFree(hint.res_name);
    XFree(hint.res_class);
    std::ifstream entry(ZEMBRUL_MENU_ENTRY);
    std::string line, startupClass;
    while (std::getline(entry, line))
        if (line.rfind("StartupWMClass=", 0) == 0) startupClass = line.substr(15);
    EXPECT_EQ(windowClass, "Zembrul");
    EXPECT_EQ(windowClass, startupClass);
    const Rect programRect = targets.onScreen(window);

    int x1, y1, x2, y2;
    const Rect first = targets.onScreen(ws[0]), second = targets.onScreen(ws[windows - 1]);
    ASSERT_TRUE(pickPoint(first, programRect, x1, y1));
    if (windows == 1) {
        Rect lowerRight = {first.x + first.w / 2, first.y + first.h / 2, first.w / 2, first.h / 2};
        ASSERT_TRUE(pickPoint(lowerRight, programRect, x2, y2));
    } else {
        ASSERT_TRUE(pickPoint(second, programRect, x2, y2));
    }
    ASSERT_FALSE(x1 == x2 && y1 == y2);

    // The program reads the pointer when the key reaches it: the hand
    // stays there a moment.
    user.moveTo(x1, y1);
    user.sync();
    user.ctrlKey('q');
    bench::sleepMs(400);
    user.moveTo(x2, y2);
    user.sync();
    user.ctrlKey('w');
    bench::sleepMs(400);
    targets.read(100);
    targets.log.clear();

    user.typeInto("edt1", "10");
    user.clickControl("Button2");
    targets.read(2500);
    user.ctrlKey('z');
    // A stop lets the pass under way finish.
    targets.read(5000, 600);

    const std::vector<ButtonEvent> pass = {
        {true, 1, x1, y1}, {false, 1, x1, y1}, {true, 1, x1, y1}, {false, 1, x1, y1},
        {true, 3, x2, y2}, {false, 3, x2, y2}, {true, 3, x2, y2}, {false, 3, x2, y2},
    };
    EXPECT_GE(targets.log.size(), 8u * 5) << "fewer than five passes in 2.5 s at rate 10";
    expectWholePasses(targets.log, pass);

    user.closeWindow();
    EXPECT_EQ(program.waitExit(20000), 0);
}

// The top rate on one framed window: burst clicks and the passes' double
// clicks go out between the program's checks on the server, and a press the
// manager holds must pace them, not split them. Every press has its release
// at the point, in order; after Ctrl+Z nothing more lands and the server
// shows no button down.
TEST_P(UnderAWindowManager, AtTheTopRateEveryPressHasItsReleaseAndCtrlZLeavesNothingBehind) {
    if (GetParam() != 1) GTEST_SKIP() << "one run per manager";
    const std::vector<Window> ws = openTargets(1);
    setenv("PATH", (std::string(ZEMBRUL_STAND_INS) + ":" + std::getenv("PATH")).c_str(), 1);

    bench::User user;
    bench::Child program({ZEMBRUL_PROGRAM}, false);
    Window window = waitForProgramWindow(user);
    ASSERT_NE(window, 0u) << "the program's window never showed";
    user.useWindow(window);

    int x, y;
    ASSERT_TRUE(recordPointAt(user, window, ws[0], "5000", x, y));

    user.clickControl("Button2");
    targets.read(1500);
    user.ctrlKey('z');
    targets.read(5000, 600);
    const size_t atStop = targets.log.size();
    targets.read(1000);
    EXPECT_EQ(targets.log.size(), atStop) << "presses or releases landed after the stop had ended";
    // A manager that holds each press paces the clicks to its own speed
    // (openbox on a loaded machine: some tens a second); some must land.
    EXPECT_GE(targets.log.size(), 2u * 5) << "fewer than 5 clicks at rate 5000";
    expectWholePasses(targets.log, {{true, 1, x, y}, {false, 1, x, y}});

    Window root, child;
    int rootX, rootY, winX, winY;
    unsigned mask = 0;
    XQueryPointer(targets.display(), DefaultRootWindow(targets.display()), &root, &child, &rootX, &rootY, &winX,
                  &winY, &mask);
    EXPECT_EQ(mask & (Button1Mask | Button2Mask | Button3Mask), 0u) << "a button is left down";

    user.closeWindow();
    EXPECT_EQ(program.waitExit(20000), 0);
}



// Minimize as the manager's button asks for it. Where the manager has a
// notification area of its own (fluxbox, icewm) the window hides there and a
// click on its icon brings it back; elsewhere the manager iconifies it and
// the taskbar (here its request) brings it back.
TEST_P(UnderAWindowManager, MinimizeHidesInTheTrayOrIconifiesAndTheWindowComesBack) {
    if (GetParam() != 1) GTEST_SKIP() << "one run per manager";
    setenv("PATH", (std::string(ZEMBRUL_STAND_INS) + ":" + std::getenv("PATH")).c_str(), 1);
    bench::User user;
    bench::Child program({ZEMBRUL_PROGRAM}, false);
    Display* d = targets.display();
    auto programWindow = [&] { return shownProgramWindow(user); };
    Window window = waitForProgramWindow(user);
    ASSERT_NE(window, 0u) << "the program's window never showed";
    const bool tray = XGetSelectionOwner(d, XInternAtom(d, "_NET_SYSTEM_TRAY_S0", False)) != 0;

    if (!minimize(window, programWindow)) GTEST_SKIP() << std::getenv("ZEMBRUL_WINDOW_MANAGER") << " does not minimize";
    if (tray) {
        Window icon = 0;
        XWindowAttributes a{};
        auto iconShows = [&] {
            icon = user.findWindow("zembrul", 0);  // the icon's WM_NAME
            return icon && XGetWindowAttributes(d, icon, &a) && a.map_state == IsViewable;
        };
        for (int i = 0; i < 100 && !(iconShows() && !programWindow()); ++i) targets.read(50);
        ASSERT_TRUE(iconShows()) << "no icon in " << std::getenv("ZEMBRUL_WINDOW_MANAGER") << "'s tray";
        EXPECT_EQ(programWindow(), 0u) << "the window still shows";
        EXPECT_GE(a.width, 16);
        EXPECT_GE(a.height, 16);
        int x = 0, y = 0;
        Window child;
        XTranslateCoordinates(d, icon, DefaultRootWindow(d), a.width / 2, a.height / 2, &x, &y, &child);
        user.moveTo(x, y);
        user.click();
    } else {
        targets.read(500);
        EXPECT_EQ(wmState(d, window), IconicState) << "the window did not stay minimized";
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = window;
        e.xclient.message_type = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = 2;  // from a pager or taskbar
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
        XFlush(d);
    }
    for (int i = 0; i < 100 && !(window = programWindow()); ++i) targets.read(50);
    ASSERT_NE(window, 0u) << "the window did not come back";
    EXPECT_EQ(wmState(d, window), NormalState);

    user.useWindow(window);
    user.closeWindow();
    EXPECT_EQ(program.waitExit(20000), 0);
}

// A start key of the user's (F6, from the settings file) with the window
// minimized, into the manager's notification area where it has one: the
// key, pressed for real, clicks the recorded point, whole passes only, and
// Ctrl+Z stops them.
TEST_P(UnderAWindowManager, AStartKeyClicksWithTheWindowMinimizedAndCtrlZStops) {
    if (GetParam() != 1) GTEST_SKIP() << "one run per manager";
    const std::vector<Window> ws = openTargets(1);
    char config[] = "/tmp/zembrul-wm-config-XXXXXX";
    ASSERT_NE(mkdtemp(config), nullptr);
    const std::string folder = std::string(config) + "/zembrul";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    std::ofstream(folder + "/settings.ini") << "start = F6\n";
    setenv("XDG_CONFIG_HOME", config, 1);
    setenv("PATH", (std::string(ZEMBRUL_STAND_INS) + ":" + std::getenv("PATH")).c_str(), 1);

    bench::User user;
    bench::Child program({ZEMBRUL_PROGRAM}, false);
    auto programWindow = [&] { return shownProgramWindow(user); };
    Window window = waitForProgramWindow(user);
    ASSERT_NE(window, 0u) << "the program's window never showed";
    user.useWindow(window);

    int x, y;
    ASSERT_TRUE(recordPointAt(user, window, ws[0], "10", x, y));

    if (!minimize(window, programWindow)) GTEST_SKIP() << std::getenv("ZEMBRUL_WINDOW_MANAGER") << " does not minimize";
    targets.read(300);
    ASSERT_TRUE(targets.log.empty()) << "minimizing clicked";

    user.tapKey(XK_F6);
    targets.read(2500);
    EXPECT_EQ(programWindow(), 0u) << "the start key showed the window";
    user.ctrlKey('z');
    // A stop lets the pass under way finish.
    targets.read(5000, 600);
    EXPECT_GE(targets.log.size(), 4u * 5) << "fewer than five passes in 2.5 s at rate 10 after the start key";
    expectWholePasses(targets.log, {{true, 1, x, y}, {false, 1, x, y}, {true, 1, x, y}, {false, 1, x, y}});

    program.stop();
    std::filesystem::remove_all(config);
}

INSTANTIATE_TEST_SUITE_P(Windows, UnderAWindowManager, ::testing::Values(1, 2),
                         [](const auto& info) { return info.param == 1 ? "OneWindow" : "TwoWindows"; });

}  // namespace
