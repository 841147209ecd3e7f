// The real program as a separate process, started and closed the way the
// user does: its own entry point, points recorded with the real hot key,
// clicking at rate 1000, then the window manager's close request. It must
// end by itself with status 0, open the product page on its way out, and
// (in the sanitizer build) leave no report.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "linux/button_log.h"
#include "processes.h"
#include "shell/product.h"
#include "support/x11_probe.h"
#include "user.h"

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A scratch folder with a stand-in for xdg-open that notes what it was
// asked to open, first on PATH for the program.
class Scratch {
public:
    Scratch() {
        char pattern[] = "/tmp/zembrul-exit-XXXXXX";
        dir_ = mkdtemp(pattern);
        const std::string opener = dir_ + "/xdg-open";
        std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << dir_ << "/opened'\n";
        chmod(opener.c_str(), 0755);
    }
    ~Scratch() { std::system(("rm -rf '" + dir_ + "'").c_str()); }
    const std::string& dir() const { return dir_; }

private:
    std::string dir_;
};

TEST(ProgramExit, ClosedByTheWindowManagerWhileClickingAtRate1000) {
    Scratch scratch;
    const std::string path = scratch.dir() + ":" + std::getenv("PATH");
    setenv("PATH", path.c_str(), 1);
    // Sanitizer reports, if the build has sanitizers, go to files we read.
    const std::string asan = "log_path=" + scratch.dir() + "/asan:detect_leaks=1";
    const std::string ubsan = "log_path=" + scratch.dir() + "/ubsan:print_stacktrace=1";
    setenv("ASAN_OPTIONS", asan.c_str(), 1);
    setenv("UBSAN_OPTIONS", ubsan.c_str(), 1);

    x11::Probe probe;
    probe.showClickCounter(20, 20, 160, 160);
    bench::User user;
    user.watchMaps();
    bench::Child program({ZEMBRUL_PROGRAM}, false);
    const unsigned long window = user.waitMapped(product::kWindowCaption, 20000);
    ASSERT_NE(window, 0u) << "the window never appeared";
    user.useWindow(window);

    user.moveTo(100, 100);
    user.sync();
    user.ctrlKey('q');
    // The program reads the pointer when the key reaches it: leave it there
    // a moment, as a user's hand does.
    bench::sleepMs(500);
    user.typeInto("edt1", "1000");
    user.clickControl("Button2");
    // Clicking runs: presses arrive at the counter.
    EXPECT_TRUE(probe.countUntil([&] { return probe.presses(1) >= 200; }, std::chrono::seconds(10)))
        << probe.presses(1) << " presses";

    user.closeWindow();
    const int status = program.waitExit(20000);
    EXPECT_EQ(status, 0);
    // The page opener runs beside the program and may finish after it.
    const std::string opened = scratch.dir() + "/opened";
    for (int i = 0; i < 100 && readFile(opened).empty(); ++i) bench::sleepMs(50);
    EXPECT_EQ(readFile(opened), std::string(product::kProductPage) + "\n");

    for (const char* report : {"/asan", "/ubsan"}) {
        const std::string cmd = "cat '" + scratch.dir() + "'" + report + ".* 2>/dev/null";
        std::string text;
        if (FILE* p = popen(cmd.c_str(), "r")) {
            char buf[4096];
            size_t n;
            while ((n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
            pclose(p);
        }
        EXPECT_EQ(text, "") << "sanitizer report";
    }
}

// Point lists from files and the commands, the way a user's script drives
// them: `zembrul --load FILE` starts the program with the list, `--start`
// and `--stop` start and stop it, and a second `--load` hands another list
// to the program that runs. Every press and release of every pass lands on
// a window of the test's own where, and in the order, the loaded list says.
TEST(ProgramCommands, LoadAtStartAndIntoTheRunningProgramStartAndStop) {
    Scratch scratch;
    const std::string path = scratch.dir() + ":" + std::getenv("PATH");
    setenv("PATH", path.c_str(), 1);
    // The commands reach the program through its socket in the session's
    // runtime folder: one of the test's own (mode 0700, as the session's).
    setenv("XDG_RUNTIME_DIR", scratch.dir().c_str(), 1);
    const auto command = [](const std::vector<std::string>& argv) {
        bench::Child c(argv, false);
        return c.waitExit(20000);
    };

    button_log::Targets targets;
    const Window target = targets.open("zembrul test target", {860, 620, 320, 320});
    targets.read(300);
    const button_log::Rect at = targets.onScreen(target);
    const int x1 = at.x + 60, y1 = at.y + 70, x2 = at.x + 250, y2 = at.y + 240;
    const std::string first = scratch.dir() + "/first.txt", second = scratch.dir() + "/second.txt";
    std::ofstream(first) << x1 << "|" << y1 << "_左键点击坐标\n";
    std::ofstream(second, std::ios::binary) << x2 << "|" << y2 << "_右键点击坐标\r\n" << x1 << "|" << y1 << "_左键点击坐标\r\n";

    bench::User user;
    user.watchMaps();
    bench::Child program({ZEMBRUL_PROGRAM, "--load", first}, false);
    const unsigned long window = user.waitMapped(product::kWindowCaption, 20000);
    ASSERT_NE(window, 0u) << "the window never appeared";
    user.useWindow(window);
    const button_log::Rect programRect = targets.onScreen(window);
    ASSERT_FALSE(programRect.contains(x1, y1) || programRect.contains(x2, y2)) << "the window covers the target";
    user.typeInto("edt1", "10");

    using button_log::ButtonEvent;
    const auto clickAndCompare = [&](const std::vector<ButtonEvent>& pass) {
        targets.read(100);
        targets.log.clear();
        ASSERT_EQ(command({ZEMBRUL_PROGRAM, "--start"}), 0);
        targets.read(2500);
        ASSERT_EQ(command({ZEMBRUL_PROGRAM, "--stop"}), 0);
        targets.read(5000, 600);  // a stop lets the pass under way finish
        const std::vector<ButtonEvent>& log = targets.log;
        EXPECT_GE(log.size(), pass.size() * 5) << "fewer than five passes in 2.5 s at rate 10";
        EXPECT_EQ(log.size() % pass.size(), 0u) << log.size() << " events: a pass came in part";
        for (size_t i = 0; i < log.size(); ++i)
            if (!(log[i] == pass[i % pass.size()])) {
                ADD_FAILURE() << "pass " << i / pass.size() + 1 << ", event " << i % pass.size() + 1 << ": expected "
                              << button_log::describe(pass[i % pass.size()]) << ", got "
                              << button_log::describe(log[i]);
                break;
            }
    };
    clickAndCompare({{true, 1, x1, y1}, {false, 1, x1, y1}, {true, 1, x1, y1}, {false, 1, x1, y1}});

    // The running program takes the second list; no second program starts.
    EXPECT_EQ(command({ZEMBRUL_PROGRAM, "--load", second}), 0);
    clickAndCompare({{true, 3, x2, y2}, {false, 3, x2, y2}, {true, 3, x2, y2}, {false, 3, x2, y2},
                     {true, 1, x1, y1}, {false, 1, x1, y1}, {true, 1, x1, y1}, {false, 1, x1, y1}});

    user.closeWindow();
    EXPECT_EQ(program.waitExit(20000), 0);
}

}  // namespace
