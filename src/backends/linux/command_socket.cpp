// The command socket: `zembrul --record-left`, `--record-right`, `--stop`,
// `--start` and `--load FILE` reach the running program through
// $XDG_RUNTIME_DIR/zembrul/commands, so that a key binding of the
// compositor can do what the hot keys do where X11 grabs see no keys
// (Wayland sessions), and a list opened from a file manager goes to the
// window already there. Each command arrives at the window as
// WM_PROGRAM_COMMAND, which runs what its hot key or button runs.
// Only the owner gets in: the directory is 0700, the socket 0600, and the
// peer's uid is checked on every connection. One short line per connection;
// anything else is dropped without an answer.
// In a Wayland session the commands that record and stop are also asked of
// the desktop portal as global shortcuts (on Ctrl+Q/W/Z at first; the
// desktop's settings change them), where the desktop offers them.
#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "backends/linux/event_watch.h"
#include "backends/linux/hot_keys.h"
#include "backends/linux/portal_shortcuts.h"
#include "platform/commands.h"
#include "platform/forwarding_desktop.h"
#include "backends/linux/linux_desktops.h"

namespace unix_commands {

namespace {

constexpr size_t kMaxLine = 4200;     // "load " and the longest path, and the newline
constexpr size_t kMaxPending = 8;     // connections that have not sent their line yet
constexpr int kAnswerTimeoutMs = 3000;

// Each command, its line, and for the portal's shortcuts how the desktop's
// settings show it and the keys asked for at first (the defaults: the user
// changes them in the desktop's settings from then on).
struct CommandLine {
    platform::Command command;
    const char* line;
    const char* description;  // null: not a shortcut
    const char* trigger;
};
constexpr CommandLine kCommands[] = {
    {platform::Command::RecordLeft, "record-left", "记录左键点击坐标", "CTRL+q"},
    {platform::Command::RecordRight, "record-right", "记录右键点击坐标", "CTRL+w"},
    {platform::Command::Stop, "stop", "停止点击", "CTRL+z"},
    {platform::Command::Start, "start", nullptr, nullptr},
    {platform::Command::Load, "load", nullptr, nullptr},
};

struct Location {
    std::string dir, path, problem;
};

Location socketLocation() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) return {{}, {}, "XDG_RUNTIME_DIR is not set"};
    Location l;
    l.dir = std::string(runtime) + "/zembrul";
    l.path = l.dir + "/commands";
    if (l.path.size() >= sizeof(sockaddr_un::sun_path)) l.problem = "the path " + l.path + " is too long";
    return l;
}

sockaddr_un addressOf(const std::string& path) {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
    return a;
}

int connectTo(const std::string& path) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_un a = addressOf(path);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return fd;
    const int saved = errno;
    close(fd);
    errno = saved;
    return -1;
}

// The command of a line, with its argument (load: "load /path"); false for
// any other line.
bool commandOf(const std::string& line, platform::Command& command, std::string& argument) {
    for (const CommandLine& c : kCommands) {
        const bool takesFile = c.command == platform::Command::Load;
        const std::string name = c.line;
        if (takesFile ? line.rfind(name + " /", 0) != 0 : line != name) continue;
        command = c.command;
        argument = takesFile ? line.substr(name.size() + 1) : std::string();
        return true;
    }
    return false;
}

bool waylandSession() {
    const char* display = std::getenv("WAYLAND_DISPLAY");
    return display && *display;
}

struct Client {
    int fd;
    std::string line;
};

