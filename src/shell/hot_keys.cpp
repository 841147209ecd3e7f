// The system-wide keys: by default Ctrl+Q records a left-click point, Ctrl+W
// a right-click point, Ctrl+Z stops, and no key starts; the user may choose
// others in the key dialog, kept in the settings file. Each action has an id
// of its own, counted from the atom: a system may keep only the last of
// several combinations registered under one id on one window (Wine does).
// The message is told apart by its key combination, never by the id.
#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/commands.h"
#include "platform/desktop.h"
#include "platform/files.h"
#include "shell/hot_key_dialog.h"
#include "shell/unit1.h"
#include "vcl/application.h"

namespace {

// The system's answer when another program holds the combination.
constexpr uint32_t kHeldByAnotherProgram = 1409;

std::string named(const vcl::ShortCut& k, size_t action) {
    return vcl::ShortCutToText(k) + "（" + keys::kActionInfo[action].does + "）";
}

// About how wide a text is in the window's 12-pixel face: Latin letters
// and digits take half a Chinese character, a pixel more when bold.
int roughWidth(const std::string& text, int latin = 7) {
    int w = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) w += latin;
        else if ((c & 0xC0) != 0x80) w += 12;
    }
    return w;
}

// How much wider than `usual` a text is, in pixels: what a control sized
// for the default key's text must grow by.
int widerThan(const std::string& text, const char* usual, int latin = 7) {
    return std::max(0, roughWidth(text, latin) - roughWidth(usual, latin));
}

}  // namespace

bool TForm1::registerHotKey(size_t action, const vcl::ShortCut& k) {
    return platform::desktop().registerHotKey(*this, hotKeyAtom_ + static_cast<int>(action), k.modifiers, k.key);
}

void TForm1::registerHotKeys() {
    // Registration ties the keys to the window: it is made here, on first need.
    HandleNeeded();
    platform::Desktop& d = platform::desktop();
    hotKeyAtom_ = d.globalAddAtom("mykey_show");
    const keys::ReadSettings settings = keys::readSettings(platform::settingsFilePath());
    hotKeys_ = settings.keys;
    settingsFileExists_ = settings.exists;
    settingsProblem_ = settings.problem;
    if (!settingsProblem_.empty()) std::fprintf(stderr, "zembrul: %s (the default keys are in use)\n", settingsProblem_.c_str());
    // A combination another program holds, or one no key of the layouts in
    // use can type, never arrives: the user is told once the window shows,
    // and the rest works as before.
    refusedHotKeys_.clear();
    for (size_t i = 0; i < keys::kActions; ++i)
        if (!hotKeys_[i].empty() && !registerHotKey(i, hotKeys_[i]))
            refusedHotKeys_.push_back({i, d.lastError().code == kHeldByAnotherProgram});
    showKeysInTexts();
}

void TForm1::reportSettingsProblem() {
    if (settingsProblem_.empty()) return;
    const std::string text = "热键设置文件无法使用，本次使用默认热键：\n" + settingsProblem_ +
                             "\n在列表的右键菜单【热键设置…】中确定热键后，该文件会被改写；删除它也可恢复默认。";
    settingsProblem_.clear();
    vcl::Application->MessageBox(text, vcl::Application->Title(), vcl::MB_OK | vcl::MB_ICONSTOP);
}

void TForm1::reportHeldHotKeys() {
    if (refusedHotKeys_.empty()) return;
    std::string held, missing, free;
    for (size_t i = 0; i < keys::kActions; ++i) {
        if (hotKeys_[i].empty()) continue;
        auto refused = std::find_if(refusedHotKeys_.begin(), refusedHotKeys_.end(),
                                    [&](const RefusedHotKey& r) { return r.action == i; });
        std::string& list = refused == refusedHotKeys_.end() ? free : refused->held ? held : missing;
        list += (list.empty() ? "" : "、") + named(hotKeys_[i], i);
    }
    refusedHotKeys_.clear();
    std::string text;
    if (!held.empty())
        text += "以下热键已被其他程序占用（例如已经运行的另一个本程序），本程序无法使用：" + held + "。\n";
    if (!missing.empty())
        text += "当前使用的键盘布局中没有能输入以下热键字母的键：" + missing + "。\n";
    text += "仍可使用：【开始】和【" + btn1->Caption() + "】按钮" + (free.empty() ? "" : "，以及热键 " + free) + "。";
    if (!held.empty())
        text += "关闭占用这些热键的程序后重新启动本程序，或在列表的右键菜单【热键设置…】中换用其他组合键，即可使用全部热键。";
    if (!missing.empty()) text += "切换到含有这些字母的键盘布局后，这些热键即可使用。";
    vcl::Application->MessageBox(text, vcl::Application->Title(), vcl::MB_OK | vcl::MB_ICONSTOP);
}

