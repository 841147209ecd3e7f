#include "vcl/timer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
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

namespace {

// Timers a, b and c on one toolkit; each tick is logged as "name@time" and
// may run an action of the case.
struct ScheduleCase {
    const char* what;
    uint32_t a, b, c;  // intervals, started in the order a, b, c (0: not started)
    uint64_t runFor;
    std::function<void(headless::HeadlessToolkit&, vcl::TTimer& a, vcl::TTimer& b, vcl::TTimer& c)> onFirstA;
    std::vector<std::string> expected;
};

void PrintTo(const ScheduleCase& c, std::ostream* os) { *os << c.what; }

class TimerScheduleTable : public ::testing::TestWithParam<ScheduleCase> {};

TEST_P(TimerScheduleTable, FiresInDeadlineOrderOncePerRound) {
    const ScheduleCase& tc = GetParam();
    headless::HeadlessToolkit toolkit;
    vcl::TApplication app{toolkit};
    vcl::TTimer a{"a"}, b{"b"}, c{"c"};
    std::vector<std::string> log;
    bool firstA = true;
    auto logTick = [&](vcl::TTimer& t) {
        log.push_back(t.Name() + "@" + std::to_string(toolkit.now()));
        if (&t == &a && firstA && tc.onFirstA) {
            firstA = false;
            tc.onFirstA(toolkit, a, b, c);
        }
    };
    for (auto [timer, interval] : {std::pair{&a, tc.a}, std::pair{&b, tc.b}, std::pair{&c, tc.c}}) {
        if (!interval) continue;
        timer->SetInterval(interval);
        timer->SetOnTimer([&, timer](vcl::TObject*) { logTick(*timer); });
    }
    toolkit.advance(tc.runFor);
    EXPECT_EQ(log, tc.expected) << tc.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TimerScheduleTable,
    ::testing::Values(
        ScheduleCase{"earlier deadline first", 30, 20, 0, 60, nullptr, {"b@20", "a@30", "b@40", "a@60", "b@60"}},
        ScheduleCase{"ties in start order", 10, 10, 10, 10, nullptr, {"a@10", "b@10", "c@10"}},
        ScheduleCase{"stopped by an earlier handler of the round", 10, 10, 0, 20,
                     [](auto&, auto&, auto& b, auto&) { b.SetEnabled(false); }, {"a@10", "a@20"}},
        ScheduleCase{"restarted by an earlier handler of the round", 10, 10, 0, 25,
                     [](auto&, auto&, auto& b, auto&) { b.SetInterval(15); }, {"a@10", "a@20", "b@25"}},
        // A handler that pumps runs the other due timers inside it; the
        // round it interrupted must not tick them a second time.
        ScheduleCase{"pumped inside another handler", 10, 10, 10, 10,
                     [](auto& toolkit, auto&, auto&, auto&) { toolkit.processMessages(); },
                     {"a@10", "b@10", "c@10"}}),
    [](const auto& info) {
        std::string name = info.param.what;
        for (char& ch : name)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

}  // namespace
