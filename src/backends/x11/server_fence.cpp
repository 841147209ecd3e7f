#include "backends/x11/server_fence.h"

#include <X11/Xlib-xcb.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>  // the answers by sequence number, waited for or not

#include <cstdlib>

namespace x11 {

namespace {

constexpr unsigned kButtons = Button1Mask | Button2Mask | Button3Mask;

}  // namespace

ServerFence::ServerFence(Display* input, Window root, uint64_t maxLagNs)
    : input_(input), root_(root), maxLagNs_(maxLagNs) {}

ServerFence::~ServerFence() { forget(); }

void ServerFence::mark(unsigned pressed, uint64_t nowNs) {
    // Xlib hands its own buffered requests to XCB first, so the query
    // follows the round's input on the wire.
    xcb_connection_t* c = XGetXCBConnection(input_);
    const xcb_query_pointer_cookie_t cookie = xcb_query_pointer(c, static_cast<xcb_window_t>(root_));
    checks_.push_back({cookie.sequence, nowNs, pressed});
    // Through XCB: Xlib's XFlush would also read the socket, every round.
    xcb_flush(c);
}

unsigned ServerFence::answered(void* reply, unsigned mask) {
    auto* pointer = static_cast<xcb_query_pointer_reply_t*>(reply);
    const unsigned down = pointer ? (pointer->mask & mask) : 0;
    std::free(reply);
    return down;
}

unsigned ServerFence::collect(uint64_t nowNs) {
    xcb_connection_t* c = XGetXCBConnection(input_);
    unsigned down = 0;
    while (!checks_.empty()) {
        const Check check = checks_.front();
        if (nowNs - check.sentNs > maxLagNs_) {
            // Overdue: the server runs behind by more than the lag allowed.
            // It catches up whole before the next round, so the rounds after
            // go on without a wait: one sleep, not one every round.
            const unsigned pressed = checks_.back().pressed;
            unsigned buttons = 0;
            awaitAll(buttons);
            return buttons & pressed;
        }
        void* reply = nullptr;
        xcb_generic_error_t* error = nullptr;
        if (!xcb_poll_for_reply(c, check.sequence, &reply, &error)) break;  // nor the ones after it
        std::free(error);
        checks_.pop_front();
        // Only the newest answer tells what is down now.
        down = answered(reply, kButtons & check.pressed);
    }
    return down;
}

bool ServerFence::awaitAll(unsigned& buttons) {
    if (checks_.empty()) return false;
    // The newest answer alone tells; the older ones are dropped as they come.
    const Check newest = checks_.back();
    checks_.pop_back();
    forget();
    xcb_generic_error_t* error = nullptr;
    void* reply = xcb_wait_for_reply(XGetXCBConnection(input_), newest.sequence, &error);
    std::free(error);
    buttons = answered(reply, kButtons);
    return true;
}

void ServerFence::forget() {
    xcb_connection_t* c = XGetXCBConnection(input_);
    for (const Check& check : checks_) xcb_discard_reply(c, check.sequence);
    checks_.clear();
}

}  // namespace x11
