// The three system-wide keys: Ctrl+Q records a left-click point, Ctrl+W a
// right-click point, Ctrl+Z stops. Each has an id of its own, counted from
// the atom: a system may keep only the last of several combinations
// registered under one id on one window (Wine does). The message is told
// apart by its key combination, never by the id.
#include <algorithm>
#include <iterator>
#include <string>

#include "platform/desktop.h"
#include "shell/unit1.h"
#include "vcl/application.h"

namespace {
constexpr uint16_t kKeyQ = 0x51;
constexpr uint16_t kKeyW = 0x57;
constexpr uint16_t kKeyZ = 0x5A;
// The system's answer when another program holds the combination.
constexpr uint32_t kHeldByAnotherProgram = 1409;
constexpr struct {
    uint16_t key;
    const char* does;  // what the key does, in the window's words
} kHotKeys[] = {{kKeyQ, "记录左键点击"}, {kKeyW, "记录右键点击"}, {kKeyZ, "停止"}};  // id = atom + index

std::string named(uint16_t key, const char* does) {
    return std::string("Ctrl+") + static_cast<char>(key) + "（" + does + "）";
}

}  // namespace

void TForm1::registerHotKeys() {
    // Registration ties the keys to the window: it is made here, on first need.
    HandleNeeded();
    platform::Desktop& d = platform::desktop();
    hotKeyAtom_ = d.globalAddAtom("mykey_show");
    // A combination another program holds, or one no key of the layouts in
    // use can type, never arrives: the user is told once the window shows,
    // and the rest works as before.
    refusedHotKeys_.clear();
    for (size_t i = 0; i < std::size(kHotKeys); ++i)
        if (!d.registerHotKey(*this, hotKeyAtom_ + static_cast<int>(i), platform::MOD_CONTROL, kHotKeys[i].key))
            refusedHotKeys_.push_back({kHotKeys[i].key, d.lastError().code == kHeldByAnotherProgram});
}

void TForm1::reportHeldHotKeys() {
    if (refusedHotKeys_.empty()) return;
    std::string held, missing, free;
    for (const auto& k : kHotKeys) {
        auto refused = std::find_if(refusedHotKeys_.begin(), refusedHotKeys_.end(),
                                    [&](const RefusedHotKey& r) { return r.key == k.key; });
        std::string& list = refused == refusedHotKeys_.end() ? free : refused->held ? held : missing;
        list += (list.empty() ? "" : "、") + named(k.key, k.does);
    }
    refusedHotKeys_.clear();
    std::string text;
    if (!held.empty())
        text += "以下热键已被其他程序占用（例如已经运行的另一个本程序），本程序无法使用：" + held + "。\n";
    if (!missing.empty())
        text += "当前使用的键盘布局中没有能输入以下热键字母的键：" + missing + "。\n";
    text += "仍可使用：【开始】和【停止 Ctrl+Z】按钮" + (free.empty() ? "" : "，以及热键 " + free) + "。";
    if (!held.empty()) text += "关闭占用这些热键的程序后重新启动本程序，即可使用全部热键。";
    if (!missing.empty()) text += "切换到含有这些字母的键盘布局后，这些热键即可使用。";
    vcl::Application->MessageBox(text, vcl::Application->Title(), vcl::MB_OK | vcl::MB_ICONSTOP);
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
