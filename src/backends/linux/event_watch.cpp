/*
 * Keeps a duplicate bus descriptor in an epoll set, from start() until the connection is lost.
 */
#include "backends/linux/event_watch.h"

#include <fcntl.h>
#include <sys/epoll.h>
#include <unistd.h>

namespace linux_desktops {

void watchReadable(int epoll, int fd) {
    if (fd < 0 || epoll < 0) return;
    epoll_event e{};
    e.events = EPOLLIN;
    e.data.fd = fd;
    epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &e);
}

void BusWatch::start(int epoll, int busFd) {
    close();
    epoll_ = epoll;
    if (busFd >= 0) fd_ = fcntl(busFd, F_DUPFD_CLOEXEC, 0);
    watchReadable(epoll_, fd_);
}

void BusWatch::dropIfLost(bool connected) {
    if (fd_ < 0 || connected) return;
    // Removal precedes closing: the original descriptor may share the open file, and the set's
    // entry would then outlive the duplicate.
    if (epoll_ >= 0) epoll_ctl(epoll_, EPOLL_CTL_DEL, fd_, nullptr);
    close();
}

void BusWatch::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

}  // namespace linux_desktops