void TForm1::releaseHotKeys() {
    for (size_t i = 0; i < keys::kActions; ++i)
        if (!hotKeys_[i].empty()) platform::desktop().unregisterHotKey(*this, hotKeyAtom_ + static_cast<int>(i));
}

void TForm1::N16Click(vcl::TObject*) {
    // A combination this program holds never reaches the dialog's fields:
    // every key but Stop is let go while it is up.
    platform::Desktop& d = platform::desktop();
    auto eachButStop = [&](auto f) {
        for (size_t i = 0; i < keys::kActions; ++i)
            if (i != keys::Stop && !hotKeys_[i].empty()) f(i);
    };
    eachButStop([&](size_t i) { d.unregisterHotKey(*this, hotKeyAtom_ + static_cast<int>(i)); });
    THotKeyDialog dialog(*this, hotKeys_, [this](const keys::KeySet& chosen) { return takeHotKeys(chosen); });
    if (dialog.ShowModal() == vcl::mrOk) return;  // the chosen keys are held already
    refusedHotKeys_.clear();
    eachButStop([&](size_t i) {
        if (!registerHotKey(i, hotKeys_[i])) refusedHotKeys_.push_back({i, d.lastError().code == kHeldByAnotherProgram});
    });
    reportHeldHotKeys();
}

std::string TForm1::takeHotKeys(const keys::KeySet& chosen) {
    platform::Desktop& d = platform::desktop();
    // Stop is still held: it goes too, so the new set is tried whole.
    if (!hotKeys_[keys::Stop].empty()) d.unregisterHotKey(*this, hotKeyAtom_ + static_cast<int>(keys::Stop));
    std::vector<size_t> taken;
    std::string problem;
    for (size_t i = 0; i < keys::kActions && problem.empty(); ++i) {
        if (chosen[i].empty()) continue;
        if (registerHotKey(i, chosen[i])) {
            taken.push_back(i);
            continue;
        }
        problem = d.lastError().code == kHeldByAnotherProgram
                      ? vcl::ShortCutToText(chosen[i]) + " 已被其他程序占用，请为“" + keys::kActionInfo[i].does + "”换一个组合键。"
                      : "当前键盘布局中没有能输入 " + vcl::ShortCutToText(chosen[i]) + " 的键，请为“" +
                            keys::kActionInfo[i].does + "”换一个组合键。";
    }
    // Kept only once they differ from the defaults, or a file is there to
    // be brought up to date.
    bool wrote = false;
    if (problem.empty() && (chosen != keys::defaults() || settingsFileExists_)) {
        const std::string path = platform::settingsFilePath();
        platform::FileResult r{false, "系统没有给出存放设置的文件夹", false};
        if (!path.empty()) r = platform::makeFolderFor(path);
        if (r.ok) r = platform::writeFileAtomically(path, keys::formatSettings(chosen, platform::lineBreak()));
        if (!r.ok) problem = "无法保存热键设置：" + r.error + "。热键未改变。";
        wrote = r.ok;
    }
    if (!problem.empty()) {
        for (size_t i : taken) d.unregisterHotKey(*this, hotKeyAtom_ + static_cast<int>(i));
        if (!hotKeys_[keys::Stop].empty()) registerHotKey(keys::Stop, hotKeys_[keys::Stop]);
        return problem;
    }
    hotKeys_ = chosen;
    settingsFileExists_ = settingsFileExists_ || wrote;
    showKeysInTexts();
    return {};
}

