/*
 * Holds the one application object and hands its loop, quitting and message boxes to the toolkit,
 * showing the main form, if set, before the loop starts.
 */
#include "vcl/application.h"

#include <cassert>

#include "vcl/forms.h"

namespace vcl {

TApplication* Application = nullptr;

TApplication::TApplication(Toolkit& toolkit) : toolkit_(toolkit) {
    assert(!Application && "one application per process");
    Application = this;
}

TApplication::~TApplication() { Application = nullptr; }

void TApplication::Run() {
    if (mainForm_) mainForm_->Show();
    toolkit_.run();
}

void TApplication::Terminate() { toolkit_.quit(); }

int TApplication::MessageBox(const std::string& text, const std::string& caption, uint32_t flags) {
    return toolkit_.messageBox(text, caption, flags);
}

void TApplication::HandleException(const std::exception& e) {
    std::string text = e.what();
    // "Not found" gains a dot, "(3)" does not, since ')' sorts before '.'; the cast makes bytes
    // above 127, as in UTF-8 text, count as later.
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
    MessageBox(text, title_, MB_OK | MB_ICONSTOP);
}

}  // namespace vcl