// The wrapped desktop does all the work; this one adds the socket and keeps
// its own list of hot keys, so that a command works even where the key
// itself could not be grabbed.
class CommandDesktop : public platform::ForwardingDesktop {
public:
    explicit CommandDesktop(std::unique_ptr<platform::Desktop> wrapped) : ForwardingDesktop(std::move(wrapped)) {
        epoll_ = epoll_create1(EPOLL_CLOEXEC);
        watch(inner().eventFd());
        listen();
        // Under X11 the grabs see every key already; a second binding of
        // the same keys would only make them fire twice.
        if (waylandSession()) {
            std::vector<PortalShortcuts::Shortcut> shortcuts;
            for (const CommandLine& c : kCommands)
                if (c.description) shortcuts.push_back({c.line, c.description, c.trigger});
            portal_ = std::make_unique<PortalShortcuts>(std::move(shortcuts), [this](const std::string& id) { perform(id); });
            portalWatch_.start(epoll_, portal_->fd());
        }
    }
    ~CommandDesktop() override {
        for (const Client& c : clients_) close(c.fd);
        if (listener_ >= 0) {
            // Only our own socket file goes: another start may have taken the name since.
            struct stat st{};
            if (stat(location_.path.c_str(), &st) == 0 && st.st_ino == socketInode_ && st.st_dev == socketDevice_)
                unlink(location_.path.c_str());
            close(listener_);
        }
        portalWatch_.close();
        if (epoll_ >= 0) close(epoll_);
    }

    bool registerHotKey(platform::MessageTarget& window, int id, uint32_t modifiers, uint32_t key) override {
        hotKeys_.add(window, id, modifiers, key);
        return inner().registerHotKey(window, id, modifiers, key);
    }
    bool unregisterHotKey(platform::MessageTarget& window, int id) override {
        // Every command of this window and id goes: none may reach a window
        // that is closing, whatever the grabs left behind.
        hotKeys_.remove(window, id);
        return inner().unregisterHotKey(window, id);
    }
    int eventFd() const override { return epoll_; }
    std::string hotKeyNotice(const std::vector<platform::HotKeyUse>& keys) const override {
        std::string notice = inner().hotKeyNotice(keys);
        if (portal_ && portal_->connected())
            notice += "桌面的全局快捷键门户也提供“记录左键点击坐标”“记录右键点击坐标”“停止点击”三个快捷键："
                      "它们的按键在桌面的快捷键设置（设置 → 应用 / 快捷键）中更改，不受这里的设置影响。\n";
        return notice;
    }
    void pollEvents() override {
        inner().pollEvents();
        serve();
    }
    void flush() override {
        inner().flush();
        serve();
    }

private:
    void watch(int fd) { linux_desktops::watchReadable(epoll_, fd); }
    void drop(int fd) {
        epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
        close(fd);
    }

    void warn(const std::string& text) { std::fprintf(stderr, "zembrul: %s\n", text.c_str()); }

    void listen() {
        location_ = socketLocation();
        if (!location_.problem.empty()) return;  // no session directory: no commands, quietly
        if (mkdir(location_.dir.c_str(), 0700) != 0 && errno != EEXIST)
            return warn("cannot create " + location_.dir + ": " + std::strerror(errno));
        struct stat st{};
        if (lstat(location_.dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() ||
            (st.st_mode & 077) != 0)
            return warn(location_.dir + " is not a private directory of this user; commands are off");
        if (int other = connectTo(location_.path); other >= 0) {
            close(other);
            return warn("another zembrul takes the commands of this session; this one takes none");
        }
        unlink(location_.path.c_str());  // left by a program that ended without cleaning up
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_un a = addressOf(location_.path);
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            chmod(location_.path.c_str(), 0600) != 0 || ::listen(fd, 8) != 0 || stat(location_.path.c_str(), &st) != 0) {
            warn("cannot listen on " + location_.path + ": " + std::strerror(errno));
            if (fd >= 0) close(fd);
            return;
        }
        listener_ = fd;
        socketInode_ = st.st_ino;
        socketDevice_ = st.st_dev;
        watch(listener_);
    }

