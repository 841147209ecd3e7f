#include "backends/wayland/wayland_desktop.h"

#include <linux/input-event-codes.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <stdexcept>
#include <vector>

#include "fake-input-client-protocol.h"
#include "backends/linux/event_watch.h"
#include "backends/linux/hot_key_relays.h"
#include "backends/linux/hot_keys.h"
#include "backends/linux/last_known_pointer.h"
#include "backends/linux/linux_desktops.h"
#include "backends/linux/monotonic_clock.h"
#include "backends/linux/windows_errors.h"
// The generated header names a parameter `namespace`.
#define namespace layer_namespace
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#undef namespace
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"

namespace wayland {

namespace {

using namespace linux_desktops::windows_errors;

// libwayland writes its 4 KiB buffer out by itself when full and gives the
// connection up if the socket is full at that moment; flushing early, with
// a wait for room, keeps a long round of clicks safe.
constexpr size_t kFlushAfterBytes = 2048;
// The socket to the compositor holds at most about this much (the system
// doubles it for its own bookkeeping): once it is full, the program waits
// for the compositor rather than queueing clicks it would deliver long
// after a stop. The system's default holds some 200 KiB, a tenth of a
// second and more of clicks at the top rate on a busy KWin.
constexpr int kSendBufferBytes = 16384;
// How long a hot key waits for the compositor to say where the pointer is:
// sway answers within milliseconds, a loaded KWin took up to 175 ms; on a
// busier machine a stale point would be worse than a short wait.
constexpr int kPointerReadMs = 2000;

// The overlay goes under the pointer for a move that follows this long a
// pause, and the move waits up to kCoverMs for it.
constexpr int64_t kPauseBeforeCoverMs = 50;
constexpr int kCoverMs = 250;
// A compositor that takes nothing from the socket for this long is taken
// for gone: the program stops clicking rather than hang or lose the
// connection later in the client library's own full buffer.
constexpr int kNoRoomMs = 1000;

using linux_desktops::monotonicMs;

// The protocols' event times: milliseconds that wrap at 32 bits.
uint32_t nowMs() { return static_cast<uint32_t>(monotonicMs()); }

struct Output {
    uint32_t name = 0;
    uint32_t version = 0;
    wl_output* output = nullptr;
    zxdg_output_v1* xdg = nullptr;
    int32_t x = 0, y = 0, width = 0, height = 0;  // logical, in the layout
    // the overlay, while a read lasts
    wl_surface* surface = nullptr;
    zwlr_layer_surface_v1* layer = nullptr;
    wl_buffer* buffer = nullptr;
    uint32_t configureSerial = 0;
    uint32_t configuredWidth = 0, configuredHeight = 0;
    bool configured = false;

    Output() = default;
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;
    // An output may go while the overlay is up: its part goes with it, and
    // no listener keeps pointing here.
    ~Output() {
        dropOverlay();
        if (xdg) zxdg_output_v1_destroy(xdg);
        if (output) version >= WL_OUTPUT_RELEASE_SINCE_VERSION ? wl_output_release(output) : wl_output_destroy(output);
    }
    void dropOverlay() {
        if (layer) zwlr_layer_surface_v1_destroy(layer);
        if (surface) wl_surface_destroy(surface);
        if (buffer) wl_buffer_destroy(buffer);
        layer = nullptr, surface = nullptr, buffer = nullptr;
        configured = false;
    }
};

}  // namespace

struct WaylandDesktop::State {
    platform::Desktop* base = nullptr;  // the wrapped desktop
    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    wl_seat* seat = nullptr;
    wl_pointer* pointer = nullptr;
    zxdg_output_manager_v1* xdgOutputs = nullptr;
    zwlr_layer_shell_v1* layerShell = nullptr;
    zwlr_virtual_pointer_manager_v1* pointerManager = nullptr;
    zwlr_virtual_pointer_v1* virtualPointer = nullptr;
    org_kde_kwin_fake_input* fakeInput = nullptr;
    std::vector<std::unique_ptr<Output>> outputs;
    linux_desktops::HotKeyRelays relays;  // a hot key being handled asks for a read first
    int epoll = -1;
    size_t queuedBytes = 0;

