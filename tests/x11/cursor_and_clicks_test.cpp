// The cursor and synthetic buttons as another X client sees them.
#include <atomic>
#include <thread>

#include "x11_fixture.h"

using platform::MOUSEEVENTF_LEFTDOWN;
using platform::MOUSEEVENTF_LEFTUP;
using platform::MOUSEEVENTF_RIGHTDOWN;
using platform::MOUSEEVENTF_RIGHTUP;

TEST_F(X11Test, CursorMovesWhereAskedAndStopsAtTheScreenEdges) {
    const platform::Point size = probe.screenSize();
    struct Case {
        int32_t x, y;
        platform::Point expected;
    };
    // Far-off points must clamp, not wrap around the 16-bit coordinates of the request.
    const Case cases[] = {
        {10, 20, {10, 20}},
        {size.x - 1, size.y - 1, {size.x - 1, size.y - 1}},
        {-50, -70, {0, 0}},
        {100000, 100000, {size.x - 1, size.y - 1}},
        {-100000, 100000, {0, size.y - 1}},
        {70000, -70000, {size.x - 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "move to " << c.x << "," << c.y);
        ASSERT_TRUE(desktop.setCursorPos(c.x, c.y));
        platform::Point p{-1, -1};
        ASSERT_TRUE(desktop.getCursorPos(p));
        EXPECT_EQ(p.x, c.expected.x);
        EXPECT_EQ(p.y, c.expected.y);
    }
}

TEST_F(X11Test, ABurstFlushedOnceArrivesWholeAndInOrderOfButtons) {
    probe.showClickCounter(0, 0, 300, 300);
    ASSERT_TRUE(desktop.setCursorPos(150, 150));
    for (int i = 0; i < 1000; ++i) {
        desktop.mouseEvent(MOUSEEVENTF_LEFTDOWN);
        desktop.mouseEvent(MOUSEEVENTF_LEFTUP);
    }
    for (int i = 0; i < 3; ++i) desktop.mouseEvent(MOUSEEVENTF_RIGHTDOWN | MOUSEEVENTF_RIGHTUP);
    desktop.flush();

    // The right clicks come last, so once they are in every left click is too.
    ASSERT_TRUE(probe.countUntil([&] { return probe.releases(3) == 3; }, std::chrono::seconds(20)))
        << "right releases seen: " << probe.releases(3);
    EXPECT_EQ(probe.presses(1), 1000);
    EXPECT_EQ(probe.releases(1), 1000);
    EXPECT_EQ(probe.presses(3), 3);
    EXPECT_EQ(probe.presses(2), 0);
}

TEST_F(X11Test, ButtonEventsWaitForTheFlush) {
    probe.showClickCounter(0, 0, 300, 300);
    ASSERT_TRUE(desktop.setCursorPos(40, 40));
    desktop.mouseEvent(MOUSEEVENTF_LEFTDOWN | MOUSEEVENTF_LEFTUP);
    EXPECT_FALSE(probe.countUntil([&] { return probe.presses(1) > 0; }, std::chrono::milliseconds(300)));
    desktop.flush();
    EXPECT_TRUE(probe.countUntil([&] { return probe.releases(1) == 1; }, std::chrono::seconds(10)));
    EXPECT_EQ(probe.presses(1), 1);
}

// Rounds of clicks a tick apart, on a thread of their own, while the server
// handles nothing (another client holds it): the desktop stops sending
// within a few ticks instead of piling the clicks up behind a stop, and once
// the server moves again every click lands.
TEST_F(X11Test, AServerThatHandlesNothingHoldsTheRoundsWithinAFewTicks) {
    probe.showClickCounter(0, 0, 300, 300);
    ASSERT_TRUE(desktop.setCursorPos(150, 150));
    // A round trip: nothing sent before the grab is left unanswered.
    platform::Point at;
    ASSERT_TRUE(desktop.getCursorPos(at));
    constexpr int kRounds = 60;
    std::atomic<int> sent{0};
    probe.grabServer(true);
    std::thread ticks([&] {
        for (int i = 0; i < kRounds; ++i) {
            desktop.mouseEvent(MOUSEEVENTF_LEFTDOWN | MOUSEEVENTF_LEFTUP);
            desktop.flush();
            ++sent;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const int whileHeld = sent.load();
    probe.grabServer(false);
    ticks.join();
    // Two ms of lag at a tick a round, and the round that finds it overdue.
    EXPECT_GE(whileHeld, 1);
    EXPECT_LE(whileHeld, 5) << "rounds sent while the server handled nothing";
    ASSERT_TRUE(probe.countUntil([&] { return probe.releases(1) == kRounds; }, std::chrono::seconds(10)))
        << "left releases seen: " << probe.releases(1);
    EXPECT_EQ(probe.presses(1), kRounds);
}
