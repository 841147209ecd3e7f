#include "backends/gnome/gnome_desktop.h"

#include <linux/input-event-codes.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <vector>

#include "backends/gnome/portal_remote_desktop.h"
#include "backends/gnome/remote_desktop.h"
#include "backends/gnome/xwayland_pointer.h"
#include "backends/linux/event_watch.h"
#include "backends/linux/hot_key_relays.h"
#include "backends/linux/hot_keys.h"
#include "backends/linux/last_known_pointer.h"
#include "backends/linux/linux_desktops.h"
#include "backends/linux/windows_errors.h"

namespace gnome {

namespace {

using namespace linux_desktops::windows_errors;
// A pass's double click: four button calls after its move.
constexpr size_t kPassButtonCalls = 4;
// The keys that record a point (Ctrl+Q, Ctrl+W) need the pointer's place;
// the others must not wait for it (Stop least of all).
// How long a record key waits for Xwayland to say where the pointer is
// (some 200-300 ms on mutter): a stale point is worse than a short wait.
constexpr int kPointerReadMs = 2000;

}  // namespace

// How many calls may wait for mutter's answer. mutter takes some 4,000 to
// 6,000 a second and queues whatever comes faster, so that presses went on
// for seconds after a sender stopped: what does not fit now is dropped,
// never queued, and Stop ends the clicks within a few milliseconds.
const size_t kMaxUnanswered = 32;

// Set to 1, the desktop goes through the portal even where mutter's own
// remote desktop would take it.
constexpr const char* kPortalOnly = "ZEMBRUL_GNOME_PORTAL";

struct GnomeDesktop::State {
    platform::Desktop* base = nullptr;  // the wrapped desktop
    // mutter's own remote desktop, and the portal where that refuses or is
    // not offered; `remote` is the one the session was made through.
    std::unique_ptr<RemoteDesktop> direct;
    std::unique_ptr<PortalRemoteDesktop> portal;
    RemoteInput* remote = nullptr;
    std::string busAddress;
    bool portalOnly = false;
    XwaylandPointer overlay;
    linux_desktops::HotKeyRelays relays;
    linux_desktops::HotKeys hotKeys;
    int epoll = -1;
    linux_desktops::BusWatch busWatches[2];  // mutter's connection, the portal's

    std::string openFailure;  // why the session of this Start could not be made
    bool endedByUser = false;
    bool pressed[2] = {false, false};  // left, right: down sent, up not yet
    // A pass goes whole or not at all: the calls of all its points are
    // counted against the room when it begins, and each point then spends
    // its share; a click of the burst timers between its points takes only
    // what is left over. Passes nest (the next pass's timer may fire while
    // a pass lets the window's messages run): each keeps its own.
    struct Pass {
        size_t room = 0;       // calls reserved and not yet made
        bool dropped = false;  // no room for it: none of it goes
    };
    std::vector<Pass> passes;      // those under way, the innermost last
    size_t pointDowns = 0;         // presses the last move's double click may still make
    size_t droppedButtons = 0;     // button calls of a point dropped, dropped with it
    size_t lastPassCalls = 0;      // what the last pass took: kept free of burst clicks

    std::optional<linux_desktops::LastKnownPointer> lastKnown;  // made once the X11 desktop is there
    platform::OsError error;

    size_t room() const { return kMaxUnanswered > remote->unanswered() ? kMaxUnanswered - remote->unanswered() : 0; }
    size_t passCalls() const { return remote->callsPerMove() + kPassButtonCalls; }
    size_t reserve(size_t calls) const { return std::min(calls, kMaxUnanswered); }
    size_t reserved() const {
        size_t sum = 0;
        for (const Pass& p : passes) sum += p.room;
        return sum;
    }

