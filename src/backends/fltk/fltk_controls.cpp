#include "backends/fltk/fltk_controls.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Input_.H>
#include <FL/Fl_Menu_Item.H>
#include <FL/Fl_Round_Button.H>
#include <FL/Fl_Text_Display.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "backends/fltk/fltk_hint.h"
#include "backends/fltk/fltk_look.h"
#include "platform/desktop.h"

namespace fltk_backend {

namespace {

using vcl::Property;
using vcl::TControl;

Fl_Align alignFor(const vcl::TControlLook& look) {
    // Neither left nor right is centred.
    Fl_Align a = FL_ALIGN_INSIDE | FL_ALIGN_TOP | FL_ALIGN_CLIP;
    if (look.Alignment == vcl::TAlignment::RightJustify) a |= FL_ALIGN_RIGHT;
    if (look.Alignment == vcl::TAlignment::LeftJustify) a |= FL_ALIGN_LEFT;
    if (look.WordWrap) a |= FL_ALIGN_WRAP;
    return a;
}

void applyFont(Fl_Widget& w, const vcl::TControlLook& look) {
    w.labelfont(fontFor(look.Font));
    w.labelsize(sizeFor(look.Font));
    w.labelcolor(colorFor(look.Font.Color));
}

// Shows the control's popup menu at the mouse; the chosen item is clicked.
// A separator is a line under the item before it, as FLTK draws them.
void showPopupMenu(const vcl::TPopupMenu& menu) {
    std::vector<Fl_Menu_Item> items;
    std::vector<vcl::TMenuItem*> chosenBy;  // the item each entry stands for
    for (vcl::TMenuItem* item : menu.Items) {
        if (item->IsLine()) {
            if (!items.empty()) items.back().flags |= FL_MENU_DIVIDER;
            continue;
        }
        chosenBy.push_back(item);
        Fl_Menu_Item m{};
        m.text = item->Caption().c_str();
        m.labeltype_ = FL_NORMAL_LABEL;
        m.labelfont_ = fontFor(menuFont());
        m.labelsize_ = static_cast<Fl_Fontsize>(sizeFor(menuFont()));
        m.labelcolor_ = FL_FOREGROUND_COLOR;
        items.push_back(m);
    }
    items.push_back(Fl_Menu_Item{});
    const Fl_Menu_Item* chosen = items.front().popup(Fl::event_x(), Fl::event_y());
    if (chosen) chosenBy[static_cast<size_t>(chosen - items.data())]->Click();
}

// What every widget of ours does the same way: the hand cursor, and the
// mouse buttons other than the left one, which never click: the right one
// opens the popup menu when it comes up, as a context menu does, and edit
// boxes keep the middle one for pasting.
template <class W>
class Widget : public W {
public:
    explicit Widget(TControl& control)
        : W(control.Left(), control.Top(), control.Width(), control.Height()), control_(control) {}
    ~Widget() override { hideHint(this); }

    void draw() override {
        drawWithFocusCuesAsShown([this] { W::draw(); });
    }

    int handle(int event) override {
        const vcl::TControlLook& look = control_.Look;
        const bool hinted = look.ShowHint && !look.Hint.empty();
        switch (event) {
            case FL_ENTER:
                if (look.Cursor == vcl::TCursor::HandPoint) this->window()->cursor(FL_CURSOR_HAND);
                if (hinted) pointerRestsOn(*this, look.Hint);
                W::handle(event);
                return 1;
            case FL_MOVE:
                if (hinted) pointerRestsOn(*this, look.Hint);
                break;
            case FL_LEAVE:
                if (look.Cursor == vcl::TCursor::HandPoint) this->window()->cursor(FL_CURSOR_DEFAULT);
                hideHint(this);
                break;
            case FL_HIDE: hideHint(this); break;
            case FL_PUSH:
                hideHint(this);
                [[fallthrough]];
            case FL_DRAG:
            case FL_RELEASE:
                if (Fl::event_button() == FL_LEFT_MOUSE) break;
                if (Fl::event_button() == FL_RIGHT_MOUSE && look.PopupMenu) {
                    if (event == FL_RELEASE && Fl::event_inside(this)) showPopupMenu(*look.PopupMenu);
                    return 1;
                }
                if (std::is_base_of_v<Fl_Input_, W>) break;
                return 1;
            default: break;
        }
        return W::handle(event);
    }

protected:
    TControl& control_;
};

// A label draws its own lines, spaced as the stored layout expects, and
// answers clicks only when it has a handler.
class LabelWidget : public Widget<Fl_Box> {
public:
    using Widget::Widget;

