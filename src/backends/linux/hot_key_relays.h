// Hot keys of the compositors' desktops, registered on the X11 desktop in
// the name of a relay per window. A relay hands each key on to its window
// and, while the window handles it, marks the key as asking: a handler that
// asks where the pointer is (a key that records a point) gets it read
// afresh, one that does not (Stop) is handled at once, waiting for nothing.
#pragma once

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "platform/message.h"

namespace linux_desktops {

class HotKeyRelays {
public:
    // The relay of `window`, made on first need.
    platform::MessageTarget& relayFor(platform::MessageTarget& window) {
        if (Relay* r = find(window)) return *r;
        relays_.push_back(std::make_unique<Relay>(asking_, window));
        return *relays_.back();
    }
    // The relay of `window`, or null where none was made.
    platform::MessageTarget* existing(platform::MessageTarget& window) { return find(window); }

    // True once for each key being handled: the first ask reads the pointer.
    bool takeAsk() { return std::exchange(asking_, false); }

private:
    class Relay : public platform::MessageTarget {
    public:
        Relay(bool& asking, platform::MessageTarget& window) : asking_(asking), window_(window) {}
        void HandleMessage(platform::Message& m) override {
            struct Asking {
                bool& flag;
                ~Asking() { flag = false; }
            } asking{asking_ = true};
            window_.HandleMessage(m);
        }
        platform::MessageTarget& window() const { return window_; }

    private:
        bool& asking_;
        platform::MessageTarget& window_;
    };

    Relay* find(platform::MessageTarget& window) {
        auto it = std::find_if(relays_.begin(), relays_.end(), [&](const auto& r) { return &r->window() == &window; });
        return it == relays_.end() ? nullptr : it->get();
    }

    bool asking_ = false;
    std::vector<std::unique_ptr<Relay>> relays_;
};

}  // namespace linux_desktops
