// The toolkit on FLTK 1.3 (X11): the event loop, timers on absolute
// deadlines with 1 ms resolution, message boxes, the main window and the
// program's icon in the notification area.
//   fltk_toolkit.cpp  start-up, message boxes
//   fltk_loop.cpp     the loop and the timers
//   fltk_window.cpp   the main window and its controls' peers
//   fltk_tray.cpp     the notification-area icon
//   fltk_controls.cpp a peer per control kind
//   fltk_dialogs.cpp  dialogs of the program's own, file dialogs
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "vcl/timer_schedule.h"
#include "vcl/toolkit.h"

namespace fltk_backend {

class MainWindow;
class TrayIcon;

class FltkToolkit : public vcl::Toolkit {
public:
    // Opens the display named by $DISPLAY; throws std::runtime_error when
    // there is none. Watches the desktop's events and flushes its input
    // after every round.
    explicit FltkToolkit(platform::Desktop& desktop);
    ~FltkToolkit() override;

    // loop
    void run() override;
    void quit() override { quit_ = true; }
    void processMessages() override;

    // timers
    bool startTimer(vcl::TTimer& timer, uint32_t periodMs) override;
    void stopTimer(vcl::TTimer& timer) override;

    int messageBox(const std::string& text, const std::string& caption, uint32_t flags) override;
    std::optional<std::string> openFileDialog(vcl::TForm& owner, const vcl::FileDialogOptions& dialog) override;
    std::optional<std::string> saveFileDialog(vcl::TForm& owner, const vcl::FileDialogOptions& dialog) override;
    int showModal(vcl::TForm& form) override;

    // window
    void createWindow(vcl::TForm& form) override;
    void destroyWindow(vcl::TForm& form) override;
    void showForm(vcl::TForm& form) override;
    void setFormVisible(vcl::TForm& form, bool visible) override;
    void minimizeForm(vcl::TForm& form) override;

    // tray
    bool hasNotificationArea() override;
    void setTrayIcon(vcl::TForm& form, bool shown) override;

    MainWindow* window() const { return window_.get(); }
    TrayIcon* trayIcon() const { return tray_.get(); }

private:
    static void onDue(void* self);
    static void onDesktopEvents(int fd, void* self);
    void fireDueTimers();
    void reschedule();
    void afterRound();

    platform::Desktop& desktop_;
    vcl::TimerSchedule timers_;  // on the steady clock, in ms
    std::unique_ptr<MainWindow> window_;
    // Forms shown as dialogs (they have a PopupParent), while they have a window.
    std::map<const vcl::TForm*, std::unique_ptr<MainWindow>> dialogs_;
    std::unique_ptr<TrayIcon> tray_;
    std::string fileDialogFolder_;  // where the next file dialog opens
    int desktopFd_ = -1;
    bool quit_ = false;
};

}  // namespace fltk_backend
