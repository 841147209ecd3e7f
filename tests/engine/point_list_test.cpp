/*
 * Covers the text form of a recorded point from both ends: how recording through the form writes
 * "x|y_kind" lines into the memo, and how the engine's parser turns such a line back into
 * coordinates and a button. The recording tests need the form and its simulated desktop, while the
 * parser tests call the engine directly. A click pass depends on the two agreeing, since the
 * memo's text is what it plays.
 */
#include <gtest/gtest.h>

#include "engine/click_point.h"
#include "support/form_fixture.h"
#include "vcl/sysutils.h"

namespace {

using engine::MouseButton;
using PointList = FormTest;

TEST_F(PointList, RecordsLinesInOrderWithTheirKind) {
    record(812, 430);
    record(-1275, 88, false);
    // The same point again: duplicates are kept, each as its own line.
    record(812, 430);
    EXPECT_EQ(lines(), (std::vector<std::string>{"812|430_左键点击坐标", "-1275|88_右键点击坐标",
                                                 "812|430_左键点击坐标"}));
}

TEST_F(PointList, UnreadableCursorRecordsOrigin) {
    // A cursor that cannot be read does not stop the recording; the point is written as 0|0.
    desktop.loseCursor(true);
    form->N1->Click();
    EXPECT_EQ(lines(), (std::vector<std::string>{"0|0_左键点击坐标"}));
}

TEST_F(PointList, ClearEmptiesAndTheNextPointIsLineZero) {
    form->btn6->Click();
    EXPECT_EQ(form->mmo1->Lines().Count(), 0);
    record(1, 2);
    record(3, 4);
    form->btn6->Click();
    EXPECT_EQ(form->mmo1->Lines().Count(), 0);
    record(5, 6, false);
    EXPECT_EQ(form->mmo1->Lines()[0], "5|6_右键点击坐标");
}

TEST(ParseClickPoint, ReadsCoordinatesAndButton) {
    struct Case {
        const char* line;
        int32_t x, y;
        MouseButton button;
    } cases[] = {
        {"812|430_左键点击坐标", 812, 430, MouseButton::Left},
        {"-5|300_左键点击坐标", -5, 300, MouseButton::Left},
        {"-1275|-88_右键点击坐标", -1275, -88, MouseButton::Right},
        // the button is left only where "左键" appears, anywhere
        {"1|2_whatever", 1, 2, MouseButton::Right},
        {"1|2_x左键", 1, 2, MouseButton::Left},
        // the numbers are field integers: hex and blanks as the field allows
        {"$10| 0x20_左键点击坐标", 16, 32, MouseButton::Left},
    };
    // The text before "|" is x, the text from there to "_" is y, and the rest decides the button.
    for (const auto& c : cases) {
        const engine::ClickPoint p = engine::parseClickPoint(c.line);
        EXPECT_EQ(p.x, c.x) << c.line;
        EXPECT_EQ(p.y, c.y) << c.line;
        EXPECT_EQ(p.button, c.button) << c.line;
    }
}

TEST(ParseClickPoint, MalformedLinesRaiseTheConversionError) {
    // A missing separator leaves an empty number, hence the '' in the first three messages. A
    // blank before a number is allowed but not one after it, so "2 " fails. The messages have no
    // full stop here; the form's error box shows one.
    struct Case {
        const char* line;
        const char* message;
    } cases[] = {
        {"12_左键点击坐标", "'' is not a valid integer value"},       // no "|"
        {"12|34", "'' is not a valid integer value"},               // no "_"
        {"", "'' is not a valid integer value"},
        {"a|1_左键点击坐标", "'a' is not a valid integer value"},
        {"1|2 _左键点击坐标", "'2 ' is not a valid integer value"},
        {"1_|2", "'1_' is not a valid integer value"},             // "_" before "|"
    };
    for (const auto& c : cases) {
        try {
            engine::parseClickPoint(c.line);
            ADD_FAILURE() << "parsed: " << c.line;
        } catch (const vcl::EConvertError& e) {
            EXPECT_STREQ(e.what(), c.message) << c.line;
        }
    }
}

}  // namespace
