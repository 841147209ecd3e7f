// Point lists kept in files and keys of the user's choosing, with
// zembrul.exe as a separate process: the system's file dialogs and the
// keys dialog driven by real key presses through SendInput, the hot keys
// asked of the system (RegisterHotKey from a window of this test), the
// settings file read where the system keeps the user's application data,
// and the passes counted by windows of this test.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "outside_user.h"
#include "shell/product.h"

#include <knownfolders.h>
#include <shlobj.h>

namespace {

using outside::Counters;
using outside::makeAskingWindow;
using outside::programFolder;
using outside::Press;
using outside::Program;

constexpr RECT kFirst{40, 40, 240, 200};
constexpr RECT kSecond{40, 260, 240, 420};
constexpr wchar_t kLeftKind[] = L"_\u5de6\u952e\u70b9\u51fb\u5750\u6807";   // _左键点击坐标
constexpr wchar_t kRightKind[] = L"_\u53f3\u952e\u70b9\u51fb\u5750\u6807";  // _右键点击坐标

// The list's menu, from the top: 复制, 全选, a separator, then these.
constexpr int kSaveItem = 3, kLoadItem = 4, kKeysItem = 5;

std::wstring settingsFile() {
    wchar_t* folder = nullptr;
    std::wstring path;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &folder))) path = folder;
    CoTaskMemFree(folder);
    return path + L"\\Zembrul\\settings.ini";
}

