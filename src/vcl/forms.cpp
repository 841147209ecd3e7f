/*
 * Show and ShowModal first call HandleNeeded, which makes the native window once and keeps its
 * toolkit until DestroyHandle. Minimizing with a tray icon takes two steps: Minimize asks the
 * toolkit for the icon, and the answer in TrayIconShown either hides the window or minimizes it.
 * RestoreFromTray, Close and DestroyHandle take the icon away again through removeTrayIcon.
 */
#include "vcl/forms.h"

#include <algorithm>

#include "vcl/application.h"

namespace vcl {

TTrayIcon::TTrayIcon(std::string name, TForm& form) : TComponent(std::move(name)) { form.tray_ = this; }

TComponent* TForm::FindComponent(const std::string& name) const {
    for (const auto& c : components_)
        if (c->Name() == name) return c.get();
    return nullptr;
}

// Runs in the destructor body because detachPeers walks components_, which is destroyed only after
// the body ends.
TForm::~TForm() { DestroyHandle(); }

void TForm::HandleNeeded() {
    if (windowToolkit_) return;
    Toolkit& toolkit = Application->GetToolkit();
    try {
        toolkit.createWindow(*this);
    } catch (...) {
        // A window made in part goes whole; the next need tries again.
        detachPeers();
        toolkit.destroyWindow(*this);
        throw;
    }
    windowToolkit_ = &toolkit;
}

void TForm::DestroyHandle() {
    if (!windowToolkit_) return;
    // Must come before windowToolkit_ is cleared, since removeTrayIcon does nothing without it.
    removeTrayIcon();
    detachPeers();
    Toolkit& toolkit = *windowToolkit_;
    // Cleared before the native window goes, so a TrayIconShown or DestroyHandle call arriving
    // meanwhile returns at once.
    windowToolkit_ = nullptr;
    toolkit.destroyWindow(*this);
}

void TForm::detachPeers() {
    for (const auto& component : components_)
        if (auto* control = dynamic_cast<TControl*>(component.get())) control->DetachPeer();
}

void TForm::Show() {
    HandleNeeded();
    visible_ = true;
    Application->GetToolkit().showForm(*this);
    DoShow();
}

int TForm::ShowModal() {
    HandleNeeded();
    // An answer left from an earlier run would end the modal loop at once.
    modalResult_ = mrNone;
    visible_ = true;
    const int result = Application->GetToolkit().showModal(*this);
    visible_ = false;
    modalResult_ = result;
    return result;
}

TButton* TForm::DefaultButton() const {
    for (const auto& component : components_) {
        auto* control = dynamic_cast<TControl*>(component.get());
        if (control && control->Kind() == ControlKind::Button && control->Look.Default && control->Visible() &&
            control->Enabled())
            return static_cast<TButton*>(control);
    }
    return nullptr;
}

void TForm::Close() {
    Guard([this] { DoClose(); });
    removeTrayIcon();
    if (Application->MainForm() == this) Application->Terminate();
}

void TForm::Minimize() {
    Toolkit& toolkit = Application->GetToolkit();
    // Hiding without an icon to bring the window back would leave a clicker
    // that can neither be seen nor stopped by its buttons nor closed, so the
    // window hides only once our icon shows (TrayIconShown).
    if (tray_ && tray_->AutoHide && toolkit.hasNotificationArea()) {
        if (tray_->shown_) return;
        // Set before the call because the toolkit may answer at once, and TrayIconShown ignores an
        // answer while shown_ is false.
        tray_->shown_ = true;
        toolkit.setTrayIcon(*this, true);
        return;
    }
    toolkit.minimizeForm(*this);
}

void TForm::TrayIconShown(bool shown) {
    if (!tray_ || !tray_->shown_ || !windowToolkit_) return;
    if (shown) {
        visible_ = false;
        windowToolkit_->setFormVisible(*this, false);
        return;
    }
    removeTrayIcon();
    // The window is already hidden when an icon that did show is lost later, so it is made visible
    // again before minimizing.
    if (!visible_) {
        visible_ = true;
        windowToolkit_->setFormVisible(*this, true);
    }
    windowToolkit_->minimizeForm(*this);
}

void TForm::removeTrayIcon() {
    if (!tray_ || !tray_->shown_ || !windowToolkit_) return;
    tray_->shown_ = false;
    windowToolkit_->setTrayIcon(*this, false);
}

void TForm::RestoreFromTray() {
    removeTrayIcon();
    visible_ = true;
    Application->GetToolkit().setFormVisible(*this, true);
}

void TForm::Dispatch(platform::Message& m) {
    // The system uses the low four bits of wParam itself, so they are masked off: 0xF022 still
    // counts as 0xF020.
    if (m.msg == WM_SYSCOMMAND && (m.wParam & 0xFFF0) == SC_MINIMIZE) Minimize();
}

void TForm::HandleMessage(platform::Message& m) {
    Guard([&] { Dispatch(m); });
}

std::vector<TControl*> ControlsBottomToTop(const TForm& form) {
    std::vector<TControl*> labels, others;
    for (const auto& component : form.Components())
        if (auto* control = dynamic_cast<TControl*>(component.get()))
            (control->Kind() == ControlKind::Label ? labels : others).push_back(control);
    // Stable, so controls with equal TabOrder keep their stored order; orders 2, -1, 0 come out as
    // 0, 2, -1.
    std::stable_sort(others.begin(), others.end(), [](const TControl* a, const TControl* b) {
        // -1, no tab stop, sorts last
        return static_cast<unsigned>(a->Look.TabOrder) < static_cast<unsigned>(b->Look.TabOrder);
    });
    labels.insert(labels.end(), others.begin(), others.end());
    return labels;
}

}  // namespace vcl