    std::optional<linux_desktops::LastKnownPointer> lastKnown;  // made once the X11 desktop is there
    bool entered = false;           // the overlay was told where the pointer is
    bool overlayUp = false;         // surfaces of the overlay exist
    std::string lost;               // why the connection is gone; empty while it is up
    bool lossTold = false;          // the loss was reported during this run of clicks
    int64_t lastMoveMs = INT64_MIN / 2;  // the program's last move of the pointer
    platform::Point enteredAt;
    platform::OsError error;

    bool fail(uint32_t code, std::string text) {
        error = {code, std::move(text)};
        return false;
    }

    // Whether the connection is gone. The first time it is seen, the
    // reason is kept and the socket leaves the event loop: a dead socket
    // stays readable, and the loop would spin on it.
    bool broken() {
        if (!lost.empty()) return true;
        const int code = wl_display_get_error(display);
        if (code == 0) return false;
        std::string why;
        const wl_interface* iface = nullptr;
        uint32_t id = 0;
        if (code == EPROTO) {
            const uint32_t protocolCode = wl_display_get_protocol_error(display, &iface, &id);
            why = std::string("the compositor refused a request (") + (iface ? iface->name : "?") + " error " +
                  std::to_string(protocolCode) + ") and closed the connection";
        } else {
            why = std::string("the compositor closed the connection (") + std::strerror(code) + ")";
        }
        loseConnection(why);
        return true;
    }

    void loseConnection(const std::string& why) {
        if (!lost.empty()) return;
        lost = why;
        if (epoll >= 0) epoll_ctl(epoll, EPOLL_CTL_DEL, wl_display_get_fd(display), nullptr);
        // Said once where the program was started from as well; the error
        // box says it when clicking meets it.
        std::fprintf(stderr, "zembrul: Wayland: %s\n", why.c_str());
    }

    Output* outputOf(wl_surface* surface) {
        for (auto& o : outputs)
            if (o->surface && o->surface == surface) return o.get();
        return nullptr;
    }

    // The bounding box of the layout, where absolute motion is measured.
    bool layoutBox(int32_t& x, int32_t& y, int32_t& w, int32_t& h) const {
        int32_t x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
        for (const auto& o : outputs) {
            if (o->width <= 0 || o->height <= 0) continue;
            x0 = std::min(x0, o->x);
            y0 = std::min(y0, o->y);
            x1 = std::max(x1, o->x + o->width);
            y1 = std::max(y1, o->y + o->height);
        }
        if (x0 >= x1 || y0 >= y1) return false;
        x = x0, y = y0, w = x1 - x0, h = y1 - y0;
        return true;
    }

    void queued(size_t bytes) {
        queuedBytes += bytes;
        if (queuedBytes >= kFlushAfterBytes) writeOut();
    }

    // Hands what is buffered to the compositor, waiting for room in the
    // socket (sleeping in poll) rather than losing the connection.
    void writeOut() {
        queuedBytes = 0;
        if (broken()) return;
        while (wl_display_flush(display) < 0) {
            if (errno != EAGAIN) {
                broken();
                return;
            }
            pollfd p{wl_display_get_fd(display), POLLOUT, 0};
            const int ready = poll(&p, 1, kNoRoomMs);
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) {
                loseConnection("the compositor took nothing from the program for 1 s");
                return;
            }
        }
    }

    // Reads and handles what the compositor sent, waiting up to timeoutMs.
    void readEvents(int timeoutMs) {
        if (broken()) return;
        while (wl_display_prepare_read(display) != 0)
            if (wl_display_dispatch_pending(display) < 0) {
                broken();
                return;
            }
        writeOut();
        pollfd p{wl_display_get_fd(display), POLLIN, 0};
        if (!broken() && poll(&p, 1, timeoutMs) > 0)
            wl_display_read_events(display);
        else
            wl_display_cancel_read(display);
        if (!broken()) wl_display_dispatch_pending(display);
        broken();
    }

    void addOutput(uint32_t name, uint32_t version, wl_output* output);
    void disconnect();
    void watchOutput(Output& o);
    bool showOverlay(int timeoutMs);
    bool roundtrip(int timeoutMs);
    void hideOverlay();
    bool cover(int timeoutMs);
};

