// Controls as plain objects holding their properties. Setting a property
// tells the control's native peer, when one is attached; a user's click comes
// back through Click(), which runs the handler inside the application's
// exception guard.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vcl/graphics.h"
#include "vcl/shortcut.h"
#include "vcl/toolkit.h"

namespace vcl {

class TObject {
public:
    virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* Sender)>;

class TComponent : public TObject {
public:
    explicit TComponent(std::string name) : name_(std::move(name)) {}
    const std::string& Name() const { return name_; }
    int32_t Tag() const { return tag_; }
    void SetTag(int32_t tag) { tag_ = tag; }

private:
    std::string name_;
    int32_t tag_ = 0;
};

enum class TAlignment { LeftJustify, RightJustify, Center };

class TPopupMenu;

// What a control is, stated once by its class: backends switch on it to
// build the native counterpart, with no default, so a new kind without one
// does not compile there.
enum class ControlKind { Label, Button, Edit, Memo, RadioButton, CheckBox, StatusBar, HotKey };

// How a control looks and sits in the tab order: set once from the stored
// layout, read by the backend when it builds the native control.
struct TControlLook {
    TFont Font;
    TColor Color = clBtnFace;
    TAlignment Alignment = TAlignment::LeftJustify;
    bool AutoSize = false;  // labels: shrink to the text
    bool WordWrap = false;
    bool Transparent = false;
    TCursor Cursor = TCursor::Default;
    std::string Hint;
    bool ShowHint = false;
    int TabOrder = -1;  // -1: not a tab stop
    bool Default = false;  // the button Enter presses
    bool Cancel = false;   // the button Escape presses
    bool ReadOnly = false;
    TScrollStyle ScrollBars = TScrollStyle::ssNone;
    TPopupMenu* PopupMenu = nullptr;  // opens on a right click
};

class TControl : public TComponent {
public:
    TControl(std::string name, ControlKind kind) : TComponent(std::move(name)), kind_(kind) {}
    ControlKind Kind() const { return kind_; }

    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    void SetLeft(int v) { SetBounds(v, top_, width_, height_); }
    void SetTop(int v) { SetBounds(left_, v, width_, height_); }
    void SetBounds(int left, int top, int width, int height);

    bool Visible() const { return visible_; }
    void SetVisible(bool v);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool v);

    // Caption of labels, buttons and check boxes; Text of edit boxes.
    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& text);
    const std::string& Text() const { return caption_; }
    void SetText(const std::string& text) { SetCaption(text); }

    TControlLook Look;

    TNotifyEvent OnClick;
    // Performs a click as the user would; errors go to the error box.
    virtual void Click();
    void BringToFront();
    // Stacking order among siblings; a higher value lies above.
    int ZOrder() const { return zOrder_; }

    // The native counterpart, owned here; detaching destroys it, and with
    // it the widget or native handle it owns.
    void AttachPeer(std::unique_ptr<ControlPeer> peer) { peer_ = std::move(peer); }
    void DetachPeer() { peer_.reset(); }
    ControlPeer* Peer() const { return peer_.get(); }

protected:
    void Changed(Property what) {
        if (peer_) peer_->changed(what);
    }
    void Perform(TextCommand what) {
        if (peer_) peer_->perform(what);
    }
    void RunOnClick();

private:
    const ControlKind kind_;
    int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    bool visible_ = true;
    bool enabled_ = true;
    int zOrder_ = 0;
    std::string caption_;
    std::unique_ptr<ControlPeer> peer_;
};

class TLabel : public TControl {
public:
    explicit TLabel(std::string name) : TControl(std::move(name), ControlKind::Label) {}
};
class TButton : public TControl {
public:
    explicit TButton(std::string name) : TControl(std::move(name), ControlKind::Button) {}
};
class TEdit : public TControl {
public:
    explicit TEdit(std::string name) : TControl(std::move(name), ControlKind::Edit) {}
};

class TCheckBox : public TControl {
public:
    explicit TCheckBox(std::string name) : TControl(std::move(name), ControlKind::CheckBox) {}
    bool Checked() const { return checked_; }
    void SetChecked(bool v);
    void Click() override;  // toggles, then runs the handler

private:
    bool checked_ = false;
};

