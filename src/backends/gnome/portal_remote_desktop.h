// The desktop portal's remote desktop (org.freedesktop.portal.RemoteDesktop
// with its ScreenCast, on the session bus), for where mutter's own refuses a
// client or is not offered: the same pointer moves and buttons, but the
// portal first asks the user in a dialog of its own, which is the user's to
// answer. Moves are absolute, on the streams of the monitors the user shares.
// The portal hands calls on in whatever order its threads finish them, so
// that a release may overtake its press: each call is sent only once the
// one before is answered, and the rest wait in a queue of ours, which
// close() drops. Where the portal lets a session be remembered, the token
// it gives is kept while the program runs (in memory only: it stands for
// the user's consent), so that the next Start asks no more.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "backends/linux/bus_values.h"
#include "backends/gnome/remote_input.h"

struct DBusConnection;
struct DBusMessage;
struct DBusMessageIter;

namespace gnome {

class PortalRemoteDesktop : public RemoteInput {
public:
    // Connects to the session bus at `address` (empty: none).
    explicit PortalRemoteDesktop(const std::string& address);
    ~PortalRemoteDesktop() override;
    PortalRemoteDesktop(const PortalRemoteDesktop&) = delete;
    PortalRemoteDesktop& operator=(const PortalRemoteDesktop&) = delete;

    // Whether the portal runs or the bus can start it.
    bool offered() override;
    int fd() const override;

    // Done once the user has answered the portal's dialog (given up on
    // after two minutes); close() meanwhile takes the dialog down.
    void open(Opened opened, bool screenCast = true) override;
    void close() override;
    bool isOpen() const override { return !session_.empty(); }
    bool opening() const override { return setup_ != nullptr; }

    size_t callsPerMove() const override { return 1; }
    size_t unanswered() const override { return queue_.size() + (inFlight_ ? 1 : 0); }
    // False for a point on no monitor the user shared.
    bool moveTo(int32_t x, int32_t y) override;
    void button(uint32_t code, bool pressed) override;
    void flush() override;
    void read() override;

private:
    struct Stream {
        uint32_t node = 0;
        int32_t x = 0, y = 0, width = 0, height = 0;  // in the layout
    };
    using Results = std::function<void(const std::string& key, DBusMessageIter& variant)>;
    // A session being made; a cancelled one's answers are dropped, but for
    // a session they name, which is closed.
    struct Setup {
        Opened opened;
        bool cancelled = false;
        bool persist = false;
        std::string session;  // once CreateSession has answered
        std::string request;  // the request whose Response is awaited
    };
    using SetupPtr = std::shared_ptr<Setup>;
    struct Awaited {
        int64_t deadlineMs;
        std::function<void(uint32_t response, DBusMessage* signal)> respond;  // signal null: none came
    };

    void begin(const SetupPtr& st);
    void createSession(const SetupPtr& st);
    // Calls `method` with the arguments `lead` appends and then an options
    // dictionary (the request's token and what `options` appends); `results`
    // sees each entry of its Response's results, then `next` runs.
    void request(const SetupPtr& st, const char* interface, const char* method,
                 const std::function<void(DBusMessageIter&)>& lead,
                 const std::function<void(DBusMessageIter&)>& options, const Results& results, int timeoutMs,
                 std::function<void()> next);
    void startIt(const SetupPtr& st, const std::function<void(DBusMessageIter&)>& onSession);
    // Closes what `st` made; tries again without remembering the session
    // unless the user said no. st by value: it may be setup_.
    void fail(SetupPtr st, const std::string& why, uint32_t response);
    void dropQueue();
    void closeSession(const std::string& session);
    void sendNext();
    void handle(DBusMessage* message);
    void ended();

    DBusConnection* bus_ = nullptr;
    std::string sender_;   // our unique name as the portal spells it in paths: "1_42"
    std::string session_;  // the portal's session object
    std::vector<Stream> streams_;
    std::deque<DBusMessage*> queue_;
    uint32_t inFlight_ = 0;  // the serial of the call sent and not yet answered
    std::string restoreToken_;
    bool persistRefused_ = false;
    int version_ = -1;  // the portal's RemoteDesktop version, once asked
    int tokens_ = 0;
    SetupPtr setup_;
    linux_desktops::PendingCalls pending_;
    std::map<std::string, Awaited> awaited_;  // by request object
};

}  // namespace gnome
