// A window: owns its components for its whole life and receives window
// messages from the event loop.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/message.h"
#include "vcl/controls.h"

namespace vcl {

class TForm : public TComponent, public platform::MessageTarget {
public:
    explicit TForm(std::string name) : TComponent(std::move(name)) {}

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& c) { caption_ = c; }
    int ClientWidth() const { return clientWidth_; }
    int ClientHeight() const { return clientHeight_; }
    void SetClientSize(int w, int h) {
        clientWidth_ = w;
        clientHeight_ = h;
    }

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

    void Show();
    // The user closed the window: runs FormClose, then ends the program.
    void Close();

    void HandleMessage(platform::Message& m) override;

protected:
    virtual void Dispatch(platform::Message&) {}
    virtual void DoClose() {}

private:
    std::string caption_;
    int clientWidth_ = 0, clientHeight_ = 0;
    std::vector<TRadioButton*> radioGroup_;
    std::vector<std::unique_ptr<TComponent>> components_;
};

}  // namespace vcl
