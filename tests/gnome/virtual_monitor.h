// A monitor added to mutter while it runs: a virtual screen cast
// (RecordVirtual), which mutter shows as a monitor of its own once a
// PipeWire client takes its stream (here gst-launch-1.0), as a remote
// screen of a remote-desktop client is added. It goes with this object.
#pragma once

#include <string>

struct DBusConnection;

namespace wayland_test {

class VirtualMonitor {
public:
    VirtualMonitor(int width, int height);
    ~VirtualMonitor();
    VirtualMonitor(const VirtualMonitor&) = delete;
    VirtualMonitor& operator=(const VirtualMonitor&) = delete;
    bool ok() const { return consumer_ > 0; }
    const std::string& why() const { return why_; }

private:
    DBusConnection* bus_ = nullptr;
    int consumer_ = -1;
    std::string why_;
};

}  // namespace wayland_test
