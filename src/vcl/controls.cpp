/*
 * Stores control state and reports changes to the native peer. A property setter that gets the
 * value it already holds stops there; otherwise it stores first and notifies second, so a peer
 * that reads back sees the new state. No setter here calls an event handler itself; handlers run
 * from the click and key-press methods, inside Guard.
 */
#include "vcl/controls.h"

#include <algorithm>

#include "vcl/application.h"

namespace vcl {

namespace {
// Shared by all controls and only counted up, so the control raised last has the highest value;
// those not yet raised stay at 0.
int topZOrder = 0;
}

void TControl::SetBounds(int left, int top, int width, int height) {
    if (left == left_ && top == top_ && width == width_ && height == height_) return;
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    Changed(Property::Bounds);
}

void TControl::SetVisible(bool v) {
    if (v == visible_) return;
    visible_ = v;
    Changed(Property::Visible);
}

void TControl::SetEnabled(bool v) {
    if (v == enabled_) return;
    enabled_ = v;
    Changed(Property::Enabled);
}

void TControl::SetCaption(const std::string& text) {
    if (text == caption_) return;
    caption_ = text;
    Changed(Property::Caption);
}

void TControl::RunOnClick() {
    Guard([this] {
        if (OnClick) OnClick(this);
    });
}

void TControl::Click() { RunOnClick(); }

void TControl::BringToFront() {
    zOrder_ = ++topZOrder;
    Changed(Property::ZOrder);
}

void TCheckBox::SetChecked(bool v) {
    if (v == checked_) return;
    checked_ = v;
    Changed(Property::Checked);
}

void TCheckBox::Click() {
    SetChecked(!checked_);
    RunOnClick();
}

TRadioButton::TRadioButton(std::string name, std::vector<TRadioButton*>& group)
    : TControl(std::move(name), ControlKind::RadioButton), group_(group) {
    group_.push_back(this);
}

// Leaves the shared group so that a later SetChecked on a sibling does not walk onto a destroyed
// button; the group vector must outlive its buttons.
TRadioButton::~TRadioButton() { group_.erase(std::remove(group_.begin(), group_.end(), this), group_.end()); }

void TRadioButton::SetCheckedAlone(bool v) {
    if (v == checked_) return;
    checked_ = v;
    Changed(Property::Checked);
}

// Siblings are cleared first, so peers are not told of two checked buttons at once; passing false
// clears only this one and can leave the group with none checked.
void TRadioButton::SetChecked(bool v) {
    if (v) {
        for (TRadioButton* other : group_)
            if (other != this) other->SetCheckedAlone(false);
    }
    SetCheckedAlone(v);
}

void TRadioButton::Click() {
    if (checked_) return;
    SetChecked(true);
    RunOnClick();
}

std::string TStrings::operator[](int i) const {
    if (i < 0 || i >= Count()) return std::string();
    return lines_[static_cast<size_t>(i)];
}

void TStrings::Add(const std::string& line) {
    lines_.push_back(line);
    changed_();
}

std::string TStrings::Text() const {
    std::string text;
    for (const std::string& line : lines_) text += line + "\n";
    return text;
}

void TStrings::Clear() {
    if (lines_.empty()) return;
    lines_.clear();
    changed_();
}

void TStrings::Assign(std::vector<std::string> lines) {
    if (lines == lines_) return;
    lines_ = std::move(lines);
    changed_();
}

void TStatusPanel::SetText(const std::string& text) {
    if (text == text_) return;
    text_ = text;
    bar_.Changed(Property::Panels);
}

void TStatusBar::AddPanel(int width, TAlignment alignment, const std::string& text) {
    panels_.push_back(std::make_unique<TStatusPanel>(*this, width, alignment, text));
    Changed(Property::Panels);
}

void THotKey::SetHotKey(const ShortCut& keys) {
    if (keys == hotKey_) return;
    hotKey_ = keys;
    Changed(Property::HotKey);
}

// The combination is stored before OnChange runs, so the handler reads the new one; it runs even
// when the combination is unchanged.
void THotKey::KeysPressed(const ShortCut& keys) {
    SetHotKey(keys);
    Guard([this] {
        if (OnChange) OnChange(this);
    });
}

void TMenuItem::Click() {
    Guard([this] {
        if (OnClick) OnClick(this);
    });
}

}  // namespace vcl
