// The application object: title, the event loop, message boxes and the
// error box that every handler's exception ends in.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "vcl/toolkit.h"

namespace vcl {

class TForm;

class TApplication {
public:
    explicit TApplication(Toolkit& toolkit);
    ~TApplication();
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    void Initialize() {}
    const std::string& Title() const { return title_; }
    void SetTitle(const std::string& title) { title_ = title; }

    // The form whose closing ends Run().
    void SetMainForm(TForm& form) { mainForm_ = &form; }
    TForm* MainForm() const { return mainForm_; }
    void Run();
    void Terminate();

    // Runs every pending message and every due timer, then returns.
    void ProcessMessages() { toolkit_.processMessages(); }
    int MessageBox(const std::string& text, const std::string& caption, uint32_t flags);
    // The error box: the message, with "." added when its last character
    // sorts after ".", under the application's title with a stop icon.
    void HandleException(const std::exception& e);

    Toolkit& GetToolkit() { return toolkit_; }

private:
    Toolkit& toolkit_;
    std::string title_;
    TForm* mainForm_ = nullptr;
};

extern TApplication* Application;

// Runs f; an exception that leaves it ends f there and is shown in the
// error box. What f did before stays done.
template <class F>
void Guard(F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        if (!Application) throw;
        Application->HandleException(e);
    }
}

}  // namespace vcl