    void draw() override {
        if (box() != FL_NO_BOX) draw_box();
        const vcl::TControlLook& look = control_.Look;
        fl_font(labelfont(), labelsize());
        fl_color(active_r() ? labelcolor() : fl_inactive(labelcolor()));
        const int lineHeight = lineHeightFor(look.Font);
        fl_font(labelfont(), labelsize());
        const int baseline = (lineHeight - fl_height()) / 2 + fl_height() - fl_descent();
        // Fixed-size labels keep to their box; the others show all their text.
        const bool clip = !look.AutoSize;
        if (clip) fl_push_clip(x(), y(), w(), h());
        int top = y();
        for (const std::string& line : textLines(control_.Caption(), look.WordWrap, w())) {
            int left = x();
            if (look.Alignment == vcl::TAlignment::Center) left += (w() - static_cast<int>(lineWidth(line))) / 2;
            else if (look.Alignment == vcl::TAlignment::RightJustify) left += w() - static_cast<int>(lineWidth(line));
            drawLine(line, left, top + baseline);
            top += lineHeight;
        }
        if (clip) fl_pop_clip();
    }

    int handle(int event) override {
        if (control_.OnClick && Fl::event_button() == FL_LEFT_MOUSE) {
            if (event == FL_PUSH) return 1;
            if (event == FL_RELEASE) {
                if (Fl::event_inside(this)) control_.Click();
                return 1;
            }
        }
        return Widget::handle(event);
    }
};

class Peer : public vcl::ControlPeer {
public:
    Peer(TControl& control, Fl_Widget& widget) : control_(control), widget_(widget) {
        widget_.align(alignFor(control.Look));
        applyFont(widget_, control.Look);
        if (!control.Visible()) widget_.hide();
        if (!control.Enabled()) widget_.deactivate();
    }

    void changed(Property what) override {
        switch (what) {
            case Property::Bounds:
                widget_.resize(control_.Left(), control_.Top(), control_.Width(), control_.Height());
                redrawParent();
                break;
            case Property::Visible:
                if (control_.Visible()) widget_.show();
                else widget_.hide();
                redrawParent();
                break;
            case Property::Enabled:
                if (control_.Enabled()) widget_.activate();
                else widget_.deactivate();
                break;
            case Property::ZOrder:
                if (Fl_Group* parent = widget_.parent()) parent->insert(widget_, parent->children());
                widget_.redraw();
                break;
            default: update(what); break;
        }
    }

    ~Peer() override {
        if (Fl_Group* parent = widget_.parent()) {
            parent->remove(widget_);
            parent->redraw();
        }
        delete &widget_;
    }

protected:
    virtual void update(Property what) {
        if (what == Property::Caption) {
            widget_.copy_label(control_.Caption().c_str());
            redrawParent();  // transparent labels leave their old text behind otherwise
        }
    }
    void redrawParent() {
        if (widget_.parent()) widget_.parent()->redraw();
    }