// Radio buttons of one window form one group: checking one unchecks the rest.
class TRadioButton : public TControl {
public:
    TRadioButton(std::string name, std::vector<TRadioButton*>& group);
    ~TRadioButton() override;
    bool Checked() const { return checked_; }
    void SetChecked(bool v);
    // Runs the handler only when the button becomes checked.
    void Click() override;

private:
    void SetCheckedAlone(bool v);
    bool checked_ = false;
    std::vector<TRadioButton*>& group_;
};

// The lines of a memo. Reading past the end gives the empty text.
class TStrings {
public:
    explicit TStrings(std::function<void()> changed) : changed_(std::move(changed)) {}
    int Count() const { return static_cast<int>(lines_.size()); }
    std::string operator[](int i) const;
    void Add(const std::string& line);
    void Clear();
    // All lines at once; the peer hears of it once.
    void Assign(std::vector<std::string> lines);
    const std::vector<std::string>& Lines() const { return lines_; }
    // Every line followed by a line break, as a multi-line box shows them.
    std::string Text() const;

private:
    std::vector<std::string> lines_;
    std::function<void()> changed_;
};

class TMemo : public TControl {
public:
    explicit TMemo(std::string name)
        : TControl(std::move(name), ControlKind::Memo), lines_([this] { Changed(Property::Lines); }) {}
    TStrings& Lines() { return lines_; }
    const TStrings& Lines() const { return lines_; }
    // On the native selection; nothing without a native counterpart.
    void CopyToClipboard() { Perform(TextCommand::Copy); }
    void SelectAll() { Perform(TextCommand::SelectAll); }

private:
    TStrings lines_;
};

// A field that takes the next key combination the user presses while it has
// the focus (the system's hot-key control on Windows). It takes keys only:
// whether a combination is usable is for its form to say.
class THotKey : public TControl {
public:
    explicit THotKey(std::string name) : TControl(std::move(name), ControlKind::HotKey) {}
    const ShortCut& HotKey() const { return hotKey_; }
    // From code: the field shows it (Property::HotKey); OnChange does not run.
    void SetHotKey(const ShortCut& keys);
    // From the native field: the user pressed this combination (or cleared
    // the field: no key). Shows it and runs OnChange in the exception guard.
    void KeysPressed(const ShortCut& keys);
    TNotifyEvent OnChange;

private:
    ShortCut hotKey_;
};

class TStatusBar;

class TStatusPanel {
public:
    TStatusPanel(TStatusBar& bar, int width, TAlignment alignment, std::string text)
        : bar_(bar), width_(width), alignment_(alignment), text_(std::move(text)) {}
    const std::string& Text() const { return text_; }
    void SetText(const std::string& text);
    int Width() const { return width_; }
    TAlignment Alignment() const { return alignment_; }

private:
    TStatusBar& bar_;
    int width_;
    TAlignment alignment_;
    std::string text_;
};

class TStatusBar : public TControl {
public:
    explicit TStatusBar(std::string name) : TControl(std::move(name), ControlKind::StatusBar) {}
    int PanelCount() const { return static_cast<int>(panels_.size()); }
    TStatusPanel& Panels(int i) { return *panels_.at(i); }
    const TStatusPanel& Panels(int i) const { return *panels_.at(i); }
    void AddPanel(int width, TAlignment alignment, const std::string& text);

private:
    friend class TStatusPanel;
    std::vector<std::unique_ptr<TStatusPanel>> panels_;
};

class TMenuItem : public TComponent {
public:
    TMenuItem(std::string name, std::string caption) : TComponent(std::move(name)), caption_(std::move(caption)) {}
    const std::string& Caption() const { return caption_; }
    // A separator line: the caption "-". Menus draw it as a line, never as a choice.
    bool IsLine() const { return caption_ == "-"; }
    TNotifyEvent OnClick;
    void Click();

private:
    std::string caption_;
};

class TPopupMenu : public TComponent {
public:
    using TComponent::TComponent;
    std::vector<TMenuItem*> Items;
};

}  // namespace vcl
