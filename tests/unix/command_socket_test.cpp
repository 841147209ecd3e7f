// The command socket around the main window on the headless backend: what
// `zembrul --record-left/--record-right/--stop` sends arrives as the hot
// key, garbage changes nothing, other users get nowhere, and a second start
// finds the first. Each test has an XDG_RUNTIME_DIR of its own.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "backends/headless/headless_desktop.h"
#include "backends/headless/headless_toolkit.h"
#include "platform/commands.h"
#include "backends/linux/linux_desktops.h"
#include "shell/unit1.h"
#include "vcl/application.h"

namespace {

namespace fs = std::filesystem;

class CommandSocket : public ::testing::Test {
protected:
    CommandSocket() {
        char name[] = "/tmp/zembrul-runtime.XXXXXX";
        runtime = mkdtemp(name);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    }
    // The program's start: its desktop, then its window.
    void SetUp() override {
        auto inner = std::make_unique<headless::HeadlessDesktop>(toolkit);
        headlessDesktop = inner.get();
        desktop = platform::withCommandSocket(std::move(inner));
        platform::useDesktop(desktop.get());
        form = std::make_unique<TForm1>();
        Form1 = form.get();
    }
    ~CommandSocket() override {
        form.reset();
        Form1 = nullptr;
        desktop.reset();
        platform::useDesktop(nullptr);
        unsetenv("XDG_RUNTIME_DIR");
        fs::remove_all(runtime);
    }

    std::string socketPath() const { return runtime + "/zembrul/commands"; }

    // Runs `client` on a thread of its own while this one serves the
    // socket, as the program's loop does; the client's result.
    bool whileServing(const std::function<bool()>& client) {
        std::atomic<bool> done{false};
        bool result = false;
        std::thread t([&] {
            result = client();
            done = true;
        });
        while (!done) {
            pollfd p{desktop->eventFd(), POLLIN, 0};
            poll(&p, 1, 10);
            desktop->pollEvents();
        }
        t.join();
        desktop->pollEvents();
        return result;
    }

    bool send(platform::Command c, std::string* error = nullptr) {
        std::string e;
        const bool ok = whileServing([&] { return platform::sendCommand(c, {}, e); });
        if (error) *error = e;
        return ok;
    }

    // Sends raw bytes and says whether an answer came back.
    bool sendRaw(const std::string& bytes) {
        return whileServing([&] { return rawExchange(socketPath(), bytes); });
    }

    static bool rawExchange(const std::string& path, const std::string& bytes) {
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
        if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            close(fd);
            return false;
        }
        (void)!::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        shutdown(fd, SHUT_WR);
        pollfd p{fd, POLLIN, 0};
        char answer[8] = {};
        const bool answered = poll(&p, 1, 2000) > 0 && read(fd, answer, sizeof answer) > 0;
        close(fd);
        return answered;
    }

    int lines() const { return form->mmo1->Lines().Count(); }

    std::string runtime;
    headless::HeadlessToolkit toolkit;
    vcl::TApplication app{toolkit};
    headless::HeadlessDesktop* headlessDesktop = nullptr;
    std::unique_ptr<platform::Desktop> desktop;
    std::unique_ptr<TForm1> form;
};

TEST_F(CommandSocket, EachCommandDoesWhatItsHotKeyDoes) {
    headlessDesktop->placeCursor(812, 430);
    ASSERT_TRUE(send(platform::Command::RecordLeft));
    headlessDesktop->placeCursor(-1275, 88);
    ASSERT_TRUE(send(platform::Command::RecordRight));
    ASSERT_EQ(lines(), 2);
    EXPECT_EQ(form->mmo1->Lines()[0], "812|430_左键点击坐标");
    EXPECT_EQ(form->mmo1->Lines()[1], "-1275|88_右键点击坐标");

    form->Button2->Click();
    ASSERT_TRUE(form->tmr2->Enabled());
    ASSERT_TRUE(send(platform::Command::Stop));
    EXPECT_FALSE(form->tmr2->Enabled());
    EXPECT_EQ(form->stat1->Panels(1).Text(), "停止");
}

