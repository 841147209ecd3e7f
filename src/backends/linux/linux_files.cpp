// Files on Linux: plain POSIX calls, so that every failure comes back with
// the system's own reason and nothing half-written is ever left in place.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/files.h"

namespace {

platform::FileResult failed(const std::string& what) {
    return {false, what + ": " + std::strerror(errno), errno == ENOENT};
}

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool writeAll(int fd, const std::string& contents) {
    size_t done = 0;
    while (done < contents.size()) {
        const ssize_t n = write(fd, contents.data() + done, contents.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

platform::FileResult platform::readFile(const std::string& path, size_t limit, std::string& contents, bool& tooLarge) {
    contents.clear();
    tooLarge = false;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return failed(path);
    struct stat st{};
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        if (S_ISDIR(st.st_mode)) errno = EISDIR;
        const FileResult r = failed(path);
        close(fd);
        return r;
    }
    // Read to one byte past the limit whatever the size says: files under
    // /proc and pipes report none.
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const FileResult r = failed(path);
            close(fd);
            contents.clear();
            return r;
        }
        if (n == 0) break;
        contents.append(buffer, static_cast<size_t>(n));
        if (contents.size() > limit) {
            tooLarge = true;
            contents.clear();
            break;
        }
    }
    close(fd);
    return {true, {}, false};
}

platform::FileResult platform::writeFileAtomically(const std::string& path, const std::string& contents) {
    // The new file beside the target, on its file system, so the rename
    // replaces it in one step.
    std::string temporary = path + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) return failed(folderOf(path));
    // mkstemp makes it private; it gets the mode of the file it replaces,
    // or the one a plain new file would get.
    const mode_t mask = umask(0);
    umask(mask);
    struct stat st{};
    fchmod(fd, stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : (0666 & ~mask));
    FileResult result{true, {}, false};
    if (!writeAll(fd, contents) || fsync(fd) != 0) result = failed(path);
    if (close(fd) != 0 && result.ok) result = failed(path);
    if (result.ok && rename(temporary.c_str(), path.c_str()) != 0) result = failed(path);
    if (!result.ok) {
        unlink(temporary.c_str());
        return result;
    }
    // The rename itself reaches the disk with the folder.
    if (const int folder = open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); folder >= 0) {
        fsync(folder);
        close(folder);
    }
    return result;
}

platform::FileResult platform::makeFolderFor(const std::string& path) {
    const std::string folder = folderOf(path);
    for (size_t slash = 1; slash != std::string::npos;) {
        slash = folder.find('/', slash + 1);
        const std::string part = folder.substr(0, slash);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return failed(part);
    }
    struct stat st{};
    if (stat(folder.c_str(), &st) != 0) return failed(folder);
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return failed(folder);
    }
    return {true, {}, false};
}

std::vector<std::string> platform::programArguments(int argc, char** argv) { return {argv, argv + argc}; }

const char* platform::lineBreak() { return "\n"; }

std::string platform::settingsFilePath() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // Relative values are to be ignored, as if unset.
    if (config && config[0] == '/') return std::string(config) + "/zembrul/settings.ini";
    const char* home = std::getenv("HOME");
    if (!home || !*home) return {};
    return std::string(home) + "/.config/zembrul/settings.ini";
}
