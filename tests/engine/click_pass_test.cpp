/*
 * Plays recorded points through the form's pacing timer and compares the logged desktop events
 * with an expected list. Clicks and lambdas posted to the toolkit beforehand run at a pump inside
 * the pass, which is how a stop, a clear or a new point lands in the middle of it. The log grows
 * until it is cleared, so it is emptied after recording. The random-wait fixture builds on the
 * same three points and fixes the counter that seeds the generator, so a wait can be worked out in
 * advance.
 */
#include <gtest/gtest.h>

#include <set>

#include "support/form_fixture.h"
#include "vcl/sysutils.h"

namespace {

using Strings = std::vector<std::string>;

const Strings kLeftDouble = {"left down", "left up", "left down", "left up"};
const Strings kRightDouble = {"right down", "right up", "right down", "right up"};

Strings operator+(Strings a, const Strings& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class ClickPass : public FormTest {
protected:
    ClickPass() {
        record(10, 20);
        record(-30, 40, false);
        record(50, 60);
        desktop.clearCalls();
    }
    // One pass over the three recorded points.
    Strings onePass() const {
        return Strings{"move 10,20"} + kLeftDouble + Strings{"move -30,40"} + kRightDouble +
               Strings{"move 50,60"} + kLeftDouble;
    }
};

TEST_F(ClickPass, VisitsEveryPointInListOrderWithADoubleClick) {
    form->tmr2->Tick();
    EXPECT_EQ(desktop.described(), onePass());
    EXPECT_EQ(boxCount(), 0u);
}

TEST_F(ClickPass, BurstTickClicksNineTimesWhereTheCursorIs) {
    form->tmr4->Tick();
    Strings nine;
    for (int i = 0; i < 9; ++i) nine = nine + Strings{"left down", "left up"};
    EXPECT_EQ(desktop.described(), nine);
}

TEST_F(ClickPass, StopDuringAPassLetsItFinish) {
    form->Button2->Click();
    toolkit.postClick(*form->btn1);  // handled at the pass's first pump
    form->tmr2->Tick();
    EXPECT_EQ(desktop.described(), onePass());
    EXPECT_FALSE(form->tmr2->Enabled());
    EXPECT_EQ(status(), "停止");
    // The log is not cleared here, so a still equal onePass() means that no second pass came,
    // though a second at rate 10 has room for ten.
    toolkit.advance(1000);
    EXPECT_EQ(desktop.described(), onePass());
}

TEST_F(ClickPass, ListClearedUnderAPassEndsItQuietly) {
    toolkit.postClick(*form->btn6);
    form->tmr2->Tick();
    // Not even a move was sent: the pass pumps before it plays its first point.
    EXPECT_TRUE(desktop.described().empty());

    // Cleared and one point recorded anew: the pass ends at the list's new end.
    record(10, 20);
    record(50, 60);
    desktop.clearCalls();
    toolkit.post([this] {
        form->btn6->Click();
        record(7, 8);
        desktop.clearCalls();
    });
    form->tmr2->Tick();
    EXPECT_EQ(desktop.described(), Strings{"move 7,8"} + kLeftDouble);
    EXPECT_EQ(boxCount(), 0u);
}

TEST_F(ClickPass, PointsRecordedDuringAPassWaitForTheNext) {
    // The list grows to four lines, but the pass keeps to the three present at its start. Taken
    // with the test above, a pass ends at the smaller of the count at its start and the present
    // one.
    toolkit.post([this] { record(1, 1); });
    form->tmr2->Tick();
    EXPECT_EQ(desktop.described(), onePass());
    EXPECT_EQ(form->mmo1->Lines().Count(), 4);
}

TEST_F(ClickPass, SlowPassesNeverNest) {
    // Every synthetic event takes 1 ms while the pacing period is 2 ms, so
    // the pacing timer comes due again at each pump inside a pass.
    desktop.setCostPerCall(1);
    form->edt1->SetText("500");
    form->Button2->Click();
    // A pass is 3 moves and 3 double clicks of 4 events, so 15 calls and at least 15 ms. In 300 ms
    // at most 20 fit; the test asks for 5.
    toolkit.advance(300);
    const Strings calls = desktop.described();
    const Strings pass = onePass();
    ASSERT_GE(calls.size(), pass.size() * 5);
    // Slices are cut from the first call on, so a single nested pass would shift all the later
    // ones. A pass unfinished when the time runs out is not compared.
    for (size_t i = 0; i + pass.size() <= calls.size(); i += pass.size())
        EXPECT_EQ(Strings(calls.begin() + i, calls.begin() + i + pass.size()), pass) << "at call " << i;
}

TEST_F(ClickPass, FailingPassStopsClickingAndShowsOneBox) {
    struct Case {
        const char* name;
        std::function<void()> breakIt;
        const char* message;
    } cases[] = {
        {"bad line", [this] { form->mmo1->Lines().Add("oops"); },
         "'' is not a valid integer value."},
        {"cursor refused",
         [this] { desktop.refuseMoves(platform::OsError{5, "Access is denied."}); },
         "System Error.  Code: 5.\r\nAccess is denied."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        form->btn6->Click();
        record(10, 20);
        c.breakIt();
        desktop.clearCalls();
        const size_t before = boxCount();
        form->Button2->Click();
        toolkit.advance(1000);
        // One box in a second at rate 10 means the timer was off before the next pass came due.
        EXPECT_EQ(boxCount(), before + 1);
        EXPECT_EQ(lastBox(), c.message);
        EXPECT_EQ(toolkit.boxes().back().caption, "Plintor Oskelde出品");
        EXPECT_FALSE(form->tmr2->Enabled());
        EXPECT_EQ(status(), "停止");
        desktop.refuseMoves(std::nullopt);
    }
}

class RandomWait : public ClickPass {
protected:
    RandomWait() {
        form->rb3->Click();
        desktop.setCounter(0xABCDEF01ULL);
    }
    // What the generator gives for the seed a re-arm at time `at` takes.
    static int32_t expectedDraw(int32_t range, uint64_t at) {
        // RandSeed is global and the form draws from it too, so it is put back. The seed is the
        // low 32 bits of counter plus time: at 1000 ms, 0xABCDEF01 + 0x3E8 = 0xABCDF2E9.
        const uint32_t saved = vcl::RandSeed;
        vcl::RandSeed = static_cast<uint32_t>(0xABCDEF01ULL + at);
        const int32_t k = vcl::Random(range);
        vcl::RandSeed = saved;
        return k;
    }
};

TEST_F(RandomWait, EachPassRearmsBetweenTheBounds) {
    form->Button2->Click();
    EXPECT_EQ(form->tmr2->Interval(), 1000u);  // the first pass after the lower bound
    EXPECT_EQ(form->lbl3->Tag(), 0);

    // Bounds 1 and 30 make a range of 30, so k is 0 to 29 and the wait 1 + k is 1 to 30 seconds.
    const int32_t k = expectedDraw(30, 1000);
    toolkit.advance(1000);
    EXPECT_EQ(desktop.described(), onePass());
    EXPECT_EQ(form->tmr2->Interval(), static_cast<uint32_t>(1 + k) * 1000u);
    EXPECT_EQ(form->lbl3->Tag(), 1 + k);

    // Further waits all fall within 1 .. 30 seconds.
    for (int i = 0; i < 20; ++i) {
        toolkit.advance(form->tmr2->Interval());
        EXPECT_GE(form->tmr2->Interval(), 1000u);
        EXPECT_LE(form->tmr2->Interval(), 30000u);
        EXPECT_EQ(static_cast<uint32_t>(form->lbl3->Tag()) * 1000u, form->tmr2->Interval());
    }
}

TEST_F(RandomWait, WaitsCoverBothBoundsOverManySeeds) {
    form->edt3->SetText("2");
    form->edt4->SetText("4");
    form->Button2->Click();
    std::set<uint32_t> seen;
    for (uint32_t i = 0; i < 200; ++i) {
        // The re-arm after the next pass seeds from the counter at that
        // moment; choose the counter so that the seed is i * 2654435761.
        const uint32_t seed = i * 2654435761u;
        // Read before advance(), because the pass replaces the interval. The subtraction wraps
        // modulo 2^32, so the counter reaches exactly seed at the re-arm.
        const uint64_t rearmAt = toolkit.now() + form->tmr2->Interval();
        desktop.setCounter(static_cast<uint32_t>(seed - static_cast<uint32_t>(rearmAt)));
        toolkit.advance(form->tmr2->Interval());
        // The generator by hand: one step, then the high half of state * 3.
        const uint32_t state = seed * 134775813u + 1u;
        // Bounds 2 and 4 make a range of 3. For i = 0 the seed is 0 and the state 1, so k = 3 >>
        // 32 = 0 and the wait is 2000 ms.
        const uint32_t k = static_cast<uint32_t>((static_cast<uint64_t>(state) * 3u) >> 32);
        ASSERT_EQ(form->tmr2->Interval(), (2 + k) * 1000u) << "seed " << seed;
        seen.insert(form->tmr2->Interval());
    }
    EXPECT_EQ(seen, (std::set<uint32_t>{2000, 3000, 4000}));
}

TEST_F(RandomWait, EqualBoundsGiveExactlyThatWait) {
    form->edt3->SetText("7");
    form->edt4->SetText("7");
    form->Button2->Click();
    // The first wait is 7 seconds as well, so it is the Tag, 0 until a re-arm, that shows one took
    // place.
    toolkit.advance(7000);
    EXPECT_EQ(form->tmr2->Interval(), 7000u);
    EXPECT_EQ(form->lbl3->Tag(), 7);
}

TEST_F(RandomWait, EmptyListStillRearms) {
    form->btn6->Click();
    form->Button2->Click();
    toolkit.advance(1000);
    EXPECT_TRUE(desktop.described().empty());
    EXPECT_GT(form->lbl3->Tag(), 0);
}

TEST_F(RandomWait, FieldsEditedBadlyWhileRunningStopAtTheNextRearm) {
    form->Button2->Click();
    form->edt4->SetText("0");
    // The pass at 1 second runs on the interval set at Start. Its re-arm reads the fields anew,
    // finds 0 below the lower bound 1 and stops the timer, leaving interval and Tag as they were;
    // the other 4 seconds bring no second box.
    toolkit.advance(5000);
    EXPECT_EQ(desktop.described(), onePass());  // the pass itself ran
    ASSERT_EQ(boxCount(), 1u);
    EXPECT_EQ(lastBox(), "随机间隔的最多秒数不能小于最少秒数.");
    EXPECT_FALSE(form->tmr2->Enabled());
    EXPECT_EQ(form->tmr2->Interval(), 1000u);
    EXPECT_EQ(form->lbl3->Tag(), 0);
}

}  // namespace
