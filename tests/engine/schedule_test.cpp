/*
 * Checks what Start and Stop do to the form's timers, status text, countdown label and error boxes
 * under its three schedules: a rate per second, a fixed wait and a random wait. Start reads the
 * fields of the chosen schedule, then sets the interval of the pacing timer and switches the burst
 * timers that add clicks at high rates. A field it cannot use must leave a running schedule as it
 * was. Choosing another schedule stops the clicking, so a test that switches has to press Start
 * again.
 */
#include <gtest/gtest.h>

#include "support/form_fixture.h"

namespace {

using Schedule = FormTest;

TEST_F(Schedule, StoredDefaults) {
    EXPECT_TRUE(form->rb1->Checked());
    EXPECT_FALSE(form->rb2->Checked());
    EXPECT_FALSE(form->rb3->Checked());
    EXPECT_EQ(form->edt1->Text(), "10");
    EXPECT_EQ(form->edt2->Text(), "5");
    EXPECT_EQ(form->edt3->Text(), "1");
    EXPECT_EQ(form->edt4->Text(), "30");
    EXPECT_FALSE(form->tmr2->Enabled());
    EXPECT_EQ(form->tmr2->Interval(), 200u);
    // The burst timers hold their 1 ms interval from the beginning; burstPattern() gives one digit
    // for each, 1 when it is on.
    for (auto* t : form->burstTimers()) EXPECT_EQ(t->Interval(), 1u);
    EXPECT_EQ(burstPattern(), "0000000");
    EXPECT_EQ(status(), "");
    EXPECT_FALSE(form->lbl3->Visible());
}

// The interval is 1000 / rate rounded to the nearest, not cut off: 501 gives 1.996 and so 2 ms, 3
// gives 333, and the 2.5 of rate 400 goes to 2. From 2001 on the quotient rounds to 0 and the
// interval is held at 1 ms. A burst timer joins above 500, 1000, 1500, 2000 and 2500, and the last
// two join together above 3000.
TEST_F(Schedule, RateGivesPacingIntervalAndBurstTier) {
    struct Case {
        const char* rate;
        uint32_t interval;
        const char* burst;
    } cases[] = {
        {"10", 100, "0000000"},    {"3", 333, "0000000"},     {"400", 2, "0000000"},
        {"500", 2, "0000000"},     {"501", 2, "1000000"},     {"1000", 1, "1000000"},
        {"1001", 1, "1100000"},    {"1500", 1, "1100000"},    {"1501", 1, "1110000"},
        {"2000", 1, "1110000"},    {"2001", 1, "1111000"},    {"2500", 1, "1111000"},
        {"2501", 1, "1111100"},    {"3000", 1, "1111100"},    {"3001", 1, "1111111"},
        {"5000", 1, "1111111"},    {"$A", 100, "0000000"},    {"1", 1000, "0000000"},
    };
    for (const auto& c : cases) {
        form->btn1->Click();
        form->edt1->SetText(c.rate);
        form->Button2->Click();
        EXPECT_EQ(form->tmr2->Interval(), c.interval) << c.rate;
        EXPECT_EQ(burstPattern(), c.burst) << c.rate;
        EXPECT_TRUE(form->tmr2->Enabled());
        EXPECT_EQ(status(), "执行中");
    }
    EXPECT_EQ(boxCount(), 0u);
}

TEST_F(Schedule, StartWhileRunningTakesExactlyTheNewTier) {
    form->edt1->SetText("3500");
    form->Button2->Click();
    // Rate 3500 has all seven burst timers on. No Stop comes between, so the second Start itself
    // has to switch them off.
    form->edt1->SetText("10");
    form->Button2->Click();
    EXPECT_EQ(form->tmr2->Interval(), 100u);
    EXPECT_EQ(burstPattern(), "0000000");
    EXPECT_TRUE(form->tmr2->Enabled());
}

TEST_F(Schedule, FixedAndRandomSchedulesSetThePacingInterval) {
    form->rb2->Click();
    form->edt2->SetText("5");
    form->Button2->Click();
    EXPECT_EQ(form->tmr2->Interval(), 5000u);

    form->rb3->Click();
    form->edt3->SetText("4");
    form->Button2->Click();
    // A random schedule waits the lower bound before its first pass; no number is drawn yet.
    EXPECT_EQ(form->tmr2->Interval(), 4000u);
    EXPECT_EQ(form->lbl3->Tag(), 0);  // the countdown starts with the first re-arm
    EXPECT_EQ(burstPattern(), "0000000");
    EXPECT_EQ(status(), "执行中");
}

// Start has to check the fields before it touches a timer or the label. Each case therefore starts
// from a running schedule and looks for the same interval, status and Tag afterwards.
TEST_F(Schedule, BadFieldsShowAnErrorAndChangeNothing) {
    struct Case {
        vcl::TRadioButton* TForm1::*schedule;
        vcl::TEdit* TForm1::*field;
        const char* text;
        const char* message;
    } cases[] = {
        {&TForm1::rb1, &TForm1::edt1, "abc", "'abc' is not a valid integer value."},
        {&TForm1::rb1, &TForm1::edt1, "", "'' is not a valid integer value."},
        {&TForm1::rb1, &TForm1::edt1, "0", "每秒点击次数必须大于0."},
        {&TForm1::rb1, &TForm1::edt1, "-5", "每秒点击次数必须大于0."},
        {&TForm1::rb2, &TForm1::edt2, "0", "点击间隔秒数必须大于0."},
        {&TForm1::rb2, &TForm1::edt2, "-1", "点击间隔秒数必须大于0."},
        {&TForm1::rb2, &TForm1::edt2, "4294967", nullptr},
        {&TForm1::rb2, &TForm1::edt2, "4294968", "间隔秒数太大，最多4294967秒."},
        {&TForm1::rb2, &TForm1::edt2, "5 ", "'5 ' is not a valid integer value."},
        {&TForm1::rb3, &TForm1::edt3, "0", "随机间隔的最少秒数必须大于0."},
        {&TForm1::rb3, &TForm1::edt3, "31", "随机间隔的最多秒数不能小于最少秒数."},
        {&TForm1::rb3, &TForm1::edt4, "x", "'x' is not a valid integer value."},
        {&TForm1::rb3, &TForm1::edt4, "4294968", "间隔秒数太大，最多4294967秒."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Running at rate 10 with the countdown showing 9 seconds.
        form->rb1->Click();
        form->edt1->SetText("10");
        form->Button2->Click();
        // A Tag of 9 would show a reset. The schedule is then chosen with SetChecked and not
        // Click, since a click on another schedule stops the timer and clears the Tag before Start
        // is tried.
        form->lbl3->SetTag(9);
        (form.get()->*c.schedule)->SetChecked(true);
        vcl::TEdit* field = form.get()->*c.field;
        const std::string stored = field->Text();
        field->SetText(c.text);
        const size_t boxes = boxCount();

        form->Button2->Click();

        // 4294967 seconds are 4294967000 ms, which still fits the unsigned 32-bit interval with
        // its maximum of 4294967295; one second more would not.
        if (!c.message) {  // the largest accepted value
            EXPECT_EQ(boxCount(), boxes);
            EXPECT_EQ(form->tmr2->Interval(), 4294967000u);
        } else {
            ASSERT_EQ(boxCount(), boxes + 1);
            EXPECT_EQ(lastBox(), c.message);
            EXPECT_EQ(toolkit.boxes().back().caption, "Plintor Oskelde出品");
            EXPECT_EQ(toolkit.boxes().back().flags, vcl::MB_OK | vcl::MB_ICONSTOP);
            EXPECT_EQ(form->tmr2->Interval(), 100u);
            EXPECT_TRUE(form->tmr2->Enabled());
            EXPECT_EQ(burstPattern(), "0000000");
            EXPECT_EQ(status(), "执行中");
            EXPECT_EQ(form->lbl3->Tag(), 9);
        }
        // The stored text goes back so that the next case has one bad field only. For example,
        // "31" as the lower bound fails because the upper one is 30 again.
        field->SetText(stored);
    }
}

TEST_F(Schedule, StopDisablesEveryClickTimer) {
    form->edt1->SetText("5000");
    form->Button2->Click();
    form->lbl3->SetTag(12);
    form->lbl3->SetCaption("下次点击 12 秒后！");
    form->btn1->Click();
    EXPECT_FALSE(form->tmr2->Enabled());
    EXPECT_EQ(burstPattern(), "0000000");
    EXPECT_EQ(status(), "停止");
    // Stop clears the remaining seconds but leaves the label's text alone.
    EXPECT_EQ(form->lbl3->Tag(), 0);
    EXPECT_EQ(form->lbl3->Caption(), "下次点击 12 秒后！");

    form->N2->Click();  // the menu item runs the same Stop
    EXPECT_EQ(status(), "停止");
}

// A desktop that holds a session with the system only while clicking
// (GNOME's remote desktop) hears of Start and Stop; a Start refused for a
// bad field tells it nothing.
TEST_F(Schedule, TheDesktopHearsWhenClickingStartsAndStops) {
    // The refused Start comes first, while nothing has been told yet, so a notice sent before the
    // field check would show.
    form->edt1->SetText("0");
    form->Button2->Click();
    EXPECT_FALSE(desktop.toldClicking());
    form->edt1->SetText("10");
    form->Button2->Click();
    EXPECT_TRUE(desktop.toldClicking());
    form->rb2->Click();  // another schedule stops
    EXPECT_FALSE(desktop.toldClicking());
    form->Button2->Click();
    form->btn1->Click();
    EXPECT_FALSE(desktop.toldClicking());
}

TEST_F(Schedule, ChoosingAScheduleStopsAndSetsTheCountdownLabel) {
    // Started on the stored schedule, a rate of 10, so the click on rb3 has something to stop.
    form->Button2->Click();
    form->rb3->Click();
    EXPECT_FALSE(form->tmr2->Enabled());
    EXPECT_EQ(status(), "停止");
    EXPECT_TRUE(form->lbl3->Visible());
    EXPECT_EQ(form->lbl3->Caption(), "下次点击 0 秒后！");

    form->Button2->Click();
    form->rb3->Click();  // already chosen: no handler, clicking goes on
    EXPECT_TRUE(form->tmr2->Enabled());

    // Set by hand, because no pass has run to start a countdown.
    form->lbl3->SetTag(5);
    form->rb2->Click();
    EXPECT_FALSE(form->tmr2->Enabled());
    EXPECT_FALSE(form->lbl3->Visible());
    EXPECT_EQ(form->lbl3->Tag(), 0);

    form->Button2->Click();
    form->rb1->Click();
    EXPECT_FALSE(form->tmr2->Enabled());
    EXPECT_FALSE(form->lbl3->Visible());
}

TEST_F(Schedule, RunningAtARateClicksThatOftenAndBurstsAtOneMillisecond) {
    record(5, 5);
    desktop.clearCalls();
    form->Button2->Click();
    toolkit.advance(1000);
    const auto calls = desktop.described();
    // Rate 10 is a pass every 100 ms, so 10 moves in a second and, with a double click at each, 20
    // presses.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "move 5,5"), 10);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "left down"), 20);

    form->btn1->Click();
    form->edt1->SetText("2000");  // 1 ms passes plus three burst timers
    form->Button2->Click();
    desktop.clearCalls();
    toolkit.advance(100);
    const auto fast = desktop.described();
    EXPECT_EQ(std::count(fast.begin(), fast.end(), "move 5,5"), 100);
    // In 100 ms the passes give 100 * 2 presses and three burst timers 100 * 3 * 9, 2900 in all.
    // Bursts send no move, so the count of moves above is that of the passes alone.
    EXPECT_EQ(std::count(fast.begin(), fast.end(), "left down"), 100 * 2 + 100 * 3 * 9);
}

}  // namespace
