// What the GNOME desktop moves the pointer and presses buttons through: a
// session that lives while clicking runs. mutter's own remote desktop is
// one; the desktop portal's, which asks the user first, is the other.
// Calls are queued, sent by flush() and answered on the bus connection,
// which read() handles; how many are still unanswered is counted, so that
// the caller can keep the compositor's queue short. Making a session takes
// several calls and perhaps the user's answer to a dialog: nothing waits
// for them, their answers come through read() like the rest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

namespace gnome {

class RemoteInput {
public:
    virtual ~RemoteInput() = default;

    // Whether the interface is on the bus (or can be started there).
    virtual bool offered() = 0;
    // The bus connection's descriptor, -1 without one.
    virtual int fd() const = 0;

    // Once the session runs, or could not be made (with a one-line reason).
    using Opened = std::function<void(bool ok, const std::string& why)>;
    // Begins making and starting a session, with a screen cast unless told
    // otherwise; `opened` runs from read() (or at once when there is no bus).
    virtual void open(Opened opened, bool screenCast = true) = 0;
    // Ends the session, or the making of one, whose `opened` then never
    // runs; what is still queued is dropped with it.
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    virtual bool opening() const = 0;
    // open(), then reads the bus until it is done (for the tests' and the
    // bench's own pointer, which have nothing else to do meanwhile).
    bool openWaiting(std::string& why, bool screenCast = true);
    // Called when the session ends without close(): the user ended it.
    void onEnded(std::function<void()> ended) { ended_ = std::move(ended); }

    // Calls one pointer move takes.
    virtual size_t callsPerMove() const = 0;
    virtual size_t unanswered() const = 0;
    // The layout's size (Xwayland's root window), where moves need it.
    virtual void setLayoutSize(int32_t, int32_t) {}
    // (x, y) in the layout's pixels, as Xwayland's root window has them;
    // false where the session cannot reach the point.
    virtual bool moveTo(int32_t x, int32_t y) = 0;
    virtual void button(uint32_t code, bool pressed) = 0;
    // Sends what is queued; reads and handles what came.
    virtual void flush() = 0;
    virtual void read() = 0;

protected:
    std::function<void()> ended_;
};

}  // namespace gnome
