// A native Wayland window that counts the button presses it receives: an
// xdg-shell toplevel, fullscreen on the output named on the command line,
// painted white from shared memory. Each press is one line appended to the
// file named on the command line:
//   press <button> <x> <y> <milliseconds on CLOCK_MONOTONIC> <event time>
// with x, y the surface position in logical pixels, and the event's time as
// the compositor stamped it (milliseconds, wrapping at 32 bits; sway and
// mutter take it from CLOCK_MONOTONIC too, KWin from a clock of its own);
// and each time the pointer enters or leaves the window (another surface
// came over it):
//   enter <milliseconds>
//   leave <milliseconds>
// "ready <width> <height>" comes once the window covers its output (the
// pointer may have entered it already).
// It keeps reading its events all the time: a client that stalls while
// input pours in is dropped by the compositor. The file is written every
// 20 ms. For the bench's measure of how much stalling a target survives, a
// third argument makes it a slower one:
//   stall:MS  once, a second after its first press, it reads nothing for MS
//             milliseconds ("stalled <MS>" goes to the file when it is over)
//   every:MS  it reads all its events every MS milliseconds, then sleeps
//             (a program that handles its input once a frame: 16 at 60 Hz)
// usage: zembrul_wayland_counter OUTPUT-NAME FILE [stall:MS | every:MS]
#include <poll.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "xdg-output-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace {

struct Output {
    wl_output* output;
    zxdg_output_v1* xdg = nullptr;
    std::string name;
    int32_t width = 0, height = 0;
};

struct Counter {
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    xdg_wm_base* wmBase = nullptr;
    wl_seat* seat = nullptr;
    wl_pointer* pointer = nullptr;
    zxdg_output_manager_v1* xdgOutputs = nullptr;
    std::vector<Output*> outputs;
    wl_surface* surface = nullptr;
    xdg_surface* xdgSurface = nullptr;
    xdg_toplevel* toplevel = nullptr;
    int32_t width = 0, height = 0;
    Output* target = nullptr;
    bool onTarget = false;  // the surface is shown on the target output
    bool shown = false;
    double x = 0, y = 0;
    FILE* out = nullptr;
    int64_t firstPress = 0;
};

int64_t nowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

wl_buffer* whiteBuffer(wl_shm* shm, int32_t w, int32_t h) {
    const size_t size = static_cast<size_t>(w) * h * 4;
    int fd = memfd_create("counter", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) return nullptr;
    void* pixels = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    std::memset(pixels, 0xFF, size);
    munmap(pixels, size);
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<int32_t>(size));
    wl_buffer* b = wl_shm_pool_create_buffer(pool, 0, w, h, w * 4, WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    return b;
}

void onEnter(void* data, wl_pointer*, uint32_t, wl_surface*, wl_fixed_t sx, wl_fixed_t sy) {
    auto* c = static_cast<Counter*>(data);
    c->x = wl_fixed_to_double(sx), c->y = wl_fixed_to_double(sy);
    std::fprintf(c->out, "enter %lld\n", static_cast<long long>(nowMs()));
}
void onLeave(void* data, wl_pointer*, uint32_t, wl_surface*) {
    std::fprintf(static_cast<Counter*>(data)->out, "leave %lld\n", static_cast<long long>(nowMs()));
}
void onMotion(void* data, wl_pointer*, uint32_t, wl_fixed_t sx, wl_fixed_t sy) {
    auto* c = static_cast<Counter*>(data);
    c->x = wl_fixed_to_double(sx), c->y = wl_fixed_to_double(sy);
}
void onButton(void* data, wl_pointer*, uint32_t, uint32_t time, uint32_t button, uint32_t state) {
    auto* c = static_cast<Counter*>(data);
    if (state != WL_POINTER_BUTTON_STATE_PRESSED) return;
    if (c->firstPress == 0) c->firstPress = nowMs();
    std::fprintf(c->out, "press %u %d %d %lld %u\n", button, static_cast<int>(c->x), static_cast<int>(c->y),
                 static_cast<long long>(nowMs()), time);
}
void onAxis(void*, wl_pointer*, uint32_t, uint32_t, wl_fixed_t) {}
void onFrame(void*, wl_pointer*) {}
void onAxisSource(void*, wl_pointer*, uint32_t) {}
void onAxisStop(void*, wl_pointer*, uint32_t, uint32_t) {}
void onAxisDiscrete(void*, wl_pointer*, uint32_t, int32_t) {}
void onAxisValue120(void*, wl_pointer*, uint32_t, int32_t) {}
const wl_pointer_listener pointerListener = {onEnter, onLeave,      onMotion,   onButton,       onAxis,
                                             onFrame, onAxisSource, onAxisStop, onAxisDiscrete, onAxisValue120};