namespace {

// xdg-output: where each output sits in the layout, in logical pixels.
void onLogicalPosition(void* data, zxdg_output_v1*, int32_t x, int32_t y) {
    auto* o = static_cast<Output*>(data);
    o->x = x, o->y = y;
}
void onLogicalSize(void* data, zxdg_output_v1*, int32_t w, int32_t h) {
    auto* o = static_cast<Output*>(data);
    o->width = w, o->height = h;
}
void onXdgDone(void*, zxdg_output_v1*) {}
void onXdgName(void*, zxdg_output_v1*, const char*) {}
void onXdgDescription(void*, zxdg_output_v1*, const char*) {}
const zxdg_output_v1_listener xdgOutputListener = {onLogicalPosition, onLogicalSize, onXdgDone, onXdgName,
                                                   onXdgDescription};

// The overlay's pointer: only where it enters matters.
void onPointerEnter(void* data, wl_pointer*, uint32_t, wl_surface* surface, wl_fixed_t sx, wl_fixed_t sy) {
    auto* s = static_cast<WaylandDesktop::State*>(data);
    Output* o = surface ? s->outputOf(surface) : nullptr;
    if (!o) return;
    s->enteredAt = {o->x + wl_fixed_to_int(sx), o->y + wl_fixed_to_int(sy)};
    s->entered = true;
}
void onPointerMotion(void*, wl_pointer*, uint32_t, wl_fixed_t, wl_fixed_t) {}
void onPointerLeave(void*, wl_pointer*, uint32_t, wl_surface*) {}
void onPointerButton(void*, wl_pointer*, uint32_t, uint32_t, uint32_t, uint32_t) {}
void onPointerAxis(void*, wl_pointer*, uint32_t, uint32_t, wl_fixed_t) {}
void onPointerFrame(void*, wl_pointer*) {}
void onPointerAxisSource(void*, wl_pointer*, uint32_t) {}
void onPointerAxisStop(void*, wl_pointer*, uint32_t, uint32_t) {}
void onPointerAxisDiscrete(void*, wl_pointer*, uint32_t, int32_t) {}
void onPointerAxisValue120(void*, wl_pointer*, uint32_t, int32_t) {}
const wl_pointer_listener pointerListener = {onPointerEnter,      onPointerLeave,        onPointerMotion,
                                             onPointerButton,     onPointerAxis,         onPointerFrame,
                                             onPointerAxisSource, onPointerAxisStop,     onPointerAxisDiscrete,
                                             onPointerAxisValue120};

void onSeatCapabilities(void* data, wl_seat* seat, uint32_t caps) {
    auto* s = static_cast<WaylandDesktop::State*>(data);
    const bool has = caps & WL_SEAT_CAPABILITY_POINTER;
    if (has && !s->pointer) {
        s->pointer = wl_seat_get_pointer(seat);
        wl_pointer_add_listener(s->pointer, &pointerListener, s);
    } else if (!has && s->pointer) {
        wl_pointer_release(s->pointer);
        s->pointer = nullptr;
    }
}
void onSeatName(void*, wl_seat*, const char*) {}
const wl_seat_listener seatListener = {onSeatCapabilities, onSeatName};

void onLayerConfigure(void* data, zwlr_layer_surface_v1*, uint32_t serial, uint32_t w, uint32_t h) {
    auto* o = static_cast<Output*>(data);
    o->configureSerial = serial;
    o->configuredWidth = w, o->configuredHeight = h;
    o->configured = true;
}
// The compositor took this output's part away: it stays down until the
// overlay is taken down as a whole.
void onLayerClosed(void* data, zwlr_layer_surface_v1*) { static_cast<Output*>(data)->configured = false; }
const zwlr_layer_surface_v1_listener layerListener = {onLayerConfigure, onLayerClosed};

void onGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
    auto* s = static_cast<WaylandDesktop::State*>(data);
    auto bind = [&](const wl_interface* i, uint32_t highest) {
        return wl_registry_bind(registry, name, i, std::min(version, highest));
    };
    const std::string_view iface = interface;
    if (iface == wl_compositor_interface.name)
        s->compositor = static_cast<wl_compositor*>(bind(&wl_compositor_interface, 4));
    else if (iface == wl_shm_interface.name)
        s->shm = static_cast<wl_shm*>(bind(&wl_shm_interface, 1));
    else if (iface == wl_seat_interface.name && !s->seat) {
        s->seat = static_cast<wl_seat*>(bind(&wl_seat_interface, 5));
        wl_seat_add_listener(s->seat, &seatListener, s);
    } else if (iface == wl_output_interface.name)
        s->addOutput(name, std::min(version, 3u), static_cast<wl_output*>(bind(&wl_output_interface, 3)));
    else if (iface == zxdg_output_manager_v1_interface.name) {
        s->xdgOutputs = static_cast<zxdg_output_manager_v1*>(bind(&zxdg_output_manager_v1_interface, 3));
        for (auto& o : s->outputs) s->watchOutput(*o);
    } else if (iface == zwlr_layer_shell_v1_interface.name)
        s->layerShell = static_cast<zwlr_layer_shell_v1*>(bind(&zwlr_layer_shell_v1_interface, 4));
    else if (iface == zwlr_virtual_pointer_manager_v1_interface.name)
        s->pointerManager =
            static_cast<zwlr_virtual_pointer_manager_v1*>(bind(&zwlr_virtual_pointer_manager_v1_interface, 1));
    else if (iface == org_kde_kwin_fake_input_interface.name && version >= 3)
        s->fakeInput = static_cast<org_kde_kwin_fake_input*>(bind(&org_kde_kwin_fake_input_interface, 4));
}

