// mutter's remote desktop (org.gnome.Mutter.RemoteDesktop on the session
// bus): a client moves the pointer and presses buttons through a session
// with no dialog. Absolute motion is given on a screen cast of a monitor
// (org.gnome.Mutter.ScreenCast, a session linked to the remote-desktop one
// and one stream per monitor), which needs PipeWire; without it the session
// has relative motion only, walked from the bottom-right corner of the
// layout. mutter keeps the pointer on the monitors: a move off them stops
// at the edge of the monitor it starts on, so the walk to the corner goes
// from monitor to monitor, one pixel over each edge.
// Calls are sent without waiting for their answers; how many are still
// unanswered is counted, so that the caller can keep mutter's queue short.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

struct DBusConnection;
struct DBusMessage;

namespace gnome {

class RemoteDesktop {
public:
    // Connects to the session bus at `address` (empty: none).
    explicit RemoteDesktop(const std::string& address);
    ~RemoteDesktop();
    RemoteDesktop(const RemoteDesktop&) = delete;
    RemoteDesktop& operator=(const RemoteDesktop&) = delete;

    // Whether mutter's remote desktop is on the bus.
    bool offered();
    // The bus connection's descriptor, -1 without one.
    int fd() const;

    // Makes and starts a session, with a screen cast unless told otherwise;
    // false with a one-line reason.
    bool open(std::string& why, bool screenCast = true);
    // Ends the session (what is still queued in mutter is dropped with it).
    void close();
    bool isOpen() const { return !session_.empty(); }
    // Called when the session ends without close(): the user ended it.
    void onEnded(std::function<void()> ended) { ended_ = std::move(ended); }

    // Calls one pointer move takes (absolute: one; relative: the walk).
    size_t callsPerMove() const { return streams_.empty() ? walk_.size() + 1 : 1; }
    size_t unanswered() const { return unanswered_; }
    // The layout's size, for the relative walk: Xwayland's root window.
    void setLayoutSize(int32_t width, int32_t height) { cornerX_ = width - 1, cornerY_ = height - 1; }
    // (x, y) in the layout's pixels, as Xwayland's root window has them.
    void moveTo(int32_t x, int32_t y);
    void button(uint32_t code, bool pressed);
    // Writes what is queued; reads and handles what came.
    void flush();
    void read();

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

    DBusMessage* call(const std::string& destination, const std::string& path, const char* interface,
                      const char* method, const std::function<void(DBusMessage*)>& args, std::string& why);
    bool startSession(bool withScreenCast, std::string& why);
    bool recordMonitors(const std::string& sessionId, std::string& why);
    std::vector<Monitor> monitors(bool& scaled, std::string& why);
    void send(DBusMessage* message);
    void stopSession();
    void handle(DBusMessage* message);

    DBusConnection* bus_ = nullptr;
    std::string session_;     // the remote-desktop session's object
    std::string screenCast_;  // its linked screen-cast session's
    std::vector<Stream> streams_;
    int32_t cornerX_ = 0, cornerY_ = 0;  // the relative walk's end
    std::vector<std::pair<double, double>> walk_;  // to that corner
    size_t unanswered_ = 0;
    std::function<void()> ended_;
};

}  // namespace gnome
