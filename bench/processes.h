// The processes a benchmark runs beside itself: the program under test,
// the click counter and the reference clickers, and what /proc says of them.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "press_record.h"

namespace bench {

uint64_t monotonicNs();
void sleepMs(int ms);

// Sleeps for durationMs in periodUs steps on absolute deadlines, as a timer
// would, and returns how late each wake-up came (ms): what the machine
// itself does to any program's timers at the same moment.
std::vector<double> wakeupLateness(int durationMs, int periodUs);

// A child process; stopped (SIGTERM, then SIGKILL) when destroyed.
class Child {
public:
    Child() = default;
    // Starts argv[0] with stdin and stdout on pipes when `piped`.
    Child(const std::vector<std::string>& argv, bool piped);
    ~Child();
    Child(Child&& other) noexcept;
    Child& operator=(Child&& other) noexcept;

    pid_t pid() const { return pid_; }
    uint64_t startedNs() const { return startedNs_; }
    bool alive();
    // Waits for it to end by itself: its exit status, 128 + the signal that
    // ended it, or -1 when it still runs after timeoutMs.
    int waitExit(int timeoutMs);
    void stop();
    // One line from its stdout, without the newline; throws at its end.
    std::string readLine();
    void writeLine(const std::string& line);

private:
    pid_t pid_ = -1;
    int in_ = -1, out_ = -1;
    uint64_t startedNs_ = 0;
    std::string buffered_;
};

// CPU time (user + system, to the nanosecond where the kernel counts it so)
// and memory of a running process.
struct ProcSample {
    uint64_t cpuNs = 0;
    long rssKb = 0;
    long stackKb = 0;
    long sleeps = 0;  // times it gave up its CPU to wait (voluntary switches, all threads)
};
ProcSample sampleProcess(pid_t pid);

// The counter window and its commands (bench/click_counter.cpp).
class CounterClient {
public:
    struct Count {
        uint64_t left = 0, right = 0;
        uint64_t lastNs = 0;        // monotonic time of the last press, 0 if none
        uint32_t lastServerMs = 0;  // the server's time stamp of it
    };

    // `managed`: an ordinary window a window manager frames, not one that
    // keeps to its place above the rest.
    CounterClient(const std::string& exe, int x, int y, int width, int height, bool managed = false);
    unsigned long window() const { return window_; }
    int x() const { return x_; }
    int y() const { return y_; }
    int width() const { return width_; }
    int height() const { return height_; }

    // The count so far, then a fresh start.
    Count reset();
    Count count();
    Count waitQuiet(int quietMs);
    // Every press since the last reset or take, then a fresh start.
    std::vector<PressRecord> take(const std::string& scratchFile);

private:
    Count parseCount(const std::string& reply);
    Child child_;
    int x_, y_, width_, height_;
    unsigned long window_ = 0;
};

}  // namespace bench
