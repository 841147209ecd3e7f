#include "shell/unit1.h"

#include <cassert>

#include "shell/layout.h"

TForm1* Form1 = nullptr;

namespace {

template <class T>
void bind(const vcl::TForm& form, T*& field, const char* name) {
    field = dynamic_cast<T*>(form.FindComponent(name));
    assert(field && "control missing from the stored layout");
}

}  // namespace

#define BIND(field) bind(*this, field, #field)

TForm1::TForm1() : vcl::TForm("Form1") {
    loadLayout();
    BIND(mmo1);
    BIND(btn6);
    BIND(pm1);
    BIND(N1);
    BIND(N3);
    BIND(N2);
    BIND(Button2);
    BIND(btn1);
    BIND(rb1);
    BIND(rb2);
    BIND(rb3);
    BIND(edt1);
    BIND(edt2);
    BIND(edt3);
    BIND(edt4);
    BIND(lbl3);
    BIND(stat1);
    BIND(tmr2);
    BIND(tmr4);
    BIND(tmr5);
    BIND(tmr6);
    BIND(tmr7);
    BIND(tmr8);
    BIND(tmr9);
    BIND(tmr10);
}

void TForm1::loadLayout() {
    using layout::Kind;
    for (const layout::Row& row : layout::form1Rows()) {
        vcl::TNotifyEvent event;
        if (row.event) event = [this, h = row.event](vcl::TObject* sender) { (this->*h)(sender); };

        if (row.kind == Kind::Timer) {
            auto* t = Add<vcl::TTimer>(row.name);
            t->SetTag(row.tag);
            t->SetInterval(row.interval);
            t->SetEnabled(row.enabled);
            t->SetOnTimer(std::move(event));
            continue;
        }
        if (row.kind == Kind::PopupMenu) {
            Add<vcl::TPopupMenu>(row.name);
            continue;
        }
        if (row.kind == Kind::MenuItem) {
            auto* item = Add<vcl::TMenuItem>(row.name, row.text);
            item->OnClick = std::move(event);
            auto* menu = dynamic_cast<vcl::TPopupMenu*>(FindComponent(row.menu));
            assert(menu && "menu item before its menu");
            menu->Items.push_back(item);
            continue;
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
            default: assert(false && "unhandled kind"); continue;
        }
        c->SetBounds(row.left, row.top, row.width, row.height);
        c->SetCaption(row.text);
        c->SetVisible(row.visible);
        c->SetTag(row.tag);
        c->OnClick = std::move(event);
    }
}
