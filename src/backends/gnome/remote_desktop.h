// mutter's remote desktop (org.gnome.Mutter.RemoteDesktop on the session
// bus): a client moves the pointer and presses buttons through a session
// with no dialog. Absolute motion is given on a screen cast of a monitor
// (org.gnome.Mutter.ScreenCast, a session linked to the remote-desktop one
// and one stream per monitor), which needs PipeWire; without it the session
// has relative motion only, walked from the bottom-right corner of the
// layout. mutter keeps the pointer on the monitors: a move off them stops
// at the edge of the monitor it starts on, so the walk to the corner goes
// from monitor to monitor, one pixel over each edge.
// Calls are sent without waiting for their answers, those that make a
// session included. mutter says when its monitors change: the caller makes
// a new session then, whose streams and walk fit them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "backends/linux/bus_values.h"
#include "backends/gnome/remote_input.h"

struct DBusConnection;
struct DBusMessage;

namespace gnome {

class RemoteDesktop : public RemoteInput {
public:
    // Connects to the session bus at `address` (empty: none).
    explicit RemoteDesktop(const std::string& address);
    ~RemoteDesktop() override;
    RemoteDesktop(const RemoteDesktop&) = delete;
    RemoteDesktop& operator=(const RemoteDesktop&) = delete;

    // Whether mutter's remote desktop is on the bus.
    bool offered() override;
    int fd() const override;

    void open(Opened opened, bool screenCast = true) override;
    void close() override;
    bool isOpen() const override { return !session_.empty(); }
    bool opening() const override { return setup_ != nullptr; }
    // Whether mutter said its monitors changed since the last ask.
    bool takeMonitorsChanged() { return std::exchange(monitorsChanged_, false); }

    // Absolute: one; relative: the walk.
    size_t callsPerMove() const override { return streams_.empty() ? walk_.size() + 1 : 1; }
    size_t unanswered() const override { return unanswered_; }
    // For the relative walk, which ends at the layout's bottom-right corner.
    void setLayoutSize(int32_t width, int32_t height) override { cornerX_ = width - 1, cornerY_ = height - 1; }
    bool moveTo(int32_t x, int32_t y) override;
    void button(uint32_t code, bool pressed) override;
    // A key by its X keysym, to the window with the keyboard focus.
    void key(uint32_t keysym, bool pressed);
    void flush() override;
    void read() override;

private:
    struct Stream {
        std::string path;
        int32_t x = 0, y = 0, width = 0, height = 0;  // in the layout
        double scale = 1;                             // layout pixels to the stream's
    };
    struct Monitor {
        std::string connector;
        double scale = 1;
    };

    // A session being made: each step is sent when the one before it is
    // answered. A cancelled one's answers are dropped, but for a session
    // they name, which is stopped.
    struct Setup {
        Opened opened;
        bool cancelled = false;
        bool withScreenCast = false;
        std::string castWhy;  // why the screen cast could not be had
        std::string session, screenCast;
        std::vector<Monitor> monitors;
        bool scaled = false;
        std::vector<Stream> streams;
        std::vector<std::pair<double, double>> walk;
    };
    using Step = std::function<void(DBusMessage* reply)>;

    void begin(const std::shared_ptr<Setup>& st);
    // Sends `m` for `st`; `next` gets its answer unless it failed (which
    // fails the setup) or the setup was cancelled.
    void ask(const std::shared_ptr<Setup>& st, DBusMessage* m, Step next);
    void fail(std::shared_ptr<Setup> st, const std::string& why);  // st by value: it may be setup_
    void readMonitors(const std::shared_ptr<Setup>& st, DBusMessage* reply);
    void recordMonitor(const std::shared_ptr<Setup>& st, size_t k);
    void startIt(const std::shared_ptr<Setup>& st);
    void send(DBusMessage* message);
    void stop(const std::string& session);
    void stopSession();
    void handle(DBusMessage* message);

    DBusConnection* bus_ = nullptr;
    std::string session_;     // the remote-desktop session's object
    std::string screenCast_;  // its linked screen-cast session's
    std::vector<Stream> streams_;
    int32_t cornerX_ = 0, cornerY_ = 0;  // the relative walk's end
    std::vector<std::pair<double, double>> walk_;  // to that corner
    size_t unanswered_ = 0;
    std::shared_ptr<Setup> setup_;
    linux_desktops::PendingCalls pending_;
    bool monitorsChanged_ = false;
};

}  // namespace gnome
