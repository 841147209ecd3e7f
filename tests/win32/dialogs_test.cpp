// The Win32 toolkit's dialogs and files against the real user32, comdlg32
// and kernel32: a dialog of our own takes the keys the user presses into
// its hot-key field, Enter and Escape press its buttons, its owner takes no
// input meanwhile and the timers run on; the system's file dialogs answer
// with the path typed or nothing; files are written whole or not at all.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>

#include "backends/win32/win32_controls.h"
#include "backends/win32/win32_desktop.h"
#include "backends/win32/win32_text.h"
#include "backends/win32/win32_toolkit.h"
#include "platform/files.h"
#include "vcl/application.h"
#include "vcl/forms.h"
#include "vcl/timer.h"

#include "outside_user.h"

// Last, so that its macros cannot rename anything declared by our headers.
#include <windows.h>
#include <commctrl.h>

namespace {

using outside::typeText;

void press(std::initializer_list<WORD> chord) { outside::pressChord(chord); }

struct FindOwned {
    HWND owner, found;
};

// EnumThreadWindows' callback, in the system's calling convention (which a
// lambda lacks in the 32-bit build).
BOOL CALLBACK matchOwned(HWND hwnd, LPARAM arg) {
    auto* f = reinterpret_cast<FindOwned*>(arg);
    if (!IsWindowVisible(hwnd) || GetWindow(hwnd, GW_OWNER) != f->owner) return TRUE;
    f->found = hwnd;
    return FALSE;
}

// The thread that runs the program's loop (the test's own).
DWORD uiThread = 0;

// A visible window of that thread owned by `owner` (a dialog), or null.
HWND ownedBy(HWND owner) {
    FindOwned find{owner, nullptr};
    EnumThreadWindows(uiThread, &matchOwned, reinterpret_cast<LPARAM>(&find));
    return find.found;
}

// The window with the keyboard focus on that thread.
HWND focused() {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    return GetGUIThreadInfo(uiThread, &info) ? info.hwndFocus : nullptr;
}

// What the user does while a modal view is up, on a thread of its own,
// since the test's thread runs the view's loop.
class User {
public:
    explicit User(std::function<void()> steps) : steps_(std::move(steps)) {
        thread_ = CreateThread(nullptr, 0, &User::main, this, 0, nullptr);
    }
    ~User() {
        WaitForSingleObject(thread_, 30000);
        CloseHandle(thread_);
    }
    User(const User&) = delete;
    User& operator=(const User&) = delete;

private:
    static DWORD WINAPI main(void* self) {
        static_cast<User*>(self)->steps_();
        return 0;
    }
    std::function<void()> steps_;
    HANDLE thread_ = nullptr;
};

template <class Done>
bool waitFor(Done done, DWORD ms = 10000) {
    for (DWORD waited = 0; !done(); waited += 10) {
        if (waited >= ms) return false;
        Sleep(10);
    }
    return true;
}

class Win32Dialogs : public ::testing::Test {
protected:
    Win32Dialogs() : toolkit(desktop), app(toolkit), owner("owner"), dialog("keys") {
        platform::useDesktop(&desktop);
        uiThread = GetCurrentThreadId();
        owner.SetCaption("owner");
        owner.SetClientSize(200, 150);
        owner.Look.StayOnTop = true;
        owner.HandleNeeded();
        owner.Show();

        dialog.PopupParent = &owner;
        dialog.SetCaption("keys");
        dialog.SetClientSize(220, 90);
        field = dialog.Add<vcl::THotKey>("field");
        field->SetBounds(10, 10, 150, 21);
        field->Look.TabOrder = 0;
        field->OnChange = [this](vcl::TObject*) { ++changes; };
        ok = dialog.Add<vcl::TButton>("ok");
        ok->SetCaption("OK");
        ok->SetBounds(10, 50, 75, 25);
        ok->Look.TabOrder = 1;
        ok->Look.Default = true;
        ok->OnClick = [this](vcl::TObject*) { dialog.SetModalResult(vcl::mrOk); };
        cancel = dialog.Add<vcl::TButton>("cancel");
        cancel->SetCaption("Cancel");
        cancel->SetBounds(100, 50, 75, 25);
        cancel->Look.TabOrder = 2;
        cancel->Look.Cancel = true;
        cancel->OnClick = [this](vcl::TObject*) {
            ++cancelClicks;
            dialog.SetModalResult(vcl::mrCancel);
        };
    }
    ~Win32Dialogs() override {
        dialog.DestroyHandle();
        owner.DestroyHandle();
        platform::useDesktop(nullptr);
    }

