/*
 * Drives a Wayland session from the outside for tests: it injects pointer and key input, starts
 * and watches programs, and checks the results. Input goes out over the pointer's and keyboard's
 * own Wayland connections, with round trips where a test must know the compositor has processed
 * it. Window checks instead open a short-lived X11 connection per call and search the window tree
 * by title. Child processes share one set of spawn and wait helpers, where a pid is collected once
 * and later waits on it find nothing. A relay thread can sit between a program and the compositor
 * to cut or stall their link, while counter processes report the presses they receive through a
 * text file that is parsed afresh on each query.
 */
#include "wayland_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <wayland-client.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "fake-input-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"

extern char** environ;

namespace wayland_test {

namespace {

// One output's logical place and size, filled by the listener below. The listener holds this
// object's address, so a box must not move in memory while its proxy lives.
struct OutputBox {
    zxdg_output_v1* xdg = nullptr;
    int x = 0, y = 0, w = 0, h = 0;
    std::string name;
};

void onPosition(void* d, zxdg_output_v1*, int32_t x, int32_t y) {
    static_cast<OutputBox*>(d)->x = x, static_cast<OutputBox*>(d)->y = y;
}
void onSize(void* d, zxdg_output_v1*, int32_t w, int32_t h) {
    static_cast<OutputBox*>(d)->w = w, static_cast<OutputBox*>(d)->h = h;
}
void onDone(void*, zxdg_output_v1*) {}
void onName(void* d, zxdg_output_v1*, const char* name) { static_cast<OutputBox*>(d)->name = name; }
void onDescription(void*, zxdg_output_v1*, const char*) {}
const zxdg_output_v1_listener outputListener = {onPosition, onSize, onDone, onName, onDescription};

}  // namespace

// What the compositor announced, plus the bounding box of its outputs. The registry listener and
// the output listeners write here whenever the connection dispatches events, which is during the
// round trips.
struct TestPointer::Layout {
    zwlr_virtual_pointer_manager_v1* manager = nullptr;
    org_kde_kwin_fake_input* fake = nullptr;
    zxdg_output_manager_v1* xdgOutputs = nullptr;
    std::vector<wl_output*> outputs;
    std::vector<OutputBox> boxes;
    int x = 0, y = 0, w = 0, h = 0;