    TControl& control_;
    Fl_Widget& widget_;
};

class LabelPeer : public Peer {
public:
    LabelPeer(TControl& control, Fl_Box& w) : Peer(control, w) {
        w.box(control.Look.Transparent ? FL_NO_BOX : FL_FLAT_BOX);
        w.color(colorFor(control.Look.Color));
    }
};

class ButtonPeer : public Peer {
public:
    ButtonPeer(TControl& control, Fl_Button& w) : Peer(control, w) {
        w.copy_label(control.Caption().c_str());
        w.align(FL_ALIGN_CENTER | FL_ALIGN_INSIDE | FL_ALIGN_CLIP);
        w.callback([](Fl_Widget*, void* c) { static_cast<TControl*>(c)->Click(); }, &control);
    }
};

// Radio and check buttons: the control decides the checked state, FLTK's
// own toggling is put right after every click.
template <class Control>
class CheckPeer : public Peer {
public:
    CheckPeer(Control& control, Fl_Button& w) : Peer(control, w), button_(w) {
        w.copy_label(control.Caption().c_str());
        w.align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_CLIP);
        w.value(control.Checked());
        w.callback(
            [](Fl_Widget* w, void* c) {
                auto* control = static_cast<Control*>(c);
                control->Click();
                static_cast<Fl_Button*>(w)->value(control->Checked());
            },
            &control);
    }

protected:
    void update(Property what) override {
        if (what == Property::Checked) button_.value(static_cast<Control&>(control_).Checked());
        else Peer::update(what);
    }

private:
    Fl_Button& button_;
};

class EditPeer : public Peer {
public:
    EditPeer(TControl& control, Fl_Input& w) : Peer(control, w), input_(w) {
        w.textfont(fontFor(control.Look.Font));
        w.textsize(sizeFor(control.Look.Font));
        w.value(control.Text().c_str());
        w.when(FL_WHEN_CHANGED);
        w.callback([](Fl_Widget* w, void* c) { static_cast<TControl*>(c)->SetText(static_cast<Fl_Input*>(w)->value()); },
                   &control);
    }

protected:
    void update(Property what) override {
        if (what == Property::Caption && control_.Text() != input_.value()) input_.value(control_.Text().c_str());
    }

private:
    Fl_Input& input_;
};

// The memo's text lives in a buffer that must outlive the display widget:
// as the first base, it is built before the widget and destroyed after it.
struct TextBufferHolder {
    Fl_Text_Buffer buffer;
};
class MemoWidget : private TextBufferHolder, public Widget<Fl_Text_Display> {
public:
    explicit MemoWidget(TControl& control) : Widget(control) { Fl_Text_Display::buffer(&text()); }
    Fl_Text_Buffer& text() { return TextBufferHolder::buffer; }

    // FLTK shows the vertical scroll bar only while the lines overflow (it
    // lays itself out again after every change of text); the memo has one
    // at all times, inactive while the lines fit, as Windows draws it.
    void resize(int X, int Y, int W, int H) override {
        Fl_Text_Display::resize(X, Y, W, H);
        if (mVScrollBar->visible()) {
            mVScrollBar->activate();
            return;
        }
        const int bar = scrollbar_width() ? scrollbar_width() : Fl::scrollbar_size();
        text_area.w -= bar;
        mVScrollBar->resize(X + W - Fl::box_dx(box()) - bar, Y + Fl::box_dy(box()), bar, H - Fl::box_dh(box()));
        mVScrollBar->set_visible();
        mVScrollBar->deactivate();
    }

    // While nothing scrolls the bar shows no thumb, as a disabled Windows
    // scroll bar does: its trough is painted over the one FLTK draws.
    void draw() override {
        Fl_Text_Display::draw();
        if (mVScrollBar->active() || !mVScrollBar->visible()) return;
        const int arrow = mVScrollBar->w();
        const int troughTop = mVScrollBar->y() + arrow, troughHeight = mVScrollBar->h() - 2 * arrow;
        if (troughHeight <= 0) return;
        fl_push_clip(mVScrollBar->x(), troughTop, mVScrollBar->w(), troughHeight);
        fl_draw_box(mVScrollBar->box(), mVScrollBar->x(), mVScrollBar->y(), mVScrollBar->w(), mVScrollBar->h(),
                    mVScrollBar->color());
        fl_pop_clip();
    }
};

class MemoPeer : public Peer {
public:
    MemoPeer(vcl::TMemo& memo, MemoWidget& w) : Peer(memo, w), memo_(memo), view_(w) {
        view_.textfont(fontFor(memo.Look.Font));
        view_.textsize(sizeFor(memo.Look.Font));
        view_.box(FL_DOWN_BOX);
        view_.scrollbar_align(FL_ALIGN_RIGHT);
        update(Property::Lines);
    }