    void passBegins(size_t moves) {
        Pass pass;
        const size_t need = moves * passCalls();
        lastPassCalls = need;
        // A pass longer than the whole allowance goes once nothing waits.
        if (!remote->isOpen() || room() < reserved() + reserve(need))
            pass.dropped = true;
        else
            pass.room = need;
        passes.push_back(pass);
    }

    void watchBus(int k, RemoteInput& input) {
        busWatches[k].start(epoll, input.fd());
        input.onEnded([this] { endedByUser = true; });
    }

    // Both connections, each read.
    void read() {
        RemoteInput* inputs[2] = {direct.get(), portal.get()};
        for (int k = 0; k < 2; ++k) {
            if (!inputs[k]) continue;
            inputs[k]->read();
            busWatches[k].dropIfLost(inputs[k]->fd() >= 0);
        }
        afterRead();
    }

    // mutter's remote desktop unless it is told to use the portal, or it
    // is not offered; the portal where mutter's refuses. Nothing waits for
    // them: passes are dropped until the session runs, and a failure is
    // told by the next pass.
    void open() {
        openFailure.clear();
        int32_t width = 0, height = 0;
        if (overlay.screenSize(width, height)) direct->setLayoutSize(width, height);
        if (portalOnly) {
            remote = portal.get();
            portal->open([this](bool ok, const std::string& why) { openFailure = ok ? std::string() : why; });
            return;
        }
        remote = direct.get();
        direct->open([this](bool ok, const std::string& why) {
            if (ok) return;
            if (!portal) {
                portal = std::make_unique<PortalRemoteDesktop>(busAddress);
                watchBus(1, *portal);
            }
            remote = portal.get();
            const std::string lead = "mutter's remote desktop: " + why + "; the portal's: ";
            portal->open([this, lead](bool ok, const std::string& why) { openFailure = ok ? std::string() : lead + why; });
        });
    }

    void endSession() {
        direct->close();
        if (portal) portal->close();
        openFailure.clear();
    }

    // Start, Stop, a new session: what the passes under way still have to
    // send is dropped.
    void resetButtons() {
        pressed[0] = pressed[1] = false;
        for (Pass& p : passes) p = Pass{0, true};
        pointDowns = 0;
        droppedButtons = 0;
    }

    void button(uint32_t code, bool down) {
        bool& isDown = pressed[code == BTN_LEFT ? 0 : 1];
        if (droppedButtons > 0) {
            --droppedButtons;
            return;
        }
        if (!remote->isOpen()) return;
        if (!down) {
            // An up goes exactly when its down went: room for it was kept.
            if (isDown) remote->button(code, false);
            isDown = false;
            return;
        }
        if (isDown) return;
        if (pointDowns > 0) {
            --pointDowns;
            if (!passes.empty()) passes.back().room -= std::min<size_t>(passes.back().room, 2);
        } else if (room() < reserved() + reserve(lastPassCalls ? lastPassCalls : passCalls()) + 2) {
            // A click that does not fit now is dropped; room is always kept
            // for the pass under way and a whole next one, so bursts never
            // starve the passes.
            return;
        }
        remote->button(code, true);
        isDown = true;
    }

