// The whole program on Windows, in process: the Win32 toolkit and desktop,
// the main window with its native controls. Under Wine it runs on the X
// server of a private Xvfb (the x11 display driver), so that the window can
// be seen and photographed.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "backends/win32/win32_controls.h"
#include "backends/win32/win32_dpi.h"
#include "backends/win32/win32_toolkit.h"
#include "support/program_fixture.h"
#include "platform/desktop.h"
#include "shell/product.h"
#include "shell/unit1.h"
#include "vcl/application.h"

// Last, so that its macros cannot rename anything declared by our headers.
#include <windows.h>

namespace {

using namespace std::chrono_literals;

// EnumChildWindows' callback (the system's calling convention, which a
// lambda does not have in the 32-bit build): adds each child to a vector.
BOOL CALLBACK collectChild(HWND child, LPARAM all) {
    reinterpret_cast<std::vector<HWND>*>(all)->push_back(child);
    return TRUE;
}

class Win32Program : public ProgramFixture<win32::Win32Toolkit> {
protected:
    Win32Program() { start(); }

    HWND window() const { return static_cast<HWND>(toolkit->window()); }
    int dpi() const { return win32::dpiOf(window()); }
    int px(int layoutLength) const override { return MulDiv(layoutLength, dpi(), 96); }

    platform::Point clientOrigin() const override {
        POINT origin{0, 0};
        ClientToScreen(window(), &origin);
        return {origin.x, origin.y};
    }
    // Ctrl+key as the user types it: real key input, which the system turns
    // into WM_HOTKEY only if the program's registration holds.
    void pressCtrl(char letter) override {
        INPUT in[4]{};
        const WORD keys[] = {VK_CONTROL, static_cast<WORD>(letter), static_cast<WORD>(letter), VK_CONTROL};
        for (int i = 0; i < 4; ++i) {
            in[i].type = INPUT_KEYBOARD;
            in[i].ki.wVk = keys[i];
            in[i].ki.dwFlags = i >= 2 ? KEYEVENTF_KEYUP : 0;
        }
        ASSERT_EQ(SendInput(4, in, sizeof(INPUT)), 4u);
    }
};

TEST_F(Win32Program, WindowIsTopmostFixedAndHasTheStoredClientArea) {
    ASSERT_NE(window(), nullptr);
    EXPECT_TRUE(IsWindowVisible(window()));
    const LONG_PTR style = GetWindowLongPtrW(window(), GWL_STYLE);
    const LONG_PTR exStyle = GetWindowLongPtrW(window(), GWL_EXSTYLE);
    EXPECT_TRUE(exStyle & WS_EX_TOPMOST);
    EXPECT_TRUE(style & WS_MINIMIZEBOX);
    EXPECT_FALSE(style & WS_MAXIMIZEBOX);
    EXPECT_FALSE(style & WS_THICKFRAME);
    RECT client;
    GetClientRect(window(), &client);
    EXPECT_NEAR(client.right - client.left, px(390), 1);
    EXPECT_NEAR(client.bottom - client.top, px(432), 1);

    wchar_t caption[128];
    GetWindowTextW(window(), caption, 128);
    EXPECT_EQ(std::wstring(caption), L"Zembrul 2.0  Oskelde\u7f51\u7edc \u8363\u8a89\u51fa\u54c1");

    // Centred on the work area.
    RECT frame, work;
    GetWindowRect(window(), &frame);
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    EXPECT_NEAR((frame.left + frame.right) / 2, (work.left + work.right) / 2, 1);
    EXPECT_NEAR((frame.top + frame.bottom) / 2, (work.top + work.bottom) / 2, 1);
}

// Where the run names the display's DPI (Wine's LogPixels), the window must
// have been made at it: otherwise the checks below prove nothing.
TEST_F(Win32Program, RunsAtTheDisplaysDpi) {
    const char* expected = std::getenv("ZEMBRUL_EXPECT_DPI");
    if (!expected) GTEST_SKIP() << "ZEMBRUL_EXPECT_DPI names no DPI";
    EXPECT_EQ(dpi(), std::atoi(expected));
}

// Each native control as the system holds it, against the stored layout at
// the window's DPI: bounds (within a pixel), the font's pixel height, and
// the text drawn at that font inside the bounds.
TEST_F(Win32Program, ControlsAreTheStoredLayoutScaledAndTheirTextsFit) {
    std::vector<HWND> children;
    EnumChildWindows(window(), &collectChild, reinterpret_cast<LPARAM>(&children));
    size_t checked = 0;
    HDC dc = GetDC(window());
    for (HWND child : children) {
        const vcl::TControl* control = win32::controlOf(child);
        if (!control) continue;  // the system's own children (a tooltip)
        SCOPED_TRACE(control->Name());
        ++checked;
        RECT r;
        GetWindowRect(child, &r);
        MapWindowPoints(nullptr, window(), reinterpret_cast<POINT*>(&r), 2);
        const int width = r.right - r.left, height = r.bottom - r.top;
        if (control->Kind() == vcl::ControlKind::StatusBar) {
            // The bar docks at the bottom and takes its height from its font.
            RECT client;
            GetClientRect(window(), &client);
            EXPECT_EQ(r.bottom, client.bottom);
            EXPECT_EQ(width, client.right);
        } else {
            EXPECT_NEAR(r.left, px(control->Left()), 1);
            EXPECT_NEAR(r.top, px(control->Top()), 1);
            EXPECT_NEAR(width, px(control->Width()), 1);
            EXPECT_NEAR(height, px(control->Height()), 1);
        }

        HFONT font = reinterpret_cast<HFONT>(SendMessageW(child, WM_GETFONT, 0, 0));
        ASSERT_NE(font, nullptr);
        LOGFONTW lf{};
        GetObjectW(font, sizeof lf, &lf);
        EXPECT_EQ(lf.lfHeight, px(control->Look.Font.Height));

        const vcl::ControlKind kind = control->Kind();
        if (kind == vcl::ControlKind::Memo || kind == vcl::ControlKind::StatusBar) continue;
        const std::wstring text = win32::nativeText(control->Caption());
        if (text.empty()) continue;
        HGDIOBJ old = SelectObject(dc, font);
        RECT need{0, 0, width, 0};
        UINT format = DT_CALCRECT | DT_NOPREFIX;
        if (control->Look.WordWrap) format |= DT_WORDBREAK;
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &need, format);
        TEXTMETRICW tm{};
        GetTextMetricsW(dc, &tm);
        SelectObject(dc, old);
        // Lines are counted at the face's line height but must fit at the
        // stored character height: the layout's faces have no leading, and
        // the faces standing in for them (WenQuanYi under Wine) add some.
        const int lines = (need.bottom - need.top + tm.tmHeight / 2) / tm.tmHeight;
        const int textHeight = lines * -lf.lfHeight;
        // Buttons keep a frame around their text; radio buttons and check
        // boxes draw their box and a gap before it.
        int room = width;
        if (kind == vcl::ControlKind::Button) room -= 2 * GetSystemMetrics(SM_CXEDGE) * dpi() / 96;
        if (kind == vcl::ControlKind::RadioButton || kind == vcl::ControlKind::CheckBox)
            room -= win32::metricAt(SM_CXMENUCHECK, dpi()) + px(3);
        EXPECT_LE(need.right - need.left, room) << control->Caption();
        EXPECT_LE(textHeight, height) << control->Caption();
    }
    ReleaseDC(window(), dc);
    EXPECT_EQ(checked, vcl::ControlsBottomToTop(*form).size());
}

