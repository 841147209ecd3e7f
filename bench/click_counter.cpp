// The benchmarks' own click counter: a separate X client whose window
// receives the clicks under test and keeps every button press with its
// times, so that no figure depends on the program measuring itself.
//
// usage: zembrul_click_counter X Y WIDTH HEIGHT [managed]
// Prints "ready <window>" once mapped, then answers one line per command
// read from stdin:
//   count        presses of buttons 1 and 3 since the     -> ok <b1> <b3> <last_ns> <last_ms>
//                last reset; the last press's monotonic
//                time (ns) and server time (ms), 0 if none
//   reset        the count, then forget every press       -> ok <b1> <b3> <last_ns> <last_ms>
//   quiet <ms>   wait until no press came for that long,  -> ok <b1> <b3> <last_ns> <last_ms>
//                then the count
//   take <file>  write the kept presses as binary records -> ok <n>
//                (bench/press_record.h), then forget them
// It exits at the end of stdin.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "press_record.h"

namespace {

uint64_t monotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}

struct Counter {
    Display* display = nullptr;
    Window window = 0;
    std::vector<bench::PressRecord> presses;
    uint64_t perButton[8] = {};
    uint64_t lastNs = 0;
    uint32_t lastServerMs = 0;

    // Reads everything the server has sent; true when a press came.
    bool drain() {
        bool any = false;
        while (XEventsQueued(display, QueuedAfterReading) > 0) {
            XEvent e;
            XNextEvent(display, &e);
            if (e.type != ButtonPress || e.xbutton.window != window) continue;
            const uint64_t now = monotonicNs();
            presses.push_back({now, static_cast<uint32_t>(e.xbutton.time), static_cast<uint16_t>(e.xbutton.x),
                               static_cast<uint16_t>(e.xbutton.y), static_cast<uint8_t>(e.xbutton.button)});
            if (e.xbutton.button < 8) ++perButton[e.xbutton.button];
            lastNs = now;
            lastServerMs = static_cast<uint32_t>(e.xbutton.time);
            any = true;
        }
        return any;
    }

    void reset() {
        presses.clear();
        std::memset(perButton, 0, sizeof perButton);
        lastNs = 0;
        lastServerMs = 0;
    }

    void replyCount() const {
        std::printf("ok %llu %llu %llu %u\n", static_cast<unsigned long long>(perButton[1]),
                    static_cast<unsigned long long>(perButton[3]), static_cast<unsigned long long>(lastNs), lastServerMs);
    }

    // Waits for `quietMs` without presses, reading events all the while.
    void waitQuiet(int quietMs) {
        uint64_t lastSeen = monotonicNs();
        for (;;) {
            if (drain()) lastSeen = monotonicNs();
            const int64_t left = static_cast<int64_t>(quietMs) - static_cast<int64_t>((monotonicNs() - lastSeen) / 1000000u);
            if (left <= 0) return;
            pollfd p{ConnectionNumber(display), POLLIN, 0};
            poll(&p, 1, static_cast<int>(left));
        }
    }

    bool dump(const std::string& path) const {
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) return false;
        const size_t written = std::fwrite(presses.data(), sizeof(bench::PressRecord), presses.size(), f);
        return std::fclose(f) == 0 && written == presses.size();
    }

    // Runs one command and answers it on stdout.
    void command(const std::string& line) {
        if (line == "reset") {
            drain();
            replyCount();
            reset();
        } else if (line == "count") {
            drain();
            replyCount();
        } else if (line.rfind("quiet ", 0) == 0) {
            waitQuiet(std::atoi(line.c_str() + 6));
            replyCount();
        } else if (line.rfind("take ", 0) == 0) {
            // No read between writing and forgetting: nothing falls between two takes.
            drain();
            if (dump(line.substr(5))) std::printf("ok %zu\n", presses.size());
            else std::printf("error cannot write %s\n", line.substr(5).c_str());
            reset();
        } else {
            std::printf("error unknown command '%s'\n", line.c_str());
        }
        std::fflush(stdout);
    }
};

}  // namespace

int main(int argc, char** argv) {
    const bool managed = argc == 6 && std::string(argv[5]) == "managed";
    if (argc != 5 && !managed) {
        std::fprintf(stderr, "usage: %s X Y WIDTH HEIGHT [managed]\n", argv[0]);
        return 2;
    }
    Counter c;
    c.display = XOpenDisplay(nullptr);
    if (!c.display) {
        std::fprintf(stderr, "click counter: cannot open the display\n");
        return 1;
    }
    c.presses.reserve(1 << 20);
    XSetWindowAttributes attrs{};
    // Exactly where asked, above the rest; or an ordinary window that a
    // window manager frames (and grabs the buttons of).
    attrs.override_redirect = managed ? False : True;
    attrs.background_pixel = WhitePixel(c.display, DefaultScreen(c.display));
    // Presses only: releases would double the traffic the server sends us.
    attrs.event_mask = ButtonPressMask | StructureNotifyMask;
    c.window = XCreateWindow(c.display, DefaultRootWindow(c.display), std::atoi(argv[1]), std::atoi(argv[2]),
                             static_cast<unsigned>(std::atoi(argv[3])), static_cast<unsigned>(std::atoi(argv[4])), 0,
                             CopyFromParent, InputOutput, CopyFromParent,
                             CWOverrideRedirect | CWEventMask | CWBackPixel, &attrs);
    XStoreName(c.display, c.window, "zembrul bench click counter");
    if (managed) {
        XSizeHints hints{};
        hints.flags = USPosition | USSize;
        hints.x = std::atoi(argv[1]);
        hints.y = std::atoi(argv[2]);
        hints.width = std::atoi(argv[3]);
        hints.height = std::atoi(argv[4]);
        XSetWMNormalHints(c.display, c.window, &hints);
    }
    XMapRaised(c.display, c.window);
    for (;;) {
        XEvent e;
        XNextEvent(c.display, &e);
        if (e.type == MapNotify && e.xmap.window == c.window) break;
    }
    std::printf("ready %lu\n", static_cast<unsigned long>(c.window));
    std::fflush(stdout);

    std::string pending;
    for (;;) {
        c.drain();
        pollfd fds[2] = {{ConnectionNumber(c.display), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) continue;
        if (fds[1].revents & (POLLIN | POLLHUP)) {
            char buf[512];
            const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
            if (n <= 0) break;
            pending.append(buf, static_cast<size_t>(n));
            for (size_t eol; (eol = pending.find('\n')) != std::string::npos;) {
                c.command(pending.substr(0, eol));
                pending.erase(0, eol + 1);
            }
        }
    }
    XCloseDisplay(c.display);
    return 0;
}
