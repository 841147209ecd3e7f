// Atoms and global hot keys on a real window, the registry that ties a
// window to its target, and how a refused call reaches the user: the
// system's own reason through lastError() and Win32Check.
#include <functional>
#include <string>

#include "win32_fixture.h"

// Exercises the platform layer against live Win32. The fixture tests take an atom or plain number
// as hot-key id, register it for a target, inject key presses, then pump messages so that
// WM_HOTKEY can land in the target's received list. Refused registrations are followed from the
// false return through the stored error to the exception built from it. The last test needs no
// real windows and checks the shared binding table on made-up handles.
TEST_F(Win32DesktopTest, AnAtomIsTheSameForTheSameNameAndAValidHotKeyId) {
    const uint16_t atom = desktop->globalAddAtom("mykey_show");
    EXPECT_EQ(desktop->globalAddAtom("mykey_show"), atom);
    EXPECT_NE(desktop->globalAddAtom("zembrul other name"), atom);
    // String atoms lie in 0xC000..0xFFFF, the range the system keeps for
    // hot-key ids shared across programs.
    EXPECT_GE(atom, 0xC000);
}

TEST_F(Win32DesktopTest, OnlyTheRegisteredCombinationReachesTheWindowsTarget) {
    RecordingTarget target;
    TestWindow window(target, {0, 0, 10, 10}, false);
    const uint16_t id = desktop->globalAddAtom("mykey_show");
    ASSERT_TRUE(desktop->registerHotKey(target, id, MOD_CONTROL, 'Q'));

    pressKeys({'Q'});
    pressKeys({VK_CONTROL, 'W'});
    // Pumping comes before the check, since a hot-key message still waiting in the queue would let
    // the empty list pass unnoticed.
    pumpMessages();
    EXPECT_TRUE(target.received.empty());

    pressKeys({VK_CONTROL, 'Q'});
    pumpMessages();
    ASSERT_EQ(target.received.size(), 1u);
    const platform::Message& m = target.received[0];
    EXPECT_EQ(m.msg, static_cast<uint32_t>(WM_HOTKEY));
    EXPECT_EQ(m.wParam, id);
    // WM_HOTKEY packs the modifiers in the low word of lParam and the key in the high word, so
    // Ctrl+Q arrives as 0x00510002.
    EXPECT_EQ(platform::loWord(m.lParam), MOD_CONTROL);
    EXPECT_EQ(platform::hiWord(m.lParam), 'Q');

    ASSERT_TRUE(desktop->unregisterHotKey(target, id));
    // The first press is still recorded here; without clearing it the last check would fail even
    // when the key is released properly.
    target.received.clear();
    pressKeys({VK_CONTROL, 'Q'});
    pumpMessages();
    EXPECT_TRUE(target.received.empty());
}

TEST_F(Win32DesktopTest, ARefusedCallIsReportedWithTheSystemsCodeAndText) {
    RecordingTarget holder, other, unbound;
    TestWindow holderWindow(holder, {0, 0, 10, 10}, false);
    TestWindow otherWindow(other, {0, 0, 10, 10}, false);
    // Held through the whole loop, because the first case is refused only while this registration
    // stands.
    ASSERT_TRUE(desktop->registerHotKey(holder, 1, MOD_CONTROL | MOD_ALT, VK_F12));

    struct Case {
        const char* what;
        // Deferred so that each refusal happens inside the loop, right before its own checks.
        std::function<bool()> call;
        uint32_t code;
        const char* inText;  // a word of the English system text
    };
    const Case cases[] = {
        {"a combination another window holds", [&] { return desktop->registerHotKey(other, 1, MOD_CONTROL | MOD_ALT, VK_F12); },
         ERROR_HOTKEY_ALREADY_REGISTERED, "registered"},
        {"an id never registered", [&] { return desktop->unregisterHotKey(other, 77); }, ERROR_HOTKEY_NOT_REGISTERED,
         "registered"},
        {"a target with no window", [&] { return desktop->registerHotKey(unbound, 1, MOD_CONTROL, 'Q'); },
         ERROR_INVALID_WINDOW_HANDLE, "window"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.call());
        // Calls in between must not change the reason.
        SetLastError(ERROR_SUCCESS);
        // A successful call must keep the earlier reason too. With the thread's last error just
        // reset, lastError() passes only if the reason was stored when the call was refused.
        ASSERT_TRUE(desktop->setCursorPos(1, 1));

        const platform::OsError error = desktop->lastError();
        EXPECT_EQ(error.code, c.code);
        EXPECT_NE(error.text.find(c.inText), std::string::npos) << error.text;
        ASSERT_FALSE(error.text.empty());
        // back() on an empty string is undefined, hence the assertion before it.
        const char last = error.text.back();
        EXPECT_TRUE(last != '\r' && last != '\n' && last != ' ') << "ends in a line break: [" << error.text << "]";

        try {
            vcl::Win32Check(false);
            ADD_FAILURE() << "Win32Check(false) raised nothing";
        } catch (const vcl::EOSError& e) {
            EXPECT_EQ(e.ErrorCode, c.code);
            // For a combination already held the code is 1409, so the message starts "System
            // Error.  Code: 1409." and the system text follows on the next line.
            EXPECT_EQ(e.Message(), "System Error.  Code: " + std::to_string(c.code) + ".\r\n" + error.text);
        }
    }
    // Success here also shows that the refused attempts left the holder's registration intact.
    EXPECT_TRUE(desktop->unregisterHotKey(holder, 1));
}

TEST(Win32SystemMessageTest, IsEmptyForACodeTheSystemHasNoTextFor) {
    EXPECT_EQ(win32::systemMessage(0x2000ABCD), "");
}

TEST(Win32WindowsTest, ATargetAndItsWindowFindEachOtherUntilUnbound) {
    RecordingTarget main, other;
    int handles[3];  // stand-ins for HWNDs: only their identity counts
    void* first = &handles[0];
    void* second = &handles[1];
    void* recreated = &handles[2];

    win32::bindWindow(main, first);
    win32::bindWindow(other, second);
    EXPECT_EQ(win32::windowOf(main), first);
    EXPECT_EQ(win32::targetOf(second), &other);
    EXPECT_EQ(win32::mainWindow(), first);

    // Rebinding drops the old handle's entry, yet this target stays the main one although the
    // other was bound before the new handle.
    win32::bindWindow(main, recreated);
    EXPECT_EQ(win32::targetOf(first), nullptr);
    EXPECT_EQ(win32::targetOf(recreated), &main);
    EXPECT_EQ(win32::mainWindow(), recreated);

    // A null window unbinds in both directions, and the main window passes to the target still
    // bound.
    win32::bindWindow(main, nullptr);
    EXPECT_EQ(win32::windowOf(main), nullptr);
    EXPECT_EQ(win32::targetOf(recreated), nullptr);
    EXPECT_EQ(win32::mainWindow(), second);

    // Removing the last binding also leaves the table without this test's local targets, which are
    // about to be destroyed.
    win32::bindWindow(other, nullptr);
    EXPECT_EQ(win32::mainWindow(), nullptr);
    EXPECT_EQ(win32::targetOf(nullptr), nullptr);
}
