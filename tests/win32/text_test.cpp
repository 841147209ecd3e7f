// The program's UTF-8 text against the UTF-16 of the wide Windows calls.
#include <string>

#include "win32_fixture.h"

TEST(Win32TextTest, Utf8AndUtf16ConvertBothWays) {
    const struct {
        std::string utf8;
        std::wstring wide;
    } cases[] = {
        {"", L""},
        {"mykey_show", L"mykey_show"},
        {"开始", L"\u5F00\u59CB"},
        {"（X=812,Y=430）", L"\uFF08X=812,Y=430\uFF09"},
        {"a\xF0\x9F\x96\xB1z", L"a\xD83D\xDDB1z"},  // outside the BMP: a surrogate pair
        {std::string("nul\0inside", 10), std::wstring(L"nul\0inside", 10)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(win32::toWide(c.utf8), c.wide);
        EXPECT_EQ(win32::toUtf8(c.wide), c.utf8);
    }
}
