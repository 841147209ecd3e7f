// Benchmarks of the real program: it runs as a separate process on the
// bench's X server, is driven through real input (XTest) at the stored
// positions of its controls, and its clicks are counted by another client
// (zembrul_click_counter). Reference clickers run in the same session, so
// that ratios taken on a noisy machine still mean something.
//
// usage: zembrul_bench --program EXE --counter EXE --out DIR
//                      [--soak [SECONDS] | --only startup|top|queue|wm|pacing|idle]
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "processes.h"
#include "shell/product.h"
#include "user.h"

namespace {

using bench::Child;
using bench::CounterClient;
using bench::monotonicNs;
using bench::PressRecord;
using bench::sleepMs;
using bench::User;

constexpr double kRequestedTopRate = 63000.0;  // 7 burst timers x 9 clicks x 1000 ticks/s

struct Options {
    std::string program;
    std::string counter;
    std::string out;
    bool soak = false;
    int soakSeconds = 600;
    std::string only;  // one part of the main run, for a closer look
};

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return NAN;
    std::sort(v.begin(), v.end());
    const size_t rank = static_cast<size_t>(std::ceil(p / 100.0 * static_cast<double>(v.size())));
    return v[std::min(v.size() - 1, rank == 0 ? 0 : rank - 1)];
}

double median(std::vector<double> v) { return percentile(std::move(v), 50); }

std::string fmt(const char* format, double value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, value);
    return buf;
}

// Thousands apart, as the table reads best.
std::string grouped(double value) {
    std::string digits = std::to_string(static_cast<long long>(std::llround(value)));
    for (int i = static_cast<int>(digits.size()) - 3; i > 0 && digits[static_cast<size_t>(i) - 1] != '-'; i -= 3)
        digits.insert(static_cast<size_t>(i), ",");
    return digits;
}

// What the run found: one table row per figure, and the clicks per
// second over time of every scenario for the plot.
class Report {
public:
    struct Row {
        std::string measure, figure, comparedWith, goal, met;
    };

    void row(Row r) {
        std::printf("  %-44s %s\n", r.measure.c_str(), r.figure.c_str());
        std::fflush(stdout);
        rows_.push_back(std::move(r));
    }
    void value(const std::string& name, double v) { values_.emplace_back(name, v); }
    // Presses in bins of binMs from `startNs`, as clicks per second.
    void series(const std::string& scenario, const std::vector<uint64_t>& pressNs, uint64_t startNs, uint64_t endNs,
                int binMs, double offsetS = 0) {
        const uint64_t bin = static_cast<uint64_t>(binMs) * 1000000u;
        std::vector<long> counts((endNs - startNs) / bin, 0);
        for (uint64_t t : pressNs)
            if (t >= startNs && (t - startNs) / bin < counts.size()) ++counts[(t - startNs) / bin];
        for (size_t i = 0; i < counts.size(); ++i)
            series_.push_back({scenario, offsetS + (static_cast<double>(i) + 0.5) * binMs / 1000.0,
                               static_cast<double>(counts[i]) * 1000.0 / binMs});
    }
    bool allMet() const {
        return std::none_of(rows_.begin(), rows_.end(), [](const Row& r) { return r.met == "no"; });
    }

    void write(const std::string& dir, const std::string& stem) const {
        std::ofstream md(dir + "/" + stem + ".md");
        md << "| measure | figure | compared with | goal | met |\n|---|---|---|---|---|\n";
        for (const Row& r : rows_)
            md << "| " << r.measure << " | " << r.figure << " | " << r.comparedWith << " | " << r.goal << " | " << r.met
               << " |\n";
        std::ofstream csv(dir + "/" + stem + ".csv");
        csv << "name,value\n";
        for (const auto& [name, v] : values_) csv << name << "," << fmt("%.6g", v) << "\n";
        std::ofstream series(dir + "/" + stem + "-series.csv");
        series << "scenario,t_s,clicks_per_s\n";
        for (const auto& s : series_)
            series << '"' << s.scenario << "\"," << fmt("%.2f", s.t) << "," << fmt("%.1f", s.rate) << "\n";
        // The same for gnuplot: one block per scenario, its name on top.
        std::vector<std::string> order;
        for (const auto& s : series_)
            if (std::find(order.begin(), order.end(), s.scenario) == order.end()) order.push_back(s.scenario);
        std::ofstream blocks(dir + "/" + stem + "-series.dat");
        for (const std::string& name : order) {
            if (&name != &order.front()) blocks << "\n\n";  // blank lines part gnuplot's blocks
            blocks << '"' << name << "\" \"\"\n";
            for (const auto& s : series_)
                if (s.scenario == name) blocks << fmt("%.2f", s.t) << " " << fmt("%.1f", s.rate) << "\n";
        }
    }

    void print() const {
        std::printf("\n| measure | figure | compared with | goal | met |\n|---|---|---|---|---|\n");
        for (const Row& r : rows_)
            std::printf("| %s | %s | %s | %s | %s |\n", r.measure.c_str(), r.figure.c_str(), r.comparedWith.c_str(),
                        r.goal.c_str(), r.met.c_str());
    }

private:
    struct Point {
        std::string scenario;
        double t, rate;
    };
    std::vector<Row> rows_;
    std::vector<std::pair<std::string, double>> values_;
    std::vector<Point> series_;
};