TEST_F(CommandSocket, OnlyOwnerOnlyPermissions) {
    struct stat dir{}, sock{};
    ASSERT_EQ(stat((runtime + "/zembrul").c_str(), &dir), 0);
    ASSERT_EQ(stat(socketPath().c_str(), &sock), 0);
    EXPECT_EQ(dir.st_mode & 0777, 0700u);
    EXPECT_EQ(sock.st_mode & 0777, 0600u);
    EXPECT_TRUE(S_ISSOCK(sock.st_mode));
}

TEST_F(CommandSocket, GarbageIsIgnoredAndTheNextCommandStillWorks) {
    const std::string garbage[] = {
        "record-left-and-more\n",
        "Record-Left\n",
        " stop\n",
        "record-left",  // no end of line
        std::string(4096, 'x') + "\n",
        std::string("rec\0rd-left\n", 12),
        "\xff\xfe\n",
        "\n",
    };
    for (const std::string& bytes : garbage) {
        EXPECT_FALSE(sendRaw(bytes)) << "answered: " << bytes.substr(0, 40);
        EXPECT_EQ(lines(), 0) << bytes.substr(0, 40);
    }
    // Connections that never send anything cannot block the ones after.
    std::vector<int> idle;
    for (int k = 0; k < 20; ++k) {
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strncpy(a.sun_path, socketPath().c_str(), sizeof a.sun_path - 1);
        connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        idle.push_back(fd);
        desktop->pollEvents();
    }
    EXPECT_TRUE(send(platform::Command::RecordLeft));
    EXPECT_EQ(lines(), 1);
    for (int fd : idle) close(fd);
}

TEST_F(CommandSocket, AnotherUserGetsNowhereEvenThroughOpenPermissions) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    // Open everything up, as a careless system might: the peer check alone
    // must still turn the other user away.
    chmod(runtime.c_str(), 0755);
    chmod((runtime + "/zembrul").c_str(), 0755);
    chmod(socketPath().c_str(), 0666);
    const std::string path = socketPath();
    int status = -1;
    whileServing([&] {
        pid_t child = fork();
        if (child == 0) {
            if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
            int fd = socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un a{};
            a.sun_family = AF_UNIX;
            std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
            if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) _exit(4);  // the test must get in
            _exit(rawExchange(path, "record-left\n") ? 1 : 0);
        }
        waitpid(child, &status, 0);
        return true;
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: answered, 3: no such user, 4: could not connect";
    EXPECT_EQ(lines(), 0);
}

TEST_F(CommandSocket, ASecondStartLeavesTheFirstInChargeAndAStaleSocketIsReplaced) {
    // A second program in the same session: it says so and takes nothing.
    testing::internal::CaptureStderr();
    headless::HeadlessToolkit otherToolkit;
    auto second = platform::withCommandSocket(std::make_unique<headless::HeadlessDesktop>(otherToolkit));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("another zembrul"), std::string::npos) << said;
    second.reset();  // must not take the first one's socket away
    EXPECT_TRUE(send(platform::Command::RecordLeft));
    EXPECT_EQ(lines(), 1);

    // The first ends without cleaning up: its socket file stays, stale.
    desktop.reset();
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, socketPath().c_str(), sizeof a.sun_path - 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    close(fd);
    std::string error;
    EXPECT_FALSE(platform::sendCommand(platform::Command::Stop, {}, error));
    EXPECT_NE(error.find("left from an earlier one"), std::string::npos) << error;

    // The next start replaces it.
    desktop = platform::withCommandSocket(std::make_unique<headless::HeadlessDesktop>(toolkit));
    platform::useDesktop(desktop.get());
    form->FormCreate(form.get());  // the new desktop learns the hot keys
    EXPECT_TRUE(send(platform::Command::RecordLeft, &error)) << error;
    EXPECT_EQ(lines(), 2);
}

