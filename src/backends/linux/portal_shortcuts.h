// The desktop portal's global shortcuts (org.freedesktop.portal.GlobalShortcuts
// on the session bus): key bindings the compositor itself keeps, which fire
// whatever window has the focus. The shortcuts are asked for once, at start;
// the portal's answers and every shortcut fired arrive on the bus connection,
// read by poll() when its descriptor is readable and after each round.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct DBusConnection;
struct DBusMessage;

namespace unix_commands {

class PortalShortcuts {
public:
    struct Shortcut {
        std::string id;           // what `fired` is called with
        std::string description;  // shown by the desktop's shortcut settings
        std::string trigger;      // the keys asked for, "CTRL+q"
    };
    using Fired = std::function<void(const std::string& id)>;

    // Connects to the session bus and asks the portal for the shortcuts;
    // without a session bus there is nothing to ask, and fd() is -1. Never
    // waits for the portal itself, which may first have to be started.
    PortalShortcuts(std::vector<Shortcut> shortcuts, Fired fired);
    ~PortalShortcuts();
    PortalShortcuts(const PortalShortcuts&) = delete;
    PortalShortcuts& operator=(const PortalShortcuts&) = delete;

    // The bus connection's descriptor; -1 when there is none or it was lost
    // (libdbus closes it then: watch a duplicate, and drop it once the
    // connection is lost).
    int fd() const;
    bool connected() const;
    // Handles everything the bus has sent; calls `fired` for each shortcut
    // pressed. Safe to re-enter from within `fired`.
    void poll();

private:
    enum class State { Off, Creating, Binding, Bound };

    void handle(DBusMessage* message);
    void answered(DBusMessage* response);
    bool call(const char* method, const std::string& requestToken, DBusMessage* message);
    void bind();
    void giveUp(const std::string& why);
    void disconnect();

    std::vector<Shortcut> shortcuts_;
    Fired fired_;
    DBusConnection* bus_ = nullptr;
    State state_ = State::Off;
    std::string sender_;   // our unique name as the portal spells it in paths: "1_42"
    std::string request_;  // the request whose Response we wait for
    std::string session_;  // the session the shortcuts belong to
    uint32_t callSerial_ = 0;
    int tokens_ = 0;
};

}  // namespace unix_commands