std::string yesNo(bool ok) { return ok ? "yes" : "no"; }

std::vector<uint64_t> timesOf(const std::vector<PressRecord>& presses, unsigned button) {
    std::vector<uint64_t> t;
    for (const PressRecord& p : presses)
        if (p.button == button) t.push_back(p.receivedNs);
    return t;
}

long countIn(const std::vector<uint64_t>& times, uint64_t from, uint64_t to) {
    return std::count_if(times.begin(), times.end(), [&](uint64_t t) { return t >= from && t < to; });
}

class Bench {
public:
    explicit Bench(const Options& o)
        : options_(o), counter_(o.counter, kCounterX, kCounterY, kCounterW, kCounterH), scratch_(o.out + "/presses.bin") {}

    int runMain();
    int runSoak();

private:
    static constexpr int kCounterX = 20, kCounterY = 20, kCounterW = 400, kCounterH = 240;

    int counterCentreX() const { return kCounterX + kCounterW / 2; }
    int counterCentreY() const { return kCounterY + kCounterH / 2; }

    // Starts the program and waits for its window; returns ms from exec.
    // `environment` holds NAME=VALUE settings for this start alone.
    double launch(const std::vector<std::string>& environment = {}) {
        program_ = Child();
        sleepMs(300);  // the previous instance's hot-key grabs are released
        user_.watchMaps();
        for (const std::string& e : environment) putenv(const_cast<char*>(e.c_str()));
        program_ = Child({options_.program}, false);
        for (const std::string& e : environment) unsetenv(e.substr(0, e.find('=')).c_str());
        const unsigned long window = windowManager_.pid() > 0 ? user_.findWindow(product::kWindowCaption, 10000)
                                                              : user_.waitMapped(product::kWindowCaption, 10000);
        const double ms = static_cast<double>(monotonicNs() - program_.startedNs()) / 1e6;
        if (!window) throw std::runtime_error("the program's window did not appear");
        user_.useWindow(window);
        sleepMs(300);  // settled: its first drawing done
        return ms;
    }

    // The program's schedule starts; `record` puts a point at the counter's
    // centre first (Ctrl+Q left, Ctrl+W right), after clearing the list.
    void recordPoint(char hotKey) {
        user_.clickControl("btn6");
        user_.moveTo(counterCentreX(), counterCentreY());
        user_.sync();
        user_.ctrlKey(hotKey);
        // The hot key reaches the program on another connection than the
        // clicks do; give it time before anything else moves the pointer.
        sleepMs(200);
    }
    void startAtRate(int rate) {
        user_.typeInto("edt1", std::to_string(rate));
        user_.clickControl("Button2");
    }
    void stopByHotKey() {
        user_.ctrlKey('z');
        counter_.waitQuiet(300);
    }

    struct Stops {
        double p50 = 0, p95 = 0, max = 0, serverP95 = 0, fromServerP95 = 0;
        // Presses the server stamped later than the key, p95 and most.
        double afterKeyP95 = 0, afterKeyMax = 0;
    };
    struct TopRate {
        double clicksPerS = 0, cpuUsPerClick = 0, sleepsPerS = 0;
    };
    Stops measureStops(int repetitions);
    TopRate measureTopRate(int ms, CounterClient& counter);

    void startup();
    void throughput();
    void stopLatency(const std::string& label, int repetitions);
    void serverQueue();
    void underAWindowManager();
    void pacing();
    void idle();
    bool nestingLoad();
    bool topRateSoak();

    Options options_;
    User user_;
    CounterClient counter_;
    std::string scratch_;
    Child program_;
    Child windowManager_;
    Report report_;
};

void Bench::startup() {
    std::vector<double> ms;
    for (int i = 0; i < 5; ++i) ms.push_back(launch());
    const double m = median(ms);
    report_.value("startup_ms_median", m);
    for (size_t i = 0; i < ms.size(); ++i) report_.value("startup_ms_" + std::to_string(i + 1), ms[i]);
    report_.row({"exec to window mapped (median of 5)", fmt("%.0f ms", m),
                 "slowest " + fmt("%.0f ms", *std::max_element(ms.begin(), ms.end())), "≤ 150 ms", yesNo(m <= 150)});
}

// Clicks per second of one clicker over `seconds` from its first press.
double rateOver(const std::vector<uint64_t>& times, double seconds) {
    if (times.empty()) return 0;
    return static_cast<double>(countIn(times, times.front(), times.front() + static_cast<uint64_t>(seconds * 1e9))) /
           seconds;
}

