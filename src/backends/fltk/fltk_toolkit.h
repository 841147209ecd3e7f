// The toolkit on FLTK 1.3 (X11): the event loop, timers on absolute
// deadlines with 1 ms resolution, message boxes and the main window.
#pragma once

#include <cstdint>
#include <memory>

#include "vcl/timer_schedule.h"
#include "vcl/toolkit.h"

namespace fltk_backend {

class MainWindow;
class TrayIcon;

class FltkToolkit : public vcl::Toolkit {
public:
    // Opens the display named by $DISPLAY; throws std::runtime_error when
    // there is none.
    FltkToolkit();
    ~FltkToolkit() override;

    void run() override;
    void quit() override { quit_ = true; }
    void processMessages() override;

    bool startTimer(vcl::TTimer& timer, uint32_t periodMs) override;
    void stopTimer(vcl::TTimer& timer) override;

    int messageBox(const std::string& text, const std::string& caption, uint32_t flags) override;
    std::unique_ptr<vcl::ControlPeer> createPeer(vcl::TControl& control) override;

    void showForm(vcl::TForm& form) override;
    void setFormVisible(vcl::TForm& form, bool visible) override;
    void minimizeForm(vcl::TForm& form) override;
    bool hasNotificationArea() override;
    void setTrayIcon(vcl::TForm& form, bool shown) override;

    MainWindow* window() const { return window_.get(); }
    TrayIcon* trayIcon() const { return tray_.get(); }
    // Takes the window and its widgets away before their form goes.
    void destroyWindow();

private:
    static void onDue(void* self);
    void fireDueTimers();
    void reschedule();
    void afterRound();

    vcl::TimerSchedule timers_;  // on the steady clock, in ms
    std::unique_ptr<MainWindow> window_;
    vcl::TForm* windowForm_ = nullptr;
    std::unique_ptr<TrayIcon> tray_;
    int desktopFd_ = -1;
    bool quit_ = false;
};

}  // namespace fltk_backend