void onGlobalRemove(void* data, wl_registry*, uint32_t name) {
    auto* s = static_cast<WaylandDesktop::State*>(data);
    std::erase_if(s->outputs, [&](const std::unique_ptr<Output>& o) { return o->name == name; });
}
const wl_registry_listener registryListener = {onGlobal, onGlobalRemove};

// A transparent buffer of w x h pixels, from memory shared with the compositor.
wl_buffer* transparentBuffer(wl_shm* shm, uint32_t w, uint32_t h) {
    const size_t stride = size_t{w} * 4, size = stride * h;
    if (size == 0 || size > INT32_MAX) return nullptr;
    int fd = memfd_create("zembrul-overlay", MFD_CLOEXEC);
    if (fd < 0) return nullptr;
    wl_buffer* buffer = nullptr;
    if (ftruncate(fd, static_cast<off_t>(size)) == 0) {  // zero pixels: fully transparent
        wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<int32_t>(size));
        buffer = wl_shm_pool_create_buffer(pool, 0, static_cast<int32_t>(w), static_cast<int32_t>(h),
                                           static_cast<int32_t>(stride), WL_SHM_FORMAT_ARGB8888);
        wl_shm_pool_destroy(pool);
    }
    close(fd);
    return buffer;
}

}  // namespace

void WaylandDesktop::State::addOutput(uint32_t name, uint32_t version, wl_output* output) {
    auto o = std::make_unique<Output>();
    o->name = name;
    o->version = version;
    o->output = output;
    if (xdgOutputs) watchOutput(*o);
    outputs.push_back(std::move(o));
}

void WaylandDesktop::State::watchOutput(Output& o) {
    if (o.xdg) return;
    o.xdg = zxdg_output_manager_v1_get_xdg_output(xdgOutputs, o.output);
    zxdg_output_v1_add_listener(o.xdg, &xdgOutputListener, &o);
}