// The program at rate 5000 beside the reference clickers, in rounds that
// take turns, so that each ratio compares runs a few seconds apart.
void Bench::throughput() {
    constexpr int kRounds = 3;
    constexpr int kRoundMs = 3000;
    constexpr double kSeconds = kRoundMs / 1000.0;
    recordPoint('q');
    user_.typeInto("edt1", "5000");
    std::vector<double> raw, ideal, program, cpuUs, missed;
    for (int round = 0; round < kRounds; ++round) {
        const double offset = round * kSeconds;
        user_.moveTo(counterCentreX(), counterCentreY());
        user_.sync();
        counter_.reset();
        user_.rawClicks(kRoundMs + 200);
        counter_.waitQuiet(300);
        const std::vector<uint64_t> rawTimes = timesOf(counter_.take(scratch_), 1);
        if (rawTimes.empty()) throw std::runtime_error("the raw XTest loop's clicks did not reach the counter");
        raw.push_back(rateOver(rawTimes, kSeconds));
        report_.series("raw XTest loop", rawTimes, rawTimes.front(), rawTimes.front() + kRoundMs * 1000000ull, 250, offset);

        // The program's own schedule without the program: 65 clicks (the
        // 63 of the burst timers and a pass's 2) every 1 ms.
        user_.pacedClicks(kRoundMs + 200, 65);
        counter_.waitQuiet(300);
        const std::vector<uint64_t> idealTimes = timesOf(counter_.take(scratch_), 1);
        ideal.push_back(rateOver(idealTimes, kSeconds));
        if (!idealTimes.empty())
            report_.series("ideal 1 ms clicker, 65 per tick", idealTimes, idealTimes.front(),
                           idealTimes.front() + kRoundMs * 1000000ull, 250, offset);

        user_.clickControl("Button2");
        sleepMs(500);
        if (counter_.reset().left == 0) throw std::runtime_error("the program's clicks do not reach the counter");
        const bench::ProcSample before = bench::sampleProcess(program_.pid());
        const uint64_t from = monotonicNs();
        // A bare 1 ms sleeper meanwhile shows what the machine does to timers.
        const std::vector<double> late = bench::wakeupLateness(kRoundMs, 1000);
        const bench::ProcSample after = bench::sampleProcess(program_.pid());
        const uint64_t to = monotonicNs();
        const std::vector<uint64_t> left = timesOf(counter_.take(scratch_), 1);
        stopByHotKey();
        const long clicks = countIn(left, from, to);
        program.push_back(static_cast<double>(clicks) / (static_cast<double>(to - from) / 1e9));
        cpuUs.push_back(static_cast<double>(after.cpuNs - before.cpuNs) / 1000.0 / static_cast<double>(std::max(1L, clicks)));
        missed.push_back(100.0 * static_cast<double>(std::count_if(late.begin(), late.end(), [](double l) { return l >= 1.0; })) /
                         static_cast<double>(late.size()));
        report_.series("program, rate 5000", left, from, from + kRoundMs * 1000000ull, 250, offset);
        const std::string n = std::to_string(round + 1);
        report_.value("raw_xtest_clicks_per_s_round_" + n, raw.back());
        report_.value("ideal_paced_clicks_per_s_round_" + n, ideal.back());
        report_.value("program_clicks_per_s_round_" + n, program.back());
        report_.value("program_cpu_us_per_click_round_" + n, cpuUs.back());
        report_.value("machine_missed_1ms_ticks_pct_round_" + n, missed.back());
    }

    user_.moveTo(counterCentreX(), counterCentreY());
    user_.sync();
    Child xdotool({"xdotool", "click", "--repeat", "100000000", "--delay", "0", "1"}, false);
    sleepMs(kRoundMs + 300);
    xdotool.stop();
    // Stopped between its press and its release, xdotool leaves button 1
    // down, and the clicks after it would be no clicks at all.
    user_.release(1);
    user_.sync();
    counter_.waitQuiet(300);
    const std::vector<uint64_t> xdoTimes = timesOf(counter_.take(scratch_), 1);
    const double xdo = rateOver(xdoTimes, kSeconds);
    if (!xdoTimes.empty())
        report_.series("xdotool click --delay 0", xdoTimes, xdoTimes.front(), xdoTimes.front() + kRoundMs * 1000000ull, 250);
    report_.value("xdotool_clicks_per_s", xdo);

    const double rate = median(program), rawRate = median(raw), idealRate = median(ideal);
    std::vector<double> toRaw, toIdeal;
    for (size_t i = 0; i < program.size(); ++i) {
        toRaw.push_back(program[i] / raw[i]);
        toIdeal.push_back(program[i] / std::max(1.0, ideal[i]));
    }
    const double target = 0.95 * std::min(kRequestedTopRate, rawRate);
    report_.value("program_clicks_per_s", rate);
    report_.value("raw_xtest_clicks_per_s", rawRate);
    report_.value("ideal_paced_clicks_per_s", idealRate);
    report_.value("program_to_raw_ratio", median(toRaw));
    report_.value("program_to_ideal_ratio", median(toIdeal));
    report_.row({"delivered clicks/s at rate 5000 (median of 3 × 3 s)", grouped(rate) + " /s",
                 "raw XTest loop " + grouped(rawRate) + " /s (" + fmt("%.2f", median(toRaw)) + "×); ideal 1 ms clicker " +
                     grouped(idealRate) + " /s (" + fmt("%.2f", median(toIdeal)) + "×); xdotool " + grouped(xdo) + " /s (" +
                     fmt("%.0f", rate / std::max(1.0, xdo)) + "×); a bare 1 ms sleeper meanwhile woke ≥ 1 ms late on " +
                     fmt("%.1f %%", median(missed)) + " of ticks",
                 "≥ 0.95 × min(63,000, raw) = " + grouped(target) + " /s", yesNo(rate >= target)});
    report_.value("program_cpu_us_per_click", median(cpuUs));
    report_.row({"program CPU per delivered click", fmt("%.2f µs", median(cpuUs)),
                 fmt("%.0f %% of a core", median(cpuUs) * rate / 1e4), "≤ 2 µs", yesNo(median(cpuUs) <= 2.0)});
}

