// The toolkit seam: the event loop, timers, message boxes and the native
// peers of controls. One implementation per backend (headless, FLTK, Win32).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace vcl {

class TTimer;
class TControl;
class TForm;

// Message box flags and results, with the values of the Windows call.
enum MessageBoxFlag : uint32_t {
    MB_OK = 0x00,
    MB_ICONSTOP = 0x10,
    MB_ICONINFORMATION = 0x40,
};
constexpr int IDOK = 1;

// Which property of a control changed, so a peer redraws only that.
enum class Property { Caption, Bounds, Visible, Enabled, Checked, Lines, Panels, ZOrder };

// A control's native counterpart. It reads the new value from the control;
// user input goes back up through the control's own entries (Click()).
class ControlPeer {
public:
    virtual ~ControlPeer() = default;
    virtual void changed(Property what) = 0;
};

class Toolkit {
public:
    virtual ~Toolkit() = default;

    // loop
    virtual void run() = 0;  // until quit()
    virtual void quit() = 0;
    // Runs every pending message and every due timer once, then returns.
    virtual void processMessages() = 0;

    // timers: ticks come back through TTimer::Tick()
    // Returns false when no system timer can be had.
    virtual bool startTimer(TTimer& timer, uint32_t periodMs) = 0;
    virtual void stopTimer(TTimer& timer) = 0;

    // dialogs: modal; returns the button pressed
    virtual int messageBox(const std::string& text, const std::string& caption, uint32_t flags) = 0;

    // controls: a peer for a control of the shown form, or null where the
    // backend draws nothing
    virtual std::unique_ptr<ControlPeer> createPeer(TControl& control) = 0;

    // the window
    virtual void showForm(TForm& form) = 0;
    virtual void setFormVisible(TForm& form, bool visible) = 0;
    // An ordinary minimize to the task bar or the desktop's icon list.
    virtual void minimizeForm(TForm& form) = 0;
    // Whether the desktop has a notification area to put an icon in.
    virtual bool hasNotificationArea() = 0;
    // Shows or removes the program's icon there; clicking it runs
    // TForm::RestoreFromTray().
    virtual void setTrayIcon(TForm& form, bool shown) = 0;
};

// The toolkit of the linked backend. Throws std::runtime_error with a
// one-line reason when it cannot start (no display).
std::unique_ptr<Toolkit> createToolkit();

}  // namespace vcl