TEST_F(Win32Program, RecordsByHotKeyClicksTheTestButtonAndStops) { recordByHotKeyClickTheTestButtonAndStopByHotKey(); }

// Writes the window as it shows on screen to a 24-bit BMP file.
bool saveScreenshot(HWND hwnd, const std::string& path) {
    RECT r;
    GetWindowRect(hwnd, &r);
    const int w = r.right - r.left, h = r.bottom - r.top;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), w, h, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
    SelectObject(memory, old);
    const DWORD stride = ((static_cast<DWORD>(w) * 3 + 3) & ~3u), size = stride * static_cast<DWORD>(h);
    BITMAPFILEHEADER file{0x4D42, static_cast<DWORD>(sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER) + size), 0, 0,
                          sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER)};
    bool ok = false;
    if (FILE* out = std::fopen(path.c_str(), "wb")) {
        ok = std::fwrite(&file, sizeof file, 1, out) == 1 && std::fwrite(&info.bmiHeader, sizeof info.bmiHeader, 1, out) == 1 &&
             std::fwrite(bits, size, 1, out) == 1;
        ok = std::fclose(out) == 0 && ok;
    }
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return ok;
}

TEST_F(Win32Program, Screenshot) {
    const char* path = std::getenv("ZEMBRUL_SCREENSHOT");
    if (!path) GTEST_SKIP() << "ZEMBRUL_SCREENSHOT names no file";
    EXPECT_TRUE(saveScreenshot(window(), path));
}

}  // namespace
