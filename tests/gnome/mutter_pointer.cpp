/*
 * Moves, clicks and types on mutter through a remote-desktop session opened in the constructor;
 * callers check ok() before using it. Requests are queued on the session, flushed, and counted as
 * unanswered until a read takes in mutter's replies. The ordinary actions end by waiting for that
 * count to reach zero, while the bare click loop keeps it just under a given limit to measure
 * speed.
 */
#include "mutter_pointer.h"

#include <cstdlib>
#include <thread>

#include "../wayland/wayland_session.h"
#include "backends/gnome/xwayland_pointer.h"

namespace wayland_test {

using namespace std::chrono_literals;

namespace {
constexpr uint32_t kLeft = 0x110;
const char* busAddress() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    return address ? address : "";
}
}  // namespace

MutterPointer::MutterPointer(bool relativeOnly) : remote_(busAddress()) {
    // Without PipeWire the moves are relative, walked from the layout's
    // bottom-right corner: Xwayland's root window says where that is.
    gnome::XwaylandPointer xwayland;
    int32_t width = 0, height = 0;
    if (xwayland.screenSize(width, height)) remote_.setLayoutSize(width, height);
    // When no session is offered, opening is not tried and why_ stays empty.
    ok_ = remote_.offered() && remote_.openWaiting(why_, !relativeOnly);
}

void MutterPointer::settle() {
    remote_.flush();
    // Replies are taken in only by read(), so the condition has to call it each time. The wait
    // ends after 5 seconds at the latest.
    waitFor(
        [&] {
            remote_.read();
            return remote_.unanswered() == 0;
        },
        5000ms);
}

void MutterPointer::move(int x, int y) {
    remote_.moveTo(x, y);
    settle();
}

void MutterPointer::click(int x, int y) {
    move(x, y);
    // Xwayland loses a press that comes with the motion onto its window.
    std::this_thread::sleep_for(100ms);
    remote_.button(kLeft, true);
    remote_.button(kLeft, false);
    settle();
}

void MutterPointer::keys(const std::vector<std::vector<uint32_t>>& strokes) {
    for (const std::vector<uint32_t>& stroke : strokes) {
        for (uint32_t key : stroke) remote_.key(key, true);
        // Released in reverse order, so a modifier is held until its key is up: Alt down, S down,
        // S up, Alt up.
        for (auto key = stroke.rbegin(); key != stroke.rend(); ++key) remote_.key(*key, false);
        settle();
        std::this_thread::sleep_for(150ms);
    }
}

long MutterPointer::bareClicks(int durationMs, size_t unanswered, int x, int y, bool moving) {
    long clicks = 0;
    move(x, y);
    const int64_t end = nowMs() + durationMs;
    int64_t lastMove = nowMs();
    while (nowMs() < end) {
        if (moving && nowMs() != lastMove) {
            lastMove = nowMs();
            remote_.moveTo(x, y);
        }
        // A click is two calls, so it goes out only when both fit: with a limit of 8 and 7
        // waiting, none is sent. A limit below 2 sends no clicks at all.
        while (remote_.unanswered() + 2 <= unanswered) {
            remote_.button(kLeft, true);
            remote_.button(kLeft, false);
            ++clicks;
        }
        // Flushing sends the queued calls, and the read after the short sleep takes in answers,
        // which makes room for the next clicks.
        remote_.flush();
        std::this_thread::sleep_for(200us);
        remote_.read();
    }
    settle();
    return clicks;
}

}  // namespace wayland_test
