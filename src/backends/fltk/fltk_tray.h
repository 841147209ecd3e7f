// The program's icon in the notification area of an X desktop, by the
// freedesktop system tray protocol: a small window of ours that the tray
// manager embeds. It reports whether it really shows (embedded, mapped, at
// least 16 x 16 pixels); when the tray goes away it docks again in the next
// one that starts (MANAGER on the root window), and reports it lost when
// none comes. A left click on it runs the given action.
#pragma once

#include <functional>

namespace fltk_backend {

class TrayIcon {
public:
    // Whether a tray manager runs on the default screen.
    static bool available();

    // onShown(true) once the icon shows; onShown(false) when it cannot show
    // or is lost for good. Neither runs after the icon is destroyed.
    TrayIcon(std::function<void()> onClick, std::function<void(bool)> onShown);
    ~TrayIcon();
    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;

    unsigned long window() const { return window_; }  // the X window
    bool showing() const;

    // How long a tray may take to embed the icon, and to appear after the
    // last one went away.
    static constexpr double kDockTimeout = 3.0;
    static constexpr double kNewTrayTimeout = 10.0;

private:
    static int onEvent(void* event, void* self);
    static void onTimeout(void* self);
    void createWindow();
    void requestDock();
    void check();
    void draw();

    unsigned long window_ = 0;
    unsigned long parent_ = 0;
    bool mapped_ = false;
    int width_ = 0, height_ = 0;
    bool reported_ = false;  // showing() as last told
    long rootMask_ = 0;
    std::function<void()> onClick_;
    std::function<void(bool)> onShown_;
};

}  // namespace fltk_backend