// One layer surface over each output, on top of everything, taking no
// keyboard and pushing nothing aside. Mapped once the compositor has sized it.
// At most one overlay exists: one still up is taken down first. Whatever
// comes of it, the caller takes it down with hideOverlay().
bool WaylandDesktop::State::showOverlay(int timeoutMs) {
    if (overlayUp) hideOverlay();
    if (!layerShell || !compositor || !shm || !pointer || broken()) return false;
    overlayUp = true;
    for (auto& o : outputs) {
        o->surface = wl_compositor_create_surface(compositor);
        o->layer = zwlr_layer_shell_v1_get_layer_surface(layerShell, o->surface, o->output,
                                                         ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "zembrul-pointer");
        o->configured = false;
        zwlr_layer_surface_v1_add_listener(o->layer, &layerListener, o.get());
        zwlr_layer_surface_v1_set_anchor(o->layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                                                       ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT |
                                                       ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
        zwlr_layer_surface_v1_set_size(o->layer, 0, 0);
        zwlr_layer_surface_v1_set_exclusive_zone(o->layer, -1);
        zwlr_layer_surface_v1_set_keyboard_interactivity(o->layer, 0);
        wl_surface_commit(o->surface);
    }
    if (!roundtrip(timeoutMs)) return false;
    bool any = false;
    for (auto& o : outputs) {
        if (!o->configured) continue;
        o->buffer = transparentBuffer(shm, o->configuredWidth, o->configuredHeight);
        if (!o->buffer) continue;
        zwlr_layer_surface_v1_ack_configure(o->layer, o->configureSerial);
        wl_surface_attach(o->surface, o->buffer, 0, 0);
        wl_surface_damage(o->surface, 0, 0, INT32_MAX, INT32_MAX);
        wl_surface_commit(o->surface);
        any = true;
    }
    return any;
}

// Waits until the compositor has handled everything sent so far, at most
// timeoutMs: one that hangs holds the window no longer than that.
bool WaylandDesktop::State::roundtrip(int timeoutMs) {
    bool done = false;
    wl_callback* callback = wl_display_sync(display);
    static const wl_callback_listener listener = {
        [](void* data, wl_callback*, uint32_t) { *static_cast<bool*>(data) = true; }};
    wl_callback_add_listener(callback, &listener, &done);
    const int64_t deadline = monotonicMs() + timeoutMs;
    for (int64_t left = timeoutMs; !done && left > 0 && !broken(); left = deadline - monotonicMs())
        readEvents(static_cast<int>(left));
    wl_callback_destroy(callback);
    return done;
}

void WaylandDesktop::State::hideOverlay() {
    if (!overlayUp) return;
    overlayUp = false;
    for (auto& o : outputs) o->dropOverlay();
    writeOut();
}

WaylandDesktop::WaylandDesktop(std::unique_ptr<platform::Desktop>& base) : s_(std::make_unique<State>()) {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    if (!name || !*name) throw std::runtime_error("Wayland: no WAYLAND_DISPLAY set");
    // A relative name lives in $XDG_RUNTIME_DIR; without one the client
    // library would only print its own complaint on the way to failing.
    const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
    if (name[0] != '/' && (!runtimeDir || !*runtimeDir))
        throw std::runtime_error("Wayland: no XDG_RUNTIME_DIR set for the compositor's socket");
    s_->display = wl_display_connect(nullptr);
    if (!s_->display) throw std::runtime_error(std::string("Wayland: cannot connect to '") + name + "'");
    // What the socket holds is what the compositor still has to deliver
    // after a stop: keep it to a few milliseconds of clicks.
    setsockopt(wl_display_get_fd(s_->display), SOL_SOCKET, SO_SNDBUF, &kSendBufferBytes, sizeof kSendBufferBytes);
    s_->registry = wl_display_get_registry(s_->display);
    wl_registry_add_listener(s_->registry, &registryListener, s_.get());
    // Globals, then what they announce (outputs' places, the seat's pointer).
    wl_display_roundtrip(s_->display);
    wl_display_roundtrip(s_->display);
    if (s_->pointerManager) {
        s_->virtualPointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(s_->pointerManager, s_->seat);
    } else if (s_->fakeInput) {
        org_kde_kwin_fake_input_authenticate(s_->fakeInput, "Zembrul", "clicks at the points the user recorded");
    } else {
        s_->disconnect();
        throw std::runtime_error(std::string("Wayland: the compositor on '") + name +
                                 "' offers no virtual pointer or fake input");
    }
    s_->writeOut();
    wrap(std::move(base));
    s_->base = &inner();
    s_->epoll = epoll_create1(EPOLL_CLOEXEC);
    for (int fd : {wl_display_get_fd(s_->display), s_->base->eventFd()}) linux_desktops::watchReadable(s_->epoll, fd);
    s_->lastKnown.emplace(*s_->base);
    s_->broken();
}

// Every proxy goes before the connection it lives on: the client library
// frees none of them.
void WaylandDesktop::State::disconnect() {
    if (virtualPointer) zwlr_virtual_pointer_v1_destroy(virtualPointer);
    if (pointerManager) zwlr_virtual_pointer_manager_v1_destroy(pointerManager);
    if (fakeInput) org_kde_kwin_fake_input_destroy(fakeInput);
    outputs.clear();
    if (xdgOutputs) zxdg_output_manager_v1_destroy(xdgOutputs);
    if (layerShell) zwlr_layer_shell_v1_destroy(layerShell);
    if (pointer) wl_pointer_release(pointer);
    if (seat) wl_seat_destroy(seat);
    if (shm) wl_shm_destroy(shm);
    if (compositor) wl_compositor_destroy(compositor);
    wl_registry_destroy(registry);
    if (lost.empty()) wl_display_flush(display);
    wl_display_disconnect(display);
}

WaylandDesktop::~WaylandDesktop() {
    s_->hideOverlay();
    s_->disconnect();
    if (s_->epoll >= 0) close(s_->epoll);
}

// Shows the overlay and waits until the pointer is in it; false when the
// compositor did not say so within timeoutMs.
bool WaylandDesktop::State::cover(int timeoutMs) {
    entered = false;
    const int64_t deadline = monotonicMs() + timeoutMs;
    if (!showOverlay(timeoutMs)) return false;
    for (int64_t left = timeoutMs; !entered && left > 0 && !broken(); left = deadline - monotonicMs())
        readEvents(static_cast<int>(left));
    return entered;
}

bool WaylandDesktop::readPointer() {
    State& s = *s_;
    if (s.broken()) return false;
    const bool entered = s.cover(kPointerReadMs);
    s.hideOverlay();
    if (!entered) return false;
    s.lastKnown->set(s.enteredAt);
    return true;
}

bool WaylandDesktop::getCursorPos(platform::Point& p) {
    State& s = *s_;
    // Once per key, for the handler that asks (a key that records a point);
    // a read that finds nothing keeps the last known.
    if (s.relays.takeAsk()) readPointer();
    p = s.lastKnown->get();
    return true;
}

bool WaylandDesktop::setCursorPos(int32_t x, int32_t y) {
    State& s = *s_;
    if (s.broken()) {
        // Once per run of clicks: the box that says so stops the run, and a
        // pass that was under way when it came adds no second box.
        if (s.lossTold) return true;
        s.lossTold = true;
        return s.fail(ERROR_BROKEN_PIPE, "Wayland: the connection to the compositor is lost: " + s.lost +
                                             ". Clicking has stopped; the window and the point list still work. "
                                             "Start the program again to click.");
    }
    if (s.virtualPointer) {
        int32_t bx, by, bw, bh;
        if (!s.layoutBox(bx, by, bw, bh)) return s.fail(ERROR_INVALID_PARAMETER, "Wayland: no output to move the pointer on");
        // Absolute motion is a fraction of the layout's box; a point off it
        // lands on its edge, as on Windows.
        x = std::clamp(x, bx, bx + bw - 1);
        y = std::clamp(y, by, by + bh - 1);
        const auto motion = [&] {
            zwlr_virtual_pointer_v1_motion_absolute(s.virtualPointer, nowMs(), static_cast<uint32_t>(x - bx),
                                                    static_cast<uint32_t>(y - by), static_cast<uint32_t>(bw),
                                                    static_cast<uint32_t>(bh));
            zwlr_virtual_pointer_v1_frame(s.virtualPointer);
            s.queued(36);
        };
        // wlroots tells the client under the pointer how far it moved, with
        // no end to the event when the move takes the pointer off its
        // window; Xwayland keeps that distance and applies it to the next
        // button press that comes without a motion of its own (a tablet, a
        // touch screen, a remote desktop), which then lands that far off.
        // The first move after a pause starts where the user left the
        // pointer, often on an X11 window (Start): it is made with the
        // overlay under the pointer, so that the distance goes to this
        // program instead. Moves in quick succession start from the
        // program's own points and are left alone.
        const int64_t now = monotonicMs();
        const bool cover = now - s.lastMoveMs >= kPauseBeforeCoverMs;
        s.lastMoveMs = now;
        if (cover) s.cover(kCoverMs);  // the move is made whether or not the pointer entered it
        motion();
        if (cover) {
            s.hideOverlay();
            // sway may leave the pointer with no surface once the overlay
            // is gone, and the press that follows then goes to no one; its
            // next motion gives the pointer to the surface under it. The
            // same point again moves nothing.
            motion();
        }
        if (s.broken()) return setCursorPos(x, y);
    } else {
        org_kde_kwin_fake_input_pointer_motion_absolute(s.fakeInput, wl_fixed_from_int(x), wl_fixed_from_int(y));
        s.queued(16);
        if (s.broken()) return setCursorPos(x, y);
    }
    s.lastKnown->moved({x, y});
    return true;
}

platform::OsError WaylandDesktop::lastError() { return s_->error; }

void WaylandDesktop::mouseEvent(uint32_t flags) {
    State& s = *s_;
    if (!s.lost.empty()) return;  // nothing more goes to a connection given up
    auto button = [&](uint32_t code, bool down) {
        if (s.virtualPointer) {
            zwlr_virtual_pointer_v1_button(s.virtualPointer, nowMs(), code,
                                           down ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED);
            zwlr_virtual_pointer_v1_frame(s.virtualPointer);
            s.queued(28);
        } else {
            org_kde_kwin_fake_input_button(s.fakeInput, code, down ? WL_POINTER_BUTTON_STATE_PRESSED
                                                                   : WL_POINTER_BUTTON_STATE_RELEASED);
            s.queued(16);
        }
    };
    // In the order Windows applies combined flags; sent with the next flush().
    if (flags & platform::MOUSEEVENTF_LEFTDOWN) button(BTN_LEFT, true);
    if (flags & platform::MOUSEEVENTF_LEFTUP) button(BTN_LEFT, false);
    if (flags & platform::MOUSEEVENTF_RIGHTDOWN) button(BTN_RIGHT, true);
    if (flags & platform::MOUSEEVENTF_RIGHTUP) button(BTN_RIGHT, false);
}

bool WaylandDesktop::registerHotKey(platform::MessageTarget& window, int id, uint32_t modifiers, uint32_t key) {
    if (s_->base->registerHotKey(s_->relays.relayFor(window), id, modifiers, key)) return true;
    s_->error = s_->base->lastError();
    return false;
}

bool WaylandDesktop::unregisterHotKey(platform::MessageTarget& window, int id) {
    platform::MessageTarget* relay = s_->relays.existing(window);
    if (relay && s_->base->unregisterHotKey(*relay, id)) return true;
    s_->error = relay ? s_->base->lastError()
                      : platform::OsError{ERROR_HOTKEY_NOT_REGISTERED, "Wayland: no hot key with this id"};
    return false;
}

int WaylandDesktop::eventFd() const { return s_->epoll; }

void WaylandDesktop::pollEvents() {
    s_->base->pollEvents();
    s_->readEvents(0);
}

void WaylandDesktop::clicking(bool on) {
    if (on) s_->lossTold = false;
}

void WaylandDesktop::flush() {
    s_->writeOut();
    s_->base->flush();
    s_->readEvents(0);
}

std::string WaylandDesktop::sessionNotice() const {
    // The grabs stay X11 ones: the compositor shows them no keys meant for
    // its own windows. Where the desktop portal keeps global shortcuts, the
    // keys are bound there too, but that is known only after start.
    return "Wayland 会话：热键只在 X11 窗口有焦点时有效（桌面提供全局快捷键门户时除外）；其余时候请在窗口管理器（合成器）中把 "
           "zembrul --record-left、--record-right、--stop、--start 绑定到按键。速率高于 1000 时，读取输入不够快的原生 Wayland "
           "窗口可能被合成器断开连接（见 README）。";
}

std::string WaylandDesktop::hotKeyNotice(const std::vector<platform::HotKeyUse>& keys) const {
    return "Wayland 会话：这里的热键只在 X11 窗口有焦点时有效。要在任何窗口上使用，请在窗口管理器（合成器）的配置中"
           "把下列命令绑定到按键，例如 sway 的配置文件中：\n" +
           linux_desktops::compositorBindingLines(keys) + inner().hotKeyNotice(keys);
}

}  // namespace wayland

std::unique_ptr<platform::Desktop> platform::createWaylandDesktop(std::unique_ptr<Desktop>& base) {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    if (!name || !*name) return nullptr;
    try {
        return std::make_unique<wayland::WaylandDesktop>(base);
    } catch (const std::runtime_error&) {
        return nullptr;
    }
}
