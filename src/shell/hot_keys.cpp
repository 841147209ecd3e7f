// The three system-wide keys: Ctrl+Q records a left-click point, Ctrl+W a
// right-click point, Ctrl+Z stops. Each has an id of its own, counted from
// the atom: a system may keep only the last of several combinations
// registered under one id on one window (Wine does). The message is told
// apart by its key combination, never by the id.
#include <iterator>

#include "platform/desktop.h"
#include "shell/unit1.h"

namespace {
constexpr uint16_t kKeyQ = 0x51;
constexpr uint16_t kKeyW = 0x57;
constexpr uint16_t kKeyZ = 0x5A;
constexpr uint16_t kHotKeys[] = {kKeyQ, kKeyW, kKeyZ};  // id = atom + index
}  // namespace

void TForm1::registerHotKeys() {
    // Registration ties the keys to the window: it is made here, on first need.
    HandleNeeded();
    platform::Desktop& d = platform::desktop();
    hotKeyAtom_ = d.globalAddAtom("mykey_show");
    // A combination another program holds simply never arrives.
    for (size_t i = 0; i < std::size(kHotKeys); ++i)
        d.registerHotKey(*this, hotKeyAtom_ + static_cast<int>(i), platform::MOD_CONTROL, kHotKeys[i]);
}

void TForm1::releaseHotKeys() {
    for (size_t i = 0; i < std::size(kHotKeys); ++i)
        platform::desktop().unregisterHotKey(*this, hotKeyAtom_ + static_cast<int>(i));
}

void TForm1::Dispatch(platform::Message& m) {
    if (m.msg == platform::WM_HOTKEY) {
        WMHotKey(m);
        return;
    }
    vcl::TForm::Dispatch(m);
}

void TForm1::WMHotKey(platform::Message& Msg) {
    const uint16_t modifiers = platform::loWord(Msg.lParam);
    const uint16_t key = platform::hiWord(Msg.lParam);
    // Three tests in a row, not alternatives; other modifiers (Ctrl+Shift+Q)
    // match none of them.
    if (modifiers == platform::MOD_CONTROL && key == kKeyQ) N1->Click();
    if (modifiers == platform::MOD_CONTROL && key == kKeyW) N3->Click();
    if (modifiers == platform::MOD_CONTROL && key == kKeyZ) btn1->Click();
}
