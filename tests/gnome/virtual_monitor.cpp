/*
 * Adds a virtual monitor to a running mutter over the session bus and gives its stream a client.
 * The constructor does it all in a fixed order: it creates a session, records a virtual stream in
 * it, starts it, waits for the signal that carries the PipeWire node, then runs gst-launch-1.0 on
 * that node and links the ports. A step that fails puts its reason in why_ and ends the
 * constructor with consumer_ not positive, which is what ok() tests. The bus connection stays open
 * for the object's life, because the cast ends with it.
 */
#include "virtual_monitor.h"

#include <dbus/dbus.h>

#include <cstdlib>
#include <sstream>

#include "../wayland/wayland_session.h"
#include "backends/linux/bus_values.h"

namespace wayland_test {

using namespace std::chrono_literals;

namespace {

constexpr const char* kScreenCast = "org.gnome.Mutter.ScreenCast";

// The empty options dictionary (a{sv}) these calls take. The array has to be opened and closed
// even with nothing in it, or the argument would be missing from the message.
void appendNoOptions(DBusMessage* m) {
    DBusMessageIter args, dict;
    dbus_message_iter_init_append(m, &args);
    dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &dict);
    dbus_message_iter_close_container(&args, &dict);
}

// The path a call answers with; empty with `why` set when it failed.
std::string callFor(DBusConnection* bus, DBusMessage* m, std::string& why) {
    DBusError error;
    dbus_error_init(&error);
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus, m, 5000, &error);
    // The request is released here whether or not it was answered, so a caller hands `m` over and
    // may reuse the variable at once.
    dbus_message_unref(m);
    if (!reply) {
        why = error.message ? error.message : "no answer";
        dbus_error_free(&error);
        return {};
    }
    std::string path = linux_desktops::firstText(reply);
    dbus_message_unref(reply);
    // A reply without text, as Start may give, becomes "-", so that an empty result means failure
    // and nothing else.
    return path.empty() ? "-" : path;
}

// The output port of the node `node` and an input port (only the
// stream's client has one), as pw-cli lists the ports; -1 for none.
void ports(uint32_t node, int& out, int& in) {
    out = in = -1;
    const char* dir = std::getenv("XDG_RUNTIME_DIR");
    const std::string file = std::string(dir ? dir : "/tmp") + "/ports.txt";
    // The path goes in as the script's $0, so the shell does not split or expand it.
    run({"sh", "-c", "pw-cli ls Port > \"$0\"", file});
    std::istringstream list(readFile(file));
    int id = -1, ofNode = -1;
    std::string direction;
    // Files the port read so far. Its properties follow its id line, so it is complete only when
    // the next id line or the end of the list comes.
    const auto take = [&] {
        if (id < 0) return;
        if (direction == "out" && ofNode == static_cast<int>(node)) out = id;
        if (direction == "in") in = id;
    };
    for (std::string line; std::getline(list, line);) {
        const auto value = [&](const std::string& key) {
            // The 4 is the length of ` = "`. In `port.direction = "out"` the key has 14
            // characters, so the value starts at 18 and runs to the last quote at 21: "out".
            const size_t at = line.find(key + " = \"");
            return at == std::string::npos ? std::string()
                                           : line.substr(at + key.size() + 4, line.rfind('"') - at - key.size() - 4);
        };
        if (line.find("\tid ") == 0 || line.rfind("id ", 0) == 0 || line.find("\tid ") != std::string::npos) {
            take();
            // atoi stops at the first non-digit, so "id 42, type" gives 42.
            id = std::atoi(line.substr(line.find("id ") + 3).c_str());
            // Cleared so that a port that lacks one of these properties does not inherit it from
            // the port before.
            ofNode = -1;
            direction.clear();
        } else if (!value("node.id").empty()) {
            ofNode = std::atoi(value("node.id").c_str());
        } else if (!value("port.direction").empty()) {
            direction = value("port.direction");
        }
    }
    // No id line follows the last port, so it is filed here.
    take();
}

}  // namespace

VirtualMonitor::VirtualMonitor(int width, int height) {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    bus_ = linux_desktops::openBus(address ? address : "");
    if (!bus_) {
        why_ = "no session bus";
        return;
    }
    DBusMessage* m = dbus_message_new_method_call(kScreenCast, "/org/gnome/Mutter/ScreenCast", kScreenCast,
                                                  "CreateSession");
    appendNoOptions(m);
    const std::string session = callFor(bus_, m, why_);
    if (session.empty()) return;
    m = dbus_message_new_method_call(kScreenCast, session.c_str(), "org.gnome.Mutter.ScreenCast.Session",
                                     "RecordVirtual");
    appendNoOptions(m);
    const std::string stream = callFor(bus_, m, why_);
    if (stream.empty()) return;
    const std::string match = "type='signal',interface='org.gnome.Mutter.ScreenCast.Stream',member='PipeWireStreamAdded',path='" +
                              stream + "'";
    // Added before Start, so the signal that Start brings about cannot be missed.
    dbus_bus_add_match(bus_, match.c_str(), nullptr);
    m = dbus_message_new_method_call(kScreenCast, session.c_str(), "org.gnome.Mutter.ScreenCast.Session", "Start");
    if (callFor(bus_, m, why_).empty()) return;
    uint32_t node = 0;
    const int64_t deadline = nowMs() + 5000;
    // Ends on a node, after 5 s, or when the connection drops. A signal that came in while Start
    // was being answered is still queued and is popped here too.
    while (!node && nowMs() < deadline && dbus_connection_read_write(bus_, 100)) {
        while (DBusMessage* message = dbus_connection_pop_message(bus_)) {
            if (dbus_message_is_signal(message, "org.gnome.Mutter.ScreenCast.Stream", "PipeWireStreamAdded"))
                dbus_message_get_args(message, nullptr, DBUS_TYPE_UINT32, &node, DBUS_TYPE_INVALID);
            dbus_message_unref(message);
        }
    }
    if (!node) {
        why_ = "mutter gave the virtual stream no PipeWire node";
        return;
    }
    // The monitor takes the size its stream's client asks for.
    const char* dir = std::getenv("XDG_RUNTIME_DIR");
    const std::string err = std::string(dir ? dir : "/tmp") + "/virtual-monitor.err";
    consumer_ = spawn({"gst-launch-1.0", "-q", "pipewiresrc", "path=" + std::to_string(node), "!",
                       "video/x-raw,width=" + std::to_string(width) + ",height=" + std::to_string(height), "!",
                       "fakesink"},
                      err);
    if (consumer_ <= 0) {
        why_ = "gst-launch-1.0 does not run";
        return;
    }
    // No session manager links the two here: the stream's port to the
    // client's, once the client's is there.
    int out = -1, in = -1;
    // The client's port appears some time after it starts, so the ports are listed anew on each
    // try; a client that has died ends the wait early.
    waitFor(
        [&] {
            ports(node, out, in);
            return (out >= 0 && in >= 0) || !alive(consumer_);
        },
        5000ms);
    if (out < 0 || in < 0 || run({"pw-link", std::to_string(out), std::to_string(in)}, &why_) != 0) {
        why_ = "the virtual stream could not be linked to its client: " + why_ + readFile(err);
        stop(consumer_);
        // Makes ok() false and keeps the destructor from stopping the same process again.
        consumer_ = -1;
    }
}

VirtualMonitor::~VirtualMonitor() {
    if (consumer_ > 0) stop(consumer_);
    if (bus_) linux_desktops::closeBus(bus_);  // mutter ends the cast with its client
}

}  // namespace wayland_test
