// The real program on a headless sway, driven as a user of a Wayland
// session would: points recorded by `zembrul --record-left/--record-right`
// from a key binding while the pointer rests over a native Wayland window,
// Start pressed with the pointer, `zembrul --stop`. Two native click
// counters, one per output (the second at scale 2), say what arrived.
// The test framework first: X headers define macros (None) it uses as names.
#include "wayland_session.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>

#include "backends/headless/headless_desktop.h"
#include "backends/headless/headless_toolkit.h"
#include "shell/product.h"
#include "shell/unit1.h"
#include "vcl/application.h"


namespace {

using namespace wayland_test;
using namespace std::chrono_literals;

constexpr unsigned kLeft = 0x110, kRight = 0x111;

// Where the stored layout puts the Start button in the window.
struct Rect {
    int left, top, width, height;
};
Rect startButtonInWindow() {
    headless::HeadlessToolkit toolkit;
    headless::HeadlessDesktop desktop{toolkit};
    vcl::TApplication app{toolkit};
    platform::useDesktop(&desktop);
    Rect r;
    {
        TForm1 form;
        r = {form.Button2->Left(), form.Button2->Top(), form.Button2->Width(), form.Button2->Height()};
    }
    platform::useDesktop(nullptr);
    return r;
}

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
        pointer = std::make_unique<TestPointer>();
        ASSERT_TRUE(pointer->ok()) << "the compositor offers no virtual pointer or fake input";
        outputs = pointer->outputs();
        ASSERT_EQ(outputs.size(), 3u);
        std::sort(outputs.begin(), outputs.end(), [](auto& a, auto& b) { return a.name < b.name; });
    }
    void TearDown() override {
        stop(program);
        if (HasFailure()) std::fprintf(stderr, "the program said:\n%s", readFile(dir + "/zembrul.err").c_str());
    }

    // Starts the program and waits until it takes commands (its window has
    // registered the hot keys).
    bool startProgram() {
        program = spawn({ZEMBRUL_PROGRAM}, dir + "/zembrul.err");
        const int64_t deadline = nowMs() + 15000;
        while (nowMs() < deadline && alive(program)) {
            if (run({ZEMBRUL_PROGRAM, "--stop"}) == 0) return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }

    std::string dir;
    std::unique_ptr<TestPointer> pointer;
    std::vector<OutputPlace> outputs;
    int program = -1;
};

TEST_F(WaylandProgram, RecordsWhereThePointerIsOverNativeWindowsClicksThereAndStops) {
    ASSERT_TRUE(startProgram()) << readFile(dir + "/zembrul.err");
    int wx = 0, wy = 0;
    ASSERT_TRUE(windowOrigin(product::kWindowCaption, wx, wy)) << "the program's window is not on the X server";
    // The counters go on the two outputs the program's window is not on.
    std::erase_if(outputs, [&](const OutputPlace& o) {
        return wx >= o.x && wx < o.x + o.width && wy >= o.y && wy < o.y + o.height;
    });
    ASSERT_EQ(outputs.size(), 2u);
    const OutputPlace& a = outputs[0];
    const OutputPlace& b = outputs[1];
    Counter left(a.name, dir + "/left.txt", COUNTER_PROGRAM), right(b.name, dir + "/right.txt", COUNTER_PROGRAM);
    ASSERT_TRUE(left.waitReady());
    ASSERT_TRUE(right.waitReady());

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
    ASSERT_TRUE(left.presses().empty() && right.presses().empty()) << "recording clicked";

    // Start, with the rate 10 the window comes with. Xwayland may lose a
    // press that comes with the motion onto its window: when nothing starts,
    // click again, as a user would.
    auto waitFor = [](const std::function<bool()>& done, std::chrono::milliseconds timeout) {
        const int64_t deadline = nowMs() + timeout.count();
        while (!done()) {
            if (nowMs() >= deadline) return false;
            std::this_thread::sleep_for(20ms);
        }
        return true;
    };
    const Rect start = startButtonInWindow();
    bool started = false;
    for (int attempt = 0; attempt < 3 && !started; ++attempt) {
        pointer->click(wx + start.left + start.width / 2, wy + start.top + start.height / 2);
        started = waitFor([&] { return !left.presses().empty(); }, 3000ms);
    }
    ASSERT_TRUE(started) << "nothing clicked after three clicks on Start";
    // Two whole passes at least, a double click at each point per pass; how
    // fast is the bench's business.
    ASSERT_TRUE(waitFor([&] { return left.presses().size() >= 4 && right.presses().size() >= 4; }, 10000ms));

    ASSERT_TRUE(left.alive() && right.alive());
    const auto lefts = left.presses(), rights = right.presses();
    for (const Press& p : lefts) {
        EXPECT_EQ(p.button, kLeft);
        EXPECT_EQ(p.x, 300);
        EXPECT_EQ(p.y, 200);
    }
    for (const Press& p : rights) {
        EXPECT_EQ(p.button, kRight);
        EXPECT_EQ(p.x, 200);
        EXPECT_EQ(p.y, 150);
    }

    ASSERT_EQ(run({ZEMBRUL_PROGRAM, "--stop"}, &error), 0) << error;
    const int64_t stopped = nowMs();
    std::this_thread::sleep_for(800ms);
    for (const auto& presses : {left.presses(), right.presses()})
        for (const Press& p : presses) EXPECT_LE(p.ms, stopped + 150) << "a press after the stop";
    EXPECT_TRUE(alive(program));
}

}  // namespace
