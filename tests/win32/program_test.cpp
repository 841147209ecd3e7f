// The whole program on Windows, in process: the Win32 toolkit and desktop,
// the main window with its native controls. Under Wine it runs on the X
// server of a private Xvfb (the x11 display driver), so that the window can
// be seen and photographed.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "backends/win32/win32_controls.h"
#include "backends/win32/win32_dpi.h"
#include "backends/win32/win32_loop.h"
#include "backends/win32/win32_text.h"
#include "backends/win32/win32_toolkit.h"
#include "support/program_fixture.h"
#include "platform/desktop.h"
#include "shell/product.h"
#include "shell/unit1.h"
#include "vcl/application.h"

// Last, so that its macros cannot rename anything declared by our headers.
#include <windows.h>
#include <windowsx.h>
#include <commctrl.h>
#include <shellapi.h>

namespace {

using namespace std::chrono_literals;

// EnumChildWindows' callback (the system's calling convention, which a
// lambda does not have in the 32-bit build): adds each child to a vector.
BOOL CALLBACK collectChild(HWND child, LPARAM all) {
    reinterpret_cast<std::vector<HWND>*>(all)->push_back(child);
    return TRUE;
}

// The toolkit with nothing readable after its last byte. The main window's
// user data holds it; a message that took that window for a control would
// read the control's fields past the toolkit's end, into the page after it.
// A read there faults; the handler counts it and lets the read go on (the
// page reads as zeros, no popup menu and no cursor), so a stray read shows
// as a count, not as a crash that Wine's message dispatch swallows.
class GuardedToolkit : public win32::Win32Toolkit {
public:
    using Win32Toolkit::Win32Toolkit;

