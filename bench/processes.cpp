/*
 * Starts and stops the benchmark's helper processes, talks to them line by line over pipes and
 * samples a process through /proc. CounterClient sits on Child: its constructor blocks for the
 * ready line, then a command is one line written and one reply read, so the two must stay in step.
 * Times come from CLOCK_MONOTONIC, the clock the click counter stamps presses with, so figures
 * from both processes compare directly. A helper that ends or answers wrongly surfaces as
 * std::runtime_error.
 */
#include "processes.h"

#include "proc_stat.h"

#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace bench {

uint64_t monotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}

void sleepMs(int ms) {
    // nanosleep writes the time left back into ts, so a sleep cut short by a signal goes on with
    // the rest.
    timespec ts{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0) {
    }
}

std::vector<double> wakeupLateness(int durationMs, int periodUs) {
    std::vector<double> late;
    const uint64_t start = monotonicNs();
    const uint64_t end = start + static_cast<uint64_t>(durationMs) * 1000000u;
    // Deadlines are counted from start, not from the last wake-up, so one late wake-up does not
    // shift the next. 10 ms with a period of 1000 us gives nine samples, at 1 to 9 ms, as a
    // deadline on the end itself is left out. periodUs must be above 0 for the loop to advance.
    for (uint64_t deadline = start + static_cast<uint64_t>(periodUs) * 1000u; deadline < end;
         deadline += static_cast<uint64_t>(periodUs) * 1000u) {
        timespec ts{static_cast<time_t>(deadline / 1000000000u), static_cast<long>(deadline % 1000000000u)};
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) != 0) {
        }
        late.push_back(static_cast<double>(monotonicNs() - deadline) / 1e6);
    }
    return late;
}

Child::Child(const std::vector<std::string>& argv, bool piped) {
    int toChild[2] = {-1, -1}, fromChild[2] = {-1, -1};
    if (piped && (pipe(toChild) != 0 || pipe(fromChild) != 0)) throw std::runtime_error("pipe failed");
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // Taken before the fork, so that times measured from it include starting the process.
    startedNs_ = monotonicNs();
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        if (piped) {
            dup2(toChild[0], STDIN_FILENO);
            dup2(fromChild[1], STDOUT_FILENO);
            close(toChild[0]);
            close(toChild[1]);
            close(fromChild[0]);
            close(fromChild[1]);
        }
        execvp(args[0], args.data());
        std::fprintf(stderr, "cannot start %s: %s\n", args[0], std::strerror(errno));
        // _exit, not exit: the forked copy must not flush the parent's stdio buffers or run its
        // exit handlers. waitExit() then returns 127.
        _exit(127);
    }
    if (piped) {
        // The parent drops the child's ends: if it kept the write end of fromChild, readLine()
        // would never see the output end.
        close(toChild[0]);
        close(fromChild[1]);
        in_ = toChild[1];
        out_ = fromChild[0];
    }
}

Child::~Child() { stop(); }

Child::Child(Child&& other) noexcept { *this = std::move(other); }

Child& Child::operator=(Child&& other) noexcept {
    if (this != &other) {
        stop();
        pid_ = other.pid_;
        in_ = other.in_;
        out_ = other.out_;
        startedNs_ = other.startedNs_;
        buffered_ = std::move(other.buffered_);
        // Leaves other owning nothing, so that its destructor neither closes these pipes nor stops
        // the process.
        other.pid_ = other.in_ = other.out_ = -1;
    }
    return *this;
}

bool Child::alive() {
    if (pid_ <= 0) return false;
    int status;
    // Reaps a child that has ended; pid_ is then cleared because the system may reuse the number.
    // The exit status is dropped, so a later waitExit() returns -1.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
    }
    return true;
}

int Child::waitExit(int timeoutMs) {
    const uint64_t deadline = monotonicNs() + static_cast<uint64_t>(timeoutMs) * 1000000u;
    while (pid_ > 0) {
        int status;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            // A child ended by SIGTERM (15) gives 143.
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        if (monotonicNs() >= deadline) return -1;
        sleepMs(10);
    }
    return -1;
}