Bench::Stops Bench::measureStops(int repetitions) {
    std::vector<double> ms, serverMs, fromServerMs, afterKey;
    for (int i = 0; i < repetitions; ++i) {
        user_.clickControl("Button2");
        // A loaded machine may take a while to start.
        for (int waited = 0; waited < 5000 && counter_.count().left == 0; waited += 50) sleepMs(50);
        sleepMs(500);
        const CounterClient::Count running = counter_.reset();
        if (running.left == 0) throw std::runtime_error("no clicks before Ctrl+Z");
        const uint64_t keyNs = monotonicNs();
        const uint32_t keyServerMs = user_.ctrlKeyStamped('z');
        const CounterClient::Count after = counter_.waitQuiet(300);
        // No press after the key at all is a stop as fast as can be seen.
        const double latency = after.lastNs > keyNs ? static_cast<double>(after.lastNs - keyNs) / 1e6 : 0.0;
        ms.push_back(latency);
        // The same on the server's clock: without the counter's own delay
        // in reading what the server sent it.
        serverMs.push_back(std::max(0.0, static_cast<double>(static_cast<int32_t>(after.lastServerMs - keyServerMs))));
        // On the counter's clock again, but from when the server took the key
        // (its time stamp, both clocks being the monotonic one): without the
        // key's own way into the server, which a server busy clicking on a
        // loaded machine stretches. The stamp is whole milliseconds, cut
        // down, so this errs long by up to 1 ms.
        const double lastMs = static_cast<double>(after.lastNs) / 1e6;
        fromServerMs.push_back(after.lastNs > keyNs ? std::max(0.0, lastMs - static_cast<double>(keyServerMs)) : 0.0);
        // How much the server still had to do, or was still sent, when it
        // took the key: a whole round of clicks, or a pass's last few.
        const std::vector<PressRecord> presses = counter_.take(scratch_);
        afterKey.push_back(static_cast<double>(std::count_if(presses.begin(), presses.end(), [&](const PressRecord& p) {
            return static_cast<int32_t>(p.serverMs - keyServerMs) > 0;
        })));
    }
    return {median(ms),
            percentile(ms, 95),
            *std::max_element(ms.begin(), ms.end()),
            percentile(serverMs, 95),
            percentile(fromServerMs, 95),
            percentile(afterKey, 95),
            *std::max_element(afterKey.begin(), afterKey.end())};
}

void Bench::stopLatency(const std::string& label, int repetitions) {
    const Stops s = measureStops(repetitions);
    report_.value(label + "stop_latency_ms_p50", s.p50);
    report_.value(label + "stop_latency_ms_p95", s.p95);
    report_.value(label + "stop_latency_ms_max", s.max);
    report_.value(label + "stop_latency_server_clock_ms_p95", s.serverP95);
    report_.row({label.empty() ? "Ctrl+Z to last click at rate 5000 (p95 of 20)"
                               : "after the soak: Ctrl+Z to last click (p95 of 20)",
                 fmt("%.1f ms", s.p95),
                 "median " + fmt("%.1f ms", s.p50) + ", max " + fmt("%.1f ms", s.max) + "; on the server's clock p95 " +
                     fmt("%.0f ms", s.serverP95),
                 "≤ 20 ms", yesNo(s.p95 <= 20)});
}

// Clicks the counter reads per second while the program runs at its rate,
// and the program's CPU per click; the program is started and stopped here.
Bench::TopRate Bench::measureTopRate(int ms, CounterClient& counter) {
    user_.clickControl("Button2");
    sleepMs(500);
    if (counter.reset().left == 0) throw std::runtime_error("the program's clicks do not reach the counter");
    const bench::ProcSample before = bench::sampleProcess(program_.pid());
    const uint64_t from = monotonicNs();
    sleepMs(ms);
    const bench::ProcSample after = bench::sampleProcess(program_.pid());
    const uint64_t to = monotonicNs();
    const std::vector<uint64_t> left = timesOf(counter.take(scratch_), 1);
    user_.ctrlKey('z');
    counter.waitQuiet(300);
    const long clicks = countIn(left, from, to);
    const double seconds = static_cast<double>(to - from) / 1e9;
    return {static_cast<double>(clicks) / seconds,
            static_cast<double>(after.cpuNs - before.cpuNs) / 1000.0 / static_cast<double>(std::max(1L, clicks)),
            static_cast<double>(after.sleeps - before.sleeps) / seconds};
}