// A seat may lose its pointer and gain it again (mutter's headless seat has
// one only while a remote-desktop session lends it a device): the old
// wl_pointer then hears nothing more, so a new one is taken each time.
void onCapabilities(void* data, wl_seat* seat, uint32_t caps) {
    auto* c = static_cast<Counter*>(data);
    const bool has = caps & WL_SEAT_CAPABILITY_POINTER;
    if (has && !c->pointer) {
        c->pointer = wl_seat_get_pointer(seat);
        wl_pointer_add_listener(c->pointer, &pointerListener, c);
    } else if (!has && c->pointer) {
        if (wl_pointer_get_version(c->pointer) >= WL_POINTER_RELEASE_SINCE_VERSION)
            wl_pointer_release(c->pointer);
        else
            wl_pointer_destroy(c->pointer);
        c->pointer = nullptr;
    }
}
void onSeatName(void*, wl_seat*, const char*) {}
const wl_seat_listener seatListener = {onCapabilities, onSeatName};

void onPing(void*, xdg_wm_base* base, uint32_t serial) { xdg_wm_base_pong(base, serial); }
const xdg_wm_base_listener wmBaseListener = {onPing};

void onXdgPosition(void*, zxdg_output_v1*, int32_t, int32_t) {}
void onXdgSize(void* data, zxdg_output_v1*, int32_t w, int32_t h) {
    static_cast<Output*>(data)->width = w, static_cast<Output*>(data)->height = h;
}
void onXdgDone(void*, zxdg_output_v1*) {}
void onXdgName(void* data, zxdg_output_v1*, const char* name) { static_cast<Output*>(data)->name = name; }
void onXdgDescription(void*, zxdg_output_v1*, const char*) {}
const zxdg_output_v1_listener xdgOutputListener = {onXdgPosition, onXdgSize, onXdgDone, onXdgName, onXdgDescription};

void onToplevelConfigure(void* data, xdg_toplevel*, int32_t w, int32_t h, wl_array*) {
    auto* c = static_cast<Counter*>(data);
    if (w > 0 && h > 0) c->width = w, c->height = h;
}
void onToplevelClose(void*, xdg_toplevel*) {}
void onToplevelBounds(void*, xdg_toplevel*, int32_t, int32_t) {}
void onToplevelCapabilities(void*, xdg_toplevel*, wl_array*) {}
const xdg_toplevel_listener toplevelListener = {onToplevelConfigure, onToplevelClose, onToplevelBounds,
                                                onToplevelCapabilities};

// Ready once the window covers its whole output: fullscreen there, not
// somewhere the compositor put it first.
void reportReady(Counter* c) {
    if (c->shown || !c->onTarget || c->width != c->target->width || c->height != c->target->height) return;
    c->shown = true;
    std::fprintf(c->out, "ready %d %d\n", c->width, c->height);
    std::fflush(c->out);
}

void onSurfaceConfigure(void* data, xdg_surface* surface, uint32_t serial) {
    auto* c = static_cast<Counter*>(data);
    xdg_surface_ack_configure(surface, serial);
    if (c->width <= 0 || c->height <= 0) c->width = 640, c->height = 480;
    wl_surface_attach(c->surface, whiteBuffer(c->shm, c->width, c->height), 0, 0);
    wl_surface_damage(c->surface, 0, 0, c->width, c->height);
    wl_surface_commit(c->surface);
    reportReady(c);
}
const xdg_surface_listener surfaceListener = {onSurfaceConfigure};

void onSurfaceEnter(void* data, wl_surface*, wl_output* output) {
    auto* c = static_cast<Counter*>(data);
    if (output == c->target->output) c->onTarget = true;
    reportReady(c);
}
void onSurfaceLeave(void* data, wl_surface*, wl_output* output) {
    auto* c = static_cast<Counter*>(data);
    if (output == c->target->output) c->onTarget = false;
}
const wl_surface_listener wlSurfaceListener = {onSurfaceEnter, onSurfaceLeave};

