// The toolkit on the Windows API: our own message loop that fires the
// timers on absolute deadlines, waiting on a high-resolution waitable timer
// (SetTimer cannot go below 10 ms and ticks at 15.6 ms on a default system),
// message boxes, the main window with native controls, and the program's
// icon in the notification area while the window is minimized.
//   win32_toolkit.cpp  start-up, message boxes
//   win32_loop.cpp     the loop and the timers
//   win32_window.cpp   the main window, its procedure and its controls' peers
//   win32_tray.cpp     the notification-area icon
//   win32_dialogs.cpp  the program's own dialogs, shown modal, and the system's file dialogs
//   win32_controls.cpp a peer per control kind
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "vcl/timer_schedule.h"
#include "vcl/toolkit.h"

namespace win32 {

class Win32Toolkit : public vcl::Toolkit {
public:
    // Flushes the desktop's input after every round.
    explicit Win32Toolkit(platform::Desktop& desktop);
    ~Win32Toolkit() override;

    // loop
    void run() override;
    void quit() override { quit_ = true; }
    void processMessages() override;

    // timers
    bool startTimer(vcl::TTimer& timer, uint32_t periodMs) override;
    void stopTimer(vcl::TTimer& timer) override { timers_.stop(timer); }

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

    void* window() const { return window_; }  // HWND of the main window

    // The main window's procedure hands its messages here.
    intptr_t handle(void* hwnd, unsigned msg, uintptr_t wParam, intptr_t lParam);

    // Keeps timers running inside modal loops (message boxes, menus), which
    // do not wait on our timer: a coarse system timer on the window.
    class ModalTicks;

private:
    // One round of the loop: waits for a message or the earliest timer, then
    // runs what is due.
    void runRound();
    void pumpPending();
    void fireDueTimers();
    void afterRound();
    void registerWindowClass();
    // NIM_ADD of the program's icon; whether the shell took it.
    bool addTrayIcon(vcl::TForm& form);
    // TaskbarCreated: the shell (re)started and holds none of the icons it
    // held before.
    void onTaskbarCreated();
    // WM_DPICHANGED: the new DPI and the suggested bounds (const RECT*),
    // then every control of the window's form laid out again at that DPI.
    void rescaleWindow(void* hwnd, vcl::TForm& form, int dpi, const void* suggested);
    // A form with a PopupParent: a window owned by the parent's.
    void createDialog(vcl::TForm& form);
    // The form a window of ours stands for (the main window or a dialog), or null.
    vcl::TForm* formOf(void* hwnd) const;
    // The window of a form of ours (HWND), or null.
    void* windowOf(const vcl::TForm& form) const;
    std::optional<std::string> chooseFile(vcl::TForm& owner, const vcl::FileDialogOptions& dialog, bool save);
    intptr_t handleDialog(void* hwnd, vcl::TForm& form, unsigned msg, uintptr_t wParam, intptr_t lParam);
    intptr_t handleEither(void* hwnd, unsigned msg, uintptr_t wParam, intptr_t lParam);

    platform::Desktop& desktop_;
    vcl::TimerSchedule timers_;
    void* waitable_ = nullptr;  // HANDLE
    bool highResolution_ = false;
    bool classRegistered_ = false;
    void* window_ = nullptr;    // HWND
    vcl::TForm* form_ = nullptr;
    std::map<void*, vcl::TForm*> dialogs_;  // HWND of each dialog made, and its form
    void* modal_ = nullptr;                // HWND of the dialog showModal runs, for the keyboard's dialog keys
    bool trayShown_ = false;
    unsigned taskbarCreated_ = 0;  // the registered message's id
    bool quit_ = false;
    bool pumped_ = false;  // the queue was pumped in this round of the loop
};

// The program's icon from its resources, at a size in pixels (HICON), kept
// for the program's life.
void* programIcon(int size);

}  // namespace win32