    void accept() {
        for (;;) {
            int fd = accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) return;
            ucred peer{};
            socklen_t size = sizeof peer;
            if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != getuid()) {
                close(fd);
                continue;
            }
            if (clients_.size() >= kMaxPending) {
                drop(clients_.front().fd);
                clients_.erase(clients_.begin());
            }
            clients_.push_back({fd, {}});
            watch(fd);
        }
    }

    // Reads what the client sent; true once it holds a whole line (or is
    // done for: closed, too long), which takes it off the pending list.
    static bool readLine(Client& c, bool& complete) {
        char buffer[64];
        for (;;) {
            ssize_t n = read(c.fd, buffer, sizeof buffer);
            if (n < 0) return errno != EAGAIN && errno != EINTR;
            if (n == 0) return true;
            c.line.append(buffer, static_cast<size_t>(n));
            if (size_t end = c.line.find('\n'); end != std::string::npos) {
                c.line.resize(end);
                complete = c.line.size() < kMaxLine;
                return true;
            }
            if (c.line.size() >= kMaxLine) return true;
        }
    }

    void serve() {
        if (portal_) {
            portal_->poll();
            portalWatch_.dropIfLost(portal_->connected());
        }
        if (listener_ < 0) return;
        accept();
        // The clients with a line are taken off the list before any command
        // runs: a command may pump messages and come back here.
        std::vector<Client> ready;
        std::erase_if(clients_, [&](Client& c) {
            bool complete = false;
            if (!readLine(c, complete)) return false;
            if (complete)
                ready.push_back(std::move(c));
            else
                drop(c.fd);
            return true;
        });
        for (Client& c : ready) {
            epoll_ctl(epoll_, EPOLL_CTL_DEL, c.fd, nullptr);
            const bool done = perform(c.line);
            // A client gone meanwhile must not take the program down (SIGPIPE).
            if (done) (void)!send(c.fd, "ok\n", 3, MSG_NOSIGNAL);
            close(c.fd);
        }
    }

    bool perform(const std::string& line) {
        platform::Command command;
        std::string argument;
        return commandOf(line, command, argument) && hotKeys_.sendCommand(command, argument);
    }

    int epoll_ = -1;
    int listener_ = -1;
    Location location_;
    ino_t socketInode_ = 0;
    dev_t socketDevice_ = 0;
    std::vector<Client> clients_;
    linux_desktops::HotKeys hotKeys_;
    std::unique_ptr<PortalShortcuts> portal_;
    linux_desktops::BusWatch portalWatch_;
};

}  // namespace

}  // namespace unix_commands

std::unique_ptr<platform::Desktop> platform::withCommandSocket(std::unique_ptr<Desktop> inner) {
    return std::make_unique<unix_commands::CommandDesktop>(std::move(inner));
}

bool platform::takesCommands() { return true; }

bool platform::sendCommand(Command command, const std::string& argument, std::string& error) {
    std::string line;
    for (const unix_commands::CommandLine& c : unix_commands::kCommands)
        if (c.command == command) line = c.line;
    if (command == Command::Load) {
        if (argument.empty() || argument[0] != '/' || argument.find('\n') != std::string::npos ||
            argument.size() + line.size() + 2 > unix_commands::kMaxLine) {
            error = "cannot hand the file over: its path must be absolute, on one line and shorter than " +
                    std::to_string(unix_commands::kMaxLine - 8) + " bytes";
            return false;
        }
        line += " " + argument;
    }
    line += "\n";
    const unix_commands::Location l = unix_commands::socketLocation();
    if (!l.problem.empty()) {
        error = l.problem + ", so no running zembrul can be reached";
        return false;
    }
    int fd = unix_commands::connectTo(l.path);
    if (fd < 0) {
        if (errno == ENOENT)
            error = "no zembrul is running in this session (no " + l.path + ")";
        else if (errno == ECONNREFUSED)
            error = "no zembrul is running in this session (" + l.path + " is left from an earlier one)";
        else
            error = "cannot reach " + l.path + ": " + std::strerror(errno);
        return false;
    }
    std::string answer;
    // A program that refuses us closes at once: a failed send, not SIGPIPE.
    if (send(fd, line.data(), line.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(line.size())) {
        shutdown(fd, SHUT_WR);
        pollfd p{fd, POLLIN, 0};
        char buffer[16];
        while (answer.size() < 3 && poll(&p, 1, unix_commands::kAnswerTimeoutMs) > 0) {
            ssize_t n = read(fd, buffer, sizeof buffer);
            if (n <= 0) break;
            answer.append(buffer, static_cast<size_t>(n));
        }
    }
    close(fd);
    if (answer.rfind("ok\n", 0) == 0) return true;
    error = "the running zembrul did not take the command (it has no window yet, or belongs to another user)";
    return false;
}