    // After the bus was read: a session made before mutter's monitors
    // changed is made again (its streams and walk are of the old layout);
    // a session the user ended stops clicking as Stop does, through the
    // window's own Stop command.
    void afterRead() {
        if (direct->takeMonitorsChanged() && remote == direct.get() && (direct->isOpen() || direct->opening())) {
            std::fprintf(stderr, "zembrul: the monitors changed; the remote-desktop session is made again\n");
            direct->close();
            resetButtons();
            open();
        }
        if (!endedByUser) return;
        endedByUser = false;
        std::fprintf(stderr, "zembrul: the desktop ended the remote-desktop session (screen sharing); clicking stopped\n");
        hotKeys.sendCommand(platform::Command::Stop);
    }
};

GnomeDesktop::GnomeDesktop(std::unique_ptr<platform::Desktop>& base, const std::string& busAddress)
    : s_(std::make_unique<State>()) {
    State& s = *s_;
    s.busAddress = busAddress;
    s.direct = std::make_unique<RemoteDesktop>(busAddress);
    s.remote = s.direct.get();
    const char* portalOnly = std::getenv(kPortalOnly);
    const bool forced = portalOnly && std::string(portalOnly) == "1";
    s.portalOnly = forced || !s.direct->offered();
    // Without mutter's own, the portal only on GNOME: elsewhere this
    // desktop's words and ways would not fit.
    const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
    if (s.portalOnly && !forced && !(desktop && std::string(desktop).find("GNOME") != std::string::npos))
        throw std::runtime_error("GNOME: mutter's remote desktop is not on the session bus");
    if (s.portalOnly) {
        s.portal = std::make_unique<PortalRemoteDesktop>(busAddress);
        if (!s.portal->offered())
            throw std::runtime_error("GNOME: neither mutter's remote desktop nor the portal's is on the session bus");
        s.remote = s.portal.get();
    }
    wrap(std::move(base));
    s.base = &inner();
    s.epoll = epoll_create1(EPOLL_CLOEXEC);
    linux_desktops::watchReadable(s.epoll, s.base->eventFd());
    s.watchBus(0, *s.direct);
    if (s.portal) s.watchBus(1, *s.portal);
    s.lastKnown.emplace(*s.base);
}

GnomeDesktop::~GnomeDesktop() {
    // The sessions end with the program.
    s_->direct.reset();
    s_->portal.reset();
    for (linux_desktops::BusWatch& w : s_->busWatches) w.close();
    if (s_->epoll >= 0) close(s_->epoll);
}

void GnomeDesktop::clicking(bool on) {
    State& s = *s_;
    s.resetButtons();
    if (!on) {
        // A session being made is given up, its dialog taken down.
        s.endSession();
        return;
    }
    if (s.remote->isOpen() || s.remote->opening()) return;
    s.open();
}

void GnomeDesktop::passBegins(size_t moves) { s_->passBegins(moves); }

void GnomeDesktop::passEnds() {
    if (!s_->passes.empty()) s_->passes.pop_back();
}

bool GnomeDesktop::readPointer() {
    State& s = *s_;
    int32_t x = 0, y = 0;
    if (!s.overlay.read(x, y, kPointerReadMs)) return false;
    s.lastKnown->set({x, y});
    return true;
}

bool GnomeDesktop::getCursorPos(platform::Point& p) {
    State& s = *s_;
    // A hot key's handler that asks (a key that records a point) gets the
    // pointer read afresh; a read that finds nothing keeps the last known.
    if (s.relays.takeAsk()) readPointer();
    p = s.lastKnown->get();
    return true;
}

bool GnomeDesktop::setCursorPos(int32_t x, int32_t y) {
    State& s = *s_;
    if (!s.openFailure.empty()) {
        s.error = {ERROR_ACCESS_DENIED, "GNOME: no remote-desktop session: " + s.openFailure};
        return false;
    }
    // No session yet (its answers are still read meanwhile, and a setup
    // that takes too long is given up here), or the user ended it and the
    // stop is on its way.
    if (s.remote->opening()) s.read();
    s.pointDowns = 0;
    s.droppedButtons = 0;
    // A point dropped has its double click dropped with it.
    State::Pass* pass = s.passes.empty() ? nullptr : &s.passes.back();
    if (!s.remote->isOpen() || (pass && pass->dropped)) {
        s.droppedButtons = kPassButtonCalls;
        return true;
    }
    if (!pass || pass->room < s.passCalls()) {
        // A point beyond what its pass reserved (or with no pass told)
        // goes only where it fits whole beside what is reserved.
        if (s.room() < s.reserved() + s.passCalls()) {
            s.droppedButtons = kPassButtonCalls;
            return true;
        }
        if (pass) pass->room += s.passCalls();
    }
    if (pass) pass->room -= std::min(pass->room, s.remote->callsPerMove());
    if (!s.remote->moveTo(x, y)) {
        s.error = {ERROR_ACCESS_DENIED, "GNOME: the point (" + std::to_string(x) + ", " + std::to_string(y) +
                                            ") is on no screen shared through the portal; Start again and share it"};
        return false;
    }
    s.pointDowns = kPassButtonCalls / 2;
    s.lastKnown->moved({x, y});
    return true;
}

platform::OsError GnomeDesktop::lastError() { return s_->error; }

void GnomeDesktop::mouseEvent(uint32_t flags) {
    // In the order Windows applies combined flags; sent with the next flush().
    if (flags & platform::MOUSEEVENTF_LEFTDOWN) s_->button(BTN_LEFT, true);
    if (flags & platform::MOUSEEVENTF_LEFTUP) s_->button(BTN_LEFT, false);
    if (flags & platform::MOUSEEVENTF_RIGHTDOWN) s_->button(BTN_RIGHT, true);
    if (flags & platform::MOUSEEVENTF_RIGHTUP) s_->button(BTN_RIGHT, false);
}

bool GnomeDesktop::registerHotKey(platform::MessageTarget& window, int id, uint32_t modifiers, uint32_t key) {
    s_->hotKeys.add(window, id, modifiers, key);
    if (s_->base->registerHotKey(s_->relays.relayFor(window), id, modifiers, key)) return true;
    s_->error = s_->base->lastError();
    return false;
}

bool GnomeDesktop::unregisterHotKey(platform::MessageTarget& window, int id) {
    s_->hotKeys.remove(window, id);
    platform::MessageTarget* relay = s_->relays.existing(window);
    if (relay && s_->base->unregisterHotKey(*relay, id)) return true;
    s_->error = relay ? s_->base->lastError()
                      : platform::OsError{ERROR_HOTKEY_NOT_REGISTERED, "GNOME: no hot key with this id"};
    return false;
}

int GnomeDesktop::eventFd() const { return s_->epoll; }

void GnomeDesktop::pollEvents() {
    s_->base->pollEvents();
    s_->read();
}

void GnomeDesktop::flush() {
    s_->remote->flush();
    s_->base->flush();
    s_->read();
}

std::string GnomeDesktop::sessionNotice() const {
    return "GNOME Wayland 会话：点击经由 mutter 的远程桌面送达所有窗口，点击期间屏幕共享指示器会显示（点它的停止即停止点击）；"
           "热键只在 X11 窗口有焦点时有效，请在 设置 → 键盘 → 自定义快捷键 中把 "
           "zembrul --record-left、--record-right、--stop、--start 绑定到按键（热键设置中列出了对应的 gsettings 命令）。";
}

std::string GnomeDesktop::hotKeyNotice(const std::vector<platform::HotKeyUse>& keys) const {
    // The X11 grabs see keys only while an X11 window has the focus: GNOME's
    // own shortcuts run the commands everywhere.
    return "GNOME Wayland 会话：这里的热键只在 X11 窗口有焦点时有效。要在任何窗口上使用，请在 设置 → 键盘 → "
           "查看及自定义快捷键 → 自定义快捷键 中添加运行下列命令的快捷键，或在终端中运行下面的 gsettings 命令"
           "（第一行会替换已有的自定义快捷键列表：若已有其他自定义快捷键，请把这些路径加入原有列表）：\n" +
           linux_desktops::gnomeShortcutLines(keys) + inner().hotKeyNotice(keys);
}

}  // namespace gnome

std::unique_ptr<platform::Desktop> platform::createGnomeDesktop(std::unique_ptr<Desktop>& base,
                                                               const std::string& busAddress) {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    if (!name || !*name || busAddress.empty()) return nullptr;
    try {
        return std::make_unique<gnome::GnomeDesktop>(base, busAddress);
    } catch (const std::runtime_error&) {
        return nullptr;
    }
}