    HWND ownerWindow() const { return static_cast<HWND>(toolkit.window()); }

    win32::Win32Desktop desktop;
    win32::Win32Toolkit toolkit;
    vcl::TApplication app;
    vcl::TForm owner, dialog;
    vcl::THotKey* field = nullptr;
    vcl::TButton* ok = nullptr;
    vcl::TButton* cancel = nullptr;
    int changes = 0, cancelClicks = 0;
};

// The field shows what the program set (the control's own modifier flags,
// not the hot-key call's), takes Ctrl+Alt+Q from the keyboard, and Enter
// confirms; meanwhile the owner is disabled and the timers tick.
TEST_F(Win32Dialogs, TheHotKeyFieldTakesTheKeysPressedAndEnterConfirms) {
    field->SetHotKey({MOD_CONTROL | MOD_SHIFT, 'W'});
    std::atomic<int> ticks{0};
    vcl::TTimer timer("t");
    timer.SetInterval(20);
    timer.SetOnTimer([&](vcl::TObject*) { ++ticks; });

    std::atomic<WORD> shown{0};
    std::atomic<bool> ownerEnabled{true}, topmost{false};
    std::atomic<HWND> tabbedTo{nullptr};
    User user([&] {
        HWND window = nullptr;
        if (!waitFor([&] { return (window = ownedBy(ownerWindow())) != nullptr; })) return;
        Sleep(200);
        ownerEnabled = IsWindowEnabled(ownerWindow()) != FALSE;
        topmost = (GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
        shown = static_cast<WORD>(SendMessageW(FindWindowExW(window, nullptr, HOTKEY_CLASSW, nullptr), HKM_GETHOTKEY, 0, 0));
        press({VK_CONTROL, VK_MENU, 'Q'});
        Sleep(200);
        // Tab goes on in the form's tab order; Enter presses the button reached.
        press({VK_TAB});
        Sleep(100);
        tabbedTo = focused();
        press({VK_RETURN});
    });
    EXPECT_EQ(dialog.ShowModal(), vcl::mrOk);
    EXPECT_EQ(shown.load(), MAKEWORD('W', HOTKEYF_CONTROL | HOTKEYF_SHIFT));
    EXPECT_EQ(field->HotKey(), (vcl::ShortCut{MOD_CONTROL | MOD_ALT, 'Q'}));
    EXPECT_GE(changes, 1);
    EXPECT_EQ(tabbedTo.load(), static_cast<HWND>(win32::windowOfControl(*ok)));
    EXPECT_FALSE(ownerEnabled.load()) << "the owner took input under the dialog";
    EXPECT_TRUE(topmost.load()) << "the dialog is not above its topmost owner";
    EXPECT_TRUE(IsWindowEnabled(ownerWindow()));
    EXPECT_EQ(ownedBy(ownerWindow()), nullptr) << "the dialog still shows";
    EXPECT_GT(ticks.load(), 0) << "the timers stopped under the dialog";
}

TEST_F(Win32Dialogs, EscapePressesTheCancelButton) {
    User user([&] {
        if (!waitFor([&] { return ownedBy(ownerWindow()) != nullptr; })) return;
        Sleep(200);
        press({VK_ESCAPE});
    });
    EXPECT_EQ(dialog.ShowModal(), vcl::mrCancel);
    EXPECT_EQ(cancelClicks, 1);
    EXPECT_EQ(changes, 0);
}

// The save dialog offers the name given, takes a typed path; the open
// dialog cancelled with Escape answers nothing.
TEST_F(Win32Dialogs, FileDialogsAnswerThePathTypedOrNothing) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring path = std::wstring(temp) + L"\u5750\u6807 " + std::to_wstring(GetCurrentProcessId()) + L".txt";
    std::wstring offered;
    {
        User user([&] {
            HWND box = nullptr;
            if (!waitFor([&] { return (box = ownedBy(ownerWindow())) != nullptr; })) return;
            Sleep(300);
            wchar_t text[MAX_PATH] = L"";
            GetWindowTextW(focused(), text, MAX_PATH);
            offered = text;
            // Over what it offers.
            press({VK_CONTROL, 'A'});
            typeText(path);
            press({VK_RETURN});
        });
        const std::optional<std::string> chosen =
            toolkit.saveFileDialog(owner, {"save the list", "points.txt", "point lists (*.txt)", "*.txt"});
        ASSERT_TRUE(chosen.has_value());
        EXPECT_EQ(win32::toWide(*chosen), path);
    }
    EXPECT_EQ(offered, L"points.txt");
    {
        User user([&] {
            if (!waitFor([&] { return ownedBy(ownerWindow()) != nullptr; })) return;
            Sleep(300);
            press({VK_ESCAPE});
        });
        EXPECT_EQ(toolkit.openFileDialog(owner, {"load a list", "", "point lists (*.txt)", "*.txt"}), std::nullopt);
    }
}

std::wstring tempFolder() {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    return temp;
}

size_t leftovers(const std::wstring& folder) {
    size_t n = 0;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"zem*.tmp").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return 0;
    do ++n;
    while (FindNextFileW(search, &found));
    FindClose(search);
    return n;
}

