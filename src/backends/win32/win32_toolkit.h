// The toolkit on the Windows API: our own message loop that fires the
// timers on absolute deadlines, waiting on a high-resolution waitable timer
// (SetTimer cannot go below 10 ms and ticks at 15.6 ms on a default system),
// message boxes, the main window with native controls, and the program's
// icon in the notification area while the window is minimized.
#pragma once

#include <cstdint>
#include <memory>

#include "vcl/timer_schedule.h"
#include "vcl/toolkit.h"

namespace win32 {

class Win32Toolkit : public vcl::Toolkit {
public:
    Win32Toolkit();
    ~Win32Toolkit() override;

    void run() override;
    void quit() override { quit_ = true; }
    void processMessages() override;

    bool startTimer(vcl::TTimer& timer, uint32_t periodMs) override;
    void stopTimer(vcl::TTimer& timer) override { timers_.stop(timer); }

    int messageBox(const std::string& text, const std::string& caption, uint32_t flags) override;
    std::unique_ptr<vcl::ControlPeer> createPeer(vcl::TControl& control) override;

    void showForm(vcl::TForm& form) override;
    void setFormVisible(vcl::TForm& form, bool visible) override;
    void minimizeForm(vcl::TForm& form) override;
    bool hasNotificationArea() override;
    void setTrayIcon(vcl::TForm& form, bool shown) override;

    void* window() const { return window_; }  // HWND of the main window
    // Destroys the window and its controls before their form goes.
    void destroyWindow();

    // The main window's procedure hands its messages here.
    intptr_t handle(void* hwnd, unsigned msg, uintptr_t wParam, intptr_t lParam);

private:
    void pumpPending();
    void fireDueTimers();
    // Keeps timers running inside modal loops (message boxes, menus), which
    // do not wait on our timer: a coarse system timer on the window.
    class ModalTicks;

    vcl::TimerSchedule timers_;
    void* waitable_ = nullptr;  // HANDLE
    bool highResolution_ = false;
    void* window_ = nullptr;    // HWND
    vcl::TForm* form_ = nullptr;
    bool trayShown_ = false;
    bool quit_ = false;
};

}  // namespace win32