void onGlobal(void* data, wl_registry* r, uint32_t name, const char* interface, uint32_t version) {
    auto* c = static_cast<Counter*>(data);
    const std::string i = interface;
    if (i == wl_compositor_interface.name)
        c->compositor = static_cast<wl_compositor*>(wl_registry_bind(r, name, &wl_compositor_interface, 4));
    else if (i == wl_shm_interface.name)
        c->shm = static_cast<wl_shm*>(wl_registry_bind(r, name, &wl_shm_interface, 1));
    else if (i == xdg_wm_base_interface.name) {
        c->wmBase = static_cast<xdg_wm_base*>(wl_registry_bind(r, name, &xdg_wm_base_interface, 1));
        xdg_wm_base_add_listener(c->wmBase, &wmBaseListener, c);
    } else if (i == wl_seat_interface.name && !c->seat) {
        c->seat = static_cast<wl_seat*>(wl_registry_bind(r, name, &wl_seat_interface, version < 5 ? version : 5));
        wl_seat_add_listener(c->seat, &seatListener, c);
    } else if (i == wl_output_interface.name)
        c->outputs.push_back(new Output{static_cast<wl_output*>(wl_registry_bind(r, name, &wl_output_interface, 2)), nullptr, {}});
    else if (i == zxdg_output_manager_v1_interface.name)
        c->xdgOutputs = static_cast<zxdg_output_manager_v1*>(
            wl_registry_bind(r, name, &zxdg_output_manager_v1_interface, version < 3 ? version : 3));
}
void onGlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener registryListener = {onGlobal, onGlobalRemove};

}  // namespace

int main(int argc, char** argv) {
    int stallMs = 0, everyMs = 0;
    if (argc == 4 && std::strncmp(argv[3], "stall:", 6) == 0) stallMs = std::atoi(argv[3] + 6);
    if (argc == 4 && std::strncmp(argv[3], "every:", 6) == 0) everyMs = std::atoi(argv[3] + 6);
    if (argc != 3 && !(argc == 4 && (stallMs > 0 || everyMs > 0))) {
        std::fprintf(stderr, "usage: zembrul_wayland_counter OUTPUT-NAME FILE [stall:MS | every:MS]\n");
        return 2;
    }
    Counter c;
    c.out = std::fopen(argv[2], "w");
    wl_display* display = wl_display_connect(nullptr);
    if (!c.out || !display) {
        std::fprintf(stderr, "counter: cannot open %s or reach the compositor\n", argv[2]);
        return 1;
    }
    wl_registry_add_listener(wl_display_get_registry(display), &registryListener, &c);
    wl_display_roundtrip(display);
    if (!c.compositor || !c.shm || !c.wmBase || !c.seat || !c.xdgOutputs) {
        std::fprintf(stderr, "counter: the compositor lacks a global this window needs\n");
        return 1;
    }
    for (Output* o : c.outputs) {
        o->xdg = zxdg_output_manager_v1_get_xdg_output(c.xdgOutputs, o->output);
        zxdg_output_v1_add_listener(o->xdg, &xdgOutputListener, o);
    }
    wl_display_roundtrip(display);
    for (Output* o : c.outputs)
        if (o->name == argv[1]) c.target = o;
    if (!c.target) {
        std::fprintf(stderr, "counter: no output named %s\n", argv[1]);
        return 1;
    }
    c.surface = wl_compositor_create_surface(c.compositor);
    wl_surface_add_listener(c.surface, &wlSurfaceListener, &c);
    c.xdgSurface = xdg_wm_base_get_xdg_surface(c.wmBase, c.surface);
    xdg_surface_add_listener(c.xdgSurface, &surfaceListener, &c);
    c.toplevel = xdg_surface_get_toplevel(c.xdgSurface);
    xdg_toplevel_add_listener(c.toplevel, &toplevelListener, &c);
    xdg_toplevel_set_app_id(c.toplevel, "zembrul-counter");
    xdg_toplevel_set_title(c.toplevel, "click counter");
    xdg_toplevel_set_fullscreen(c.toplevel, c.target->output);
    wl_surface_commit(c.surface);
    // Presses go to the file every 20 ms, not one write each: at tens of
    // thousands a second the window must keep up with its events.
    pollfd p{wl_display_get_fd(display), POLLIN, 0};
    for (;;) {
        while (wl_display_prepare_read(display) != 0) wl_display_dispatch_pending(display);
        wl_display_flush(display);
        if (poll(&p, 1, 20) > 0) {
            if (wl_display_read_events(display) != 0) break;
        } else {
            wl_display_cancel_read(display);
        }
        if (wl_display_dispatch_pending(display) < 0) break;
        std::fflush(c.out);
        if (stallMs > 0 && c.firstPress > 0 && nowMs() - c.firstPress >= 1000) {
            usleep(static_cast<useconds_t>(stallMs) * 1000);
            std::fprintf(c.out, "stalled %d\n", stallMs);
            stallMs = 0;
        }
        // Once a frame: all that has come is read, then the next frame waits.
        pollfd waiting{p.fd, POLLIN, 0};
        if (everyMs > 0 && poll(&waiting, 1, 0) == 0) usleep(static_cast<useconds_t>(everyMs) * 1000);
    }
    std::fflush(c.out);
    std::fprintf(stderr, "counter: the compositor closed the connection\n");
    return 1;
}
