// Global hot keys: grabs on the root window, typed by another client.
#include <string>

#include "x11_fixture.h"

using platform::MOD_ALT;
using platform::MOD_CONTROL;
using platform::MOD_SHIFT;

namespace {

constexpr uint32_t VK_Q = 0x51, VK_W = 0x57, VK_Z = 0x5A;

struct Received {
    uintptr_t id;
    uint16_t modifiers, key;
    bool operator==(const Received&) const = default;
};
void PrintTo(const Received& r, std::ostream* os) {
    *os << "#" << r.id << " " << r.modifiers << "+0x" << std::hex << r.key << std::dec;
}

std::vector<Received> received(const RecordingWindow& w) {
    std::vector<Received> out;
    for (const auto& m : w.messages) {
        EXPECT_EQ(m.msg, platform::WM_HOTKEY);
        out.push_back({m.wParam, platform::loWord(m.lParam), platform::hiWord(m.lParam)});
    }
    return out;
}

class HotKeyTest : public X11Test {
protected:
    RecordingWindow window;
    uint16_t id = desktop.globalAddAtom("mykey_show");

    // As the main window does: one id for the three combinations.
    void registerAll() {
        for (uint32_t key : {VK_Q, VK_W, VK_Z}) ASSERT_TRUE(desktop.registerHotKey(window, id, MOD_CONTROL, key));
    }
    bool waitForMessages(size_t n) {
        return pumpUntil(desktop, [&] { return window.messages.size() >= n; });
    }
};

}  // namespace

TEST_F(HotKeyTest, CombinationsArriveWithWhateverLocksAreOn) {
    registerAll();
    struct Locks {
        const char* name;
        std::vector<std::string> keys;
    };
    const Locks lockStates[] = {
        {"no lock", {}},
        {"NumLock", {"Num_Lock"}},
        {"CapsLock", {"Caps_Lock"}},
        {"NumLock and CapsLock", {"Num_Lock", "Caps_Lock"}},
    };
    for (const Locks& locks : lockStates) {
        SCOPED_TRACE(locks.name);
        for (const auto& k : locks.keys) probe.tap(k);
        for (const auto& k : locks.keys) ASSERT_TRUE(probe.lockOn(k)) << k;
        window.messages.clear();

        probe.type(MOD_CONTROL, VK_Q);
        // Other modifiers make other combinations, which are not ours.
        probe.type(MOD_CONTROL | MOD_SHIFT, VK_Q);
        probe.type(MOD_CONTROL | MOD_ALT, VK_W);
        probe.type(0, VK_Z);
        probe.type(MOD_CONTROL, VK_W);
        probe.type(MOD_CONTROL, VK_Z);
        // Key repeat: each press is one message.
        probe.type(MOD_CONTROL, VK_W, 3);

        ASSERT_TRUE(waitForMessages(6)) << testing::PrintToString(received(window));
        const Received q{id, MOD_CONTROL, VK_Q}, w{id, MOD_CONTROL, VK_W}, z{id, MOD_CONTROL, VK_Z};
        EXPECT_EQ(received(window), (std::vector<Received>{q, w, z, w, w, w}));

        for (const auto& k : locks.keys) probe.tap(k);
    }
}

TEST_F(HotKeyTest, EachWindowAndIdGetsItsOwn) {
    RecordingWindow other;
    const uint16_t otherId = desktop.globalAddAtom("another key");
    ASSERT_TRUE(desktop.registerHotKey(window, id, MOD_CONTROL, VK_Q));
    ASSERT_TRUE(desktop.registerHotKey(other, otherId, MOD_ALT | MOD_SHIFT, '7'));

    probe.type(MOD_ALT | MOD_SHIFT, '7');
    probe.type(MOD_CONTROL, VK_Q);
    ASSERT_TRUE(waitForMessages(1));
    EXPECT_EQ(received(window), (std::vector<Received>{{id, MOD_CONTROL, VK_Q}}));
    EXPECT_EQ(received(other), (std::vector<Received>{{otherId, MOD_ALT | MOD_SHIFT, '7'}}));
}

TEST_F(HotKeyTest, ARefusedRegistrationTakesNothing) {
    ASSERT_TRUE(desktop.registerHotKey(window, id, MOD_CONTROL, VK_Q));
    RecordingWindow other;
    // A combination that is ours already, and a virtual key with no key
    // (a mouse button): each is refused with a reason.
    for (uint32_t key : {VK_Q, 0x01u}) {
        EXPECT_FALSE(desktop.registerHotKey(other, id + 1, MOD_CONTROL, key)) << key;
        EXPECT_NE(desktop.lastError().code, 0u) << key;
        EXPECT_FALSE(desktop.lastError().text.empty()) << key;
    }
    // Neither grabbed anything: another program may take any other Ctrl key
    // (a grab of keycode 0 would have taken all of them).
    x11::X11Desktop otherProgram;
    RecordingWindow otherWindow;
    EXPECT_TRUE(otherProgram.registerHotKey(otherWindow, id, MOD_CONTROL, VK_W));

    probe.type(MOD_CONTROL, VK_Q);
    ASSERT_TRUE(waitForMessages(1));
    EXPECT_TRUE(other.messages.empty());
}

