// The form's native window and its controls' peers: made before the create
// handler needs them, told only of real changes, gone before the controls.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/form_fixture.h"

namespace {

using vcl::Property;
using Told = std::vector<Property>;

TEST(LifeCycle, WindowExistsForTheCreateHandlerAndPeersGoBeforeTheControls) {
    headless::HeadlessToolkit toolkit;
    headless::HeadlessDesktop desktop{toolkit};
    // Installed before the form exists, because the form's create handler registers its hot keys
    // through the current desktop.
    platform::useDesktop(&desktop);
    {
        // The inner block destroys the form and the application while the desktop is still
        // installed; only then is the pointer cleared.
        vcl::TApplication app{toolkit};
        auto form = std::make_unique<TForm1>();
        // The create handler's registrations found a window to tie the
        // keys to: the system holds all three.
        EXPECT_TRUE(toolkit.hasWindow(*form));
        for (uint32_t key : {0x51u, 0x57u, 0x5Au}) EXPECT_TRUE(desktop.holdsHotKey(platform::MOD_CONTROL, key)) << key;
        // One peer per control of the stored layout.
        size_t controls = 0;
        // Components() may also hold things that are not controls and need no peer; the failed
        // cast adds 0 for those and 1 for each control.
        for (const auto& c : form->Components()) controls += dynamic_cast<vcl::TControl*>(c.get()) != nullptr;
        EXPECT_EQ(toolkit.livePeers(), controls);

        form.reset();
        // A zero livePeers() afterwards would not show the order of destruction, so the count
        // taken at the destroy is checked as well.
        EXPECT_EQ(toolkit.peersAtDestroy(), 0u);
        EXPECT_EQ(toolkit.livePeers(), 0u);
    }
    platform::useDesktop(nullptr);
}

TEST(LifeCycle, AWindowThatFailsHalfMadeLeavesNothingAndTheNextNeedTriesAgain) {
    headless::HeadlessToolkit toolkit;
    headless::HeadlessDesktop desktop{toolkit};
    platform::useDesktop(&desktop);
    {
        vcl::TApplication app{toolkit};
        // Must be set before the form is built, since the constructor already asks for the window.
        // The text ends in a letter, so the box adds a full stop.
        toolkit.failNextWindow("System Error.  Code: 1158.\r\nNo more handles");
        TForm1 form;
        // The create handler's error is shown; no peer or window is left.
        ASSERT_EQ(toolkit.boxes().size(), 1u);
        EXPECT_EQ(toolkit.boxes()[0].text, "System Error.  Code: 1158.\r\nNo more handles.");
        EXPECT_FALSE(toolkit.hasWindow(form));
        EXPECT_EQ(toolkit.livePeers(), 0u);
        EXPECT_FALSE(desktop.holdsHotKey(platform::MOD_CONTROL, 0x51));

        // Only one window was told to fail, so showing the same form asks again and gets both
        // window and peers.
        form.Show();
        EXPECT_TRUE(toolkit.hasWindow(form));
        EXPECT_GT(toolkit.livePeers(), 0u);
    }
    platform::useDesktop(nullptr);
}

// The base fixture has already built the form when this constructor runs, so forgetting here drops
// what the peers were told during set-up and each test starts from an empty record.
class Peers : public FormTest {
protected:
    Peers() { toolkit.forgetTold(); }
};

TEST_F(Peers, RecordedPointTellsTheMemoItsLines) {
    record(812, 430);
    EXPECT_EQ(toolkit.told(*form->mmo1), (Told{Property::Lines}));
    form->btn6->Click();
    form->btn6->Click();  // clearing an empty list changes nothing
    // One entry comes from the recorded point and one from the first clear; told() keeps adding up
    // because nothing is forgotten in between.
    EXPECT_EQ(toolkit.told(*form->mmo1), (Told{Property::Lines, Property::Lines}));
}

// Each setSame must match the form's starting state, such as "10" in edt1 or an unchecked chk1, or
// it would count as a change. Each case uses a control of its own, so a value left behind by
// setOther cannot disturb a later one.
TEST_F(Peers, OnlyChangedValuesReachThePeer) {
    struct Case {
        const char* what;
        vcl::TControl* control;
        std::function<void()> setSame, setOther;
        Property told;
    };
    TForm1& f = *form;
    const Case cases[] = {
        {"caption", f.lbl4, [&] { f.lbl4->SetCaption(f.lbl4->Caption()); }, [&] { f.lbl4->SetCaption("x"); },
         Property::Caption},
        {"text", f.edt1, [&] { f.edt1->SetText("10"); }, [&] { f.edt1->SetText("11"); }, Property::Caption},
        {"bounds", f.btn3, [&] { f.btn3->SetLeft(f.btn3->Left()); }, [&] { f.btn3->SetLeft(f.btn3->Left() + 1); },
         Property::Bounds},
        {"visible", f.btn2, [&] { f.btn2->SetVisible(true); }, [&] { f.btn2->SetVisible(false); },
         Property::Visible},
        {"enabled", f.btn6, [&] { f.btn6->SetEnabled(true); }, [&] { f.btn6->SetEnabled(false); },
         Property::Enabled},
        {"checked", f.chk1, [&] { f.chk1->SetChecked(false); }, [&] { f.chk1->SetChecked(true); },
         Property::Checked},
        {"panel", f.stat1, [&] { f.stat1->Panels(0).SetText(f.stat1->Panels(0).Text()); },
         [&] { f.stat1->Panels(0).SetText("x"); }, Property::Panels},
    };
    for (const Case& c : cases) {
        toolkit.forgetTold();
        c.setSame();
        EXPECT_TRUE(toolkit.told(*c.control).empty()) << c.what;
        c.setOther();
        EXPECT_EQ(toolkit.told(*c.control), Told{c.told}) << c.what;
    }
}

// rb1 starts out checked, so it is told that it lost the mark and rb2 that it gained it. rb3 was
// unchecked before and after and hears nothing.
TEST_F(Peers, CheckingOneRadioButtonTellsBothThatChanged) {
    form->rb2->Click();
    EXPECT_EQ(toolkit.told(*form->rb1), Told{Property::Checked});
    EXPECT_EQ(toolkit.told(*form->rb2), Told{Property::Checked});
    EXPECT_TRUE(toolkit.told(*form->rb3).empty());
}

}  // namespace
