/*
 * Defines the actions' names and default keys, the rules a set of keys must meet, and the
 * conversion between a set and the settings text. Reading is all or nothing: lines are gathered in
 * a separate set, which replaces the defaults in the result only after problemWith() accepts it as
 * a whole. The key dialog uses the same check, so a file and a user are held to the same rules.
 */
#include "shell/key_settings.h"

#include <cctype>

#include "platform/desktop.h"
#include "platform/files.h"
#include "vcl/sysutils.h"

namespace keys {

// Looked up by Action value, so the rows must stay in the order of that enum.
const std::array<ActionInfo, kActions> kActionInfo = {{
    {"记录左键点击", "record_left", "--record-left", true},
    {"记录右键点击", "record_right", "--record-right", true},
    {"停止", "stop", "--stop", true},
    {"开始", "start", "--start", false},
}};

namespace {

constexpr size_t kMaxSettingsBytes = 64 * 1024;

std::string trimmed(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

}  // namespace

KeySet defaults() {
    return {vcl::ShortCut{platform::MOD_CONTROL, 'Q'}, vcl::ShortCut{platform::MOD_CONTROL, 'W'},
            vcl::ShortCut{platform::MOD_CONTROL, 'Z'}, vcl::ShortCut{}};
}

// Stops at the first problem in action order. Ctrl+Q on both RecordLeft and Stop is noticed at i =
// 2 with j = 0, so the message names RecordLeft first.
std::string problemWith(const KeySet& keys) {
    for (size_t i = 0; i < kActions; ++i) {
        const vcl::ShortCut& k = keys[i];
        const std::string name = std::string("“") + kActionInfo[i].does + "”";
        if (k.empty()) {
            if (kActionInfo[i].required) return name + "需要一个热键。";
            continue;
        }
        if (!vcl::IsHotKeyKey(k.key)) return name + "的热键只能用字母、数字或 F1～F24。";
        // A letter or digit alone (or with Shift) is what typing is made of.
        const bool fKey = k.key >= vcl::VK_F1 && k.key <= vcl::VK_F24;
        if (!fKey && !(k.modifiers & (platform::MOD_CONTROL | platform::MOD_ALT | platform::MOD_WIN)))
            return name + "的热键 " + vcl::ShortCutToText(k) + " 会挡住打字：请加上 Ctrl、Alt 或 Win。";
        for (size_t j = 0; j < i; ++j)
            if (keys[j] == k)
                return vcl::ShortCutToText(k) + " 同时用于“" + kActionInfo[j].does + "”和" + name + "，请换一个。";
    }
    return {};
}

ReadSettings readSettings(const std::string& path) {
    ReadSettings r;
    r.keys = defaults();
    if (path.empty()) return r;
    std::string text;
    bool tooLarge = false;
    const platform::FileResult read = platform::readFile(path, kMaxSettingsBytes, text, tooLarge);
    if (!read.ok) {
        // No file: the defaults, quietly. Anything else the user hears of.
        if (read.missing) return r;
        // Set although reading failed: takeHotKeys() then rewrites the file even when the chosen
        // keys are the defaults.
        r.exists = true;
        r.problem = read.error;
        return r;
    }
    r.exists = true;
    if (tooLarge) {
        r.problem = path + "：文件过大";
        return r;
    }
    KeySet keys = defaults();
    std::array<bool, kActions> seen{};
    // A UTF-8 byte order mark is skipped, or it would become part of the first setting's name.
    size_t start = text.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
    for (int number = 1; start <= text.size(); ++number) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        // Trimming also removes the carriage return of a CRLF line end.
        const std::string line = trimmed(text.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        const std::string where = path + " 第 " + vcl::IntToStr(number) + " 行";
        const size_t equals = line.find('=');
        size_t action = kActions;
        if (equals != std::string::npos)
            for (size_t i = 0; i < kActions; ++i)
                if (trimmed(line.substr(0, equals)) == kActionInfo[i].setting) action = i;
        // A line without '=', an unknown name and a repeated setting all end here and reject the
        // whole file.
        if (action == kActions || seen[action]) {
            r.problem = where + "：“" + line + "”不是可用的设置";
            return r;
        }
        seen[action] = true;
        const std::optional<vcl::ShortCut> k = vcl::TextToShortCut(line.substr(equals + 1));
        if (!k) {
            r.problem = where + "：“" + trimmed(line.substr(equals + 1)) + "”不是组合键";
            return r;
        }
        keys[action] = *k;
    }
    // Checked after merging with the defaults: a file holding only record_left = Ctrl+W is
    // rejected, since RecordRight still has Ctrl+W.
    if (const std::string problem = problemWith(keys); !problem.empty()) {
        r.problem = path + "：" + problem;
        return r;
    }
    r.keys = keys;
    return r;
}

// Writes a line for each action, with or without a key, under the names readSettings() looks up.
std::string formatSettings(const KeySet& keys, const char* lineBreak) {
    std::string text;
    for (size_t i = 0; i < kActions; ++i)
        text += std::string(kActionInfo[i].setting) + " = " + vcl::ShortCutToText(keys[i]) + lineBreak;
    return text;
}

}  // namespace keys
