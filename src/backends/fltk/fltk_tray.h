// The program's icon in the notification area of an X desktop, by the
// freedesktop system tray protocol: a small window of ours that the tray
// manager embeds. A left click on it runs the given action.
#pragma once

#include <functional>

namespace fltk_backend {

class TrayIcon {
public:
    // Whether a tray manager runs on the default screen.
    static bool available();

    explicit TrayIcon(std::function<void()> onClick);
    ~TrayIcon();
    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;

    unsigned long window() const { return window_; }  // the X window

private:
    static int onEvent(void* event, void* self);
    void draw();

    unsigned long window_ = 0;
    std::function<void()> onClick_;
};

}  // namespace fltk_backend
