#include "vcl/timer.h"

#include <gtest/gtest.h>

#include <vector>

#include "backends/headless/headless_toolkit.h"
#include "vcl/application.h"
#include "vcl/sysutils.h"

namespace {

class TimerTest : public ::testing::Test {
protected:
    TimerTest() {
        timer.SetInterval(100);
        timer.SetOnTimer([this](vcl::TObject*) { ticks.push_back(toolkit.now()); });
    }
    headless::HeadlessToolkit toolkit;
    vcl::TApplication app{toolkit};
    vcl::TTimer timer{"t"};
    std::vector<uint64_t> ticks;
};

TEST_F(TimerTest, TicksEveryPeriodOnTheClock) {
    toolkit.advance(350);
    EXPECT_EQ(ticks, (std::vector<uint64_t>{100, 200, 300}));
}

TEST_F(TimerTest, SettingTheSameValueKeepsThePhase) {
    toolkit.advance(60);
    timer.SetInterval(100);
    timer.SetEnabled(true);
    toolkit.advance(40);
    EXPECT_EQ(ticks, (std::vector<uint64_t>{100}));
}

TEST_F(TimerTest, ChangingAValueRestartsTheFullPeriod) {
    toolkit.advance(60);
    timer.SetInterval(50);
    toolkit.advance(100);
    EXPECT_EQ(ticks, (std::vector<uint64_t>{110, 160}));

    timer.SetEnabled(false);
    toolkit.advance(30);
    timer.SetEnabled(true);
    toolkit.advance(60);
    EXPECT_EQ(ticks, (std::vector<uint64_t>{110, 160, 240}));
}

TEST_F(TimerTest, IntervalZeroNeverTicks) {
    timer.SetInterval(0);
    toolkit.advance(10000);
    EXPECT_TRUE(ticks.empty());
    EXPECT_FALSE(toolkit.isRunning(timer));
}

TEST_F(TimerTest, RefusedSystemTimerRaises) {
    timer.SetEnabled(false);
    toolkit.setTimerLimit(0);
    try {
        timer.SetEnabled(true);
        FAIL() << "no error";
    } catch (const vcl::EOutOfResources& e) {
        EXPECT_STREQ(e.what(), "Not enough timers available");
    }
}

TEST_F(TimerTest, ErrorInHandlerIsShownAndTheTimerKeepsRunning) {
    timer.SetOnTimer([this](vcl::TObject*) {
        ticks.push_back(toolkit.now());
        throw vcl::Exception("boom");
    });
    toolkit.advance(300);
    EXPECT_EQ(ticks.size(), 3u);
    ASSERT_EQ(toolkit.boxes().size(), 3u);
    EXPECT_EQ(toolkit.boxes()[0].text, "boom.");
}

TEST_F(TimerTest, TickDuringItsOwnPumpingHandlerIsDropped) {
    // The handler takes longer than its period and pumps messages meanwhile,
    // as a long click pass does.
    int depth = 0, deepest = 0;
    timer.SetOnTimer([&](vcl::TObject*) {
        deepest = std::max(deepest, ++depth);
        ticks.push_back(toolkit.now());
        for (int i = 0; i < 3; ++i) {
            toolkit.elapse(150);
            app.ProcessMessages();
        }
        --depth;
    });
    toolkit.advance(1000);
    EXPECT_EQ(deepest, 1);
    // Each tick ends 450 ms after it began; the next comes on the grid
    // after that, never bunched.
    EXPECT_EQ(ticks, (std::vector<uint64_t>{100, 600}));
}

TEST(NextDeadline, StaysOnTheGridAndSkipsMissedTicks) {
    struct Case {
        uint64_t deadline;
        uint32_t period;
        uint64_t now;
        uint64_t next;
    } cases[] = {
        {100, 100, 100, 200},  // on time
        {100, 100, 130, 200},  // a little late: no drift
        {100, 100, 200, 300},  // exactly one period late
        {100, 100, 451, 500},  // several ticks missed: one tick, on the grid
        {1, 1, 1, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vcl::nextDeadline(c.deadline, c.period, c.now), c.next) << c.deadline << " " << c.now;
}

}  // namespace
