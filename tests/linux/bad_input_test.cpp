// Bad numbers typed into the real window: each field is focused by a real
// click, its text selected and replaced through real key events, and Start
// is clicked. The error box (FLTK's modal alert) must show the exact
// message under the application's title, and nothing that runs may change.
//
// The test framework first: X headers define macros (None) it uses as names.
#include "program_fixture.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>
// Xlib names a mouse button Button2, as the window names its Start button.
#undef Button2

#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

struct Case {
    const char* text;
    const char* message;
};

// Texts that are no field integer at all, for every field.
const std::vector<Case> kNotNumbers = {
    {"abc", "'abc' is not a valid integer value."},
    {"", "'' is not a valid integer value."},
    {"12a", "'12a' is not a valid integer value."},
    {"5 ", "'5 ' is not a valid integer value."},
    {"1.5", "'1.5' is not a valid integer value."},
    {"--1", "'--1' is not a valid integer value."},
    {"$", "'$' is not a valid integer value."},
    {"0x", "'0x' is not a valid integer value."},
    {"2147483648", "'2147483648' is not a valid integer value."},
    {"$1FFFFFFFF", "'$1FFFFFFFF' is not a valid integer value."},
    {"中", "'中' is not a valid integer value."},
};

class BadInput : public ProgramTest {
protected:
    // Everything a bad Start must leave alone.
    struct Snapshot {
        std::vector<std::pair<bool, uint32_t>> timers;
        std::string status, countdown;
        int32_t countdownTag;
        bool countdownShown;
        bool operator==(const Snapshot&) const = default;
    };
    Snapshot snapshot() const {
        Snapshot s;
        for (vcl::TTimer* t : {form->tmr1, form->tmr2, form->tmr3, form->tmr4, form->tmr5, form->tmr6, form->tmr7,
                               form->tmr8, form->tmr9, form->tmr10})
            s.timers.emplace_back(t->Enabled(), t->Interval());
        s.status = form->stat1->Panels(1).Text();
        s.countdown = form->lbl3->Caption();
        s.countdownTag = form->lbl3->Tag();
        s.countdownShown = form->lbl3->Visible();
        return s;
    }

    // A radio button is clicked on its circle: the edit boxes lie over its caption.
    platform::Point circleOf(const vcl::TControl& c) const {
        const fltk_backend::MainWindow& w = *toolkit->window();
        return {w.x() + c.Left() + 7, w.y() + c.Top() + c.Height() / 2};
    }

    static bool hasFocus(const vcl::TControl& c) {
        const Fl_Widget* w = Fl::focus();
        return w && w->x() == c.Left() && w->y() == c.Top() && w->w() == c.Width();
    }

    // Clicks Start and reads the error box.
    Box startAndReadTheBox() {
        return readTheBoxOf([&] { probe.click(centreOf(*form->Button2)); });
    }

    // Runs the schedule with good numbers, then types each bad text into
    // `field` and clicks Start.
    void check(vcl::TRadioButton* TForm1::*scheduleMember, vcl::TEdit* TForm1::*fieldMember,
               const std::vector<Case>& cases) {
        start();
        vcl::TRadioButton* schedule = form.get()->*scheduleMember;
        vcl::TEdit* field = form.get()->*fieldMember;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string("'") + c.text + "' in " + field->Name());
            probe.click(circleOf(*schedule));
            ASSERT_TRUE(runUntil([&] { return schedule->Checked(); }));
            form->edt1->SetText("10");
            form->edt2->SetText("5");
            form->edt3->SetText("100");
            form->edt4->SetText("200");
            probe.click(centreOf(*form->Button2));
            ASSERT_TRUE(runUntil([&] { return form->stat1->Panels(1).Text() == "执行中"; }));
            const Snapshot before = snapshot();

            // As a user waits for the caret before typing. With no window
            // manager the first click after the box has gone does not always
            // focus the field: a user clicks again, and so does the test.
            probe.focus(fl_xid(toolkit->window()));
            for (int click = 0; click < 3 && !hasFocus(*field); ++click) {
                probe.click(centreOf(*field));
                runUntil([&] { return hasFocus(*field); }, 300ms);
            }
            ASSERT_TRUE(hasFocus(*field));
            probe.type(platform::MOD_CONTROL, 'A');  // select all
            probe.tap("BackSpace");
            probe.typeText(c.text);
            ASSERT_TRUE(runUntil([&] { return field->Text() == c.text; })) << "the field holds '" << field->Text() << "'";

            const Box box = startAndReadTheBox();
            ASSERT_TRUE(box.seen) << "no error box";
            EXPECT_EQ(box.text, c.message);
            EXPECT_EQ(box.title, "Plintor Oskelde出品");
            EXPECT_TRUE(snapshot() == before) << "a timer, the status or the countdown changed";
            EXPECT_EQ(field->Text(), c.text);
        }
    }

    static std::vector<Case> notNumbersAnd(std::vector<Case> more) {
        more.insert(more.begin(), kNotNumbers.begin(), kNotNumbers.end());
        return more;
    }
};

// Running: rate 10, every 5 s, or 100 to 200 s at random; one field at a
// time then gets the bad text.
TEST_F(BadInput, RateField) {
    check(&TForm1::rb1, &TForm1::edt1,
          notNumbersAnd({{"0", "每秒点击次数必须大于0."},
                         {"-5", "每秒点击次数必须大于0."},
                         {"$FFFFFFFF", "每秒点击次数必须大于0."}}));  // the pattern of -1
}

TEST_F(BadInput, FixedSecondsField) {
    check(&TForm1::rb2, &TForm1::edt2,
          notNumbersAnd({{"0", "点击间隔秒数必须大于0."},
                         {"-1", "点击间隔秒数必须大于0."},
                         {"4294968", "间隔秒数太大，最多4294967秒."},
                         {"2147483647", "间隔秒数太大，最多4294967秒."}}));
}

TEST_F(BadInput, RandomLowerBoundField) {
    check(&TForm1::rb3, &TForm1::edt3,
          notNumbersAnd({{"0", "随机间隔的最少秒数必须大于0."},
                         {"-3", "随机间隔的最少秒数必须大于0."},
                         {"201", "随机间隔的最多秒数不能小于最少秒数."},
                         {"4294968", "间隔秒数太大，最多4294967秒."}}));
}

TEST_F(BadInput, RandomUpperBoundField) {
    check(&TForm1::rb3, &TForm1::edt4,
          notNumbersAnd({{"99", "随机间隔的最多秒数不能小于最少秒数."},
                         {"0", "随机间隔的最多秒数不能小于最少秒数."},
                         {"4294968", "间隔秒数太大，最多4294967秒."}}));
}

}  // namespace
