#include <gtest/gtest.h>

#include "support/form_fixture.h"
#include "vcl/sysutils.h"

namespace {

using Readouts = FormTest;

TEST_F(Readouts, PositionReadoutEveryTenthOfASecond) {
    desktop.placeCursor(812, 430);
    toolkit.advance(100);
    EXPECT_EQ(form->lbl4->Caption(), "（X=812,Y=430）");
    desktop.placeCursor(-1275, 88);
    toolkit.advance(99);
    EXPECT_EQ(form->lbl4->Caption(), "（X=812,Y=430）");
    toolkit.advance(1);
    EXPECT_EQ(form->lbl4->Caption(), "（X=-1275,Y=88）");
}

TEST_F(Readouts, SpeedMeterCountsClicksOnTheFirstTestButtonPerTick) {
    toolkit.advance(500);
    EXPECT_EQ(form->lbl5->Caption(), "即时点击速度检测");  // btn2 not clicked yet

    for (int i = 0; i < 25; ++i) form->btn2->Click();
    toolkit.advance(100);
    EXPECT_EQ(form->lbl5->Caption(), "即时速度：250点击/秒");  // a true first reading
    toolkit.advance(100);
    EXPECT_EQ(form->lbl5->Caption(), "即时速度：0点击/秒");

    form->btn3->Click();  // other test buttons do not count
    form->btn2->Click();
    toolkit.advance(100);
    EXPECT_EQ(form->lbl5->Caption(), "即时速度：10点击/秒");
    EXPECT_EQ(form->btn3->Caption(), "1");
    EXPECT_EQ(form->btn2->Caption(), "26");
    EXPECT_EQ(boxCount(), 0u);
}

// After 2^31 clicks (some nine hours at the top rate) a test button's count
// wraps as the class library's 32-bit integers do, and the meter reads the
// clicks of the tick across the wrap.
TEST_F(Readouts, ACountPastTheLargestIntegerWrapsAndTheMeterReadsOn) {
    form->btn2->Click();
    toolkit.advance(100);
    form->btn2->SetTag(INT32_MAX - 1);
    form->btn2->Click();
    toolkit.advance(100);
    EXPECT_EQ(form->btn2->Caption(), "2147483647");
    form->btn2->Click();
    EXPECT_EQ(form->btn2->Tag(), INT32_MIN);
    EXPECT_EQ(form->btn2->Caption(), "-2147483648");
    form->btn2->Click();
    toolkit.advance(100);
    EXPECT_EQ(form->lbl5->Caption(), "即时速度：20点击/秒");
}

TEST_F(Readouts, CountdownFollowsTheRandomWaitDownToZero) {
    form->rb3->Click();
    EXPECT_EQ(form->lbl3->Caption(), "下次点击 0 秒后！");
    form->edt3->SetText("3");
    form->edt4->SetText("3");
    form->Button2->Click();
    toolkit.advance(2999);
    EXPECT_EQ(form->lbl3->Caption(), "下次点击 0 秒后！");  // no re-arm yet: never rewritten
    toolkit.advance(1);                                      // first pass, re-armed to 3 s
    EXPECT_EQ(form->lbl3->Tag(), 3);

    std::vector<std::string> seen;
    for (int i = 0; i < 3; ++i) {
        toolkit.advance(1000);
        seen.push_back(form->lbl3->Caption());
    }
    // The countdown reaches 0 in the same instant as the next pass, which
    // re-arms it to the next wait.
    EXPECT_EQ(seen, (std::vector<std::string>{"下次点击 2 秒后！", "下次点击 1 秒后！", "下次点击 0 秒后！"}));
    EXPECT_EQ(form->lbl3->Tag(), 3);

    form->btn1->Click();
    const std::string last = form->lbl3->Caption();
    toolkit.advance(5000);
    EXPECT_EQ(form->lbl3->Tag(), 0);
    EXPECT_EQ(form->lbl3->Caption(), last);
}

TEST_F(Readouts, ShowHideTestButtons) {
    const int btn3Left = form->btn3->Left(), btn3Top = form->btn3->Top();

    // Unchecked: only btn2, at home, however often it is pressed.
    for (int i = 0; i < 3; ++i) {
        form->btn5->Click();
        EXPECT_TRUE(form->btn2->Visible());
        EXPECT_FALSE(form->btn3->Visible());
        EXPECT_FALSE(form->btn4->Visible());
        EXPECT_EQ(form->btn2->Left(), 116);
        EXPECT_EQ(form->btn2->Top(), 172);
    }

    // Checked: all three at the positions chosen at start, in front.
    form->chk1->Click();
    ASSERT_TRUE(form->chk1->Checked());
    form->btn5->Click();
    EXPECT_TRUE(form->btn3->Visible() && form->btn4->Visible());
    EXPECT_EQ(form->btn3->Left(), btn3Left);
    EXPECT_EQ(form->btn3->Top(), btn3Top);
    EXPECT_GT(form->btn4->ZOrder(), form->btn3->ZOrder());
    EXPECT_GT(form->btn3->ZOrder(), form->btn2->ZOrder());

    // Next press: hidden and all three moved, drawn in this order.
    form->btn2->Click();
    desktop.setCounter(777);
    form->btn5->Click();
    vcl::RandSeed = static_cast<uint32_t>(777 + toolkit.now());
    const int l2 = vcl::Random(300), l3 = vcl::Random(300), l4 = vcl::Random(300);
    const int t2 = vcl::Random(280), t3 = vcl::Random(280), t4 = vcl::Random(280);
    EXPECT_FALSE(form->btn3->Visible() || form->btn4->Visible());
    EXPECT_TRUE(form->btn2->Visible());
    EXPECT_EQ(std::vector<int>({form->btn2->Left(), form->btn3->Left(), form->btn4->Left()}),
              std::vector<int>({l2, l3, l4}));
    EXPECT_EQ(std::vector<int>({form->btn2->Top(), form->btn3->Top(), form->btn4->Top()}),
              std::vector<int>({t2, t3, t4}));
    EXPECT_EQ(form->btn2->Caption(), "1");  // counts survive moving
}

}  // namespace