// What a stop leaves queued in the X server, with the program's fence after
// each round of input and without it (ZEMBRUL_X11_UNBOUNDED_QUEUE=1), on
// the quiet machine and with two busy loops on two cores, in one run. The
// top rate and its CPU swing by a third from one 3 s window to the next, so
// the two builds take three alternating turns and the medians are compared.
// The counter is the stopwatch and runs at the busy loops' priority, as
// the user's programs do: under load its clock includes its own wait for a
// core, which the server's clock (the press's time stamp) does not.
void Bench::serverQueue() {
    struct Variant {
        const char* name;
        std::vector<std::string> environment;
    };
    const Variant variants[] = {{"bounded", {}}, {"unbounded", {"ZEMBRUL_X11_UNBOUNDED_QUEUE=1"}}};
    constexpr int kTurns = 3;
    for (const bool loaded : {false, true}) {
        std::vector<Child> busy;
        if (loaded)
            for (int i = 0; i < 2; ++i) busy.emplace_back(std::vector<std::string>{"sh", "-c", "while :; do :; done"}, false);
        const std::string load = loaded ? "two busy loops" : "quiet";
        // The way of a request into the server with nothing clicking, as the
        // stops' keys take it: what the load alone adds to a key. The rest
        // of a stop's time before the server takes the key (the stop's two
        // figures from the key's sending and from its taking) is the server
        // running behind while it clicks.
        std::vector<double> way;
        for (int i = 0; i < 40; ++i) {
            const uint64_t sentNs = monotonicNs();
            way.push_back(std::max(0.0, static_cast<double>(user_.serverTime()) - static_cast<double>(sentNs) / 1e6));
            sleepMs(25);
        }
        report_.value(std::string("key_into_server_ms_p95_") + (loaded ? "loaded" : "quiet"), percentile(way, 95));
        report_.row({"a request's way into the server, nothing clicking, " + load + " (p95 of 40)",
                     fmt("%.1f ms", percentile(way, 95)), "median " + fmt("%.1f ms", median(way)), "—", "—"});
        std::vector<double> clicks[2], cpu[2], sleeps[2];
        Stops stops[2];
        for (int turn = 0; turn < kTurns; ++turn)
            for (int v = 0; v < 2; ++v) {
                launch(variants[v].environment);
                recordPoint('q');
                user_.typeInto("edt1", "5000");
                const TopRate r = measureTopRate(3000, counter_);
                clicks[v].push_back(r.clicksPerS);
                cpu[v].push_back(r.cpuUsPerClick);
                sleeps[v].push_back(r.sleepsPerS);
                if (turn == 0) stops[v] = measureStops(20);
            }
        for (int v = 0; v < 2; ++v) {
            const Stops& s = stops[v];
            const std::string key = std::string(variants[v].name) + (loaded ? "_loaded_" : "_quiet_");
            report_.value(key + "clicks_per_s", median(clicks[v]));
            report_.value(key + "cpu_us_per_click", median(cpu[v]));
            report_.value(key + "sleeps_per_s", median(sleeps[v]));
            report_.value(key + "stop_latency_ms_p95", s.p95);
            report_.value(key + "stop_latency_from_server_taking_key_ms_p95", s.fromServerP95);
            report_.value(key + "stop_latency_server_clock_ms_p95", s.serverP95);
            report_.value(key + "presses_after_key_p95", s.afterKeyP95);
            const bool bounded = v == 0;
            report_.row({std::string("Ctrl+Z to last press at rate 5000, ") + variants[v].name + ", " + load +
                             " (p95 of 20)",
                         fmt("%.1f ms", s.p95),
                         "median " + fmt("%.1f ms", s.p50) + ", max " + fmt("%.1f ms", s.max) +
                             "; from the server's taking the key p95 " + fmt("%.1f ms", s.fromServerP95) +
                             "; server's clock p95 " + fmt("%.0f ms", s.serverP95) + "; presses stamped after the key p95 " +
                             fmt("%.0f", s.afterKeyP95) + ", most " + fmt("%.0f", s.afterKeyMax) + "; " +
                             grouped(median(clicks[v])) + " clicks/s, " + fmt("%.2f µs", median(cpu[v])) +
                             " CPU per click, " + grouped(median(sleeps[v])) + " sleeps/s (medians of " +
                             std::to_string(kTurns) + " turns)",
                         bounded && loaded ? "≤ 5 ms" : "—",
                         bounded && loaded ? yesNo(s.p95 <= 5) : "—"});
        }
        const double rateRatio = median(clicks[0]) / std::max(1.0, median(clicks[1]));
        const double cpuRatio = median(cpu[0]) / std::max(1e-9, median(cpu[1]));
        report_.row({"bounded against unbounded, " + load, fmt("%.2f×", rateRatio) + " the clicks/s",
                     fmt("%.2f×", cpuRatio) + " the CPU per click", "≥ 0.95× clicks/s, CPU within 10 %",
                     yesNo(rateRatio >= 0.95 && cpuRatio <= 1.10)});
    }
}