    // Takes the smallest rectangle round all outputs. Boxes at x -1280 (1280 wide) and x 0 (1920
    // wide) give x = -1280 and w = 1920 - (-1280) = 3200. The origin may be negative, which is why
    // moveNow subtracts it.
    void measure() {
        int x0 = INT_MAX, y0 = INT_MAX, x1 = INT_MIN, y1 = INT_MIN;
        for (const OutputBox& b : boxes) {
            x0 = std::min(x0, b.x), y0 = std::min(y0, b.y);
            x1 = std::max(x1, b.x + b.w), y1 = std::max(y1, b.y + b.h);
        }
        x = x0, y = y0, w = x1 - x0, h = y1 - y0;
    }
};

namespace {
// Runs once per announced global, during a round trip. Version 2 of the xdg-output manager is
// needed for outputs to send their name, which outputs() reports.
void onGlobal(void* data, wl_registry* r, uint32_t name, const char* interface, uint32_t) {
    auto* l = static_cast<TestPointer::Layout*>(data);
    const std::string i = interface;
    if (i == zwlr_virtual_pointer_manager_v1_interface.name)
        l->manager = static_cast<zwlr_virtual_pointer_manager_v1*>(
            wl_registry_bind(r, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
    else if (i == zxdg_output_manager_v1_interface.name)
        l->xdgOutputs =
            static_cast<zxdg_output_manager_v1*>(wl_registry_bind(r, name, &zxdg_output_manager_v1_interface, 2));
    else if (i == org_kde_kwin_fake_input_interface.name)
        l->fake = static_cast<org_kde_kwin_fake_input*>(wl_registry_bind(r, name, &org_kde_kwin_fake_input_interface, 4));
    else if (i == wl_output_interface.name)
        l->outputs.push_back(static_cast<wl_output*>(wl_registry_bind(r, name, &wl_output_interface, 2)));
}
void onGlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener registryListener = {onGlobal, onGlobalRemove};
}  // namespace

TestPointer::TestPointer() : layout_(new Layout) {
    display_ = wl_display_connect(nullptr);
    if (!display_) return;
    registry_ = wl_display_get_registry(display_);
    wl_registry_add_listener(registry_, &registryListener, layout_);
    // The first round trip brings the globals; without it the test on the next line would find
    // nothing bound.
    wl_display_roundtrip(display_);
    if ((!layout_->manager && !layout_->fake) || !layout_->xdgOutputs) return;
    // Sized once, before any address is handed to a listener: growing the vector later could move
    // the boxes and leave the listeners writing to freed memory.
    layout_->boxes.resize(layout_->outputs.size());
    for (size_t k = 0; k < layout_->outputs.size(); ++k) {
        layout_->boxes[k].xdg = zxdg_output_manager_v1_get_xdg_output(layout_->xdgOutputs, layout_->outputs[k]);
        zxdg_output_v1_add_listener(layout_->boxes[k].xdg, &outputListener, &layout_->boxes[k]);
    }
    // The second round trip delivers each output's position, size and name, which measure needs.
    wl_display_roundtrip(display_);
    layout_->measure();
    // The virtual pointer wins when both protocols are offered. fake_ is set only in the other
    // branch, and since chord depends on it, key chords work only there.
    if (layout_->manager) {
        pointer_ = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(layout_->manager, nullptr);
    } else {
        fake_ = layout_->fake;
        org_kde_kwin_fake_input_authenticate(fake_, "zembrul tests", "moves the pointer for the tests");
    }
    wl_display_roundtrip(display_);
}

// Returns the outputs from left to right; those with an equal x come in no particular order. The
// round trip first takes in layout changes that are still on their way.
std::vector<OutputPlace> TestPointer::outputs() const {
    wl_display_roundtrip(display_);
    std::vector<OutputPlace> out;
    for (const OutputBox& b : layout_->boxes) out.push_back({b.name, b.x, b.y, b.w, b.h});
    std::sort(out.begin(), out.end(), [](const OutputPlace& a, const OutputPlace& b) { return a.x < b.x; });
    return out;
}

// The constructor can return early, hence the null checks. fake_ is a second name for
// layout_->fake and is destroyed through the latter alone. layout_ goes last because the loops
// read it.
TestPointer::~TestPointer() {
    // Every proxy goes before the connection; the client library frees none.
    if (pointer_) zwlr_virtual_pointer_v1_destroy(pointer_);
    for (OutputBox& b : layout_->boxes)
        if (b.xdg) zxdg_output_v1_destroy(b.xdg);
    for (wl_output* o : layout_->outputs) wl_output_destroy(o);
    if (layout_->xdgOutputs) zxdg_output_manager_v1_destroy(layout_->xdgOutputs);
    if (layout_->manager) zwlr_virtual_pointer_manager_v1_destroy(layout_->manager);
    if (layout_->fake) org_kde_kwin_fake_input_destroy(layout_->fake);
    if (registry_) wl_registry_destroy(registry_);
    if (display_) wl_display_disconnect(display_);
    delete layout_;
}

void TestPointer::move(int x, int y) {
    // Outputs may have changed place or size since: ask first.
    wl_display_roundtrip(display_);
    layout_->measure();
    moveNow(x, y);
    wl_display_roundtrip(display_);
}

// Only queues the motion, using the box from the last measure. The fake input takes layout
// coordinates as they are, while the virtual pointer wants an offset within an extent: with the
// layout at x = -1280 and 3200 wide, x = 100 is sent as 1380 of 3200. The frame event closes the
// group of pointer events.
void TestPointer::moveNow(int x, int y) {
    if (fake_) {
        org_kde_kwin_fake_input_pointer_motion_absolute(fake_, wl_fixed_from_int(x), wl_fixed_from_int(y));
    } else {
        zwlr_virtual_pointer_v1_motion_absolute(pointer_, static_cast<uint32_t>(nowMs()), x - layout_->x,
                                                y - layout_->y, layout_->w, layout_->h);
        zwlr_virtual_pointer_v1_frame(pointer_);
    }
}

void TestPointer::click(int x, int y) {
    move(x, y);
    // XWayland loses a press that comes with the motion onto its window.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    for (uint32_t state : {WL_POINTER_BUTTON_STATE_PRESSED, WL_POINTER_BUTTON_STATE_RELEASED}) leftButton(state);
    wl_display_roundtrip(display_);
}

// Sends one half of a click, so that a test can hold a button down and move in between. The round
// trip means the compositor has processed it on return.
void TestPointer::press(unsigned code, bool down) {
    button(code, down ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED);
    wl_display_roundtrip(display_);
}

// Presses the keys in the order given and releases them in reverse, so a modifier listed first is
// held round the rest: {29, 30} sends 29 down, 30 down, 30 up, 29 up. Returns false without
// sending anything when there is no fake input.
bool TestPointer::chord(std::initializer_list<unsigned> evdevCodes) {
    if (!fake_) return false;
    for (unsigned code : evdevCodes) org_kde_kwin_fake_input_keyboard_key(fake_, code, WL_KEYBOARD_KEY_STATE_PRESSED);
    for (auto it = std::rbegin(evdevCodes); it != std::rend(evdevCodes); ++it)
        org_kde_kwin_fake_input_keyboard_key(fake_, *it, WL_KEYBOARD_KEY_STATE_RELEASED);
    wl_display_roundtrip(display_);
    return true;
}

// Selects all, deletes, then types. A character that is not a digit throws only when it is
// reached, after the old text and the digits before it have been dealt with.
bool TestPointer::replaceText(const std::string& digits) {
    constexpr unsigned kCtrl = 29, kA = 30, kBackSpace = 14, k1 = 2, k0 = 11;  // evdev codes
    if (!chord({kCtrl, kA}) || !chord({kBackSpace})) return false;
    for (char c : digits) {
        if (c < '0' || c > '9') throw std::runtime_error("the test keyboard types digits only");
        // The digit row runs 1 to 9 and then 0, so '1' is code 2, '9' is 2 + 8 = 10, and '0' needs
        // its own case, 11.
        chord({c == '0' ? k0 : k1 + static_cast<unsigned>(c - '1')});
    }
    return true;
}

void TestPointer::button(uint32_t code, uint32_t state) {
    if (fake_) {
        org_kde_kwin_fake_input_button(fake_, code, state);
    } else {
        zwlr_virtual_pointer_v1_button(pointer_, static_cast<uint32_t>(nowMs()), code, state);
        zwlr_virtual_pointer_v1_frame(pointer_);
    }
}

// Sends a burst of input each millisecond for durationMs and returns how many bursts were sent,
// which can be fewer than the milliseconds asked for on a busy machine. Motions use the layout as
// last measured, since nothing here measures it again.
long TestPointer::pacedClicks(int durationMs, int clicksPerTick, const std::vector<PassPoint>& pass, bool skipLate) {
    timespec next{};
    clock_gettime(CLOCK_MONOTONIC, &next);
    const int64_t end = nowMs() + durationMs;
    long ticks = 0;
    while (nowMs() < end) {
        // Each point gets the motion and then two press and release pairs, before the left clicks
        // of the tick. The left clicks therefore land on the last point of the pass, or wherever
        // the pointer already was when the pass is empty.
        for (const PassPoint& p : pass) {
            moveNow(p.x, p.y);
            for (int k = 0; k < 2; ++k)
                for (uint32_t state : {WL_POINTER_BUTTON_STATE_PRESSED, WL_POINTER_BUTTON_STATE_RELEASED})
                    button(p.button, state);
        }
        for (int k = 0; k < clicksPerTick; ++k)
            for (uint32_t state : {WL_POINTER_BUTTON_STATE_PRESSED, WL_POINTER_BUTTON_STATE_RELEASED}) {
                leftButton(state);
                // libwayland gives the connection up when its buffer fills
                // while the socket is full: hand it over early, waiting.
                if (k % 32 == 31) flushWaiting();
            }
        flushWaiting();
        ++ticks;
        // The due time advances by exactly one millisecond from the previous due time, not from
        // now, so the time spent sending does not add up as drift. Nanoseconds carry into seconds
        // at one thousand million.
        next.tv_nsec += 1000000;
        if (next.tv_nsec >= 1000000000) next.tv_nsec -= 1000000000, ++next.tv_sec;
        // Without skipLate, a late loop finds its due times already past and sends the missed
        // ticks back to back. With it, due times more than a millisecond old are dropped: due at
        // 5.0 ms and now at 8.5 ms, the due time moves to 8.0 ms and only that one tick is made
        // up.
        if (skipLate) {
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            while (now.tv_sec > next.tv_sec || (now.tv_sec == next.tv_sec && now.tv_nsec > next.tv_nsec + 1000000)) {
                next.tv_nsec += 1000000;
                if (next.tv_nsec >= 1000000000) next.tv_nsec -= 1000000000, ++next.tv_sec;
            }
        }
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
    }
    // Waits until the compositor has processed the whole burst, so a caller can look at the
    // results straight away.
    wl_display_roundtrip(display_);
    return ticks;
}

// Repeats the flush for as long as the socket is full, waiting up to a second at a time for room.
// Any other error ends the loop and is not reported here.
void TestPointer::flushWaiting() {
    while (wl_display_flush(display_) < 0 && errno == EAGAIN) {
        pollfd p{wl_display_get_fd(display_), POLLOUT, 0};
        poll(&p, 1, 1000);
    }
}

namespace {

// zwp_virtual_keyboard_v1 and its manager, declared here: three requests
// and a destructor, no events.
extern const wl_interface virtualKeyboardInterface;
// One entry per message argument, null where the argument is not an object. The keyboard's
// requests share the four leading nulls, so none may have more than four arguments; the manager's
// request starts at entry 4, with the seat and the new keyboard.
const wl_interface* keyboardTypes[] = {nullptr, nullptr, nullptr, nullptr, &wl_seat_interface,
                                       &virtualKeyboardInterface};
const wl_message keyboardRequests[] = {
    {"keymap", "uhu", keyboardTypes},
    {"key", "uuu", keyboardTypes},
    {"modifiers", "uuuu", keyboardTypes},
    {"destroy", "", keyboardTypes},
};
// The 4 is the length of keyboardRequests and must change with it.
const wl_interface virtualKeyboardInterface = {"zwp_virtual_keyboard_v1", 1, 4, keyboardRequests, 0, nullptr};
const wl_message managerRequests[] = {{"create_virtual_keyboard", "on", keyboardTypes + 4}};
const wl_interface keyboardManagerInterface = {"zwp_virtual_keyboard_manager_v1", 1, 1, managerRequests, 0, nullptr};
// The library sends a request by its index in the interface's table, so these must stay in the
// order of keyboardRequests.
enum : uint32_t { kKeymap, kKey, kModifiers, kDestroy };

struct KeyboardGlobals {
    wl_seat* seat = nullptr;
    wl_proxy* manager = nullptr;
};
// Keeps the first seat announced and ignores others, so one proxy at most has to be freed
// afterwards.
void onKeyboardGlobal(void* data, wl_registry* r, uint32_t name, const char* interface, uint32_t) {
    auto* g = static_cast<KeyboardGlobals*>(data);
    if (std::string(interface) == wl_seat_interface.name && !g->seat)
        g->seat = static_cast<wl_seat*>(wl_registry_bind(r, name, &wl_seat_interface, 1));
    else if (std::string(interface) == keyboardManagerInterface.name)
        g->manager = static_cast<wl_proxy*>(wl_registry_bind(r, name, &keyboardManagerInterface, 1));
}
const wl_registry_listener keyboardRegistryListener = {onKeyboardGlobal, onGlobalRemove};

// A US layout, as the compositor compiles it from the system's rules.
const char kUsKeymap[] =
    "xkb_keymap {\n"
    "  xkb_keycodes { include \"evdev+aliases(qwerty)\" };\n"
    "  xkb_types { include \"complete\" };\n"
    "  xkb_compat { include \"complete\" };\n"
    "  xkb_symbols { include \"pc+us+inet(evdev)\" };\n"
    "};\n";
constexpr unsigned kKeyLeftCtrl = 29, kKeyA = 30, kKeyBackSpace = 14, kKey1 = 2, kKey0 = 11;
// The mask is 1 << 2 = 4, Control being the third bit counted from Shift.
constexpr unsigned kControlMask = 1u << 2;  // core modifier order: Shift, Lock, Control

}  // namespace

// Leaves keyboard_ null when the compositor lacks a seat or the protocol, or when the keymap
// cannot be handed over. The other methods use keyboard_ without testing it, except for the
// destructor.
TestKeyboard::TestKeyboard() {
    display_ = wl_display_connect(nullptr);
    if (!display_) return;
    // The registry listener keeps a pointer to this local, so the registry has to be destroyed
    // before the constructor returns; each path past this point does so.
    KeyboardGlobals g;
    wl_registry* registry = wl_display_get_registry(display_);
    wl_registry_add_listener(registry, &keyboardRegistryListener, &g);
    wl_display_roundtrip(display_);
    // Opcode 0 is the manager's only request. The null stands in the argument list where the new
    // object's id goes, which the library fills in.
    if (g.seat && g.manager) keyboard_ = wl_proxy_marshal_constructor(g.manager, 0, &virtualKeyboardInterface, g.seat, nullptr);
    // Only the keyboard is needed from here on; the client library frees
    // no proxy by itself.
    if (g.manager) wl_proxy_destroy(g.manager);
    if (g.seat) wl_seat_destroy(g.seat);
    wl_registry_destroy(registry);
    if (!keyboard_) return;
    // The keymap travels as a file descriptor, and an anonymous memory file needs no name on disk.
    // Its size counts the closing null byte, because sizeof a char array includes it and the
    // xkb_v1 format expects a null-terminated string.
    const int fd = memfd_create("zembrul-keymap", MFD_CLOEXEC);
    if (fd < 0 || write(fd, kUsKeymap, sizeof kUsKeymap) != static_cast<ssize_t>(sizeof kUsKeymap)) {
        if (fd >= 0) close(fd);
        wl_proxy_destroy(keyboard_);
        keyboard_ = nullptr;
        return;
    }
    wl_proxy_marshal(keyboard_, kKeymap, 1u /* xkb_v1 */, fd, static_cast<uint32_t>(sizeof kUsKeymap));
    // The library duplicates the descriptor when the request is queued, so this copy can go before
    // the request has been sent.
    close(fd);
    wl_display_roundtrip(display_);
}

// The destroy request tells the compositor, while wl_proxy_destroy frees only the client's side;
// the request has to come first because it needs the proxy.
TestKeyboard::~TestKeyboard() {
    if (keyboard_) {
        wl_proxy_marshal(keyboard_, kDestroy);
        wl_proxy_destroy(keyboard_);
    }
    if (display_) wl_display_disconnect(display_);
}

// Only queues the event; it reaches the compositor with a later flush or round trip on this
// connection.
void TestKeyboard::key(unsigned evdevCode, bool down) {
    wl_proxy_marshal(keyboard_, kKey, static_cast<uint32_t>(nowMs()), evdevCode,
                     down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
}

// The compositor takes a virtual keyboard's modifier state as told, not
// from its keys.
void TestKeyboard::modifiers(unsigned depressed) { wl_proxy_marshal(keyboard_, kModifiers, depressed, 0u, 0u, 0u); }

// The modifier state is raised before A and cleared before Backspace; left standing, it would make
// Backspace and the digits count as Control shortcuts. Everything is queued in order and one round
// trip at the end delivers it.
void TestKeyboard::replaceText(const std::string& digits) {
    key(kKeyLeftCtrl, true);
    modifiers(kControlMask);
    key(kKeyA, true);
    key(kKeyA, false);
    key(kKeyLeftCtrl, false);
    modifiers(0);
    key(kKeyBackSpace, true);
    key(kKeyBackSpace, false);
    for (char c : digits) {
        if (c < '0' || c > '9') throw std::runtime_error("the test keyboard types digits only");
        const unsigned code = c == '0' ? kKey0 : kKey1 + static_cast<unsigned>(c - '1');
        key(code, true);
        key(code, false);
    }
    wl_display_roundtrip(display_);
}

// Monotonic, so it is fit for deadlines and does not jump with the wall clock. 12 s and 345678901
// ns give 12345. Input requests carry only the low 32 bits.
int64_t nowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// A file that cannot be opened reads as an empty string, which the counter's queries rely on
// before the counter has written anything.
std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

namespace {
// Under a session that lifted the command's priority (ZEMBRUL_LIFTED, see
// scripts/lib/with-sway), what it starts goes back to the usual one, all
// but the click counters.
int spawnAt(std::vector<std::string> argv, const std::string& stderrFile, bool lifted);
}  // namespace

int spawn(const std::vector<std::string>& argv, const std::string& stderrFile) {
    return spawnAt(argv, stderrFile, false);
}

namespace {
// Takes argv by value because it may put a prefix in front: with ZEMBRUL_LIFTED set to 5, "prog"
// becomes "nice -n 5 prog". The program is looked up on PATH, its standard output is dropped and
// its standard error replaces the contents of stderrFile. Returns -1 when it cannot be started.
int spawnAt(std::vector<std::string> argv, const std::string& stderrFile, bool lifted) {
    const char* lift = std::getenv("ZEMBRUL_LIFTED");
    if (!lifted && lift && *lift) argv.insert(argv.begin(), {"nice", "-n", lift});
    // These pointers reach into argv's strings, so they are taken after the insertion above, which
    // can move the strings.
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}
}  // namespace

// Waits without a time limit. Returns the exit code, or -1 when the program did not start or was
// ended by a signal. Its standard error passes through a temporary file that is removed before
// returning.
int run(const std::vector<std::string>& argv, std::string* stderrText) {
    char name[] = "/tmp/zembrul-run.XXXXXX";
    int fd = mkstemp(name);
    close(fd);
    const int pid = spawn(argv, name);
    int status = -1;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        status = WEXITSTATUS(status);
    else
        status = -1;
    if (stderrText) *stderrText = readFile(name);
    unlink(name);
    return status;
}

// Allows 100 rounds of 20 ms, about two seconds, for a clean end before SIGKILL. The last waitpid
// collects a killed child; if alive has already collected it, the call fails at once and does no
// harm.
void stop(int pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    for (int k = 0; k < 100 && alive(pid); ++k) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (alive(pid)) kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// Asking has a side effect: a child that has ended is collected here and its exit code is lost, so
// a later waitExit on the same pid can only return -1.
bool alive(int pid) { return pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0; }

// The program's window as XWayland holds it: its client area's origin on
// the root window, which spans the layout in the same logical pixels. A
// window manager may have put it in a frame, so the search goes down.
namespace {
// Searches depth first and stops at the first match, leaving found untouched when there is none.
// The depth is the number of levels below w that may still be searched: 0 tests w alone.
bool findWindow(Display* d, Window w, const std::string& title, Atom netName, Atom utf8, int depth, Window& found) {
    Atom type;
    int format;
    unsigned long items, rest;
    unsigned char* value = nullptr;
    // The length 256 counts units of four bytes, so at most 1024 bytes of title are read and a
    // longer one cannot match. A window without the property yields no value, hence the null test
    // before the comparison.
    bool match = XGetWindowProperty(d, w, netName, 0, 256, False, utf8, &type, &format, &items, &rest, &value) ==
                     Success &&
                 value && std::string(reinterpret_cast<char*>(value), items) == title;
    if (value) XFree(value);
    if (match) {
        found = w;
        return true;
    }
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    if (depth == 0 || !XQueryTree(d, w, &root, &parent, &children, &count)) return false;
    for (unsigned k = 0; k < count && !match; ++k) match = findWindow(d, children[k], title, netName, utf8, depth - 1, found);
    if (children) XFree(children);
    return match;
}

int ignoreErrors(Display*, XErrorEvent*) { return 0; }

// The X11 window titled `title` on display `d`, 0 when there is none.
// Windows may go while the tree is walked (a box closing): the calls on
// them fail, which is no news.
Window windowTitled(Display* d, const std::string& title) {
    Window window = 0;
    // X errors arrive late and the handler is process-wide. This sync lets errors of earlier
    // requests reach the old handler; the one after the search draws in the search's own errors
    // while they are still ignored.
    XSync(d, False);
    const XErrorHandler previous = XSetErrorHandler(ignoreErrors);
    findWindow(d, DefaultRootWindow(d), title, XInternAtom(d, "_NET_WM_NAME", False), XInternAtom(d, "UTF8_STRING", False),
               3, window);
    XSync(d, False);
    XSetErrorHandler(previous);
    return window;
}

}  // namespace

bool windowOrigin(const std::string& title, int& x, int& y) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return false;
    Window child;
    const Window window = windowTitled(d, title);
    const bool found = window && XTranslateCoordinates(d, window, DefaultRootWindow(d), 0, 0, &x, &y, &child);
    XCloseDisplay(d);
    return found;
}

// IsViewable requires the window and all its ancestors to be mapped, so a window inside a hidden
// frame counts as not shown.
bool windowShown(const std::string& title) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return false;
    const Window window = windowTitled(d, title);
    XWindowAttributes a{};
    const bool shown = window && XGetWindowAttributes(d, window, &a) && a.map_state == IsViewable;
    XCloseDisplay(d);
    return shown;
}

// True once the window has been visible at one origin for 500 ms, so a timeout below that cannot
// succeed. INT_MIN stands for "not shown"; vanishing or moving restarts the count. A window first
// seen at 100 ms and moved at 300 ms settles at about 800 ms.
bool windowSettles(const std::string& title, std::chrono::milliseconds timeout) {
    int x = INT_MIN, y = INT_MIN;
    int64_t since = nowMs();
    return waitFor(
        [&] {
            int nx, ny;
            if (!windowShown(title) || !windowOrigin(title, nx, ny)) nx = ny = INT_MIN;
            if (nx != x || ny != y) x = nx, y = ny, since = nowMs();
            return x != INT_MIN && nowMs() - since >= 500;
        },
        timeout);
}

// Gives the pointer's place as the X server knows it, relative to the root window. False when
// there is no display or the pointer is on another X screen.
bool x11Pointer(int& x, int& y) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return false;
    Window root, child;
    int wx, wy;
    unsigned mask;
    const bool known = XQueryPointer(d, DefaultRootWindow(d), &root, &child, &x, &y, &wx, &wy, &mask);
    XCloseDisplay(d);
    return known;
}

unsigned long windowOf(const std::string& title) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return 0;
    const Window window = windowTitled(d, title);
    XCloseDisplay(d);
    return window;
}

// Tests the condition before the clock, so it is tried at least once even with a zero timeout. The
// clock is read only between tries, so a slow condition can overrun the deadline.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const int64_t deadline = nowMs() + timeout.count();
    while (!done()) {
        if (nowMs() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Returns -1 alike for a timeout, an end by signal and a pid that was already collected. On a
// timeout the process is left running.
int waitExit(int pid, std::chrono::milliseconds timeout) {
    int status = -1;
    const bool ended = waitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, timeout);
    return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool sway(const std::string& command) { return run({"swaymsg", command}) == 0; }

namespace {
// Like findWindow, but goes on through the siblings and adds up the visible matches. It does not
// go below a match, so a titled window inside another of the same title is not counted twice.
int countShown(Display* d, Window w, const std::string& title, Atom netName, Atom utf8, int depth) {
    Atom type;
    int format;
    unsigned long items, rest;
    unsigned char* value = nullptr;
    const bool match = XGetWindowProperty(d, w, netName, 0, 256, False, utf8, &type, &format, &items, &rest, &value) ==
                           Success &&
                       value && std::string(reinterpret_cast<char*>(value), items) == title;
    if (value) XFree(value);
    XWindowAttributes a{};
    if (match) return XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable ? 1 : 0;
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    if (depth == 0 || !XQueryTree(d, w, &root, &parent, &children, &count)) return 0;
    int n = 0;
    for (unsigned k = 0; k < count; ++k) n += countShown(d, children[k], title, netName, utf8, depth - 1);
    if (children) XFree(children);
    return n;
}
}  // namespace

// Returns -1 when the display cannot be opened, which a caller can tell from 0 windows.
int windowsShown(const std::string& title) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return -1;
    XSync(d, False);
    const XErrorHandler previous = XSetErrorHandler(ignoreErrors);
    const int n = countShown(d, DefaultRootWindow(d), title, XInternAtom(d, "_NET_WM_NAME", False),
                             XInternAtom(d, "UTF8_STRING", False), 3);
    XSync(d, False);
    XSetErrorHandler(previous);
    XCloseDisplay(d);
    return n;
}

// User plus system time in clock ticks, or -1 when the process is gone or the line is too short.
long cpuTicks(int pid) {
    // Fields 14 and 15 of /proc/PID/stat, after the command in parentheses.
    const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    // The command name may itself hold spaces and parentheses, so the last ')' is the one that
    // ends it. Skipping it and the space lands on field 3, where the count starts.
    const size_t end = stat.rfind(')');
    if (end == std::string::npos) return -1;
    std::istringstream in(stat.substr(end + 2));
    std::string field;
    long utime = -1, stime = -1;
    for (int k = 3; k <= 15 && in >> field; ++k) {
        if (k == 14) utime = std::stol(field);
        if (k == 15) stime = std::stol(field);
    }
    return utime < 0 || stime < 0 ? -1 : utime + stime;
}

namespace {
int listenOn(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
    // Binding fails on a path that exists, so a socket file left by an earlier run is removed
    // first.
    unlink(path.c_str());
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 8) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

int connectTo(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Passes one read's bytes and descriptors from `from` to `to`; false when
// either end has gone, or the relay ends while `to` has no room.
bool passOn(int from, int to, const std::atomic<bool>& ending) {
    char data[8192];
    // Descriptors travel as control data beside the bytes. The buffer has room for 28 of them per
    // message and is aligned so that it can be read as cmsghdr records.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 28)];
    iovec io{data, sizeof data};
    msghdr m{};
    m.msg_iov = &io;
    m.msg_iovlen = 1;
    m.msg_control = control;
    m.msg_controllen = sizeof control;
    const ssize_t n = recvmsg(from, &m, MSG_CMSG_CLOEXEC | MSG_DONTWAIT);
    // Nothing to read after all is no failure, so the link stays; a read of zero bytes below means
    // the other side closed.
    if (n < 0 && errno == EAGAIN) return true;
    if (n <= 0) return false;
    std::vector<int> fds;
    for (cmsghdr* c = CMSG_FIRSTHDR(&m); c; c = CMSG_NXTHDR(&m, c))
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS) {
            // The record's length includes its header. For one descriptor on 64-bit Linux that is
            // 20 - 16 = 4 bytes, so the count is 1.
            const size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            const int* p = reinterpret_cast<const int*>(CMSG_DATA(c));
            fds.insert(fds.end(), p, p + count);
        }
    alignas(cmsghdr) char outControl[CMSG_SPACE(sizeof(int) * 28)];
    bool ok = true;
    // The descriptors go with the first bytes sent; the rest follows as
    // room comes.
    for (ssize_t sent = 0; ok && sent < n;) {
        iovec out{data + sent, static_cast<size_t>(n - sent)};
        msghdr o{};
        o.msg_iov = &out;
        o.msg_iovlen = 1;
        // Attached to the first piece only; sending them again with a later piece would give the
        // receiver duplicates and shift the descriptors of later messages.
        if (sent == 0 && !fds.empty()) {
            o.msg_control = outControl;
            o.msg_controllen = CMSG_SPACE(sizeof(int) * fds.size());
            cmsghdr* c = CMSG_FIRSTHDR(&o);
            c->cmsg_level = SOL_SOCKET;
            c->cmsg_type = SCM_RIGHTS;
            c->cmsg_len = CMSG_LEN(sizeof(int) * fds.size());
            std::memcpy(CMSG_DATA(c), fds.data(), sizeof(int) * fds.size());
        }
        const ssize_t k = sendmsg(to, &o, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (k > 0) {
            sent += k;
        } else if (k < 0 && errno == EAGAIN) {
            // Waits in steps of 50 ms rather than for good, so that the relay's destructor, which
            // sets the flag and then joins the thread, is not held up by a receiver that does not
            // read.
            pollfd p{to, POLLOUT, 0};
            poll(&p, 1, 50);
            ok = !ending;
        } else {
            ok = false;
        }
    }
    // The kernel has given the receiver its own copies of whatever was sent, so the relay's must
    // be closed on success and failure alike or they would pile up.
    for (int fd : fds) close(fd);
    return ok;
}
}  // namespace

// WAYLAND_DISPLAY may be an absolute path or a name inside XDG_RUNTIME_DIR: "wayland-1" in
// /run/user/1000 gives /run/user/1000/wayland-1. The thread starts last because it uses the
// listener, the pipe and the target.
Relay::Relay() {
    const std::string dir = std::getenv("XDG_RUNTIME_DIR");
    const std::string display = std::getenv("WAYLAND_DISPLAY");
    target_ = display[0] == '/' ? display : dir + "/" + display;
    name_ = "zembrul-relay-" + std::to_string(getpid());
    listener_ = listenOn(dir + "/" + name_);
    if (pipe2(wake_, O_CLOEXEC) != 0) wake_[0] = wake_[1] = -1;
    thread_ = std::thread([this] { run(); });
}

// The flag frees a passOn that is waiting for room, and the byte wakes the poll. The descriptors
// are closed only after the join, since the thread uses them until then.
Relay::~Relay() {
    ending_ = true;
    if (wake_[1] >= 0) (void)!write(wake_[1], "q", 1);
    thread_.join();
    for (int fd : {listener_, wake_[0], wake_[1]})
        if (fd >= 0) close(fd);
    unlink((std::string(std::getenv("XDG_RUNTIME_DIR")) + "/" + name_).c_str());
}

// These two only post a command byte and return; the relay thread acts on it in a later round, so
// a caller that needs the effect has to wait for it.
void Relay::cut() { (void)!write(wake_[1], "c", 1); }
void Relay::stall() { (void)!write(wake_[1], "s", 1); }

// One thread, blocking writes: enough for a program's one connection.
void Relay::run() {
    std::vector<std::pair<int, int>> links;  // program's end, compositor's end
    bool stalled = false;
    const auto cutAll = [&] {
        for (auto [a, b] : links) close(a), close(b);
        links.clear();
    };
    for (;;) {
        // Built anew each round because links come and go. Entry 0 is the wake pipe, entry 1 the
        // listener, and link k has entries 2 + 2k for the program and 3 + 2k for the compositor.
        std::vector<pollfd> fds{{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
        for (auto [a, b] : links) {
            // While stalled, the program's requests are left unread but the compositor's events
            // still pass. Poll reports hangups and errors even with no events asked for, so a
            // program that exits is still noticed.
            fds.push_back({a, static_cast<short>(stalled ? 0 : POLLIN), 0});
            fds.push_back({b, POLLIN, 0});
        }
        if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) break;
        if (fds[0].revents) {
            char c = 0;
            if (read(wake_[0], &c, 1) != 1 || c == 'q') break;
            if (c == 'c') cutAll();
            if (c == 's') stalled = true;
            // After a command the poll results may name descriptors that were just closed, so the
            // round starts over with a fresh set.
            continue;
        }
        if (fds[1].revents & POLLIN) {
            const int a = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            // Each accepted program gets its own connection to the compositor. When that fails,
            // the program's end is closed too, so it sees a hangup instead of silence.
            const int b = a >= 0 ? connectTo(target_) : -1;
            if (b >= 0) links.emplace_back(a, b);
            else if (a >= 0) close(a);
        }
        // A link accepted just now was not polled: it waits for the next round.
        const size_t polled = (fds.size() - 2) / 2;
        for (size_t k = 0; k < polled && k < links.size(); ++k) {
            const auto [a, b] = links[k];
            // When either direction fails, both ends are closed: half a Wayland connection is of
            // no use to either side.
            const bool ok = (!(fds[2 + 2 * k].revents & (POLLIN | POLLHUP | POLLERR)) || passOn(a, b, ending_)) &&
                            (!(fds[3 + 2 * k].revents & (POLLIN | POLLHUP | POLLERR)) || passOn(b, a, ending_));
            if (!ok) {
                close(a), close(b);
                links.erase(links.begin() + static_cast<long>(k));
                break;  // the poll set no longer matches
            }
        }
    }
    cutAll();
}

Counter::Counter(const std::string& output, const std::string& file, const std::string& program,
                 const std::string& slowness)
    : file_(file) {
    // An earlier counter's file would pass for this one's until it starts.
    unlink(file.c_str());
    // The slowness argument is left out altogether when empty, so the program sees two arguments
    // or three. The true below keeps the counter at the lifted priority.
    std::vector<std::string> argv{program, output, file};
    if (!slowness.empty()) argv.push_back(slowness);
    pid_ = spawnAt(argv, file + ".err", true);
}

bool Counter::stalled() const { return readFile(file_).find("\nstalled ") != std::string::npos; }

Counter::~Counter() { stop(pid_); }

// Gives up early when the counter has ended. The file is read before the process is checked, so a
// counter that got ready and then exited still counts as ready.
bool Counter::waitReady(std::chrono::milliseconds timeout) {
    bool ready = false;
    waitFor(
        [&] {
            // The pointer may enter the window before it has covered its output.
            const std::string text = readFile(file_);
            ready = text.rfind("ready ", 0) == 0 || text.find("\nready ") != std::string::npos;
            return ready || !alive();
        },
        timeout);
    return ready;
}

bool Counter::alive() const { return wayland_test::alive(pid_); }

// Parses the file word by word: "press" is followed by button, x, y, the time it was read in ms
// and the event's own 32-bit time. The numbers after other known words are read and dropped, and
// unknown words are skipped.
std::vector<Press> Counter::presses() const {
    std::vector<Press> out;
    std::istringstream in(readFile(file_));
    std::string word;
    while (in >> word) {
        if (word == "ready") {
            int w, h;
            in >> w >> h;
        } else if (word == "press") {
            Press p{};
            long long ms;
            in >> p.button >> p.x >> p.y >> ms >> p.time;
            // The event time lacks its upper bits, so its age is worked out in 32 bits and taken
            // off the full time. With ms = 5000 and an event time of 4990 the age is 10, giving
            // 4990; unsigned subtraction keeps this right when the low 32 bits have wrapped in
            // between.
            p.ms = ms;
            // The event's 32-bit time, widened: it is at most a little older.
            p.eventMs = ms - static_cast<uint32_t>(static_cast<uint32_t>(ms) - p.time);
            out.push_back(p);
        } else if (word == "enter" || word == "leave") {
            long long ms;
            in >> ms;
        }
    }
    return out;
}

namespace {

// When each press was handled by the compositor, on the counter's clock:
// read time minus event time, both wrapped to 32 bits, is the clocks'
// offset plus how long the press waited to be read; the shortest of those
// is taken as the offset.
std::vector<int64_t> handledTimes(const std::vector<Press>& all) {
    std::vector<int64_t> out;
    if (all.empty()) return out;
    auto delay = [](const Press& p) { return static_cast<uint32_t>(p.ms) - p.time; };
    // Delays are compared through their signed difference, so the smallest is found even when the
    // values lie on both sides of the 32-bit wrap.
    uint32_t shortest = delay(all.front());
    for (const Press& p : all)
        if (static_cast<int32_t>(delay(p) - shortest) < 0) shortest = delay(p);
    // Takes each press's extra wait off its read time. Presses read at 1000 and 1100 with event
    // times 400 and 450 have delays 600 and 650; the shortest is 600, so they were handled at 1000
    // and 1050.
    for (const Press& p : all) out.push_back(p.ms - static_cast<int32_t>(delay(p) - shortest));
    return out;
}

}  // namespace

// Returns 0 when there are no presses. The offset is estimated afresh from the whole file on each
// call, so a later press with a shorter wait can shift the earlier results a little.
int64_t Counter::lastHandled() const {
    const std::vector<int64_t> times = handledTimes(presses());
    return times.empty() ? 0 : *std::max_element(times.begin(), times.end());
}

// Counts strictly later presses, so passing a value from lastHandled leaves out that press itself.
size_t Counter::handledAfter(int64_t ms) const {
    const std::vector<int64_t> times = handledTimes(presses());
    return std::count_if(times.begin(), times.end(), [&](int64_t t) { return t > ms; });
}

// Replays the enter and leave lines in order: here ends up as the last of them says, while leaves
// counts the departures, which shows whether the pointer went away and came back.
Counter::Pointer Counter::pointer() const {
    Pointer p;
    std::istringstream in(readFile(file_));
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("enter ", 0) == 0) p.here = true;
        if (line.rfind("leave ", 0) == 0) p.here = false, ++p.leaves;
    }
    return p;
}

}  // namespace wayland_test
