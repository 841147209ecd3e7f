// The hot keys a Linux desktop keeps for itself: the X11 one to match the key
// presses it grabbed, the wrappers to send a key's message on their own (a
// command of a second start, a session the user ended).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/commands.h"
#include "platform/desktop.h"
#include "platform/message.h"

namespace linux_desktops {

// One registered hot key: the window its message goes to, its id, and the
// combination (modifiers and the letter's virtual-key code).
struct HotKey {
    platform::MessageTarget* window = nullptr;
    int id = 0;
    uint32_t modifiers = 0;
    uint32_t key = 0;

    // Hands WM_HOTKEY to the window. The handler may unregister hot keys:
    // the record may be gone when this returns.
    void send() const;
};

class HotKeys {
public:
    void add(platform::MessageTarget& window, int id, uint32_t modifiers, uint32_t key) {
        keys_.push_back({&window, id, modifiers, key});
    }
    // Every key of this window and id goes: none may reach a window that is
    // closing.
    void remove(platform::MessageTarget& window, int id);
    // Hands the command to the window the keys belong to (whatever keys
    // the user chose); false while no key is registered (no window yet).
    bool sendCommand(platform::Command command, const std::string& argument = {}) const;

private:
    std::vector<HotKey> keys_;
};

// The key dialog's notes for desktops that bind keys themselves, naming
// the keys chosen there. GNOME: the gsettings lines of custom shortcuts
// that run the commands; sway-like compositors: bindsym lines.
std::string gnomeShortcutLines(const std::vector<platform::HotKeyUse>& keys);
std::string compositorBindingLines(const std::vector<platform::HotKeyUse>& keys);

}  // namespace linux_desktops