// The top rate with a window manager running (openbox, which grabs the
// buttons of the windows it frames), against none, in the same run: what
// waiting for a point's buttons before the pointer leaves it costs.
void Bench::underAWindowManager() {
    // A counter of its own that a window manager frames, away from the other.
    CounterClient managed(options_.counter, 60, 560, kCounterW, kCounterH, true);
    auto topRateOnTheManagedCounter = [&] {
        launch();
        sleepMs(1000);  // framed, placed and focused
        user_.clickControl("btn6");
        int x = 0, y = 0;
        user_.centreOf(managed.window(), x, y);
        user_.moveTo(x, y);
        user_.sync();
        user_.ctrlKey('q');
        sleepMs(200);
        user_.typeInto("edt1", "5000");
        return measureTopRate(3000, managed);
    };
    const TopRate bare = topRateOnTheManagedCounter();
    windowManager_ = Child({"openbox", "--sm-disable"}, false);
    sleepMs(2000);
    const TopRate framed = topRateOnTheManagedCounter();
    program_ = Child();
    windowManager_ = Child();
    sleepMs(500);
    report_.value("openbox_clicks_per_s", framed.clicksPerS);
    report_.value("no_manager_clicks_per_s", bare.clicksPerS);
    report_.row({"clicks/s at rate 5000 on a framed window under openbox (3 s)", grouped(framed.clicksPerS) + " /s",
                 "the same window with no manager " + grouped(bare.clicksPerS) + " /s (" +
                     fmt("%.2f×", framed.clicksPerS / std::max(1.0, bare.clicksPerS)) + "); CPU per click " +
                     fmt("%.2f", framed.cpuUsPerClick) + " against " + fmt("%.2f µs", bare.cpuUsPerClick),
                 "—", "—"});
}

void Bench::pacing() {
    // A right-click point: passes click button 3 while the burst timers
    // (on from rate 501) click button 1, so the counter tells them apart.
    recordPoint('w');
    struct Run {
        std::string name;
        int rate;          // passes per second requested
        bool fixedSecond;  // the "every N seconds" schedule with N = 1
    };
    const Run runs[] = {{"rate 10", 10, false}, {"rate 100", 100, false}, {"rate 1000", 1000, false},
                        {"every 1 s", 1, true}};
    for (const Run& run : runs) {
        if (run.fixedSecond) {
            user_.clickControl("rb2", true);
            user_.typeInto("edt2", "1");
            user_.clickControl("Button2");
        } else {
            startAtRate(run.rate);
        }
        counter_.reset();
        const uint64_t from = monotonicNs();
        // Sleeping on the run's own period meanwhile shows what the machine
        // does to any timer at the same moment.
        const int periodUs = 1000000 / run.rate;
        const std::vector<double> late = bench::wakeupLateness(10000 + 1000 / run.rate + 200, periodUs);
        const std::vector<PressRecord> presses = counter_.take(scratch_);
        stopByHotKey();
        if (run.fixedSecond) user_.clickControl("rb1", true);

        // Each pass double-clicks the one point: pass k begins at right press 2k.
        const std::vector<uint64_t> right = timesOf(presses, 3);
        std::vector<uint64_t> passes;
        for (size_t i = 0; i < right.size(); i += 2) passes.push_back(right[i]);
        if (passes.size() < 3) throw std::runtime_error("too few passes at " + run.name);
        const double span = static_cast<double>(passes.back() - passes.front()) / 1e9;
        const double measured = static_cast<double>(passes.size() - 1) / span;
        const double errorPct = 100.0 * (measured - run.rate) / run.rate;
        std::string key = run.name;
        std::replace(key.begin(), key.end(), ' ', '_');
        report_.value("passes_per_s_" + key, measured);
        report_.value("pacing_error_pct_" + key, errorPct);
        report_.series("pass clicks, " + run.name, right, from, from + 10000000000ull, 1000);

        std::string extra = std::to_string(passes.size()) + " passes in " + fmt("%.1f s", span);
        const double missed = 100.0 * static_cast<double>(std::count_if(late.begin(), late.end(), [&](double l) {
                                  return l >= periodUs / 1000.0;
                              })) / static_cast<double>(late.size());
        report_.value("machine_missed_ticks_pct_" + key, missed);
        if (missed > 0) extra += "; a bare sleeper on the same period missed " + fmt("%.1f %%", missed) + " of ticks";
        if (run.rate == 1000) {
            const std::vector<uint64_t> left = timesOf(presses, 1);
            const double burst = left.size() < 2 ? 0.0
                                                 : static_cast<double>(left.size() - 1) /
                                                       (static_cast<double>(left.back() - left.front()) / 1e9);
            report_.value("burst_clicks_per_s_rate_1000", burst);
            extra += "; burst clicks " + grouped(burst) + " /s of 9,000 requested";
        }
        report_.row({"passes/s, " + run.name + " (10 s)", fmt("%.2f /s", measured) + " (" + fmt("%+.2f %%", errorPct) + ")",
                     extra, "within 1 %", yesNo(std::fabs(errorPct) <= 1.0)});

        if (run.rate == 100) {
            // Deviation of each gap between passes from the 10 ms period, on
            // the counter's clock and, as a check, on the server's.
            std::vector<double> dev, devServer;
            std::vector<uint32_t> serverMs;
            for (const PressRecord& p : presses)
                if (p.button == 3) serverMs.push_back(p.serverMs);
            for (size_t i = 1; i < passes.size(); ++i)
                dev.push_back(std::fabs(static_cast<double>(passes[i] - passes[i - 1]) / 1e6 - 10.0));
            for (size_t i = 2; i < serverMs.size(); i += 2)
                devServer.push_back(std::fabs(static_cast<double>(serverMs[i] - serverMs[i - 2]) - 10.0));
            const double p99 = percentile(dev, 99);
            report_.value("jitter_ms_p99_rate_100", p99);
            report_.value("jitter_ms_p99_rate_100_server_clock", percentile(devServer, 99));
            report_.value("machine_wakeup_lateness_ms_p99_rate_100", percentile(late, 99));
            report_.row({"pass gap deviation at rate 100, p99", fmt("%.2f ms", p99),
                         "median " + fmt("%.2f ms", median(dev)) + "; on the server's 1 ms clock p99 " +
                             fmt("%.0f ms", percentile(devServer, 99)) + "; a bare 10 ms sleeper meanwhile woke late by p99 " +
                             fmt("%.2f ms", percentile(late, 99)),
                         "≤ 2 ms", yesNo(p99 <= 2.0)});
        }
    }
}

