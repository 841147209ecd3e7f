/*
 * Acts out a window system in memory: posted closures wait in queue_, timers in timers_, and both
 * run inside whichever pumping call the test makes. processMessages() is the step shared by run()
 * and advance(), while a modal dialog drains just the queue between its scripted steps. Peers
 * attached when a window is made write into the toolkit's own maps and counter, so the toolkit
 * must outlive them.
 */
#include "backends/headless/headless_toolkit.h"

#include <algorithm>
#include <stdexcept>

#include "vcl/controls.h"
#include "vcl/forms.h"

namespace headless {

class HeadlessToolkit::RecordingPeer : public vcl::ControlPeer {
public:
    RecordingPeer(HeadlessToolkit& toolkit, const vcl::TControl& control) : toolkit_(toolkit), control_(control) {
        ++toolkit_.livePeers_;
    }
    ~RecordingPeer() override { --toolkit_.livePeers_; }
    void changed(vcl::Property what) override { toolkit_.told_[&control_].push_back(what); }
    void perform(vcl::TextCommand what) override { toolkit_.performed_[&control_].push_back(what); }

private:
    HeadlessToolkit& toolkit_;
    const vcl::TControl& control_;
};

void HeadlessToolkit::createWindow(vcl::TForm& form) {
    windows_.insert(&form);
    if (!mainWindow_) mainWindow_ = &form;
    const std::vector<vcl::TControl*> controls = vcl::ControlsBottomToTop(form);
    for (size_t i = 0; i < controls.size(); ++i) {
        // With five controls this hits at index 2, after two peers are attached. The message is
        // taken and cleared before the throw, so the failure strikes once.
        if (!windowFailure_.empty() && i == controls.size() / 2) {
            const std::string message = std::move(windowFailure_);
            windowFailure_.clear();
            throw std::runtime_error(message);
        }
        controls[i]->AttachPeer(std::make_unique<RecordingPeer>(*this, *controls[i]));
    }
}

void HeadlessToolkit::destroyWindow(vcl::TForm& form) {
    peersAtDestroy_ = livePeers_;
    windows_.erase(&form);
    if (&form != mainWindow_) return;
    mainWindow_ = nullptr;
    formVisible_ = false;
}

void HeadlessToolkit::run() {
    // Without a clock of its own the loop only drains what is queued; tests
    // drive time with advance().
    quit_ = false;
    while (!quit_ && !queue_.empty()) processMessages();
}

void HeadlessToolkit::runQueue() {
    while (!queue_.empty()) {
        // Taken off before it runs, because a message may pump the queue itself and must not run
        // twice. Whatever it posts still runs in this drain.
        auto message = std::move(queue_.front());
        queue_.pop_front();
        message();
    }
}

void HeadlessToolkit::processMessages() {
    runQueue();
    if (timers_.fireDue(now_)) runQueue();
}

void HeadlessToolkit::advance(uint64_t ms) {
    const uint64_t target = now_ + ms;
    processMessages();
    for (;;) {
        const uint64_t earliest = timers_.earliest();
        if (earliest > target) break;
        // A handler may call elapse() and overshoot, and max() keeps the clock from going back. In
        // advance(100) from 0, a timer due at 30 whose handler elapses 90 leaves now_ at 120; a
        // deadline at 60 then runs at 120, and the clock ends there, not at 100.
        now_ = std::max(now_, earliest);
        processMessages();
    }
    now_ = std::max(now_, target);
    processMessages();
}

bool HeadlessToolkit::startTimer(vcl::TTimer& timer, uint32_t periodMs) {
    if (timers_.size() >= timerLimit_) return false;
    timers_.start(timer, periodMs, now_);
    return true;
}

void HeadlessToolkit::stopTimer(vcl::TTimer& timer) { timers_.stop(timer); }

int HeadlessToolkit::messageBox(const std::string& text, const std::string& caption, uint32_t flags) {
    boxes_.push_back({text, caption, flags});
    return vcl::IDOK;
}

std::optional<std::string> HeadlessToolkit::openFileDialog(vcl::TForm&, const vcl::FileDialogOptions& dialog) {
    fileDialogs_.push_back({false, dialog});
    if (fileAnswers_.empty()) return std::nullopt;
    std::optional<std::string> answer = std::move(fileAnswers_.front());
    fileAnswers_.pop_front();
    return answer;
}

std::optional<std::string> HeadlessToolkit::saveFileDialog(vcl::TForm& owner, const vcl::FileDialogOptions& dialog) {
    std::optional<std::string> answer = openFileDialog(owner, dialog);
    // openFileDialog has just appended its record as an open dialog, so the last one is this
    // call's.
    fileDialogs_.back().save = true;
    return answer;
}

int HeadlessToolkit::showModal(vcl::TForm& form) {
    modalsShown_.push_back(form.Caption());
    ++modalDepth_;
    // A step that sets a result ends the loop and leaves the later steps for the next dialog. The
    // queue is drained after each step so that clicks it posted count before the result is tested
    // again.
    while (form.ModalResult() == vcl::mrNone && !dialogSteps_.empty()) {
        auto step = std::move(dialogSteps_.front());
        dialogSteps_.pop_front();
        step(form);
        runQueue();
    }
    --modalDepth_;
    if (form.ModalResult() == vcl::mrNone) form.SetModalResult(vcl::mrCancel);
    return form.ModalResult();
}

void HeadlessToolkit::postMessage(platform::MessageTarget& window, platform::Message m) {
    // The message is copied but the window is held by reference, so it must live until the queue
    // has run.
    post([&window, m]() mutable { window.HandleMessage(m); });
}

void HeadlessToolkit::postClick(vcl::TControl& control) {
    post([&control] { control.Click(); });
}

void HeadlessToolkit::setTrayIcon(vcl::TForm& form, bool shown) {
    // Set before the form hears the outcome, so that a form that withdraws the icon from within
    // TrayIconShown has the last word.
    trayIcon_ = shown;
    if (shown) form.TrayIconShown(trayAccepts_);
}

}  // namespace headless
