#include "backends/linux/hot_keys.h"

#include <algorithm>

#include "platform/desktop.h"

namespace linux_desktops {

void HotKey::send() const {
    platform::Message m{platform::WM_HOTKEY, static_cast<uintptr_t>(id),
                        platform::makeLParam(static_cast<uint16_t>(modifiers), static_cast<uint16_t>(key))};
    window->HandleMessage(m);
}

void HotKeys::remove(platform::MessageTarget& window, int id) {
    std::erase_if(keys_, [&](const HotKey& h) { return h.window == &window && h.id == id; });
}

bool HotKeys::sendControl(uint32_t key) const {
    auto it = std::find_if(keys_.begin(), keys_.end(),
                           [&](const HotKey& h) { return h.modifiers == platform::MOD_CONTROL && h.key == key; });
    if (it == keys_.end()) return false;
    // A copy: the handler may change the list.
    const HotKey h = *it;
    h.send();
    return true;
}

}  // namespace linux_desktops