TEST(Win32Files, WrittenWholeOrNotAtAllReadToALimit) {
    const std::wstring folder = tempFolder() + L"zembrul files " + std::to_wstring(GetCurrentProcessId()) + L"\\";
    const std::string target = win32::toUtf8(folder + L"\u5750\u6807\u5217\u8868.txt");  // 坐标列表.txt
    ASSERT_TRUE(platform::makeFolderFor(target).ok);
    ASSERT_TRUE(platform::makeFolderFor(target).ok) << "a folder that is there is no error";

    // Over an existing file: the new contents, and no temporary file left.
    ASSERT_TRUE(platform::writeFileAtomically(target, "old\r\n").ok);
    ASSERT_TRUE(platform::writeFileAtomically(target, "1|2_\xE5\xB7\xA6\r\n").ok);
    std::string contents;
    bool tooLarge = true;
    ASSERT_TRUE(platform::readFile(target, 1024, contents, tooLarge).ok);
    EXPECT_EQ(contents, "1|2_\xE5\xB7\xA6\r\n");
    EXPECT_FALSE(tooLarge);
    EXPECT_EQ(leftovers(folder), 0u);

    // A target that cannot be replaced (another program has it open and
    // shares it with none) keeps its old contents.
    HANDLE held = CreateFileW(win32::toWide(target).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const platform::FileResult refused = platform::writeFileAtomically(target, "new\r\n");
    CloseHandle(held);
    EXPECT_FALSE(refused.ok);
    EXPECT_NE(refused.error.find(target), std::string::npos) << refused.error;
    ASSERT_TRUE(platform::readFile(target, 1024, contents, tooLarge).ok);
    EXPECT_EQ(contents, "1|2_\xE5\xB7\xA6\r\n");
    EXPECT_EQ(leftovers(folder), 0u);

    // One byte over the limit is not read; at the limit it is.
    EXPECT_TRUE(platform::readFile(target, contents.size() - 1, contents, tooLarge).ok);
    EXPECT_TRUE(tooLarge);
    EXPECT_TRUE(contents.empty());
    EXPECT_TRUE(platform::readFile(target, 9, contents, tooLarge).ok);
    EXPECT_FALSE(tooLarge);

    // Missing files and folders are said to be missing.
    for (const std::wstring& missing : {folder + L"none.txt", folder + L"none\\none.txt"}) {
        const platform::FileResult r = platform::readFile(win32::toUtf8(missing), 1024, contents, tooLarge);
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.missing) << r.error;
    }
    EXPECT_FALSE(platform::writeFileAtomically(win32::toUtf8(folder + L"none\\none.txt"), "x").ok);

    DeleteFileW(win32::toWide(target).c_str());
    RemoveDirectoryW(folder.c_str());
}

TEST(Win32Files, SettingsLiveInTheRoamingApplicationData) {
    wchar_t appData[MAX_PATH];
    ASSERT_GT(GetEnvironmentVariableW(L"APPDATA", appData, MAX_PATH), 0u);
    EXPECT_EQ(win32::toWide(platform::settingsFilePath()), std::wstring(appData) + L"\\Zembrul\\settings.ini");
}

}  // namespace
