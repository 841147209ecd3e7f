/*
 * Builds the main window from the layout tables in three steps whose order matters. One pass over
 * the rows creates the components and fills in their properties, a second looks components up by
 * name to set the form's pointers, and only then does FormCreate run, so it can use those
 * pointers. A row or name that does not fit throws out of the constructor.
 */
#include "shell/unit1.h"

#include <stdexcept>
#include <string>

#include "shell/layout.h"
#include "vcl/application.h"

// Project1 sets this only after the constructor has returned, so code run from FormCreate still
// finds it null.
TForm1* Form1 = nullptr;

TForm1::TForm1() : vcl::TForm("Form1") {
    loadLayout();
    bindControls();
    // Only this step is guarded: with an Application in place, a std::exception from FormCreate
    // ends in the error box and the form still counts as built, while the layout errors above
    // propagate.
    vcl::Guard([this] { FormCreate(this); });
}

void TForm1::loadLayout() {
    using layout::Kind;
    const layout::WindowRow& window = layout::form1Window();
    SetCaption(window.caption);
    SetClientSize(window.clientWidth, window.clientHeight);
    Look = window.look;

    for (const layout::Row& row : layout::form1Rows()) {
        vcl::TNotifyEvent event;
        if (row.event) event = [this, h = row.event](vcl::TObject* sender) { (this->*h)(sender); };

        switch (row.kind) {
            case Kind::Timer: {
                auto* t = Add<vcl::TTimer>(row.name);
                t->SetInterval(row.interval);
                t->SetEnabled(row.enabled);
                t->SetOnTimer(std::move(event));
                continue;
            }
            case Kind::PopupMenu: Add<vcl::TPopupMenu>(row.name); continue;
            case Kind::MenuItem: {
                auto* item = Add<vcl::TMenuItem>(row.name, row.text);
                item->OnClick = std::move(event);
                // The lookup sees only components made so far, so a menu's row must come before
                // the rows of its items.
                auto* menu = dynamic_cast<vcl::TPopupMenu*>(FindComponent(row.menu));
                if (!menu) throw std::logic_error(std::string("stored layout: menu item ") + row.name + " before its menu");
                menu->Items.push_back(item);
                continue;
            }
            case Kind::TrayIcon: Add<vcl::TTrayIcon>(row.name, *this); continue;
            case Kind::Manifest: Add<vcl::TComponent>(row.name); continue;
            default: break;
        }

        vcl::TControl* c = nullptr;
        switch (row.kind) {
            case Kind::Label: c = Add<vcl::TLabel>(row.name); break;
            case Kind::Button: c = Add<vcl::TButton>(row.name); break;
            case Kind::Edit: c = Add<vcl::TEdit>(row.name); break;
            case Kind::Memo: c = Add<vcl::TMemo>(row.name); break;
            case Kind::RadioButton: {
                auto* rb = Add<vcl::TRadioButton>(row.name, RadioGroup());
                rb->SetChecked(row.checked);
                c = rb;
                break;
            }
            case Kind::CheckBox: {
                auto* cb = Add<vcl::TCheckBox>(row.name);
                cb->SetChecked(row.checked);
                c = cb;
                break;
            }
            case Kind::StatusBar: {
                auto* bar = Add<vcl::TStatusBar>(row.name);
                for (const auto& p : layout::stat1Panels()) bar->AddPanel(p.width, p.alignment, p.text);
                c = bar;
                break;
            }
            default: throw std::logic_error(std::string("stored layout: ") + row.name + " is of no kind a form makes");
        }
        c->SetBounds(row.left, row.top, row.width, row.height);
        c->SetCaption(row.text);
        c->SetVisible(row.visible);
        c->SetTag(row.tag);
        c->OnClick = std::move(event);

        vcl::TControlLook& look = c->Look;
        // Name and height fall back to the window's font when the row leaves them null or 0; bold
        // and colour always come from the row, so a bold window font does not carry over.
        look.Font = Look.Font;
        if (row.fontName) look.Font.Name = row.fontName;
        if (row.fontHeight) look.Font.Height = row.fontHeight;
        look.Font.Bold = row.bold;
        look.Font.Color = row.fontColor;
        look.Color = Look.Color;
        look.Alignment = row.alignment;
        look.AutoSize = row.kind == Kind::Label && !row.fixedSize;
        look.WordWrap = row.wordWrap;
        look.Transparent = row.transparent;
        look.Cursor = row.handCursor ? vcl::TCursor::HandPoint : vcl::TCursor::Default;
        look.Hint = row.hint;
        look.ShowHint = row.showHint;
        look.TabOrder = row.tabOrder;
        look.Default = row.isDefault;
        look.ReadOnly = row.readOnly;
        look.ScrollBars = row.verticalScrollBar ? vcl::TScrollStyle::ssVertical : vcl::TScrollStyle::ssNone;
        // Unlike a menu item's menu, a name that yields no popup menu is not an error here: the
        // control just gets none.
        if (row.popupMenu) look.PopupMenu = dynamic_cast<vcl::TPopupMenu*>(FindComponent(row.popupMenu));
    }
}

namespace {

// T comes from the field's declared type, so the cast checks presence and kind at once: for tmr1
// the component named "tmr1" must be a TTimer.
template <class T>
void bind(const vcl::TForm& form, T*& field, const char* name) {
    // Checked in every build: a form without one of its controls must not start.
    field = dynamic_cast<T*>(form.FindComponent(name));
    if (!field) throw std::logic_error(std::string("stored layout: no control ") + name + " of its kind");
}

}  // namespace

// Turns the field's own name into the lookup string, so a field and its row must be renamed
// together.
#define BIND(field) bind(*this, field, #field)

// The fields have no initial value, so a new one needs its entry here before anything uses it.
void TForm1::bindControls() {
    BIND(lbl1), BIND(lbl2), BIND(lbl3), BIND(lbl4), BIND(lbl5), BIND(lbl6), BIND(lbl7);
    BIND(mmo1), BIND(btn6), BIND(pm1), BIND(N1), BIND(N3), BIND(N2);
    BIND(pm3), BIND(N11), BIND(N12), BIND(N14), BIND(N15), BIND(N16);
    BIND(Button2), BIND(btn1), BIND(rb1), BIND(rb2), BIND(rb3);
    BIND(edt1), BIND(edt2), BIND(edt3), BIND(edt4), BIND(stat1);
    BIND(btn2), BIND(btn3), BIND(btn4), BIND(btn5), BIND(chk1), BIND(pm2);
    BIND(btn7), BIND(ti1);
    BIND(tmr1), BIND(tmr2), BIND(tmr3), BIND(tmr4), BIND(tmr5), BIND(tmr6), BIND(tmr7), BIND(tmr8), BIND(tmr9),
        BIND(tmr10);
}