    void perform(vcl::TextCommand what) override {
        Fl_Text_Buffer& text = view_.text();
        switch (what) {
            case vcl::TextCommand::SelectAll:
                text.select(0, text.length());
                break;
            case vcl::TextCommand::Copy: {
                // Both the clipboard and the primary selection, as X programs copy.
                char* selected = text.selection_text();
                const int length = static_cast<int>(std::strlen(selected));
                if (length > 0) {
                    Fl::copy(selected, length, 1);
                    Fl::copy(selected, length, 0);
                }
                std::free(selected);
                break;
            }
        }
    }

protected:
    void update(Property what) override {
        if (what != Property::Lines) return;
        view_.text().text(memo_.Lines().Text().c_str());
        // Follow the newest line, as the list grows at the end.
        view_.insert_position(view_.text().length());
        view_.show_insert_position();
    }

private:
    vcl::TMemo& memo_;
    MemoWidget& view_;
};

// The field that takes the next key combination pressed while it has the
// focus: a letter, a digit or F1..F24 with the modifiers held. Backspace or
// Delete alone clears it; Tab, Enter and Escape keep their usual work
// (moving on, the dialog's buttons). Other keys are not taken.
class HotKeyWidget : public Widget<Fl_Box> {
public:
    explicit HotKeyWidget(vcl::THotKey& field) : Widget(field), field_(field) {
        box(FL_DOWN_BOX);
        color(FL_BACKGROUND2_COLOR);
    }

    int handle(int event) override {
        switch (event) {
            case FL_PUSH:
                take_focus();
                return 1;
            case FL_FOCUS:
            case FL_UNFOCUS:
                redraw();
                return 1;
            case FL_KEYBOARD: return keyPressed() ? 1 : Widget::handle(event);
            default: return Widget::handle(event);
        }
    }

    void draw() override {
        draw_box();
        const std::string text = vcl::ShortCutToText(field_.HotKey());
        fl_font(labelfont(), labelsize());
        fl_color(active_r() ? FL_FOREGROUND_COLOR : fl_inactive(FL_FOREGROUND_COLOR));
        const int left = x() + Fl::box_dx(box()) + 3;
        const int baseline = y() + (h() + fl_height()) / 2 - fl_descent();
        fl_push_clip(x() + Fl::box_dx(box()), y() + Fl::box_dy(box()), w() - Fl::box_dw(box()), h() - Fl::box_dh(box()));
        drawLine(text.empty() ? "无" : text, left, baseline);
        // The caret at the end, while the field waits for keys.
        if (Fl::focus() == this) {
            const int at = left + static_cast<int>(lineWidth(text.empty() ? "" : text)) + 1;
            fl_line(at, baseline - fl_height() + fl_descent() + 1, at, baseline + fl_descent() - 1);
        }
        fl_pop_clip();
    }

private:
    bool keyPressed() {
        const int key = Fl::event_key();
        const int state = Fl::event_state();
        uint32_t modifiers = 0;
        if (state & FL_CTRL) modifiers |= platform::MOD_CONTROL;
        if (state & FL_ALT) modifiers |= platform::MOD_ALT;
        if (state & FL_SHIFT) modifiers |= platform::MOD_SHIFT;
        if (state & FL_META) modifiers |= platform::MOD_WIN;
        uint32_t vk = 0;
        if (key >= 'a' && key <= 'z') vk = static_cast<uint32_t>(key - 'a' + 'A');
        else if (key >= '0' && key <= '9') vk = static_cast<uint32_t>(key);
        else if (key >= FL_KP + '0' && key <= FL_KP + '9') vk = static_cast<uint32_t>(key - FL_KP);
        else if (key > FL_F && key <= FL_F + 24) vk = vcl::VK_F1 + static_cast<uint32_t>(key - FL_F - 1);
        else if ((key == FL_BackSpace || key == FL_Delete) && modifiers == 0) {
            field_.KeysPressed({});
            redraw();
            return true;
        } else {
            // Tab, Enter and Escape go on to the dialog; other keys stop here.
            return key != FL_Tab && key != FL_Enter && key != FL_KP_Enter && key != FL_Escape;
        }
        field_.KeysPressed({modifiers, vk});
        redraw();
        return true;
    }

