// Descriptors a Linux desktop's epoll set watches for its event loop.
#pragma once

namespace linux_desktops {

// Adds `fd` to the set `epoll`, for reading; nothing for -1.
void watchReadable(int epoll, int fd);

// A bus connection's descriptor in an epoll set. libdbus closes its own
// when the connection goes, and the number may be reused meanwhile: the set
// watches a duplicate, taken out and closed once the connection is lost.
class BusWatch {
public:
    BusWatch() = default;
    ~BusWatch() { close(); }
    BusWatch(const BusWatch&) = delete;
    BusWatch& operator=(const BusWatch&) = delete;

    // Watches a duplicate of `busFd` (-1: none) in `epoll`.
    void start(int epoll, int busFd);
    // Takes the duplicate out of the set once the connection is lost.
    void dropIfLost(bool connected);
    void close();

private:
    int epoll_ = -1;
    int fd_ = -1;
};

}  // namespace linux_desktops
