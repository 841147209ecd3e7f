// A real notification area for the tests: Debian's trayer as a separate
// process, on the test's X server.
#pragma once

#include <X11/Xlib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

// A real notification area: Debian's trayer, a panel at the bottom right,
// as a separate process.
class Trayer {
public:
    Trayer() : display_(XOpenDisplay(nullptr)) { start(); }
    ~Trayer() {
        stop();
        XCloseDisplay(display_);
    }
    void start() {
        char* argv[] = {const_cast<char*>("trayer"), const_cast<char*>("--edge"), const_cast<char*>("bottom"),
                        const_cast<char*>("--align"), const_cast<char*>("right"), const_cast<char*>("--height"),
                        const_cast<char*>("24"), nullptr};
        ASSERT_EQ(posix_spawnp(&pid_, "trayer", nullptr, nullptr, argv, environ), 0) << "trayer is needed";
        for (int i = 0; i < 200 && !owner(); ++i) usleep(50000);
        ASSERT_NE(owner(), 0u) << "trayer did not take the notification area";
    }
    void stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = 0;
    }
    Window owner() { return XGetSelectionOwner(display_, XInternAtom(display_, "_NET_SYSTEM_TRAY_S0", False)); }

private:
    Display* display_;
    pid_t pid_ = 0;
};

