// Connecting, atoms, the shell and the clocks of the X11 desktop.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "x11_fixture.h"

namespace {

// Sets an environment variable for one scope.
class ScopedEnv {
public:
    // A null value removes the variable for the scope, while an empty string sets it to empty; the
    // display test needs both cases. The name is kept as a bare pointer, so it must outlive the
    // object, as the literals used here do.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // The old value is copied because the setenv or unsetenv below may invalidate the pointer
        // getenv returned. If the variable was not set, old_ stays empty and the destructor unsets
        // it again.
        if (const char* old = std::getenv(name)) old_ = old;
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    ~ScopedEnv() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }

private:
    const char* name_;
    std::optional<std::string> old_;
};

// Returns the reason the factory threw, or a marker that equals no expected reason, so an
// unexpected success fails the comparison readably. A desktop that does get created is destroyed
// at once.
std::string creationError() {
    try {
        platform::createDesktop();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(created)";
}

// Children of this process that have ended and not been reaped.
int zombieChildren() {
    int zombies = 0;
    DIR* proc = opendir("/proc");
    while (dirent* entry = readdir(proc)) {
        std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
        std::string line;
        // Entries that are not processes have no readable stat line, and a process may vanish
        // between the listing and the open; both are skipped.
        if (!std::getline(stat, line)) continue;
        // pid (comm) state ppid ...: comm may hold spaces, so read after the last ')'
        std::istringstream rest(line.substr(line.rfind(')') + 1));
        char state;
        int ppid;
        if (rest >> state >> ppid && ppid == getpid() && state == 'Z') ++zombies;
    }
    closedir(proc);
    return zombies;
}

// Polls up to 1000 times with 10 ms between tries, so it gives up after roughly ten seconds but
// returns as soon as the condition holds.
bool waitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 1000; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

}  // namespace

TEST(X11Connect, WithoutAReachableDisplayTheReasonIsOneClearLine) {
    // A display number nobody serves.
    int unused = 4000;
    while (access(("/tmp/.X11-unix/X" + std::to_string(unused)).c_str(), F_OK) == 0) ++unused;
    // Must outlive the cases below, which keep a pointer into this string.
    const std::string name = ":" + std::to_string(unused);
    struct Case {
        const char* display;
        std::string message;
    };
    const Case cases[] = {
        {nullptr, "X11: no DISPLAY set"},
        {"", "X11: no DISPLAY set"},
        {name.c_str(), "X11: cannot open display '" + name + "'"},
    };
    for (const Case& c : cases) {
        ScopedEnv display("DISPLAY", c.display);
        EXPECT_EQ(creationError(), c.message);
    }
}

TEST(X11Connect, TheFactoryReachesTheDisplayOfTheEnvironment) {
    auto desktop = platform::createDesktop();
    platform::Point p{-1, -1};
    EXPECT_TRUE(desktop->getCursorPos(p));
    EXPECT_GE(desktop->eventFd(), 0);
}

// Run only on a server started without XTEST (see CMakeLists.txt).
TEST(WithoutXTest, TheReasonIsOneClearLine) {
    EXPECT_EQ(creationError(), std::string("X11: the XTEST extension is missing on display '") +
                                   std::getenv("DISPLAY") + "'");
}

// Names compare without regard to case, and a second connection to the same server gets the same
// number.
TEST_F(X11Test, AtomsAreSharedByNameAndLiveInTheStringRange) {
    x11::X11Desktop other;
    const uint16_t a = desktop.globalAddAtom("mykey_show");
    const uint16_t b = desktop.globalAddAtom("some other name");
    EXPECT_GE(a, 0xC000);
    EXPECT_GE(b, 0xC000);
    EXPECT_NE(a, b);
    EXPECT_EQ(desktop.globalAddAtom("mykey_show"), a);
    EXPECT_EQ(other.globalAddAtom("mykey_show"), a);
    EXPECT_EQ(desktop.globalAddAtom("MyKey_Show"), a);
}

TEST_F(X11Test, ShellOpenHandsTheAddressToXdgOpenAsOneArgument) {
    char dir[] = "/tmp/zembrul-open-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string bin = std::string(dir) + "/bin", out = std::string(dir) + "/opened";
    mkdir(bin.c_str(), 0700);
    {
        std::ofstream script(bin + "/xdg-open");
        // The script writes the argument count, then each argument on its own line. It writes to a
        // temporary name and renames it, so once the awaited file exists it is complete.
        script << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"$ZEMBRUL_OPENED.tmp\"\nmv \"$ZEMBRUL_OPENED.tmp\" \"$ZEMBRUL_OPENED\"\n";
    }
    chmod((bin + "/xdg-open").c_str(), 0700);
    ScopedEnv path("PATH", (bin + ":/usr/bin:/bin").c_str());
    ScopedEnv opened("ZEMBRUL_OPENED", out.c_str());

    // Nothing in it may reach a shell.
    const std::string address = "https://example.invalid/a b?x=1&y='2' ;$(touch pwned) `id`";
    desktop.shellOpen(address);
    ASSERT_TRUE(waitFor([&] { return access(out.c_str(), F_OK) == 0; }));
    std::ifstream got(out);
    std::string count, arg;
    std::getline(got, count);
    std::getline(got, arg);
    EXPECT_EQ(count, "1");
    EXPECT_EQ(arg, address);

    // The ended xdg-open is reaped on a later call, without waiting for it.
    ASSERT_TRUE(waitFor([] { return zombieChildren() == 1; }));
    desktop.pollEvents();
    EXPECT_EQ(zombieChildren(), 0);

    std::filesystem::remove_all(dir);
}

TEST_F(X11Test, ShellOpenWithoutXdgOpenIsSilent) {
    ScopedEnv path("PATH", "/nonexistent");
    testing::internal::CaptureStderr();
    desktop.shellOpen("https://example.invalid/");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // A failed launch must not leave an unreaped child behind either.
    EXPECT_EQ(zombieChildren(), 0);
}

TEST_F(X11Test, CounterIsInNanosecondsAndTicksAreItsMilliseconds) {
    uint64_t before = 0, after = 0;
    ASSERT_TRUE(desktop.queryPerformanceCounter(before));
    const uint32_t ticks = desktop.tickCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(desktop.queryPerformanceCounter(after));
    EXPECT_GE(after - before, 20'000'000u);
    // The tick is read between the two counter readings, so it must lie between their
    // milliseconds, ends included. Division rounds down: a reading of 5,999,999 ns gives 5, and a
    // tick of 5 still passes.
    EXPECT_GE(ticks, static_cast<uint32_t>(before / 1'000'000));
    EXPECT_LE(ticks, static_cast<uint32_t>(after / 1'000'000));
}
