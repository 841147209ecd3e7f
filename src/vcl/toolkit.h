// The toolkit seam: the event loop, timers, message boxes and the native
// peers of controls. One implementation per backend (headless, FLTK, Win32).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace platform {
class Desktop;
}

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
constexpr int IDCANCEL = 2;

// Which property of a control changed, so a peer redraws only that.
enum class Property { Caption, Bounds, Visible, Enabled, Checked, Lines, Panels, ZOrder, HotKey };

// What a text box's native counterpart does with its own selection, which
// only it knows (the point list's context menu).
enum class TextCommand { Copy, SelectAll };

// A control's native counterpart. It reads the new value from the control;
// user input goes back up through the control's own entries (Click()).
// It owns its widget or native handle: destroying the peer destroys them.
class ControlPeer {
public:
    virtual ~ControlPeer() = default;
    virtual void changed(Property what) = 0;
    // Memos only; other kinds never get one.
    virtual void perform(TextCommand) {}
};

// What a file dialog offers. Paths are UTF-8.
struct FileDialogOptions {
    std::string title;       // "保存坐标列表"
    std::string fileName;    // the name offered at first, "坐标列表.txt"
    std::string filterName;  // "坐标列表 (*.txt)"
    std::string pattern;     // "*.txt"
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
    // The desktop's own file dialogs where there are any; modal, above
    // `owner`. The chosen path, or nullopt when the user cancels. Save asks
    // before it lets the user pick a file that exists.
    virtual std::optional<std::string> openFileDialog(TForm& owner, const FileDialogOptions& dialog) = 0;
    virtual std::optional<std::string> saveFileDialog(TForm& owner, const FileDialogOptions& dialog) = 0;
    // Shows a form made by createWindow (TForm::ShowModal made it) as a
    // dialog above its PopupParent, centred on it, the parent taking no
    // input meanwhile; runs the loop until the form's ModalResult is not
    // mrNone (closing the window sets mrCancel), hides it and returns that.
    virtual int showModal(TForm& form) = 0;

    // the window
    // Makes the form's native window, hidden, and attaches a peer to each of
    // its controls. The form asks for it once, on first need (its create
    // handler registers hot keys on it).
    virtual void createWindow(TForm& form) = 0;
    // Destroys the native window. The form has detached every peer first,
    // so nothing native still points at a control; its controls go after.
    virtual void destroyWindow(TForm& form) = 0;
    // Shows the window made by createWindow.
    virtual void showForm(TForm& form) = 0;
    virtual void setFormVisible(TForm& form, bool visible) = 0;
    // An ordinary minimize to the task bar or the desktop's icon list.
    virtual void minimizeForm(TForm& form) = 0;
    // Whether the desktop has a notification area to put an icon in.
    virtual bool hasNotificationArea() = 0;
    // Shows or removes the program's icon there; clicking it runs
    // TForm::RestoreFromTray(). Once the icon shown really shows, or cannot
    // (the desktop refused it), the toolkit says so through
    // TForm::TrayIconShown(), at once or later; and again with false where
    // the desktop loses it later (its panel restarts) and it cannot be put back.
    virtual void setTrayIcon(TForm& form, bool shown) = 0;
};

// The toolkit of the linked backend, over the desktop it flushes after each
// round and whose events it watches. Throws std::runtime_error with a
// one-line reason when it cannot start (no display).
std::unique_ptr<Toolkit> createToolkit(platform::Desktop& desktop);

}  // namespace vcl
