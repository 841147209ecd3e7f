// How far the X server may run behind the clicks sent to it. After each
// round of input a pointer query goes out behind it; its answer says the
// server has handled the round, and which buttons it then showed down. The
// answers are collected at later rounds without waiting, so a server that
// keeps up costs no sleep; a round waits only for an answer overdue by more
// than the allowed lag, and so no more than that lag of clicks is ever left
// queued in the server behind a stop.
// Internal to the X11 backend; the connection is the one the input goes on,
// which the event loop does not watch (an answer must not wake it).
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <deque>

namespace x11 {

class ServerFence {
public:
    ServerFence(Display* input, Window root, uint64_t maxLagNs);
    ~ServerFence();
    ServerFence(const ServerFence&) = delete;
    ServerFence& operator=(const ServerFence&) = delete;

    // Sends the round just written and a query behind it; the round
    // pressed the `pressed` buttons (X button masks).
    void mark(unsigned pressed, uint64_t nowNs);
    // Takes in the answers that are there; when one sent more than the lag
    // before `nowNs` is not, waits as awaitAll does. Returns the buttons an
    // answer showed still down that were pressed before its query: a window
    // manager holding our press (or the user holding the button), for the
    // caller to wait on.
    unsigned collect(uint64_t nowNs);
    // Waits for the newest query in flight, whose answer comes after all the
    // others (they are dropped); false when none is. `buttons` are those it
    // shows down: what a fresh query would tell when no input has been sent
    // since, without a second answer to wait for.
    bool awaitAll(unsigned& buttons);
    // Forgets the queries in flight, once a round trip has passed them all.
    void forget();

private:
    struct Check {
        unsigned sequence;
        uint64_t sentNs;
        unsigned pressed;
    };
    // The buttons an answer shows down among `mask`; frees the answer.
    static unsigned answered(void* reply, unsigned mask);

    Display* input_;
    Window root_;
    uint64_t maxLagNs_;
    std::deque<Check> checks_;
};

}  // namespace x11