// In a Wayland session the desktop also asks the session bus for the
// portal's global shortcuts. A bus of the test's own, found where a session
// manager puts it ($XDG_RUNTIME_DIR/bus), starts no services: no portal.
class OnASessionBus : public CommandSocket {
protected:
    void SetUp() override {
        const std::string config = runtime + "/bus.conf";
        FILE* f = std::fopen(config.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fprintf(f,
                     "<busconfig><type>session</type><listen>unix:path=%s/bus</listen><auth>EXTERNAL</auth>"
                     "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                     "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n",
                     runtime.c_str());
        std::fclose(f);
        bus = fork();
        if (bus == 0) {
            const int log = open((runtime + "/bus.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (log >= 0) dup2(log, 2);
            execlp("dbus-daemon", "dbus-daemon", "--nofork", ("--config-file=" + config).c_str(), nullptr);
            _exit(127);
        }
        for (int i = 0; i < 500 && !fs::exists(runtime + "/bus"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(fs::exists(runtime + "/bus")) << "dbus-daemon did not start";
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        setenv("WAYLAND_DISPLAY", "wayland-test", 1);
        testing::internal::CaptureStderr();
        CommandSocket::SetUp();
        // The portal's absence comes back as an error from the bus.
        for (int i = 0; i < 20; ++i) {
            pollfd p{desktop->eventFd(), POLLIN, 0};
            poll(&p, 1, 10);
            desktop->pollEvents();
        }
        said = testing::internal::GetCapturedStderr();
    }
    ~OnASessionBus() override {
        if (bus > 0) {
            kill(bus, SIGKILL);
            waitpid(bus, nullptr, 0);
        }
        unsetenv("WAYLAND_DISPLAY");
    }

    // The names on the bus whose process is this one: asks the bus.
    int ourConnections() const {
        const std::string ask = "dbus-send --bus=unix:path=" + runtime +
                                "/bus --print-reply=literal --dest=org.freedesktop.DBus / org.freedesktop.DBus.";
        const std::string quiet = " 2>/dev/null";
        FILE* names = popen((ask + "ListNames" + quiet).c_str(), "r");
        int ours = 0;
        for (char word[64]; names && std::fscanf(names, "%63s", word) == 1;) {
            if (word[0] != ':') continue;
            FILE* pid = popen((ask + "GetConnectionUnixProcessID string:" + word + quiet).c_str(), "r");
            unsigned value = 0;
            if (pid && std::fscanf(pid, " uint32 %u", &value) == 1 && value == static_cast<unsigned>(getpid())) ++ours;
            if (pid) pclose(pid);
        }
        if (names) pclose(names);
        return ours;
    }

    pid_t bus = -1;
    std::string said;
};

TEST_F(OnASessionBus, NoPortalIsQuietAndALostBusLeavesNothingToSpinOn) {
    EXPECT_EQ(said, "");
    EXPECT_EQ(ourConnections(), 1) << "the desktop did not find the bus in XDG_RUNTIME_DIR";
    ASSERT_TRUE(send(platform::Command::RecordLeft));

    // The bus goes away: its connection's end must not keep the loop awake.
    kill(bus, SIGKILL);
    waitpid(bus, nullptr, 0);
    bus = -1;
    testing::internal::CaptureStderr();
    for (int i = 0; i < 3; ++i) {
        pollfd p{desktop->eventFd(), POLLIN, 0};
        poll(&p, 1, 100);
        desktop->pollEvents();
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    pollfd p{desktop->eventFd(), POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 0), 0) << "the event descriptor stays readable: the loop would spin";
    EXPECT_TRUE(send(platform::Command::RecordRight));
    EXPECT_EQ(lines(), 2);
}

}  // namespace