    vcl::THotKey& field_;
};

class HotKeyPeer : public Peer {
public:
    HotKeyPeer(vcl::THotKey& field, HotKeyWidget& w) : Peer(field, w) {
        w.labelfont(fontFor(field.Look.Font));
        w.labelsize(sizeFor(field.Look.Font));
    }

protected:
    void update(Property what) override {
        if (what == Property::HotKey) widget_.redraw();
    }
};

class StatusBarPeer : public Peer {
public:
    StatusBarPeer(vcl::TStatusBar& bar, Fl_Group& group) : Peer(bar, group), bar_(bar) {
        group.box(FL_FLAT_BOX);
        group.begin();
        int x = bar.Left();
        for (int i = 0; i < bar.PanelCount(); ++i) {
            const bool last = i == bar.PanelCount() - 1;
            const int w = last ? bar.Left() + bar.Width() - x : bar.Panels(i).Width();
            auto* box = new Fl_Box(FL_THIN_DOWN_BOX, x, bar.Top() + 2, w - 2, bar.Height() - 2, nullptr);
            box->align(FL_ALIGN_INSIDE | FL_ALIGN_CLIP |
                       (bar.Panels(i).Alignment() == vcl::TAlignment::Center ? 0 : FL_ALIGN_LEFT));
            applyFont(*box, bar.Look);
            panels_.push_back(box);
            x += w;
        }
        group.end();
        update(Property::Panels);
    }

protected:
    void update(Property what) override {
        if (what != Property::Panels) return;
        for (size_t i = 0; i < panels_.size(); ++i) panels_[i]->copy_label(bar_.Panels(static_cast<int>(i)).Text().c_str());
    }

private:
    vcl::TStatusBar& bar_;
    std::vector<Fl_Box*> panels_;
};

}  // namespace

std::unique_ptr<vcl::ControlPeer> createPeer(TControl& control) {
    switch (control.Kind()) {
        case vcl::ControlKind::Label: return std::make_unique<LabelPeer>(control, *new LabelWidget(control));
        case vcl::ControlKind::Button:
            return std::make_unique<ButtonPeer>(control, *new Widget<Fl_Button>(control));
        case vcl::ControlKind::Edit: return std::make_unique<EditPeer>(control, *new Widget<Fl_Input>(control));
        case vcl::ControlKind::Memo: {
            auto& memo = static_cast<vcl::TMemo&>(control);
            return std::make_unique<MemoPeer>(memo, *new MemoWidget(memo));
        }
        case vcl::ControlKind::RadioButton: {
            auto& radio = static_cast<vcl::TRadioButton&>(control);
            return std::make_unique<CheckPeer<vcl::TRadioButton>>(radio, *new Widget<Fl_Round_Button>(radio));
        }
        case vcl::ControlKind::CheckBox: {
            auto& box = static_cast<vcl::TCheckBox&>(control);
            return std::make_unique<CheckPeer<vcl::TCheckBox>>(box, *new Widget<Fl_Check_Button>(box));
        }
        case vcl::ControlKind::StatusBar: {
            auto& bar = static_cast<vcl::TStatusBar&>(control);
            return std::make_unique<StatusBarPeer>(bar, *new Widget<Fl_Group>(bar));
        }
        case vcl::ControlKind::HotKey: {
            auto& field = static_cast<vcl::THotKey&>(control);
            return std::make_unique<HotKeyPeer>(field, *new HotKeyWidget(field));
        }
    }
    return nullptr;  // not reached: every kind has its case
}

}  // namespace fltk_backend
