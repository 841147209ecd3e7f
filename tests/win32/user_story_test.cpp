// The user's story with zembrul.exe as a separate process, under the
// system's own hot keys and real key presses: start-up takes Ctrl+Q, Ctrl+W
// and Ctrl+Z from every other window; Ctrl+Q over one counter window and
// Ctrl+W over another record the points; Start at rate 10 clicks them in
// order; Ctrl+Z stops; closing opens the product page and frees the keys.
// The counters, the keys and the checks are this test's, another process.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "outside_user.h"
#include "shell/product.h"

namespace {

using outside::Counters;
using outside::makeAskingWindow;
using outside::programFolder;
using outside::Press;
using outside::Program;

constexpr RECT kLeftTarget{40, 40, 240, 200};
constexpr RECT kRightTarget{40, 260, 240, 420};
constexpr UINT kKeys[] = {'Q', 'W', 'Z'};

// The shell's "open" of an https address runs the probe beside this test,
// which writes the address it got and signals an event.
class ShellOpenWatch {
public:
    ShellOpenWatch() : handler_(L"\"" + programFolder() + L"\\shell_open_probe.exe\" \"%1\"") {
        const std::wstring id = std::to_wstring(GetCurrentProcessId());
        log_ = programFolder() + L"\\shell-open-" + id + L".txt";
        DeleteFileW(log_.c_str());
        const std::wstring name = L"zembrul-story-open-" + id;
        opened_ = CreateEventW(nullptr, TRUE, FALSE, name.c_str());
        SetEnvironmentVariableW(L"ZEMBRUL_SHELL_OPEN_EVENT", name.c_str());
        SetEnvironmentVariableW(L"ZEMBRUL_SHELL_OPEN_LOG", log_.c_str());
    }
    ~ShellOpenWatch() {
        CloseHandle(opened_);
        DeleteFileW(log_.c_str());
    }
    bool waitOpened(DWORD ms) const { return WaitForSingleObject(opened_, ms) == WAIT_OBJECT_0; }
    std::string opened() const {
        std::ifstream in(log_.c_str());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    outside::HttpsHandler handler_;
    std::wstring log_;
    HANDLE opened_ = nullptr;
};

std::string describe(const std::vector<Press>& presses) {
    std::string out;
    for (const Press& p : presses) {
        out += "\n  counter " + std::to_string(p.counter) + (p.message == WM_LBUTTONDOWN ? " left " : " right ") +
               std::to_string(p.at.x) + "," + std::to_string(p.at.y) + " at " +
               std::to_string(outside::msBetween(presses.front().time, p.time)) + " ms";
    }
    return out;
}

// The story's steps, each a plain function over the program and the
// counters, so that another fixture can run them in another order.
struct Story {
    Program& program;
    Counters& counters;

    // Ctrl+vk over counter `target`, then the line it must add to the list.
    ::testing::AssertionResult recordOver(int target, WORD vk, const char* kind) {
        const POINT at = counters.centre(target);
        SetCursorPos(at.x, at.y);
        const HWND memo = program.memo();
        const size_t before = outside::textOf(memo).size();
        outside::pressCtrl(vk);
        const std::wstring line = std::to_wstring(at.x) + L"|" + std::to_wstring(at.y) + outside::wide(kind);
        if (!outside::waitFor([&] { return outside::textOf(memo).find(line, 0) != std::wstring::npos; }, 5000))
            return ::testing::AssertionFailure() << "no line " << outside::narrow(line) << " after Ctrl+" << char(vk)
                                                 << "; the list holds [" << outside::narrow(outside::textOf(memo))
                                                 << "], " << before << " characters before";
        return ::testing::AssertionSuccess();
    }

    // A real click on the Start button.
    bool start() {
        const HWND button = program.control(L"Button", L"\u5f00\u59cb");  // 开始
        if (!button) return false;
        outside::clickAt(Program::centreOf(button));
        return true;
    }