void TForm1::showKeysInTexts() {
    const std::string left = "按" + vcl::ShortCutToText(hotKeys_[keys::RecordLeft]);
    const std::string right = "按" + vcl::ShortCutToText(hotKeys_[keys::RecordRight]);
    const std::string stop = vcl::ShortCutToText(hotKeys_[keys::Stop]);
    // The red texts of lbl7 fill blanks in lbl2's blue instructions beneath;
    // a longer key gets a longer blank (of 6-pixel spaces), and a shorter
    // wording after it where the line would no longer fit.
    auto instruction = [&](const char* number, const std::string& key, const char* usual, size_t spaces,
                           const char* words, const char* fewer) {
        const int grow = widerThan(key, usual);
        const std::string blank(spaces + static_cast<size_t>((grow + 5) / 6), ' ');
        const bool fits = roughWidth(number) + static_cast<int>(blank.size()) * 6 + roughWidth(words) <= lbl2->Width();
        return std::string(number) + blank + (fits ? words : fewer);
    };
    lbl2->SetCaption("使用方法：\n\n"
                     "1、移动鼠标到目标点击位置\n\n" +
                     instruction("2、", left, "按Ctrl+Q", 10, "设定左键点击", "左键点击") + "\n\n" +
                     instruction("3、", right, "按Ctrl+W", 10, "设定右键点击", "右键点击") + "\n\n"
                     "4、设定完后，按开始执行，程序则自动开始连点。\n\n" +
                     instruction("5、", stop, "Ctrl+Z", 8, "停止执行点击动作", "停止点击"));
    lbl7->SetCaption(left + "\n\n" + right + "\n\n\n\n\n" + stop);
    const int grow7 = std::max({widerThan(left, "按Ctrl+Q"), widerThan(right, "按Ctrl+W"), widerThan(stop, "Ctrl+Z")});
    lbl7->SetBounds(lbl7->Left(), lbl7->Top(), std::min(67 + grow7, lbl2->Left() + lbl2->Width() - lbl7->Left()),
                    lbl7->Height());
    // The Stop button grows with its key, and the two buttons right of it
    // move along (closer together), up to the window's edge; where even that
    // is too little, it says only 停止.
    constexpr int kStopLeft = 82, kStopWidth = 80, kHelpLeft = 171, kShowLeft = 242, kGap = 6;
    const std::string caption = "停止 " + stop;
    const int width = kStopWidth + widerThan(caption, "停止 Ctrl+Z", 6);
    const int room = ClientWidth() - 4 - kStopLeft - kGap - btn7->Width() - kGap - btn5->Width();
    const bool fits = width <= room;
    btn1->SetCaption(fits ? caption : "停止");
    btn1->SetBounds(kStopLeft, btn1->Top(), fits ? width : kStopWidth, btn1->Height());
    const bool wider = fits && width > kStopWidth;
    const int help = wider ? kStopLeft + width + kGap : kHelpLeft;
    btn7->SetBounds(help, btn7->Top(), btn7->Width(), btn7->Height());
    btn5->SetBounds(wider ? help + btn7->Width() + kGap : kShowLeft, btn5->Top(), btn5->Width(), btn5->Height());
}

void TForm1::Dispatch(platform::Message& m) {
    if (m.msg == platform::WM_HOTKEY) {
        WMHotKey(m);
        return;
    }
    if (m.msg == platform::WM_PROGRAM_COMMAND) {
        runCommand(m);
        return;
    }
    vcl::TForm::Dispatch(m);
}

void TForm1::WMHotKey(platform::Message& Msg) {
    const uint16_t modifiers = platform::loWord(Msg.lParam);
    const uint16_t key = platform::hiWord(Msg.lParam);
    // One test per action in a row, not alternatives; other modifiers
    // (Ctrl+Shift+Q where Ctrl+Q is set) match none of them.
    const keys::KeySet inUse = hotKeys_;
    auto is = [&](size_t action) {
        return !inUse[action].empty() && modifiers == inUse[action].modifiers && key == inUse[action].key;
    };
    if (is(keys::RecordLeft)) N1->Click();
    if (is(keys::RecordRight)) N3->Click();
    if (is(keys::Stop)) btn1->Click();
    if (is(keys::Start)) Button2->Click();
}

void TForm1::runCommand(platform::Message& m) {
    switch (static_cast<platform::Command>(m.wParam)) {
        case platform::Command::RecordLeft: N1->Click(); break;
        case platform::Command::RecordRight: N3->Click(); break;
        case platform::Command::Stop: btn1->Click(); break;
        case platform::Command::Start: Button2->Click(); break;
        case platform::Command::Load: LoadPointList(*reinterpret_cast<const std::string*>(m.lParam)); break;
    }
}
