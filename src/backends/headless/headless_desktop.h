// Headless desktop: records every call in order and answers with a cursor
// position and counters the test sets. A key press that matches a registered
// hot key is posted to its window through the headless toolkit's queue.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "backends/headless/headless_toolkit.h"
#include "platform/desktop.h"

namespace headless {

struct DesktopCall {
    enum Kind { Move, Mouse, AddAtom, RegisterHotKey, UnregisterHotKey, ShellOpen, KeepPace };
    Kind kind = Move;
    int32_t x = 0, y = 0;    // Move
    uint32_t flags = 0;      // Mouse: the event; RegisterHotKey: modifiers
    uint32_t key = 0;        // RegisterHotKey
    int id = 0;              // hot keys
    std::string text;        // AddAtom: name; ShellOpen: address
};

// "move 10,20", "left down", "right up", "hotkey 2+0x51 #49152", "open https://..."
std::string describe(const DesktopCall& call);

class HeadlessDesktop : public platform::Desktop {
public:
    explicit HeadlessDesktop(HeadlessToolkit& toolkit) : toolkit_(toolkit) {}

    bool getCursorPos(platform::Point& p) override;
    bool setCursorPos(int32_t x, int32_t y) override;
    platform::OsError lastError() override { return error_; }
    void mouseEvent(uint32_t flags) override;
    uint16_t globalAddAtom(const std::string& name) override;
    bool registerHotKey(platform::MessageTarget& window, int id, uint32_t modifiers, uint32_t key) override;
    bool unregisterHotKey(platform::MessageTarget& window, int id) override;
    void shellOpen(const std::string& address) override;
    bool queryPerformanceCounter(uint64_t& value) override;
    uint32_t tickCount() override { return static_cast<uint32_t>(toolkit_.now()); }
    bool keepPaceWhileHidden() override;
    void clicking(bool on) override { clicking_ = on; }
    // "<prefix>\n" and one line "<option> <keys>" per key, once a test set a prefix.
    std::string hotKeyNotice(const std::vector<platform::HotKeyUse>& keys) const override;
    void noteHotKeys(std::string prefix) { notePrefix_ = std::move(prefix); }

    // what the test sets
    void placeCursor(int32_t x, int32_t y) { cursor_ = {x, y}; }
    platform::Point cursor() const { return cursor_; }
    // Makes the cursor unreadable (getCursorPos fails, leaving its argument).
    void loseCursor(bool lost) { cursorLost_ = lost; }
    // Makes setCursorPos fail with this error until cleared.
    void refuseMoves(std::optional<platform::OsError> error) { refuse_ = std::move(error); }
    // No high-resolution counter: seeding falls back to the tick count.
    void setCounter(std::optional<uint64_t> counter) { counter_ = counter; }
    // Lets each recorded call take this long on the virtual clock.
    void setCostPerCall(uint64_t ms) { costPerCall_ = ms; }
    // Whether a registration holds the combination now, as another
    // program's attempt to register it would find out.
    bool holdsHotKey(uint32_t modifiers, uint32_t key) const;
    // Another program holds the combination: registering it fails.
    void holdElsewhere(uint32_t modifiers, uint32_t key) { heldElsewhere_.push_back({nullptr, 0, modifiers, key}); }
    // No key of the keyboard types this virtual key (a layout without it).
    void lackKey(uint32_t key) { lackedKeys_.push_back(key); }
    // The user presses a key combination: registered ones arrive as WM_HOTKEY.
    void pressKey(uint32_t modifiers, uint32_t key);

    // What Start and Stop told the desktop last.
    bool toldClicking() const { return clicking_; }

    const std::vector<DesktopCall>& calls() const { return calls_; }
    std::vector<std::string> described() const;
    void clearCalls() { calls_.clear(); }

private:
    struct HotKey {
        platform::MessageTarget* window;
        int id;
        uint32_t modifiers, key;
    };
    void record(DesktopCall call);
    bool windowExists(const platform::MessageTarget& window);

    HeadlessToolkit& toolkit_;
    uint64_t costPerCall_ = 0;
    bool clicking_ = false;
    std::string notePrefix_;
    platform::Point cursor_;
    bool cursorLost_ = false;
    std::optional<platform::OsError> refuse_;
    platform::OsError error_;
    std::optional<uint64_t> counter_ = 0x123456789ULL;
    std::vector<std::string> atoms_;
    std::vector<HotKey> hotKeys_;
    std::vector<HotKey> heldElsewhere_;
    std::vector<uint32_t> lackedKeys_;
    std::vector<DesktopCall> calls_;
};

}  // namespace headless