TEST_F(HotKeyTest, UnregisterReleasesTheFirstCombinationOfTheId) {
    registerAll();
    ASSERT_TRUE(desktop.unregisterHotKey(window, id));

    probe.type(MOD_CONTROL, VK_Q);
    probe.type(MOD_CONTROL, VK_W);
    ASSERT_TRUE(waitForMessages(1));
    EXPECT_EQ(received(window), (std::vector<Received>{{id, MOD_CONTROL, VK_W}}));

    // Released for real: another program can now take it.
    x11::X11Desktop otherProgram;
    RecordingWindow otherWindow;
    EXPECT_TRUE(otherProgram.registerHotKey(otherWindow, id, MOD_CONTROL, VK_Q));

    RecordingWindow stranger;
    EXPECT_FALSE(desktop.unregisterHotKey(stranger, id));
    EXPECT_FALSE(desktop.unregisterHotKey(window, id + 1));
}

TEST_F(HotKeyTest, ACombinationHeldByAnotherProgramIsAWarningNotACrash) {
    registerAll();
    x11::X11Desktop otherProgram;
    RecordingWindow otherWindow;

    testing::internal::CaptureStderr();
    for (uint32_t key : {VK_Q, VK_W, VK_Z})
        EXPECT_FALSE(otherProgram.registerHotKey(otherWindow, id, MOD_CONTROL, key));
    const std::string warnings = testing::internal::GetCapturedStderr();
    EXPECT_NE(warnings.find("X11: Ctrl+Q is already taken by another program\n"), std::string::npos) << warnings;
    EXPECT_NE(warnings.find("X11: Ctrl+Z is already taken by another program\n"), std::string::npos) << warnings;
    EXPECT_NE(otherProgram.lastError().text.find("Ctrl+Z"), std::string::npos);

    // The failed attempt left the first program's grabs alone...
    probe.type(MOD_CONTROL, VK_Z);
    ASSERT_TRUE(waitForMessages(1));
    EXPECT_EQ(received(window), (std::vector<Received>{{id, MOD_CONTROL, VK_Z}}));
    // ...and the other program keeps working for combinations that are free.
    EXPECT_TRUE(otherProgram.registerHotKey(otherWindow, id, MOD_CONTROL, '5'));
    probe.type(MOD_CONTROL, '5');
    EXPECT_TRUE(pumpUntil(otherProgram, [&] { return otherWindow.messages.size() == 1; }));
    EXPECT_TRUE(otherWindow.messages.size() == 1 && window.messages.size() == 1);
}

TEST_F(HotKeyTest, AHotKeyReadInWhileFlushingABurstIsNotLeftBehind) {
    registerAll();
    probe.type(MOD_CONTROL, VK_Z);
    // The key is waiting on the connection before the burst goes out.
    pollfd p{desktop.eventFd(), POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 10000), 1);

    // Writing the burst reads the key into Xlib's queue, after which the
    // descriptor is quiet: the flush itself must hand the key on.
    for (int i = 0; i < 20000; ++i) desktop.mouseEvent(platform::MOUSEEVENTF_LEFTDOWN | platform::MOUSEEVENTF_LEFTUP);
    desktop.flush();
    EXPECT_EQ(received(window), (std::vector<Received>{{id, MOD_CONTROL, VK_Z}}));
}

TEST_F(HotKeyTest, GrabsFollowTheKeyToItsNewKeycode) {
    registerAll();
    probe.moveKey(VK_Q);
    // The keymap change reaches the desktop like any other event.
    probe.type(MOD_CONTROL, VK_W);
    ASSERT_TRUE(waitForMessages(1));

    probe.type(MOD_CONTROL, VK_Q);
    ASSERT_TRUE(waitForMessages(2));
    EXPECT_EQ(received(window), (std::vector<Received>{{id, MOD_CONTROL, VK_W}, {id, MOD_CONTROL, VK_Q}}));
}

TEST_F(HotKeyTest, EveryKeyThatTypesTheLetterInTheCurrentLayoutTakesTheHotKey) {
    registerAll();
    struct SecondKey {
        const char* layout;
        std::vector<std::string> keysyms;  // levels of group 1, then of group 2
        bool inFirstGroup;
    };
    const SecondKey keys[] = {
        {"q and Q", {"q", "Q"}, true},
        {"Q alone", {"Q"}, true},
        {"q only at the shifted level", {"1", "q"}, true},
        {"q only in the second group", {"a", "A", "q", "Q"}, false},
    };
    for (const SecondKey& key : keys) {
        SCOPED_TRACE(key.layout);
        const unsigned code = probe.mapSpareKey(key.keysyms);
        // The keymap change reaches the desktop like any other event.
        window.messages.clear();
        probe.type(MOD_CONTROL, VK_W);
        ASSERT_TRUE(waitForMessages(1));

        const Received q{id, MOD_CONTROL, VK_Q}, w{id, MOD_CONTROL, VK_W};
        probe.typeKeycode(MOD_CONTROL, code);
        probe.type(MOD_CONTROL, VK_Q);
        probe.type(MOD_CONTROL, VK_W);  // marks the end
        ASSERT_TRUE(waitForMessages(key.inFirstGroup ? 4 : 3));
        EXPECT_EQ(received(window), key.inFirstGroup ? (std::vector<Received>{w, q, q, w})
                                                     : (std::vector<Received>{w, q, w}));
        if (key.inFirstGroup) continue;

        // After a switch to the second group the key types q and takes the hot key.
        probe.lockGroup(1);
        window.messages.clear();
        probe.type(MOD_CONTROL, VK_W);
        ASSERT_TRUE(waitForMessages(1));
        probe.typeKeycode(MOD_CONTROL, code);
        probe.type(MOD_CONTROL, VK_W);
        ASSERT_TRUE(waitForMessages(3));
        EXPECT_EQ(received(window), (std::vector<Received>{w, q, w}));
        probe.lockGroup(0);
    }
}
