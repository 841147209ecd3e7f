// A desktop on the test's own X server (tests run under with-xvfb), another
// client on it (the probe) and a window that keeps the messages it gets.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <functional>
#include <vector>

#include "backends/x11/x11_desktop.h"
#include "support/x11_probe.h"
#include "platform/message.h"

struct RecordingWindow : platform::MessageTarget {
    std::vector<platform::Message> messages;
    void HandleMessage(platform::Message& m) override { messages.push_back(m); }
};

// Runs the desktop's events the way the event loop does, waiting on its
// descriptor, until done() holds or a generous time is up.
inline bool pumpUntil(platform::Desktop& desktop, const std::function<bool()>& done,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        desktop.pollEvents();
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        pollfd p{desktop.eventFd(), POLLIN, 0};
        poll(&p, 1, 50);
    }
}

class X11Test : public ::testing::Test {
protected:
    x11::X11Desktop desktop;
    x11::Probe probe;
};
