/*
 * Plays the part of a desktop in memory: calls that would act on the system are noted in calls_
 * and change only this object's state. Each noted call goes through record(), which also passes
 * its cost to the toolkit, whose clock the performance counter reads. Failures leave a code and
 * text in error_ where the method sets one. Hot keys registered here stay in hotKeys_ until
 * unregistered, and pressKey() looks there to post the message a real key press would bring.
 */
#include "backends/headless/headless_desktop.h"

#include <algorithm>
#include <cstdio>

#include "vcl/shortcut.h"

namespace headless {

// Modifiers are printed in decimal and the key in hex: modifiers 2, key 0x70 and id 5 give "hotkey
// 2+0x70 #5". The longest such line has 41 characters, so 64 bytes hold any of the formatted ones.
std::string describe(const DesktopCall& c) {
    char buf[64];
    switch (c.kind) {
        case DesktopCall::Move:
            std::snprintf(buf, sizeof buf, "move %d,%d", c.x, c.y);
            return buf;
        case DesktopCall::Mouse:
            // Compared as a whole, so flags combined in one call match no case and come out in
            // hex.
            switch (c.flags) {
                case platform::MOUSEEVENTF_LEFTDOWN: return "left down";
                case platform::MOUSEEVENTF_LEFTUP: return "left up";
                case platform::MOUSEEVENTF_RIGHTDOWN: return "right down";
                case platform::MOUSEEVENTF_RIGHTUP: return "right up";
            }
            std::snprintf(buf, sizeof buf, "mouse 0x%x", c.flags);
            return buf;
        case DesktopCall::AddAtom: return "atom " + c.text;
        case DesktopCall::RegisterHotKey:
            std::snprintf(buf, sizeof buf, "hotkey %u+0x%X #%d", c.flags, c.key, c.id);
            return buf;
        case DesktopCall::UnregisterHotKey:
            std::snprintf(buf, sizeof buf, "unhotkey #%d", c.id);
            return buf;
        case DesktopCall::ShellOpen: return "open " + c.text;
        case DesktopCall::KeepPace: return "keep pace while hidden";
    }
    return "?";
}

std::vector<std::string> HeadlessDesktop::described() const {
    std::vector<std::string> out;
    out.reserve(calls_.size());
    for (const auto& c : calls_) out.push_back(describe(c));
    return out;
}

// The call is stored before its cost is spent, so it is already in the list when elapse() runs.
void HeadlessDesktop::record(DesktopCall call) {
    calls_.push_back(std::move(call));
    toolkit_.elapse(costPerCall_);
}

bool HeadlessDesktop::getCursorPos(platform::Point& p) {
    if (cursorLost_) return false;
    p = cursor_;
    return true;
}

bool HeadlessDesktop::setCursorPos(int32_t x, int32_t y) {
    // A refused move is not recorded, costs nothing and leaves the cursor where it was.
    if (refuse_) {
        error_ = *refuse_;
        return false;
    }
    cursor_ = {x, y};
    DesktopCall call;
    call.kind = DesktopCall::Move;
    call.x = x;
    call.y = y;
    record(std::move(call));
    return true;
}

void HeadlessDesktop::mouseEvent(uint32_t flags) {
    DesktopCall call;
    call.kind = DesktopCall::Mouse;
    call.flags = flags;
    record(std::move(call));
}

uint16_t HeadlessDesktop::globalAddAtom(const std::string& name) {
    DesktopCall call;
    call.kind = DesktopCall::AddAtom;
    call.text = name;
    record(std::move(call));
    // A name added again gets its first number back: the first name is 0xC000, the second 0xC001.
    auto it = std::find(atoms_.begin(), atoms_.end(), name);
    if (it == atoms_.end()) it = atoms_.insert(atoms_.end(), name);
    // string atoms live in 0xC000..0xFFFF
    return static_cast<uint16_t>(0xC000 + (it - atoms_.begin()));
}

bool HeadlessDesktop::windowExists(const platform::MessageTarget& window) {
    if (toolkit_.hasWindow(window)) return true;
    // As the system answers a call on a window that was never made.
    error_ = {1400, "Invalid window handle."};
    return false;
}

bool HeadlessDesktop::registerHotKey(platform::MessageTarget& window, int id, uint32_t modifiers, uint32_t key) {
    DesktopCall call;
    call.kind = DesktopCall::RegisterHotKey;
    call.id = id;
    call.flags = modifiers;
    call.key = key;
    // Recorded before the checks, so failed attempts show up in the calls too.
    record(std::move(call));
    if (!windowExists(window)) return false;
    if (std::find(lackedKeys_.begin(), lackedKeys_.end(), key) != lackedKeys_.end()) {
        error_ = {1113, "No mapping for the Unicode character exists in the target multi-byte code page."};
        return false;
    }
    // A clash is the same modifiers and key, whatever the window or id; one id may hold several
    // different combinations.
    for (const auto* held : {&hotKeys_, &heldElsewhere_})
        for (const auto& h : *held)
            if (h.modifiers == modifiers && h.key == key) {
                error_ = {1409, "Hot key is already registered."};
                return false;
            }
    // Keeps the window's address, not a copy: the target must stay in place while the registration
    // lasts, since pressKey() follows the pointer.
    hotKeys_.push_back({&window, id, modifiers, key});
    return true;
}

bool HeadlessDesktop::unregisterHotKey(platform::MessageTarget& window, int id) {
    DesktopCall call;
    call.kind = DesktopCall::UnregisterHotKey;
    call.id = id;
    record(std::move(call));
    if (!windowExists(window)) return false;
    // like the system call, removes one registration with that id
    auto it = std::find_if(hotKeys_.begin(), hotKeys_.end(),
                           [&](const HotKey& h) { return h.window == &window && h.id == id; });
    if (it == hotKeys_.end()) return false;
    hotKeys_.erase(it);
    return true;
}

void HeadlessDesktop::shellOpen(const std::string& address) {
    DesktopCall call;
    call.kind = DesktopCall::ShellOpen;
    call.text = address;
    record(std::move(call));
}

bool HeadlessDesktop::keepPaceWhileHidden() {
    DesktopCall call;
    call.kind = DesktopCall::KeepPace;
    record(std::move(call));
    return true;
}

bool HeadlessDesktop::queryPerformanceCounter(uint64_t& value) {
    if (!counter_) return false;
    // With a base of 1000 and the toolkit at 250 this gives 1250; without a base the call fails
    // and value is untouched.
    value = *counter_ + toolkit_.now();
    return true;
}

bool HeadlessDesktop::holdsHotKey(uint32_t modifiers, uint32_t key) const {
    return std::any_of(hotKeys_.begin(), hotKeys_.end(),
                       [&](const HotKey& h) { return h.modifiers == modifiers && h.key == key; });
}

std::string HeadlessDesktop::hotKeyNotice(const std::vector<platform::HotKeyUse>& keys) const {
    // An empty prefix turns the notice off, even when there are keys to list.
    if (notePrefix_.empty()) return {};
    std::string note = notePrefix_;
    for (const platform::HotKeyUse& k : keys) note += "\n" + k.option + " " + vcl::ShortCutToText({k.modifiers, k.key});
    return note;
}

// Keys in heldElsewhere_ are not looked at, so pressing one posts nothing.
void HeadlessDesktop::pressKey(uint32_t modifiers, uint32_t key) {
    for (const auto& h : hotKeys_) {
        if (h.modifiers != modifiers || h.key != key) continue;
        platform::Message m{platform::WM_HOTKEY, static_cast<uintptr_t>(h.id),
                            platform::makeLParam(static_cast<uint16_t>(modifiers), static_cast<uint16_t>(key))};
        toolkit_.postMessage(*h.window, m);
    }
}

}  // namespace headless
