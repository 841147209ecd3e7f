/*
 * Checks the conversion between a point list's file text and its lines, in both directions.
 * Parsing drops a leading byte order mark and accepts either kind of line break; a line that is no
 * point raises an exception naming the file, the line number and the text. The second argument is
 * just a name for that message: the tests work on strings and open no file.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/point_list_file.h"
#include "vcl/sysutils.h"

namespace {

using Lines = std::vector<std::string>;

TEST(PointListFile, ReadsTheLinesWhateverTheLineBreaksAndMark) {
    // The mark is a literal of its own because a \x escape takes in every hex digit that follows,
    // and the "1" of the first point would become part of it.
    struct Case {
        const char* what;
        std::string text;
        Lines lines;
    } cases[] = {
        {"empty file", "", {}},
        {"LF", "1|2_左键点击坐标\n-3|4_右键点击坐标\n", {"1|2_左键点击坐标", "-3|4_右键点击坐标"}},
        {"CR LF, mark", "\xEF\xBB\xBF" "1|2_左键点击坐标\r\n5|6_右键点击坐标\r\n", {"1|2_左键点击坐标", "5|6_右键点击坐标"}},
        {"no last break", "1|2_左键点击坐标\n7|8_左键点击坐标", {"1|2_左键点击坐标", "7|8_左键点击坐标"}},
        {"a mark alone", "\xEF\xBB\xBF", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(engine::parsePointList(c.text, "f.txt"), c.lines) << c.what;
    // What it writes reads back the same.
    const Lines list = {"812|430_左键点击坐标", "-1275|88_右键点击坐标"};
    EXPECT_EQ(engine::formatPointList(list, "\n"), "812|430_左键点击坐标\n-1275|88_右键点击坐标\n");
    EXPECT_EQ(engine::parsePointList(engine::formatPointList(list, "\r\n"), "f.txt"), list);
}

TEST(PointListFile, ABadLineIsNamedByNumberAndText) {
    struct Case {
        std::string text;
        std::string says;
    } cases[] = {
        {"1|2_左键点击坐标\n3|4_左键点击坐标\nabc\n", "第 3 行不是坐标：“abc”"},
        {"1|2_左键点击坐标\n\n", "第 2 行不是坐标：“”"},  // an empty line is no point either
        {"1|2\n", "第 1 行不是坐标：“1|2”"},           // no kind text
        {"1|2_左键\xFF\n", "第 1 行不是 UTF-8 文字：“1|2_左键?”"},
        {"1|2_左\t键\n", "第 1 行不是 UTF-8 文字"},  // control characters are no list text
        {std::string(200, 'x') + "|2_左键\n", "第 1 行不是坐标：“xxxx"},
    };
    for (const Case& c : cases) {
        try {
            engine::parsePointList(c.text, "/tmp/list.txt");
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const vcl::Exception& e) {
            EXPECT_NE(e.Message().find("/tmp/list.txt"), std::string::npos) << e.Message();
            EXPECT_NE(e.Message().find(c.says), std::string::npos) << e.Message();
            // A long line is cut for the box.
            EXPECT_LT(e.Message().size(), 400u) << e.Message();
        }
    }
}

TEST(PointListFile, TenThousandLinesAreTheMost) {
    std::string text;
    for (size_t i = 0; i < engine::kMaxPointListLines; ++i) text += "1|2_左键点击坐标\n";
    // The limit itself is still accepted; one line more raises. Both texts are built from the
    // engine's constant, so the test follows a change to it.
    EXPECT_EQ(engine::parsePointList(text, "f").size(), engine::kMaxPointListLines);
    EXPECT_THROW(engine::parsePointList(text + "1|2_左键点击坐标\n", "f"), vcl::Exception);
}

}  // namespace