    // Presses of whole passes: left, left on the first counter, right, right
    // on the second, at their centres.
    ::testing::AssertionResult passesInOrder(const std::vector<Press>& presses, size_t passes) {
        if (presses.size() < passes * 4) return ::testing::AssertionFailure() << "only " << presses.size() << " presses";
        const POINT left{(kLeftTarget.right - kLeftTarget.left) / 2, (kLeftTarget.bottom - kLeftTarget.top) / 2};
        const POINT right{(kRightTarget.right - kRightTarget.left) / 2, (kRightTarget.bottom - kRightTarget.top) / 2};
        const struct {
            int counter;
            UINT message;
            POINT at;
        } pass[] = {{0, WM_LBUTTONDOWN, left}, {0, WM_LBUTTONDOWN, left}, {1, WM_RBUTTONDOWN, right}, {1, WM_RBUTTONDOWN, right}};
        for (size_t i = 0; i < passes * 4; ++i) {
            const Press& p = presses[i];
            const auto& want = pass[i % 4];
            // The window's border shifts the client area by a pixel.
            if (p.counter != want.counter || p.message != want.message || std::abs(p.at.x - want.at.x) > 1 ||
                std::abs(p.at.y - want.at.y) > 1)
                return ::testing::AssertionFailure() << "press " << i << " of " << describe(presses);
        }
        return ::testing::AssertionSuccess();
    }
};

TEST(Win32UserStory, RealHotKeysRecordStartAndStopAndCloseOpensThePage) {
    ShellOpenWatch shell;
    const HWND asker = makeAskingWindow();
    ASSERT_NE(asker, nullptr);
    for (UINT vk : kKeys) ASSERT_EQ(outside::hotKeyRefusal(asker, vk), 0u) << "Ctrl+" << char(vk) << " taken before start";

    Counters counters{kLeftTarget, kRightTarget};
    Program program(programFolder() + L"\\..\\..\\zembrul.exe", outside::wide(product::kWindowCaption));
    ASSERT_NE(program.waitWindow(30000), nullptr) << "the window did not show";
    Story story{program, counters};

    // Start-up registered all three on the program's window.
    for (UINT vk : kKeys)
        EXPECT_EQ(outside::hotKeyRefusal(asker, vk), static_cast<DWORD>(ERROR_HOTKEY_ALREADY_REGISTERED))
            << "Ctrl+" << char(vk) << " is not held by the program";

    ASSERT_TRUE(story.recordOver(0, 'Q', "_左键点击坐标"));
    ASSERT_TRUE(story.recordOver(1, 'W', "_右键点击坐标"));
    EXPECT_EQ(counters.count(), 0u) << "recording clicked";

    ASSERT_TRUE(story.start());
    ASSERT_TRUE(outside::waitFor([&] { return counters.count() >= 12; }, 10000)) << counters.count() << " presses";
    EXPECT_TRUE(story.passesInOrder(counters.presses(), 3));

    const DWORD stopped = GetTickCount();
    outside::pressCtrl('Z');
    Sleep(1200);  // twelve periods of rate 10
    // By the time the system queued each press, not when the counter read it.
    const auto lastAfterStop = static_cast<int32_t>(counters.presses().back().sent - stopped);
    EXPECT_LE(lastAfterStop, 150) << "a press was made " << lastAfterStop << " ms after Ctrl+Z";

    // Closing, as from the title bar: the page opens, the keys are free.
    PostMessageW(program.window(), WM_SYSCOMMAND, SC_CLOSE, 0);
    ASSERT_TRUE(program.waitExit(15000)) << "the program did not end";
    ASSERT_TRUE(shell.waitOpened(30000)) << "the shell opened nothing";
    EXPECT_EQ(shell.opened(), std::string(product::kProductPage) + "\n");
    for (UINT vk : kKeys) EXPECT_EQ(outside::hotKeyRefusal(asker, vk), 0u) << "Ctrl+" << char(vk) << " still held";
    DestroyWindow(asker);
}

// The error box of a program: its visible dialog window, title and the
// longest of its static texts (the other holds the icon).
struct Box {
    HWND window = nullptr;
    std::wstring title, text;
};

struct FindBox {
    DWORD pid;
    HWND found;
};

// EnumWindows' callback, in the system's calling convention (which a lambda
// lacks in the 32-bit build): the visible dialog window of the process.
BOOL CALLBACK matchBox(HWND hwnd, LPARAM arg) {
    auto* f = reinterpret_cast<FindBox*>(arg);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    wchar_t cls[16];
    GetClassNameW(hwnd, cls, 16);
    if (pid != f->pid || !IsWindowVisible(hwnd) || std::wstring(cls) != L"#32770") return TRUE;
    f->found = hwnd;
    return FALSE;
}

Box boxOf(const Program& program) {
    FindBox find{GetProcessId(program.process()), nullptr};
    EnumWindows(&matchBox, reinterpret_cast<LPARAM>(&find));
    Box box;
    box.window = find.found;
    if (!box.window) return box;
    box.title = outside::textOf(box.window);
    for (HWND child = FindWindowExW(box.window, nullptr, L"Static", nullptr); child;
         child = FindWindowExW(box.window, child, L"Static", nullptr)) {
        const std::wstring text = outside::textOf(child);
        if (text.size() > box.text.size()) box.text = text;
    }
    return box;
}

// A second copy finds every key taken by the first: it names them in one
// box once its window shows and runs on; the first keeps them throughout.
TEST(Win32UserStory, ASecondCopyNamesTheKeysTheFirstHolds) {
    ShellOpenWatch shell;  // both copies open the page as they close
    const HWND asker = makeAskingWindow();
    ASSERT_NE(asker, nullptr);
    Counters counters{kLeftTarget, kRightTarget};
    const std::wstring exe = programFolder() + L"\\..\\..\\zembrul.exe";
    const std::wstring caption = outside::wide(product::kWindowCaption);
    Program first(exe, caption);
    ASSERT_NE(first.waitWindow(30000), nullptr) << "the first window did not show";
    for (UINT vk : kKeys) ASSERT_EQ(outside::hotKeyRefusal(asker, vk), static_cast<DWORD>(ERROR_HOTKEY_ALREADY_REGISTERED));

    Program second(exe, caption);
    Box box;
    ASSERT_TRUE(outside::waitFor([&] { return (box = boxOf(second)).window != nullptr; }, 30000))
        << "the second copy showed no box";
    EXPECT_NE(second.waitWindow(5000), nullptr) << "the box came before the window";
    EXPECT_EQ(box.title, outside::wide(product::kApplicationTitle));
    for (const char* named : {"Ctrl+Q（记录左键点击）、Ctrl+W（记录右键点击）、Ctrl+Z（停止）", "仍可使用：【开始】"})
        EXPECT_NE(box.text.find(outside::wide(named)), std::wstring::npos) << outside::narrow(box.text);

    // The system still hands the keys to the first copy.
    Story story{first, counters};
    EXPECT_TRUE(story.recordOver(0, 'Q', "_左键点击坐标"));

    // The user answers the box and closes the second copy; the first keeps
    // its keys.
    outside::clickAt(Program::centreOf(FindWindowExW(box.window, nullptr, L"Button", nullptr)));
    ASSERT_TRUE(outside::waitFor([&] { return !IsWindow(box.window); }, 5000)) << "the box stayed";
    PostMessageW(second.window(), WM_SYSCOMMAND, SC_CLOSE, 0);
    ASSERT_TRUE(second.waitExit(15000)) << "the second copy did not end";
    for (UINT vk : kKeys)
        EXPECT_EQ(outside::hotKeyRefusal(asker, vk), static_cast<DWORD>(ERROR_HOTKEY_ALREADY_REGISTERED))
            << "Ctrl+" << char(vk) << " left the first copy";
    EXPECT_TRUE(story.recordOver(1, 'W', "_右键点击坐标"));

    PostMessageW(first.window(), WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_TRUE(first.waitExit(15000)) << "the first copy did not end";
    DestroyWindow(asker);
}

// The display at 150 %: the program starts at that scale, and a point
// recorded with the real Ctrl+Q is clicked on the very pixel it was taken.
TEST(Win32UserStory, AtOneHundredFiftyPercentClicksTheRecordedPixel) {
    // Wine's display scale, read by each process as it starts; put back after.
    class Scale {
    public:
        explicit Scale(DWORD dpi) {
            RegCreateKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr,
                            &key_, nullptr);
            DWORD size = sizeof previous_;
            had_ = RegQueryValueExW(key_, L"LogPixels", nullptr, nullptr, reinterpret_cast<BYTE*>(&previous_), &size) ==
                   ERROR_SUCCESS;
            RegSetValueExW(key_, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dpi), sizeof dpi);
        }
        ~Scale() {
            if (had_) RegSetValueExW(key_, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&previous_), sizeof previous_);
            else RegDeleteValueW(key_, L"LogPixels");
            RegCloseKey(key_);
        }

