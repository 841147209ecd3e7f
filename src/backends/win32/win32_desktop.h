// Win32 desktop: the desktop seam on the Windows API (user32, kernel32,
// shell32): each entry is one Windows call, its result passed on as is,
// except the button events: they are queued and go to the system in one
// SendInput when the loop flushes after a round, or before the cursor moves,
// so each still acts where the cursor was when it was queued.
// It has no event source of its own: WM_HOTKEY arrives in the main window's
// procedure, which belongs to the Win32 toolkit, so eventFd() and
// pollEvents() keep the seam's defaults. Hot keys need the target's window
// to be bound with win32::bindWindow (win32_windows.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/desktop.h"

namespace win32 {

class Win32Desktop : public platform::Desktop {
public:
    ~Win32Desktop() override;

    bool getCursorPos(platform::Point& p) override;
    bool setCursorPos(int32_t x, int32_t y) override;
    // The code of the last failed call (kept when it failed, so later calls
    // cannot overwrite it) and the system's text for it.
    platform::OsError lastError() override;

    void mouseEvent(uint32_t flags) override;
    void flush() override;

    uint16_t globalAddAtom(const std::string& name) override;
    bool registerHotKey(platform::MessageTarget& window, int id, uint32_t modifiers, uint32_t key) override;
    bool unregisterHotKey(platform::MessageTarget& window, int id) override;

    void shellOpen(const std::string& address) override;

    bool queryPerformanceCounter(uint64_t& value) override;
    uint32_t tickCount() override;

    // Opts out of power throttling (execution speed and timer resolution)
    // where the system has the setting (Windows 10 1709 and later).
    bool keepPaceWhileHidden() override;

private:
    bool failed();

    uint32_t error_ = 0;
    std::vector<uint32_t> queued_;  // button events not yet sent
};

}  // namespace win32
