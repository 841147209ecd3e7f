/*
 * Delivers hot keys and second-start commands as messages to the registered windows, and writes
 * the setup text for desktops that bind keys themselves. Both text builders skip unset keys and
 * spell combinations through the same helpers, so they differ in modifier names and line format.
 */
#include "backends/linux/hot_keys.h"

#include <algorithm>
#include <string>

#include "platform/desktop.h"

namespace linux_desktops {

void HotKey::send() const {
    // Modifiers and key are cut to 16 bits each to share one lParam. The message is built before
    // the call, and no member is read once the handler runs.
    platform::Message m{platform::WM_HOTKEY, static_cast<uintptr_t>(id),
                        platform::makeLParam(static_cast<uint16_t>(modifiers), static_cast<uint16_t>(key))};
    window->HandleMessage(m);
}

void HotKeys::remove(platform::MessageTarget& window, int id) {
    // A window that registered the same id twice loses both entries; an unknown pair changes
    // nothing.
    std::erase_if(keys_, [&](const HotKey& h) { return h.window == &window && h.id == id; });
}

bool HotKeys::sendCommand(platform::Command command, const std::string& argument) const {
    if (keys_.empty()) return false;
    // The argument lives through the call; the handler may change the list.
    platform::MessageTarget* window = keys_.front().window;
    // The handler gets the address of the caller's string, so it must copy the text if it needs it
    // after returning.
    platform::Message m{platform::WM_PROGRAM_COMMAND, static_cast<uintptr_t>(command),
                        reinterpret_cast<intptr_t>(&argument)};
    window->HandleMessage(m);
    return true;
}

namespace {

std::string keyName(uint32_t key) {
    // Function keys count from 0x70: 0x78 gives 0x78 - 0x70 + 1 = 9, so "F9".
    if (key >= 0x70 && key <= 0x87) return "F" + std::to_string(key - 0x70 + 1);
    if (key >= 'A' && key <= 'Z') return std::string(1, static_cast<char>(key - 'A' + 'a'));
    // Digits have their ASCII codes as key codes, so 0x35 becomes "5".
    return std::string(1, static_cast<char>(key));
}

// Each modifier name brings its own separator, so Control and Shift with 'R' give
// "<Control><Shift>r" for GNOME and "Ctrl+Shift+r" for sway.
std::string withModifiers(const platform::HotKeyUse& k, const char* ctrl, const char* alt, const char* shift,
                          const char* win) {
    std::string text;
    if (k.modifiers & platform::MOD_CONTROL) text += ctrl;
    if (k.modifiers & platform::MOD_ALT) text += alt;
    if (k.modifiers & platform::MOD_SHIFT) text += shift;
    if (k.modifiers & platform::MOD_WIN) text += win;
    return text + keyName(k.key);
}

// "zembrul-record-left" for "--record-left".
std::string slugOf(const platform::HotKeyUse& k) { return "zembrul-" + k.option.substr(2); }

}  // namespace

std::string gnomeShortcutLines(const std::vector<platform::HotKeyUse>& keys) {
    const std::string base = "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/";
    std::string paths, lines;
    for (const platform::HotKeyUse& k : keys) {
        if (k.key == 0) continue;
        const std::string path = base + slugOf(k) + "/";
        const std::string set =
            "gsettings set org.gnome.settings-daemon.plugins.media-keys.custom-keybinding:" + path + " ";
        // Collects the quoted paths for the list setting, which names the entries that the lines
        // below fill in; the comma goes before each path but the first.
        paths += (paths.empty() ? "'" : ", '") + path + "'";
        lines += set + "name 'zembrul " + k.does + "'\n";
        lines += set + "command 'zembrul " + k.option + "'\n";
        lines += set + "binding '" + withModifiers(k, "<Control>", "<Alt>", "<Shift>", "<Super>") + "'\n";
    }
    return "gsettings set org.gnome.settings-daemon.plugins.media-keys custom-keybindings \"[" + paths + "]\"\n" + lines;
}

std::string compositorBindingLines(const std::vector<platform::HotKeyUse>& keys) {
    std::string lines;
    for (const platform::HotKeyUse& k : keys)
        if (k.key != 0)
            lines += "bindsym " + withModifiers(k, "Ctrl+", "Mod1+", "Shift+", "Mod4+") + " exec zembrul " + k.option + "\n";
    return lines;
}

}  // namespace linux_desktops