    private:
        HKEY key_ = nullptr;
        DWORD previous_ = 0;
        bool had_ = false;
    } scale(144);

    ShellOpenWatch shell;
    // Beside the window (585 x 648 at this scale, centred), and a point off
    // the counter's centre, on an odd pixel.
    constexpr LONG kLeft = 825, kTop = 97;
    Counters counters{{kLeft, kTop, kLeft + 180, kTop + 234}};
    Program program(programFolder() + L"\\..\\..\\zembrul.exe", outside::wide(product::kWindowCaption));
    ASSERT_NE(program.waitWindow(30000), nullptr) << "the window did not show";
    RECT client;
    GetClientRect(program.window(), &client);
    ASSERT_EQ(client.right, 585) << "the window is not at 144 DPI";

    const POINT at{kLeft + 37, kTop + 151};
    SetCursorPos(at.x, at.y);
    outside::pressCtrl('Q');
    const std::wstring line = std::to_wstring(at.x) + L"|" + std::to_wstring(at.y) + outside::wide("_左键点击坐标");
    ASSERT_TRUE(outside::waitFor([&] { return outside::textOf(program.memo()).find(line) != std::wstring::npos; }, 5000))
        << outside::narrow(outside::textOf(program.memo()));

    Story story{program, counters};
    ASSERT_TRUE(story.start());
    ASSERT_TRUE(outside::waitFor([&] { return counters.count() >= 4; }, 10000)) << counters.count() << " presses";
    outside::pressCtrl('Z');
    for (const Press& p : counters.presses()) {
        POINT screen = p.at;
        screen.x += kLeft;
        screen.y += kTop;
        // The counter's client area starts inside its one-pixel border.
        EXPECT_EQ(screen.x + 1, at.x) << describe(counters.presses());
        EXPECT_EQ(screen.y + 1, at.y) << describe(counters.presses());
        EXPECT_EQ(p.message, static_cast<UINT>(WM_LBUTTONDOWN));
    }
    PostMessageW(program.window(), WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_TRUE(program.waitExit(15000)) << "the program did not end";
}

}  // namespace