void Bench::idle() {
    user_.ctrlKey('z');
    sleepMs(1000);
    const bench::ProcSample before = bench::sampleProcess(program_.pid());
    long rssMax = before.rssKb;
    const uint64_t from = monotonicNs();
    for (int i = 0; i < 30; ++i) {
        sleepMs(1000);
        rssMax = std::max(rssMax, bench::sampleProcess(program_.pid()).rssKb);
    }
    const bench::ProcSample after = bench::sampleProcess(program_.pid());
    const double share = static_cast<double>(after.cpuNs - before.cpuNs) / static_cast<double>(monotonicNs() - from);
    report_.value("idle_cpu_pct", share * 100.0);
    report_.value("idle_rss_kb_max", static_cast<double>(rssMax));
    report_.row({"idle CPU, stopped (30 s)", fmt("%.2f %% of a core", share * 100.0),
                 fmt("%.0f ms", static_cast<double>(after.cpuNs - before.cpuNs) / 1e6) + " CPU in 30 s", "≤ 0.5 %",
                 yesNo(share <= 0.005)});
    report_.row({"idle RSS, stopped (max over 30 s)", fmt("%.1f MB", static_cast<double>(rssMax) / 1024.0),
                 "after the runs above", "≤ 15 MB", yesNo(rssMax <= 15 * 1024)});
}

int Bench::runMain() {
    std::printf("zembrul bench: %ld cores\n", sysconf(_SC_NPROCESSORS_ONLN));
    auto part = [&](const char* name) { return options_.only.empty() || options_.only == name; };
    if (part("startup")) startup();
    else launch();
    if (part("top")) {
        throughput();
        stopLatency("", 20);
    }
    if (part("queue")) serverQueue();
    if (part("wm")) underAWindowManager();
    // Those two started programs of their own: a fresh one for the rest.
    if ((part("queue") || part("wm")) && (part("pacing") || part("idle"))) launch();
    if (part("pacing")) pacing();
    if (part("idle")) idle();
    if (program_.pid() > 0 && !program_.alive()) throw std::runtime_error("the program ended during the bench");
    report_.print();
    report_.write(options_.out, options_.only.empty() ? "bench" : "bench-" + options_.only);
    return 0;
}

// 200 right-click points at the 1 ms rate: every pass must visit them all in
// the recorded order, twice each, with no pass starting inside another.
bool Bench::nestingLoad() {
    constexpr int kColumns = 20, kRows = 10, kStep = 20, kSeconds = 60;
    auto indexAt = [&](int x, int y) {
        const int c = (x - kStep / 2) / kStep, r = (y - kStep / 2) / kStep;
        if ((x - kStep / 2) % kStep || (y - kStep / 2) % kStep || c >= kColumns || r >= kRows) return -1;
        return r * kColumns + c;
    };
    user_.clickControl("btn6");
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c) {
            user_.moveTo(kCounterX + kStep / 2 + c * kStep, kCounterY + kStep / 2 + r * kStep);
            user_.sync();
            user_.ctrlKey('w');
            sleepMs(40);  // handled before the pointer moves on
        }
    sleepMs(300);
    startAtRate(1000);
    counter_.reset();
    const uint64_t from = monotonicNs();
    long expected = 0;  // position in the sequence 0,0,1,1,...,199,199
    long breaks = 0, passes = 0, stray = 0, presses = 0;
    long stackMin = LONG_MAX, stackMax = 0;
    std::vector<uint64_t> allRight;
    for (int s = 0; s < kSeconds; ++s) {
        sleepMs(1000);
        const bench::ProcSample ps = bench::sampleProcess(program_.pid());
        stackMin = std::min(stackMin, ps.stackKb);
        stackMax = std::max(stackMax, ps.stackKb);
        for (const PressRecord& p : counter_.take(scratch_)) {
            if (p.button != 3) continue;
            ++presses;
            allRight.push_back(p.receivedNs);
            const int index = indexAt(p.x, p.y);
            if (index < 0) {
                ++stray;
                continue;
            }
            if (index != expected / 2) {
                ++breaks;
                expected = index * 2;  // follow the sequence from where it went
            }
            if (++expected == kColumns * kRows * 2) {
                expected = 0;
                ++passes;
            }
        }
    }
    const double seconds = static_cast<double>(monotonicNs() - from) / 1e9;
    const uint64_t keyNs = monotonicNs();
    user_.ctrlKey('z');
    const CounterClient::Count after = counter_.waitQuiet(300);
    const double stopMs = after.lastNs > keyNs ? static_cast<double>(after.lastNs - keyNs) / 1e6 : 0.0;
    report_.series("200 points, rate 1000 (presses/s)", allRight, from, from + kSeconds * 1000000000ull, 1000);
    report_.value("nest_passes_per_s", static_cast<double>(passes) / seconds);
    report_.value("nest_order_breaks", static_cast<double>(breaks));
    report_.value("nest_stray_presses", static_cast<double>(stray));
    report_.value("nest_vmstk_kb_min", static_cast<double>(stackMin));
    report_.value("nest_vmstk_kb_max", static_cast<double>(stackMax));
    report_.value("nest_stop_ms", stopMs);
    const bool ok = passes > 0 && breaks == 0 && stray == 0 && stackMax == stackMin;
    report_.row({"200 points at 1 ms for 60 s: whole passes in order", std::to_string(passes) + " passes (" +
                     fmt("%.1f /s", static_cast<double>(passes) / seconds) + "), " + std::to_string(breaks) +
                     " out of order",
                 grouped(static_cast<double>(presses)) + " right presses; VmStk " + std::to_string(stackMin) + "–" +
                     std::to_string(stackMax) + " kB; Ctrl+Z after it: " + fmt("%.1f ms", stopMs),
                 "no pass inside another, stack flat", yesNo(ok)});
    return ok;
}

