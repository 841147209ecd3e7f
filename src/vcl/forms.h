// A window: owns its components for its whole life and receives window
// messages from the event loop.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/message.h"
#include "vcl/controls.h"

namespace vcl {

constexpr uint32_t WM_SYSCOMMAND = 0x0112;
constexpr uintptr_t SC_MINIMIZE = 0xF020;

// A dialog's answer: what ShowModal returns.
constexpr int mrNone = 0;
constexpr int mrOk = IDOK;
constexpr int mrCancel = IDCANCEL;

struct TFormLook {
    bool Sizeable = false;  // single fixed border when false
    bool SystemMenu = true;
    bool MinimizeBox = true;
    bool MaximizeBox = false;
    bool StayOnTop = false;
    bool ScreenCenter = false;  // centred on the screen when shown
    TColor Color = clBtnFace;
    TFont Font;
};

class TForm;

// Hides the window in the notification area on minimize.
class TTrayIcon : public TComponent {
public:
    TTrayIcon(std::string name, TForm& form);
    bool AutoHide = true;

private:
    friend class TForm;
    bool shown_ = false;
};

class TForm : public TComponent, public platform::MessageTarget {
public:
    explicit TForm(std::string name) : TComponent(std::move(name)) {}
    // The native window goes, peers first, before the controls do.
    ~TForm() override;

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& c) { caption_ = c; }
    int ClientWidth() const { return clientWidth_; }
    int ClientHeight() const { return clientHeight_; }
    void SetClientSize(int w, int h) {
        clientWidth_ = w;
        clientHeight_ = h;
    }
    TFormLook Look;

    // Creates a component owned by this form.
    template <class T, class... Args>
    T* Add(Args&&... args) {
        auto owned = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = owned.get();
        components_.push_back(std::move(owned));
        return raw;
    }
    const std::vector<std::unique_ptr<TComponent>>& Components() const { return components_; }
    TComponent* FindComponent(const std::string& name) const;

    // The group every radio button of this window belongs to.
    std::vector<TRadioButton*>& RadioGroup() { return radioGroup_; }

    // The native window, made on first need by the application's toolkit.
    void HandleNeeded();
    bool HandleAllocated() const { return windowToolkit_ != nullptr; }
    // Detaches every control's peer, then destroys the native window.
    void DestroyHandle();

    void Show();
    bool Visible() const { return visible_; }

    // Dialogs: the window a dialog stands above, centred on it.
    TForm* PopupParent = nullptr;
    // Makes the window, shows it as a modal dialog and returns once
    // ModalResult is set (a button's handler sets it; closing the window is
    // mrCancel). Setting it back to mrNone in a handler keeps the dialog up.
    int ShowModal();
    int ModalResult() const { return modalResult_; }
    void SetModalResult(int result) { modalResult_ = result; }
    // The button Enter presses where no button has the focus: the first
    // visible and enabled default button in stored order, or null.
    TButton* DefaultButton() const;
    // The user closed the window: runs FormClose, then ends the program.
    void Close();
    // The user clicked the program's icon in the notification area.
    void RestoreFromTray();
    // The toolkit's word on the icon asked for on minimize: it shows, and
    // the window hides; or it cannot show (or was lost for good with its
    // tray), and the window is minimized as usual instead.
    void TrayIconShown(bool shown);

    void HandleMessage(platform::Message& m) override;

protected:
    virtual void Dispatch(platform::Message& m);
    virtual void DoClose() {}
    // Runs once the window shows on screen.
    virtual void DoShow() {}

private:
    friend class TTrayIcon;
    void Minimize();
    void removeTrayIcon();
    void detachPeers();

    Toolkit* windowToolkit_ = nullptr;  // the toolkit that made the native window
    std::string caption_;
    int clientWidth_ = 0, clientHeight_ = 0;
    bool visible_ = false;
    int modalResult_ = mrNone;
    TTrayIcon* tray_ = nullptr;
    std::vector<TRadioButton*> radioGroup_;
    std::vector<std::unique_ptr<TComponent>> components_;
};

// The window's controls from the bottom of the stack to the top: labels
// beneath every other control, in stored order; then the other controls in
// tab order (the ones outside it last), which also puts each control above
// the ones it was laid over. Backends make their native controls in this
// order, so the focus moves between them in tab order.
std::vector<TControl*> ControlsBottomToTop(const TForm& form);

}  // namespace vcl
