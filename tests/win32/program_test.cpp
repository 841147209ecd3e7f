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

class Win32Program : public ProgramFixture<win32::Win32Toolkit> {
protected:
    Win32Program() { start(); }

    HWND window() const { return static_cast<HWND>(toolkit->window()); }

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
    EXPECT_EQ(client.right - client.left, 390);
    EXPECT_EQ(client.bottom - client.top, 432);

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
