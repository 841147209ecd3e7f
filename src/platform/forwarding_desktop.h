// A desktop that hands every call to another one: the base of the desktops
// that wrap another and change only part of what it does. Each method of the
// seam is forwarded here, so that one added to Desktop reaches every wrapper
// at once and a wrapper overrides only what it changes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/desktop.h"

namespace platform {

class ForwardingDesktop : public Desktop {
public:
    bool getCursorPos(Point& p) override { return inner_->getCursorPos(p); }
    bool setCursorPos(int32_t x, int32_t y) override { return inner_->setCursorPos(x, y); }
    OsError lastError() override { return inner_->lastError(); }
    void mouseEvent(uint32_t flags) override { inner_->mouseEvent(flags); }
    uint16_t globalAddAtom(const std::string& name) override { return inner_->globalAddAtom(name); }
    bool registerHotKey(MessageTarget& window, int id, uint32_t modifiers, uint32_t key) override {
        return inner_->registerHotKey(window, id, modifiers, key);
    }
    bool unregisterHotKey(MessageTarget& window, int id) override { return inner_->unregisterHotKey(window, id); }
    void shellOpen(const std::string& address) override { inner_->shellOpen(address); }
    bool queryPerformanceCounter(uint64_t& value) override { return inner_->queryPerformanceCounter(value); }
    uint32_t tickCount() override { return inner_->tickCount(); }
    int eventFd() const override { return inner_->eventFd(); }
    void pollEvents() override { inner_->pollEvents(); }
    void flush() override { inner_->flush(); }
    bool keepPaceWhileHidden() override { return inner_->keepPaceWhileHidden(); }
    void clicking(bool on) override { inner_->clicking(on); }
    void passBegins(size_t moves) override { inner_->passBegins(moves); }
    void passEnds() override { inner_->passEnds(); }
    std::string sessionNotice() const override { return inner_->sessionNotice(); }
    std::string hotKeyNotice(const std::vector<HotKeyUse>& keys) const override { return inner_->hotKeyNotice(keys); }

protected:
    explicit ForwardingDesktop(std::unique_ptr<Desktop> inner = nullptr) : inner_(std::move(inner)) {}
    // For a wrapper that takes the desktop it wraps only once its own setup
    // cannot fail any more (the caller keeps it otherwise).
    void wrap(std::unique_ptr<Desktop> inner) { inner_ = std::move(inner); }
    Desktop& inner() const { return *inner_; }

private:
    std::unique_ptr<Desktop> inner_;
};

}  // namespace platform