void Child::stop() {
    if (in_ >= 0) close(in_);
    if (out_ >= 0) close(out_);
    in_ = out_ = -1;
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    // 200 rounds of 10 ms: the child has about 2 s to end before SIGKILL.
    for (int i = 0; i < 200; ++i) {
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;
            return;
        }
        sleepMs(10);
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

std::string Child::readLine() {
    // One read may bring half a line or several; what follows the newline stays in buffered_ for
    // the next call.
    for (;;) {
        const size_t eol = buffered_.find('\n');
        if (eol != std::string::npos) {
            std::string line = buffered_.substr(0, eol);
            buffered_.erase(0, eol + 1);
            return line;
        }
        char buf[256];
        const ssize_t n = read(out_, buf, sizeof buf);
        if (n <= 0) throw std::runtime_error("a helper process ended unexpectedly");
        buffered_.append(buf, static_cast<size_t>(n));
    }
}

void Child::writeLine(const std::string& line) {
    const std::string text = line + "\n";
    if (write(in_, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        throw std::runtime_error("cannot talk to a helper process");
}

ProcSample sampleProcess(pid_t pid) {
    ProcSample s;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    unsigned long long ticks = 0;
    if (!cpuTicksOfStat(text, ticks)) throw std::runtime_error("process " + std::to_string(pid) + " is gone");
    const long hz = sysconf(_SC_CLK_TCK);
    s.cpuNs = ticks * 1000000000ull / static_cast<unsigned long long>(hz);
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) s.rssKb = std::stol(line.substr(6));
        if (line.rfind("VmStk:", 0) == 0) s.stackKb = std::stol(line.substr(6));
    }
    // Per thread, summed over the threads alive: the scheduler's own count of
    // time on a CPU, in nanoseconds, where the kernel keeps it (stat's ticks
    // are 10 ms each, a tenth of what a 3 s window of clicking takes, and
    // sampled at the tick besides), and the sleeps (the process's status
    // gives only its first thread's).
    if (DIR* tasks = opendir(("/proc/" + std::to_string(pid) + "/task").c_str())) {
        uint64_t onCpuSum = 0;
        bool any = false;
        while (const dirent* t = readdir(tasks)) {
            if (t->d_name[0] == '.') continue;
            const std::string task = "/proc/" + std::to_string(pid) + "/task/" + t->d_name;
            std::ifstream sched(task + "/schedstat");
            unsigned long long onCpuNs = 0;
            if (sched >> onCpuNs) {
                onCpuSum += onCpuNs;
                any = true;
            }
            std::ifstream taskStatus(task + "/status");
            // Matching at the start of the line leaves out nonvoluntary_ctxt_switches, which ends
            // in the same words.
            for (std::string line; std::getline(taskStatus, line);)
                if (line.rfind("voluntary_ctxt_switches:", 0) == 0) s.sleeps += std::stol(line.substr(24));
        }
        closedir(tasks);
        // The figure from stat's ticks stays when no thread's schedstat could be read.
        if (any) s.cpuNs = onCpuSum;
    }
    return s;
}

CounterClient::CounterClient(const std::string& exe, int x, int y, int width, int height, bool managed)
    : child_(managed ? std::vector<std::string>{exe, std::to_string(x), std::to_string(y), std::to_string(width),
                                                std::to_string(height), "managed"}
                     : std::vector<std::string>{exe, std::to_string(x), std::to_string(y), std::to_string(width),
                                                std::to_string(height)},
             true),
      x_(x), y_(y), width_(width), height_(height) {
    // Blocks until the window is mapped. If this throws, child_ is already built, so its
    // destructor stops the counter.
    const std::string ready = child_.readLine();
    if (ready.rfind("ready ", 0) != 0) throw std::runtime_error("the click counter said: " + ready);
    window_ = std::stoul(ready.substr(6));
}

CounterClient::Count CounterClient::parseCount(const std::string& reply) {
    Count c;
    unsigned long long left, right, last;
    unsigned serverMs;
    if (std::sscanf(reply.c_str(), "ok %llu %llu %llu %u", &left, &right, &last, &serverMs) != 4)
        throw std::runtime_error("the click counter said: " + reply);
    c.left = left;
    c.right = right;
    c.lastNs = last;
    c.lastServerMs = serverMs;
    return c;
}

// The counter answers and forgets without reading events in between, so no press falls between two
// resets.
CounterClient::Count CounterClient::reset() {
    child_.writeLine("reset");
    return parseCount(child_.readLine());
}

CounterClient::Count CounterClient::count() {
    child_.writeLine("count");
    return parseCount(child_.readLine());
}

// The reply comes only after the pause, without an upper limit: clicks that keep coming keep this
// blocked.
CounterClient::Count CounterClient::waitQuiet(int quietMs) {
    child_.writeLine("quiet " + std::to_string(quietMs));
    return parseCount(child_.readLine());
}

// The presses travel by file and only their number by pipe. The counter closes the file before it
// answers, so it is complete when opened here.
std::vector<PressRecord> CounterClient::take(const std::string& scratchFile) {
    child_.writeLine("take " + scratchFile);
    const std::string reply = child_.readLine();
    if (reply.rfind("ok ", 0) != 0) throw std::runtime_error("the click counter said: " + reply);
    std::vector<PressRecord> out(std::stoull(reply.substr(3)));
    FILE* f = std::fopen(scratchFile.c_str(), "rb");
    // The shared header packs a record into 17 bytes on both sides, so 100 presses make 1700
    // bytes.
    if (!f || std::fread(out.data(), sizeof(PressRecord), out.size(), f) != out.size())
        throw std::runtime_error("cannot read " + scratchFile);
    std::fclose(f);
    std::remove(scratchFile.c_str());
    return out;
}

}  // namespace bench