    static void* operator new(size_t size) {
        SYSTEM_INFO si;
        GetSystemInfo(&si);
        pageSize_ = si.dwPageSize;
        const size_t pages = (size + pageSize_ - 1) / pageSize_;
        base_ = static_cast<char*>(VirtualAlloc(nullptr, (pages + 1) * pageSize_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        if (!base_) throw std::bad_alloc();
        guard_ = base_ + pages * pageSize_;
        static void* const handler = AddVectoredExceptionHandler(1, countGuardReads);
        (void)handler;
        rearm();
        return guard_ - (size + 15) / 16 * 16;
    }
    static void operator delete(void*) {
        guard_ = nullptr;
        VirtualFree(base_, 0, MEM_RELEASE);
    }

    // Makes the page after the toolkit unreadable again, the count 0.
    static void rearm() {
        DWORD old;
        VirtualProtect(guard_, pageSize_, PAGE_NOACCESS, &old);
        reads_ = 0;
    }
    // Reads past the toolkit since rearm(): the first of each.
    static long readsPastTheEnd() { return reads_; }

private:
    static LONG CALLBACK countGuardReads(EXCEPTION_POINTERS* e) {
        const EXCEPTION_RECORD& r = *e->ExceptionRecord;
        if (r.ExceptionCode != EXCEPTION_ACCESS_VIOLATION || r.NumberParameters < 2 || !guard_)
            return EXCEPTION_CONTINUE_SEARCH;
        const auto* at = reinterpret_cast<const char*>(r.ExceptionInformation[1]);
        if (at < guard_ || at >= guard_ + pageSize_) return EXCEPTION_CONTINUE_SEARCH;
        reads_ = reads_ + 1;
        DWORD old;
        VirtualProtect(guard_, pageSize_, PAGE_READONLY, &old);
        return EXCEPTION_CONTINUE_EXECUTION;
    }

    static inline char* base_ = nullptr;
    static inline char* guard_ = nullptr;
    static inline size_t pageSize_ = 0;
    static inline volatile long reads_ = 0;
};

// The messages the main window gets from the mouse's right button, as the
// system delivers them: the presses and releases it takes from its queue and
// the WM_CONTEXTMENU its default handling sends, with the window named.
class RightButtonLog {
public:
    struct Event {
        UINT msg;
        HWND hwnd;
        WPARAM wParam;  // WM_CONTEXTMENU: the window clicked on
        POINT at;       // client coordinates (button messages) or screen (menu)
        bool operator==(const Event& o) const {
            return msg == o.msg && hwnd == o.hwnd && wParam == o.wParam && at.x == o.at.x && at.y == o.at.y;
        }
    };
    RightButtonLog() {
        log_ = this;
        posted_ = SetWindowsHookExW(WH_GETMESSAGE, onPosted, nullptr, GetCurrentThreadId());
        sent_ = SetWindowsHookExW(WH_CALLWNDPROC, onSent, nullptr, GetCurrentThreadId());
    }
    ~RightButtonLog() {
        UnhookWindowsHookEx(posted_);
        UnhookWindowsHookEx(sent_);
        log_ = nullptr;
    }
    RightButtonLog(const RightButtonLog&) = delete;
    RightButtonLog& operator=(const RightButtonLog&) = delete;

    std::vector<Event> events;

private:
    static LRESULT CALLBACK onPosted(int code, WPARAM wParam, LPARAM lParam) {
        const MSG& m = *reinterpret_cast<const MSG*>(lParam);
        if (code == HC_ACTION && wParam == PM_REMOVE && (m.message == WM_RBUTTONDOWN || m.message == WM_RBUTTONUP))
            log_->events.push_back({m.message, m.hwnd, 0, {GET_X_LPARAM(m.lParam), GET_Y_LPARAM(m.lParam)}});
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }
    static LRESULT CALLBACK onSent(int code, WPARAM wParam, LPARAM lParam) {
        const CWPSTRUCT& m = *reinterpret_cast<const CWPSTRUCT*>(lParam);
        if (code == HC_ACTION && m.message == WM_CONTEXTMENU)
            log_->events.push_back({m.message, m.hwnd, m.wParam, {GET_X_LPARAM(m.lParam), GET_Y_LPARAM(m.lParam)}});
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }

    static inline RightButtonLog* log_ = nullptr;
    HHOOK posted_, sent_;
};

class Win32Program : public ProgramFixture<GuardedToolkit> {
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

    // A press and release of a mouse button where the cursor is put, as
    // the user's mouse sends them.
    static void clickAt(POINT at, DWORD down, DWORD up) {
        ASSERT_TRUE(SetCursorPos(at.x, at.y));
        INPUT in[2]{};
        in[0].type = in[1].type = INPUT_MOUSE;
        in[0].mi.dwFlags = down;
        in[1].mi.dwFlags = up;
        ASSERT_EQ(SendInput(2, in, sizeof(INPUT)), 2u);
    }

    // Whether the notification area holds our icon, as the shell says: a
    // change that changes nothing succeeds only for an icon it holds.
    bool trayIconShows() const {
        NOTIFYICONDATAW data{};
        data.cbSize = sizeof data;
        data.hWnd = window();
        data.uID = win32::kTrayIconId;
        return Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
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
    // Where GetDpiForWindow is missing (Windows 8.1, 10 before 1607), the
    // window's monitor gives it.
    EXPECT_EQ(win32::monitorDpi(window()), std::atoi(expected));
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

// Over the bare form and over a label that takes no click of its own, the
// system names the main window itself in WM_CONTEXTMENU (and WM_SETCURSOR):
// a right-click there shows no menu and reads no control from that window.
TEST_F(Win32Program, RightClicksOnTheBareFormAndPlainLabelsReadNoControl) {
    struct Spot {
        const char* over;  // a label's name, or null for the bare form
        int x, y;          // in the stored layout's client coordinates
    };
    const Spot spots[] = {{nullptr, 5, 5},      {nullptr, 200, 335}, {"lbl1", 100, 22}, {"lbl2", 370, 40},
                          {"lbl4", 350, 246},   {"lbl5", 190, 219},  {"lbl7", 271, 150}};
    for (const Spot& spot : spots) {
        SCOPED_TRACE(spot.over ? spot.over : "the bare form");
        POINT client{px(spot.x), px(spot.y)};
        // The spot is on what the table says: the label's own window, or none.
        HWND under = ChildWindowFromPointEx(window(), client, CWP_SKIPINVISIBLE);
        if (!spot.over) {
            ASSERT_EQ(under, window());
        } else {
            const auto* label = dynamic_cast<const vcl::TControl*>(form->FindComponent(spot.over));
            ASSERT_NE(label, nullptr);
            ASSERT_TRUE(label->Kind() == vcl::ControlKind::Label && !label->OnClick);
            RECT r;
            GetWindowRect(under, &r);
            MapWindowPoints(nullptr, window(), reinterpret_cast<POINT*>(&r), 2);
            ASSERT_NEAR(r.left, px(label->Left()), 1);
            ASSERT_NEAR(r.top, px(label->Top()), 1);
            ASSERT_NEAR(r.right - r.left, px(label->Width()), 1);
        }
        POINT screen = client;
        ClientToScreen(window(), &screen);

        GuardedToolkit::rearm();
        RightButtonLog log;
        clickAt(screen, MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP);
        ASSERT_TRUE(runUntil([&] { return log.events.size() >= 3; }));
        runFor(std::chrono::milliseconds(50));
        const std::vector<RightButtonLog::Event> expected{
            {WM_RBUTTONDOWN, window(), 0, client},
            {WM_RBUTTONUP, window(), 0, client},
            {WM_CONTEXTMENU, window(), reinterpret_cast<WPARAM>(window()), screen},
        };
        EXPECT_TRUE(log.events == expected) << log.events.size() << " messages";
        EXPECT_EQ(GuardedToolkit::readsPastTheEnd(), 0) << "the main window was read as a control";
    }
}

// The shell restarts while the window is hidden (TaskbarCreated to every
// top-level window, as it broadcasts): the icon is put back, and clicking it
// still brings the window back.
TEST_F(Win32Program, TheTrayIconComesBackWhenTheShellRestarts) {
    ASSERT_TRUE(FindWindowW(L"Shell_TrayWnd", nullptr)) << "no notification area to test with";
    ASSERT_FALSE(trayIconShows());

    // The minimize box's command, as the system sends it for a click on
    // the box (under Wine's x11 driver without a window manager, a click
    // that SendInput makes on the caption's box does not minimize).
    PostMessageW(window(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
    ASSERT_TRUE(runUntil([&] { return !IsWindowVisible(window()); }));
    EXPECT_TRUE(trayIconShows());

    // The old shell ends and takes our icon with it.
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = window();
    data.uID = win32::kTrayIconId;
    ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &data));
    ASSERT_FALSE(trayIconShows());

    SendNotifyMessageW(HWND_BROADCAST, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
    EXPECT_TRUE(runUntil([&] { return trayIconShows(); }));
    EXPECT_FALSE(IsWindowVisible(window()));

    // A click on the icon: the shell sends its callback message.
    PostMessageW(window(), win32::kTrayMessage, win32::kTrayIconId, WM_LBUTTONUP);
    ASSERT_TRUE(runUntil([&] { return IsWindowVisible(window()) && !IsIconic(window()); }));
    EXPECT_FALSE(trayIconShows());
}

// Moved to a monitor of another scale: WM_DPICHANGED names the new DPI,
// which the system's per-window query may not tell yet (Windows 8.1 and 10
// before 1607 have none); the window and its controls take the DPI named.
TEST_F(Win32Program, TakesTheDpiThatWmDpiChangedNames) {
    const int from = dpi();
    const int to = from * 3 / 2;
    RECT frame;
    GetWindowRect(window(), &frame);
    RECT suggested{frame.left, frame.top, frame.left + (frame.right - frame.left) * 3 / 2,
                   frame.top + (frame.bottom - frame.top) * 3 / 2};
    SendMessageW(window(), WM_DPICHANGED, MAKEWPARAM(to, to), reinterpret_cast<LPARAM>(&suggested));
    EXPECT_EQ(dpi(), to);
    const vcl::TControl& button = *form->btn2;
    std::vector<HWND> children;
    EnumChildWindows(window(), &collectChild, reinterpret_cast<LPARAM>(&children));
    size_t checked = 0;
    for (HWND child : children) {
        const vcl::TControl* control = win32::controlOf(child);
        if (!control) continue;
        ++checked;
        SCOPED_TRACE(control->Name());
        LOGFONTW lf{};
        GetObjectW(reinterpret_cast<HFONT>(SendMessageW(child, WM_GETFONT, 0, 0)), sizeof lf, &lf);
        EXPECT_EQ(lf.lfHeight, MulDiv(control->Look.Font.Height, to, 96));
        if (control == &button) {
            RECT r;
            GetWindowRect(child, &r);
            EXPECT_NEAR(r.right - r.left, MulDiv(button.Width(), to, 96), 1);
        }
    }
    EXPECT_EQ(checked, vcl::ControlsBottomToTop(*form).size());
}

// Writes a rectangle of the screen to a 24-bit BMP file.
bool saveScreenshot(RECT r, const std::string& path) {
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
    RECT r;
    GetWindowRect(window(), &r);
    EXPECT_TRUE(saveScreenshot(r, path));
}

// The screenshot's file for another view: windows-window-144dpi.bmp gives
// windows-window-144dpi-menu.bmp; empty where the run asks for none.
std::string screenshotOf(const char* view) {
    const char* path = std::getenv("ZEMBRUL_SCREENSHOT");
    if (!path) return {};
    std::string name = path;
    return name.substr(0, name.size() - 4) + "-" + view + ".bmp";
}

RECT unionOf(HWND a, HWND b) {
    RECT ra, rb, both;
    GetWindowRect(a, &ra);
    GetWindowRect(b, &rb);
    UnionRect(&both, &ra, &rb);
    return both;
}

// What a thread of the test sees of a modal view the program's loop runs
// (a menu, a dialog): it waits for the view's window, looks, and closes it
// with Esc, as the user would.
class ModalLook {
public:
    // owner: where given, the view is a window it owns.
    ModalLook(const wchar_t* cls, HWND owner, std::function<void(HWND)> look)
        : cls_(cls), owner_(owner), look_(std::move(look)) {
        thread_ = CreateThread(nullptr, 0, &ModalLook::main, this, 0, nullptr);
    }
    ~ModalLook() {
        WaitForSingleObject(thread_, 20000);
        CloseHandle(thread_);
    }
    ModalLook(const ModalLook&) = delete;
    ModalLook& operator=(const ModalLook&) = delete;
    bool found() const { return found_.load(); }

private:
    static DWORD WINAPI main(void* self) {
        auto* m = static_cast<ModalLook*>(self);
        HWND view = nullptr;
        for (int i = 0; i < 500 && !view; ++i) {
            Sleep(20);
            for (HWND w = FindWindowExW(nullptr, nullptr, m->cls_, nullptr); w; w = FindWindowExW(nullptr, w, m->cls_, nullptr))
                if (IsWindowVisible(w) && (!m->owner_ || GetWindow(w, GW_OWNER) == m->owner_)) view = w;
        }
        if (view) {
            Sleep(300);  // drawn
            m->look_(view);
            m->found_ = true;
        }
        INPUT esc[2]{};
        esc[0].type = esc[1].type = INPUT_KEYBOARD;
        esc[0].ki.wVk = esc[1].ki.wVk = VK_ESCAPE;
        esc[1].ki.dwFlags = KEYEVENTF_KEYUP;
        SendInput(2, esc, sizeof(INPUT));
        return 0;
    }

    const wchar_t* cls_;
    HWND owner_;
    std::function<void(HWND)> look_;
    HANDLE thread_ = nullptr;
    std::atomic<bool> found_{false};
};

// The point list's menu on a right click: its items in order, each text
// within its item at the menu's font; a screenshot of it over the window.
TEST_F(Win32Program, TheListsMenuHoldsItsItemsWhole) {
    std::vector<HWND> children;
    EnumChildWindows(window(), &collectChild, reinterpret_cast<LPARAM>(&children));
    HWND memo = nullptr;
    for (HWND child : children)
        if (win32::controlOf(child) == form->mmo1) memo = child;
    ASSERT_NE(memo, nullptr);
    std::vector<std::wstring> items;
    std::vector<std::string> cut;
    const std::string shot = screenshotOf("menu");
    ModalLook look(L"#32768", nullptr, [&](HWND menuWindow) {
        HMENU menu = reinterpret_cast<HMENU>(SendMessageW(menuWindow, MN_GETHMENU, 0, 0));
        HDC dc = GetDC(menuWindow);
        NONCLIENTMETRICSW metrics{};
        metrics.cbSize = sizeof metrics;
        SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
        HFONT font = CreateFontIndirectW(&metrics.lfMenuFont);
        HGDIOBJ old = SelectObject(dc, font);
        for (int i = 0; i < GetMenuItemCount(menu); ++i) {
            wchar_t text[128] = L"";
            GetMenuStringW(menu, static_cast<UINT>(i), text, 128, MF_BYPOSITION);
            items.push_back(text);
            RECT item{};
            GetMenuItemRect(window(), menu, static_cast<UINT>(i), &item);
            SIZE need{};
            GetTextExtentPoint32W(dc, text, lstrlenW(text), &need);
            if (need.cx > item.right - item.left || (text[0] && need.cy > item.bottom - item.top))
                cut.push_back(win32::toUtf8(text));
        }
        SelectObject(dc, old);
        DeleteObject(font);
        ReleaseDC(menuWindow, dc);
        if (!shot.empty()) saveScreenshot(unionOf(window(), menuWindow), shot);
    });
    RECT r;
    GetWindowRect(memo, &r);
    PostMessageW(window(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(memo), MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    runFor(3s);
    // Wait for the look; the loop runs again so the menu's end is handled.
    for (int i = 0; i < 40 && !look.found(); ++i) runFor(100ms);
    ASSERT_TRUE(look.found()) << "no menu";
    const std::vector<std::wstring> expected{L"\u590d\u5236", L"\u5168\u9009", L"",  // 复制, 全选, separator
                                             L"\u4fdd\u5b58\u5750\u6807\u5217\u8868\u2026",    // 保存坐标列表…
                                             L"\u8f7d\u5165\u5750\u6807\u5217\u8868\u2026",    // 载入坐标列表…
                                             L"\u70ed\u952e\u8bbe\u7f6e\u2026"};                 // 热键设置…
    EXPECT_EQ(items, expected);
    EXPECT_TRUE(cut.empty()) << cut.front();
}

// The keys dialog at the window's DPI: each row's text, the buttons and the
// fields, every text within its control at the control's font; a
// screenshot of it.
TEST_F(Win32Program, TheKeysDialogShowsEveryTextWhole) {
    std::vector<std::string> texts, cut;
    int fields = 0;
    int fontHeight = 0;
    const std::string shot = screenshotOf("keys");
    ModalLook look(win32::kMainWindowClass, window(), [&](HWND dialog) {
        std::vector<HWND> children;
        EnumChildWindows(dialog, &collectChild, reinterpret_cast<LPARAM>(&children));
        HDC dc = GetDC(dialog);
        for (HWND child : children) {
            wchar_t cls[32];
            GetClassNameW(child, cls, 32);
            if (lstrcmpiW(cls, HOTKEY_CLASSW) == 0) {
                ++fields;
                continue;
            }
            wchar_t text[512] = L"";
            GetWindowTextW(child, text, 512);
            if (!text[0]) continue;
            texts.push_back(win32::toUtf8(text));
            HFONT font = reinterpret_cast<HFONT>(SendMessageW(child, WM_GETFONT, 0, 0));
            LOGFONTW lf{};
            GetObjectW(font, sizeof lf, &lf);
            fontHeight = lf.lfHeight;
            HGDIOBJ old = SelectObject(dc, font);
            RECT client;
            GetClientRect(child, &client);
            const bool button = lstrcmpiW(cls, L"Button") == 0;
            RECT need{0, 0, client.right, 0};
            DrawTextW(dc, text, -1, &need, DT_CALCRECT | DT_NOPREFIX | (button ? 0 : DT_WORDBREAK));
            TEXTMETRICW tm{};
            GetTextMetricsW(dc, &tm);
            SelectObject(dc, old);
            // As the window's own check: lines at the face's line height,
            // fitting at the stored character height.
            const int lines = (need.bottom - need.top + tm.tmHeight / 2) / tm.tmHeight;
            const int room = client.right - (button ? 2 * GetSystemMetrics(SM_CXEDGE) * dpi() / 96 : 0);
            if (need.right - need.left > room || lines * -lf.lfHeight > client.bottom) texts.back() += " (cut)", cut.push_back(texts.back());
        }
        ReleaseDC(dialog, dc);
        // Its client area: without a window manager (Xvfb) Wine leaves the
        // frame undrawn.
        RECT client;
        GetClientRect(dialog, &client);
        MapWindowPoints(dialog, nullptr, reinterpret_cast<POINT*>(&client), 2);
        if (!shot.empty()) saveScreenshot(client, shot);
    });
    ASSERT_NE(form->mmo1->Look.PopupMenu, nullptr);
    vcl::TMenuItem* keys = nullptr;
    for (vcl::TMenuItem* item : form->mmo1->Look.PopupMenu->Items)
        if (item->Caption() == "热键设置…") keys = item;
    ASSERT_NE(keys, nullptr);
    keys->Click();  // runs the dialog's own loop until the look's Esc
    ASSERT_TRUE(look.found()) << "no keys dialog";
    EXPECT_EQ(fields, 4);
    EXPECT_EQ(fontHeight, px(-12));
    for (const char* text : {"记录左键点击", "记录右键点击", "停止", "开始", "恢复默认", "确定", "取消"})
        EXPECT_NE(std::find(texts.begin(), texts.end(), text), texts.end()) << text;
    EXPECT_TRUE(cut.empty()) << cut.front();
}

}  // namespace
