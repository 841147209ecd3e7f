#include "vcl/forms.h"

#include "vcl/application.h"

namespace vcl {

TComponent* TForm::FindComponent(const std::string& name) const {
    for (const auto& c : components_)
        if (c->Name() == name) return c.get();
    return nullptr;
}

void TForm::Show() { Application->GetToolkit().showForm(*this); }

void TForm::Close() {
    Guard([this] { DoClose(); });
    if (Application->MainForm() == this) Application->Terminate();
}

void TForm::HandleMessage(platform::Message& m) {
    Guard([&] { Dispatch(m); });
}

}  // namespace vcl