std::string readBytes(const std::wstring& path) {
    std::ifstream in(path.c_str(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void writeBytes(const std::wstring& path, const std::string& bytes) {
    std::ofstream out(path.c_str(), std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::wstring lineAt(POINT at, const wchar_t* kind) {
    return std::to_wstring(at.x) + L"|" + std::to_wstring(at.y) + kind;
}

// The list's lines as the program's window holds them.
std::vector<std::wstring> linesOf(HWND memo) {
    std::vector<std::wstring> lines;
    std::wstringstream text(outside::textOf(memo));
    for (std::wstring line; std::getline(text, line);) {
        if (!line.empty() && line.back() == L'\r') line.pop_back();
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

// The text of every static control of a window, one after another.
std::wstring staticTexts(HWND window) {
    std::wstring all;
    for (HWND child = FindWindowExW(window, nullptr, L"Static", nullptr); child;
         child = FindWindowExW(window, child, L"Static", nullptr))
        all += outside::textOf(child) + L"\n";
    return all;
}

// The product page each close opens goes to the probe beside this test
// (which does nothing when no log is named), not to a browser of the
// machine; the prefix's own handler comes back afterwards.
class PageOpensNowhere {
public:
    PageOpensNowhere() : handler_(L"\"" + programFolder() + L"\\shell_open_probe.exe\" \"%1\"") {}

private:
    outside::HttpsHandler handler_;
};

class Win32ListsAndKeys : public ::testing::Test {
protected:
    Win32ListsAndKeys() : counters{kFirst, kSecond} {
        // Every test starts from the defaults and leaves them.
        DeleteFileW(settingsFile().c_str());
        asker = makeAskingWindow();
    }
    ~Win32ListsAndKeys() override {
        DestroyWindow(asker);
        DeleteFileW(settingsFile().c_str());
        for (const std::wstring& f : files) DeleteFileW(f.c_str());
    }

    // A file beside this test, removed at the end.
    std::wstring file(const std::wstring& name) {
        files.push_back(programFolder() + L"\\" + std::to_wstring(GetCurrentProcessId()) + L"-" + name);
        DeleteFileW(files.back().c_str());
        return files.back();
    }

    std::unique_ptr<Program> start(const std::wstring& arguments = {}) {
        auto program = std::make_unique<Program>(programFolder() + L"\\..\\..\\zembrul.exe",
                                                 outside::wide(product::kWindowCaption), arguments);
        if (!program->waitWindow(30000)) ADD_FAILURE() << "the window did not show";
        return program;
    }

    static void close(Program& program) {
        PostMessageW(program.window(), WM_SYSCOMMAND, SC_CLOSE, 0);
        EXPECT_TRUE(program.waitExit(15000)) << "the program did not end";
    }

    // Ctrl+vk (or another chord) over a counter's centre adds its line.
    ::testing::AssertionResult recordOver(Program& program, int counter, std::initializer_list<WORD> chord,
                                          const wchar_t* kind) {
        const POINT at = counters.centre(counter);
        SetCursorPos(at.x, at.y);
        outside::pressChord(chord);
        const std::wstring line = lineAt(at, kind);
        if (!outside::waitFor([&] { return outside::textOf(program.memo()).find(line) != std::wstring::npos; }, 5000))
            return ::testing::AssertionFailure() << "no line " << outside::narrow(line) << "; the list holds ["
                                                 << outside::narrow(outside::textOf(program.memo())) << "]";
        return ::testing::AssertionSuccess();
    }

    // A right click on the list, then the item `index` places down the
    // menu (the separator is passed over), chosen with the keyboard.
    static ::testing::AssertionResult chooseFromListMenu(Program& program, int index) {
        outside::rightClickAt(Program::centreOf(program.memo()));
        if (!outside::waitFor([&] { return outside::visibleWindowOf(program.process(), L"#32768") != nullptr; }, 5000))
            return ::testing::AssertionFailure() << "no menu on a right click on the list";
        for (int i = 0; i < index; ++i) outside::pressKey(VK_DOWN);
        outside::pressKey(VK_RETURN);
        return ::testing::AssertionSuccess();
    }

    // The keys dialog: a window of the program's own class, owned by its
    // main window.
    static HWND waitKeysDialog(Program& program) {
        HWND dialog = nullptr;
        outside::waitFor(
            [&] {
                dialog = outside::visibleWindowOf(program.process(), L"ZembrulMainWindow", program.window());
                return dialog != nullptr;
            },
            5000);
        return dialog;
    }

    // The system's file dialog (or a box): a visible dialog of the program.
    static HWND waitDialog(Program& program) {
        HWND dialog = nullptr;
        outside::waitFor([&] { return (dialog = outside::visibleWindowOf(program.process(), L"#32770")) != nullptr; },
                         10000);
        return dialog;
    }

    // The file dialog's name field has the focus: the path typed, then Enter.
    static ::testing::AssertionResult answerFileDialog(Program& program, const std::wstring& path) {
        const HWND dialog = waitDialog(program);
        if (!dialog) return ::testing::AssertionFailure() << "no file dialog";
        Sleep(300);  // the dialog fills its folder view before it takes keys
        outside::typeText(path);
        outside::pressKey(VK_RETURN);
        if (!outside::waitFor([&] { return !IsWindow(dialog); }, 10000))
            return ::testing::AssertionFailure() << "the file dialog stayed";
        return ::testing::AssertionSuccess();
    }

    PageOpensNowhere page;
    Counters counters;
    HWND asker = nullptr;
    std::vector<std::wstring> files;
};

TEST_F(Win32ListsAndKeys, SavesTheListThroughTheSystemDialog) {
    auto program = start();
    ASSERT_TRUE(recordOver(*program, 0, {VK_CONTROL, 'Q'}, kLeftKind));
    ASSERT_TRUE(recordOver(*program, 1, {VK_CONTROL, 'W'}, kRightKind));
    const std::wstring saved = file(L"saved.txt");
    ASSERT_TRUE(chooseFromListMenu(*program, kSaveItem));
    ASSERT_TRUE(answerFileDialog(*program, saved));
    ASSERT_TRUE(outside::waitFor([&] { return GetFileAttributesW(saved.c_str()) != INVALID_FILE_ATTRIBUTES; }, 5000))
        << "nothing saved";
    const std::string expected = outside::narrow(lineAt(counters.centre(0), kLeftKind)) + "\r\n" +
                                 outside::narrow(lineAt(counters.centre(1), kRightKind)) + "\r\n";
    EXPECT_EQ(readBytes(saved), expected);
    // No temporary file is left beside it.
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((programFolder() + L"\\zem*.tmp").c_str(), &found);
    EXPECT_EQ(search, INVALID_HANDLE_VALUE) << outside::narrow(found.cFileName);
    if (search != INVALID_HANDLE_VALUE) FindClose(search);
    close(*program);
}

// A bad line is named in a box and changes nothing; a good file (with a
// byte-order mark and CR LF) replaces the list, and the passes click it.
TEST_F(Win32ListsAndKeys, LoadsAListThroughTheSystemDialogAndClicksIt) {
    auto program = start();
    ASSERT_TRUE(recordOver(*program, 0, {VK_CONTROL, 'Q'}, kLeftKind));
    const std::vector<std::wstring> recorded = linesOf(program->memo());

    const std::string first = outside::narrow(lineAt(counters.centre(0), kRightKind));
    const std::string second = outside::narrow(lineAt(counters.centre(1), kLeftKind));
    const std::wstring bad = file(L"bad.txt");
    writeBytes(bad, first + "\r\n" + second + "\r\nnot a point\r\n");
    ASSERT_TRUE(chooseFromListMenu(*program, kLoadItem));
    ASSERT_TRUE(answerFileDialog(*program, bad));
    const HWND box = waitDialog(*program);
    ASSERT_NE(box, nullptr) << "no box for the bad line";
    const std::wstring said = staticTexts(box);
    EXPECT_NE(said.find(L"3"), std::wstring::npos) << outside::narrow(said);
    EXPECT_NE(said.find(L"not a point"), std::wstring::npos) << outside::narrow(said);
    outside::pressKey(VK_RETURN);
    ASSERT_TRUE(outside::waitFor([&] { return !IsWindow(box); }, 5000)) << "the box stayed";
    EXPECT_EQ(linesOf(program->memo()), recorded);

    const std::wstring good = file(L"good.txt");
    writeBytes(good, "\xEF\xBB\xBF" + first + "\r\n" + second + "\r\n");
    ASSERT_TRUE(chooseFromListMenu(*program, kLoadItem));
    ASSERT_TRUE(answerFileDialog(*program, good));
    ASSERT_TRUE(outside::waitFor([&] { return linesOf(program->memo()).size() == 2; }, 5000));
    EXPECT_EQ(linesOf(program->memo()), (std::vector<std::wstring>{outside::wide(first), outside::wide(second)}));

    outside::clickAt(Program::centreOf(program->control(L"Button", L"\u5f00\u59cb")));  // 开始
    ASSERT_TRUE(outside::waitFor([&] { return counters.count() >= 8; }, 10000)) << counters.count() << " presses";
    outside::pressCtrl('Z');
    Sleep(1000);
    // Whole passes only: right, right on the first counter, left, left on
    // the second, each at its centre.
    const std::vector<Press> presses = counters.presses();
    ASSERT_EQ(presses.size() % 4, 0u) << presses.size() << " presses";
    const POINT centre{(kFirst.right - kFirst.left) / 2, (kFirst.bottom - kFirst.top) / 2};
    for (size_t i = 0; i < presses.size(); ++i) {
        const bool onFirst = i % 4 < 2;
        EXPECT_EQ(presses[i].counter, onFirst ? 0 : 1) << "press " << i;
        EXPECT_EQ(presses[i].message, onFirst ? static_cast<UINT>(WM_RBUTTONDOWN) : static_cast<UINT>(WM_LBUTTONDOWN))
            << "press " << i;
        // The counter's client area starts inside its one-pixel border.
        EXPECT_NEAR(presses[i].at.x, centre.x, 1) << "press " << i;
        EXPECT_NEAR(presses[i].at.y, centre.y, 1) << "press " << i;
    }
    close(*program);
}

TEST_F(Win32ListsAndKeys, LoadsTheFileNamedOnTheCommandLine) {
    const std::wstring list = file(L"command line.txt");
    const std::string line = outside::narrow(lineAt(counters.centre(1), kLeftKind));
    writeBytes(list, line + "\n");
    auto program = start(L"--load \"" + list + L"\"");
    ASSERT_TRUE(outside::waitFor([&] { return !linesOf(program->memo()).empty(); }, 5000));
    EXPECT_EQ(linesOf(program->memo()), std::vector<std::wstring>{outside::wide(line)});
    close(*program);
}

// Ctrl+Alt+Q for left points, typed into the dialog's first field: the
// program holds it and lets Ctrl+Q go, names it in its red label, keeps it
// in the settings file, and takes it again at the next start.
TEST_F(Win32ListsAndKeys, KeysChosenInTheDialogAreTakenShownAndKept) {
    auto program = start();
    ASSERT_EQ(outside::hotKeyRefusal(asker, 'Q', MOD_CONTROL), static_cast<DWORD>(ERROR_HOTKEY_ALREADY_REGISTERED));
    ASSERT_TRUE(chooseFromListMenu(*program, kKeysItem));
    const HWND dialog = waitKeysDialog(*program);
    ASSERT_NE(dialog, nullptr) << "no keys dialog";
    Sleep(200);
    outside::pressChord({VK_CONTROL, VK_MENU, 'Q'});
    Sleep(200);
    outside::pressKey(VK_RETURN);
    ASSERT_TRUE(outside::waitFor([&] { return !IsWindowVisible(dialog); }, 5000))
        << "the dialog stayed: " << outside::narrow(staticTexts(dialog));

    EXPECT_EQ(outside::hotKeyRefusal(asker, 'Q', MOD_CONTROL), 0u) << "Ctrl+Q is still held";
    EXPECT_EQ(outside::hotKeyRefusal(asker, 'Q', MOD_CONTROL | MOD_ALT), static_cast<DWORD>(ERROR_HOTKEY_ALREADY_REGISTERED));
    EXPECT_TRUE(recordOver(*program, 0, {VK_CONTROL, VK_MENU, 'Q'}, kLeftKind));
    const std::wstring labels = staticTexts(program->window());
    EXPECT_NE(labels.find(L"\u6309Ctrl+Alt+Q"), std::wstring::npos) << outside::narrow(labels);  // 按Ctrl+Alt+Q
    EXPECT_EQ(labels.find(L"\u6309Ctrl+Q"), std::wstring::npos) << outside::narrow(labels);
    EXPECT_NE(readBytes(settingsFile()).find("Ctrl+Alt+Q"), std::string::npos) << readBytes(settingsFile());
    close(*program);

    auto again = start();
    EXPECT_EQ(outside::hotKeyRefusal(asker, 'Q', MOD_CONTROL | MOD_ALT), static_cast<DWORD>(ERROR_HOTKEY_ALREADY_REGISTERED))
        << "the restart did not take Ctrl+Alt+Q";
    EXPECT_EQ(outside::hotKeyRefusal(asker, 'Q', MOD_CONTROL), 0u) << "the restart took Ctrl+Q";
    close(*again);
}

// The user types a combination, and another program takes it before the
// user confirms: the dialog names it, stays, and the program keeps its keys.
TEST_F(Win32ListsAndKeys, AKeyAnotherProgramHoldsIsNamedInTheDialog) {
    auto program = start();
    ASSERT_TRUE(chooseFromListMenu(*program, kKeysItem));
    const HWND dialog = waitKeysDialog(*program);
    ASSERT_NE(dialog, nullptr) << "no keys dialog";
    Sleep(200);
    outside::pressChord({VK_CONTROL, VK_MENU, 'W'});
    Sleep(200);
    ASSERT_TRUE(RegisterHotKey(asker, 1, MOD_CONTROL | MOD_ALT, 'W'));
    outside::pressKey(VK_RETURN);
    ASSERT_TRUE(outside::waitFor([&] { return staticTexts(dialog).find(L"Ctrl+Alt+W") != std::wstring::npos; }, 5000))
        << outside::narrow(staticTexts(dialog));
    EXPECT_TRUE(IsWindowVisible(dialog));
    EXPECT_EQ(GetFileAttributesW(settingsFile().c_str()), INVALID_FILE_ATTRIBUTES) << "settings written";
    UnregisterHotKey(asker, 1);
    outside::pressKey(VK_ESCAPE);
    EXPECT_TRUE(outside::waitFor([&] { return !IsWindowVisible(dialog); }, 5000));
    // The keys it had before, taken again.
    EXPECT_TRUE(outside::waitFor([&] { return outside::hotKeyRefusal(asker, 'Q', MOD_CONTROL) == ERROR_HOTKEY_ALREADY_REGISTERED; }, 5000))
        << "Ctrl+Q was not taken back";
    EXPECT_EQ(outside::hotKeyRefusal(asker, 'W', MOD_CONTROL | MOD_ALT), 0u);
    close(*program);
}

TEST_F(Win32ListsAndKeys, AMalformedSettingsFileGivesTheDefaultsAndOneBox) {
    CreateDirectoryW(settingsFile().substr(0, settingsFile().find_last_of(L'\\')).c_str(), nullptr);
    const std::string malformed = "record_left = Ctrl+Alt+Q\nthis line means nothing\n";
    writeBytes(settingsFile(), malformed);
    auto program = std::make_unique<Program>(programFolder() + L"\\..\\..\\zembrul.exe",
                                             outside::wide(product::kWindowCaption));
    const HWND box = waitDialog(*program);
    ASSERT_NE(box, nullptr) << "no box";
    const std::wstring said = staticTexts(box);
    EXPECT_NE(said.find(L"settings.ini"), std::wstring::npos) << outside::narrow(said);
    EXPECT_NE(said.find(L"2"), std::wstring::npos) << outside::narrow(said);
    EXPECT_EQ(outside::hotKeyRefusal(asker, 'Q', MOD_CONTROL), static_cast<DWORD>(ERROR_HOTKEY_ALREADY_REGISTERED)) << "not the defaults";
    EXPECT_EQ(outside::hotKeyRefusal(asker, 'Q', MOD_CONTROL | MOD_ALT), 0u);
    outside::pressKey(VK_RETURN);
    ASSERT_TRUE(outside::waitFor([&] { return !IsWindow(box); }, 5000));
    EXPECT_EQ(waitDialog(*program), nullptr) << "a second box";
    ASSERT_NE(program->waitWindow(5000), nullptr);
    close(*program);
    EXPECT_EQ(readBytes(settingsFile()), malformed) << "the file was changed";
}

// A start key chosen in the dialog's fourth field; the window hidden in the
// notification area: the key starts the passes and Ctrl+Z stops them.
TEST_F(Win32ListsAndKeys, TheStartKeyStartsWhileHiddenAndCtrlZStops) {
    auto program = start();
    ASSERT_TRUE(recordOver(*program, 0, {VK_CONTROL, 'Q'}, kLeftKind));
    ASSERT_TRUE(chooseFromListMenu(*program, kKeysItem));
    const HWND dialog = waitKeysDialog(*program);
    ASSERT_NE(dialog, nullptr) << "no keys dialog";
    Sleep(200);
    for (int i = 0; i < 3; ++i) outside::pressKey(VK_TAB);
    outside::pressChord({VK_CONTROL, VK_MENU, 'S'});
    Sleep(200);
    outside::pressKey(VK_RETURN);
    ASSERT_TRUE(outside::waitFor([&] { return !IsWindowVisible(dialog); }, 5000)) << outside::narrow(staticTexts(dialog));

    // Hidden in the notification area; on a display without one (Wine's
    // null driver) minimized to the taskbar instead.
    PostMessageW(program->window(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
    ASSERT_TRUE(outside::waitFor([&] { return !IsWindowVisible(program->window()) || IsIconic(program->window()); }, 5000))
        << "not hidden";
    EXPECT_EQ(counters.count(), 0u);
    outside::pressChord({VK_CONTROL, VK_MENU, 'S'});
    ASSERT_TRUE(outside::waitFor([&] { return counters.count() >= 4; }, 10000)) << counters.count() << " presses";
    outside::pressCtrl('Z');
    Sleep(1000);
    const size_t stopped = counters.count();
    Sleep(1000);
    EXPECT_EQ(counters.count(), stopped) << "clicking went on after Ctrl+Z";
    ASSERT_EQ(stopped % 2, 0u);
    for (const Press& p : counters.presses()) {
        EXPECT_EQ(p.counter, 0);
        EXPECT_EQ(p.message, static_cast<UINT>(WM_LBUTTONDOWN));
    }
    close(*program);
}

}  // namespace