bool Bench::topRateSoak() {
    recordPoint('q');
    startAtRate(5000);
    const uint64_t from = monotonicNs();
    std::vector<std::pair<double, long>> rss;  // seconds, kB
    std::vector<uint64_t> sampleTimes;
    bool crashed = false;
    counter_.reset();
    uint64_t clicks = 0;
    for (int s = 5; s <= options_.soakSeconds; s += 5) {
        sleepMs(static_cast<int>(std::max<int64_t>(0, (static_cast<int64_t>(from) + s * 1000000000LL -
                                                      static_cast<int64_t>(monotonicNs())) / 1000000)));
        if (!program_.alive()) {
            crashed = true;
            break;
        }
        rss.emplace_back(s, bench::sampleProcess(program_.pid()).rssKb);
        const CounterClient::Count c = counter_.reset();
        clicks += c.left;
        report_.value("soak_rss_kb_at_" + std::to_string(s) + "s", static_cast<double>(rss.back().second));
        report_.value("soak_clicks_per_s_at_" + std::to_string(s) + "s", static_cast<double>(c.left) / 5.0);
    }
    const double seconds = static_cast<double>(monotonicNs() - from) / 1e9;
    long lo = LONG_MAX, hi = 0;
    for (const auto& [t, kb] : rss)
        if (t >= 60) {
            lo = std::min(lo, kb);
            hi = std::max(hi, kb);
        }
    const bool flat = !crashed && hi >= lo && hi - lo <= 1024;
    report_.value("soak_seconds", seconds);
    report_.value("soak_clicks_per_s", static_cast<double>(clicks) / seconds);
    report_.row({"soak at rate 5000: alive after " + fmt("%.0f s", seconds), crashed ? "crashed" : "alive",
                 grouped(static_cast<double>(clicks)) + " clicks, " + grouped(static_cast<double>(clicks) / seconds) +
                     " /s",
                 "no crash", yesNo(!crashed)});
    if (crashed) return false;
    report_.row({"soak: RSS after the first minute", fmt("%.1f", lo / 1024.0) + "–" + fmt("%.1f MB", hi / 1024.0),
                 "spread " + std::to_string(hi - lo) + " kB over " + std::to_string(rss.size()) + " samples",
                 "flat within 1 MB", yesNo(flat)});
    stopByHotKey();
    stopLatency("soak_", 20);
    return flat;
}

int Bench::runSoak() {
    std::printf("zembrul soak: %ld cores, %d s at the top rate\n", sysconf(_SC_NPROCESSORS_ONLN), options_.soakSeconds);
    launch();
    bool ok = nestingLoad();
    ok = topRateSoak() && ok;
    report_.print();
    report_.write(options_.out, "soak");
    ok = ok && report_.allMet();
    std::printf("\nsoak: %s\n", ok ? "passed" : "FAILED");
    return ok ? 0 : 1;
}

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) throw std::runtime_error(a + " needs a value");
            return argv[++i];
        };
        if (a == "--program") o.program = next();
        else if (a == "--counter") o.counter = next();
        else if (a == "--out") o.out = next();
        else if (a == "--only") o.only = next();
        else if (a == "--soak") {
            o.soak = true;
            if (i + 1 < argc && std::isdigit(static_cast<unsigned char>(argv[i + 1][0]))) o.soakSeconds = std::atoi(argv[++i]);
        } else throw std::runtime_error("unknown option " + a);
    }
    if (o.program.empty() || o.counter.empty() || o.out.empty())
        throw std::runtime_error("usage: zembrul_bench --program EXE --counter EXE --out DIR [--soak [SECONDS] | --only PART]");
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const Options options = parse(argc, argv);
        Bench bench(options);
        return options.soak ? bench.runSoak() : bench.runMain();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zembrul_bench: %s\n", e.what());
        return 1;
    }
}
