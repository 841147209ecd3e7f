/*
 * Runs the application object on a headless toolkit and checks how it handles errors, clicks and
 * timers. Tests queue clicks or messages, or move the toolkit's clock, then ProcessMessages runs
 * the handlers, and errors are read back from the recorded message boxes. Each test gets its own
 * toolkit and application, and the title set by the fixture is the caption expected on error
 * boxes.
 */
#include "vcl/application.h"

#include <gtest/gtest.h>

#include "backends/headless/headless_toolkit.h"
#include "vcl/controls.h"
#include "vcl/sysutils.h"
#include "vcl/timer.h"

namespace {

class ApplicationTest : public ::testing::Test {
protected:
    ApplicationTest() { app.SetTitle("标题"); }
    headless::HeadlessToolkit toolkit;
    // Declared after toolkit, which it is built from, so it is also destroyed first.
    vcl::TApplication app{toolkit};
};

// The rule compares the last byte with '.' (0x2E): '!', ')' and '-' lie below it and get nothing,
// while letters, digits and the UTF-8 bytes of 秒 lie above. An empty message stays empty.
TEST_F(ApplicationTest, ErrorBoxAddsAFullStopOnlyAfterCharactersAboveIt) {
    struct Case {
        const char* message;
        const char* shown;
    } cases[] = {
        {"abc", "abc."},   {"abc.", "abc."}, {"f(x)", "f(x)"}, {"a-", "a-"},
        {"a!", "a!"},      {"5", "5."},      {"秒", "秒."},    {"", ""},
        {"'x' is not a valid integer value", "'x' is not a valid integer value."},
    };
    for (const auto& c : cases) app.HandleException(vcl::Exception(c.message));
    ASSERT_EQ(toolkit.boxes().size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(toolkit.boxes()[i].text, cases[i].shown);
        EXPECT_EQ(toolkit.boxes()[i].caption, "标题");
        EXPECT_EQ(toolkit.boxes()[i].flags, vcl::MB_OK | vcl::MB_ICONSTOP);
    }
}

TEST_F(ApplicationTest, FailingHandlerKeepsWhatItDidAndTheLoopGoesOn) {
    vcl::TButton first("first"), second("second");
    first.OnClick = [&](vcl::TObject*) {
        first.SetCaption("done");
        throw vcl::Exception("stop here");
        first.SetCaption("never");
    };
    second.OnClick = [&](vcl::TObject*) { second.SetCaption("ran"); };
    toolkit.postClick(first);
    // Queued before the first handler throws, so its run proves that the error did not end the
    // pass.
    toolkit.postClick(second);
    app.ProcessMessages();
    EXPECT_EQ(first.Caption(), "done");
    EXPECT_EQ(second.Caption(), "ran");
    ASSERT_EQ(toolkit.boxes().size(), 1u);
    EXPECT_EQ(toolkit.boxes()[0].text, "stop here.");
}

TEST_F(ApplicationTest, RadioButtonRunsItsHandlerOnlyWhenItBecomesChecked) {
    std::vector<vcl::TRadioButton*> group;
    vcl::TRadioButton a("a", group), b("b", group);
    int aClicks = 0, bClicks = 0;
    a.OnClick = [&](vcl::TObject*) { ++aClicks; };
    b.OnClick = [&](vcl::TObject*) { ++bClicks; };
    a.SetChecked(true);
    // Neither checking from code nor clicking a button that is already checked runs the handler,
    // so the count stays 0.
    a.Click();
    EXPECT_EQ(aClicks, 0);
    b.Click();
    EXPECT_EQ(bClicks, 1);
    EXPECT_TRUE(b.Checked());
    EXPECT_FALSE(a.Checked());
    b.Click();
    EXPECT_EQ(bClicks, 1);
}

TEST_F(ApplicationTest, ProcessMessagesRunsQueueAndDueTimersOnceThenReturns) {
    std::vector<std::string> order;
    vcl::TTimer fast("fast"), slow("slow");
    fast.SetInterval(10);
    slow.SetInterval(500);
    fast.SetOnTimer([&](vcl::TObject*) { order.push_back("fast"); });
    slow.SetOnTimer([&](vcl::TObject*) { order.push_back("slow"); });
    toolkit.post([&] { order.push_back("message"); });
    toolkit.elapse(35);  // three periods of the fast timer, none of the slow
    app.ProcessMessages();
    EXPECT_EQ(order, (std::vector<std::string>{"message", "fast"}));
}

}  // namespace
