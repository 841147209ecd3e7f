// Lines of Chinese text as the window's boxes and labels break them.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <string>
#include <vector>

#include "backends/fltk/fltk_look.h"
#include "backends/fltk/line_breaks.h"
#include "vcl/graphics.h"

namespace {

using Pieces = std::vector<std::string>;

TEST(LineBreaks, PiecesKeepPunctuationWithItsNeighboursAndLatinWordsWhole) {
    struct Case {
        const char* text;
        Pieces pieces;
    };
    const Case cases[] = {
        {"点击", {"点", "击"}},
        {"点击，开始。", {"点", "击，", "开", "始。"}},
        {"热键（例如）。", {"热", "键", "（例", "如）。"}},
        {"按Ctrl+Q设定", {"按", "Ctrl+Q", "设", "定"}},
        {"Ctrl+Q（记录）、Ctrl+W", {"Ctrl+Q", "（记", "录）、", "Ctrl+W"}},
        {"a b", {"a", " ", "b"}},
        {"一\n，二", {"一", "\n", "，", "二"}},  // a line break is a break whatever follows
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(fltk_backend::unbreakablePieces(c.text), c.pieces) << c.text;
}

// The held-keys box's text at the box's face and at widths that put every
// break in another place: no line starts with closing punctuation or ends
// with opening punctuation, and no key's name is cut.
TEST(LineBreaks, TheHeldKeysBoxBreaksByTheRules) {
    fl_open_display();
    fltk_backend::registerFonts();
    const std::string text =
        "以下热键已被其他程序占用（例如已经运行的另一个本程序），本程序无法使用：Ctrl+Q（记录左键点击）、"
        "Ctrl+W（记录右键点击）、Ctrl+Z（停止）。\n当前使用的键盘布局中没有能输入以下热键字母的键：Ctrl+Q（记录左键点击）。\n"
        "仍可使用：【开始】和【停止 Ctrl+Z】按钮。关闭占用这些热键的程序后重新启动本程序，即可使用全部热键。";
    const vcl::TFont face{"宋体", -12, false};
    fl_font(fltk_backend::fontFor(face), fltk_backend::sizeFor(face));
    const std::vector<std::string> closing = {"，", "。", "、", "；", "：", "！", "？", "）", "】"};
    const std::vector<std::string> opening = {"（", "【"};
    for (int width = 120; width <= 480; width += 6) {
        SCOPED_TRACE(width);
        const std::vector<std::string> lines = fltk_backend::textLines(text, true, width);
        std::string joined;
        for (const std::string& line : lines) {
            joined += line;
            for (const std::string& mark : closing) EXPECT_NE(line.rfind(mark, 0), 0u) << line;
            for (const std::string& mark : opening)
                EXPECT_FALSE(line.size() >= mark.size() && line.compare(line.size() - mark.size(), mark.size(), mark) == 0)
                    << line;
            EXPECT_FALSE(line.size() >= 4 && line.compare(line.size() - 4, 4, "Ctrl") == 0) << line;
            EXPECT_LE(fltk_backend::lineWidth(line), width + 0.5) << line;
        }
        std::string flat = text;
        std::erase(flat, '\n');
        EXPECT_EQ(joined, flat) << "text lost or added";
    }
}

}  // namespace
