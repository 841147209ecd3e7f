// Headless toolkit: a virtual clock that tests advance, a message queue that
// tests post to, and message boxes that are recorded and answered with OK.
// It draws nothing; it is a real event loop all the same, with the same
// timer rules as the native ones, and its windows have peers that record
// what each control tells them.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/message.h"
#include "vcl/timer_schedule.h"
#include "vcl/toolkit.h"

namespace headless {

struct ShownBox {
    std::string text;
    std::string caption;
    uint32_t flags;
};

class HeadlessToolkit : public vcl::Toolkit {
public:
    // loop
    void run() override;
    void quit() override { quit_ = true; }
    void processMessages() override;

    // timers
    bool startTimer(vcl::TTimer& timer, uint32_t periodMs) override;
    void stopTimer(vcl::TTimer& timer) override;
    // How many timers the "system" grants at once; past it startTimer fails.
    void setTimerLimit(size_t limit) { timerLimit_ = limit; }
    bool isRunning(const vcl::TTimer& timer) const { return timers_.isRunning(timer); }

    int messageBox(const std::string& text, const std::string& caption, uint32_t flags) override;
    // The answer comes from answerFileDialog; with none queued, the user cancels.
    std::optional<std::string> openFileDialog(vcl::TForm& owner, const vcl::FileDialogOptions& dialog) override;
    std::optional<std::string> saveFileDialog(vcl::TForm& owner, const vcl::FileDialogOptions& dialog) override;
    // Runs what the test queued with actInDialog, in order, against the
    // dialog; a dialog still up after them is closed by the user (mrCancel).
    int showModal(vcl::TForm& form) override;
    void createWindow(vcl::TForm& form) override;
    void destroyWindow(vcl::TForm& form) override;
    void showForm(vcl::TForm&) override { formVisible_ = true; }
    void setFormVisible(vcl::TForm&, bool visible) override { formVisible_ = visible; }
    void minimizeForm(vcl::TForm&) override { minimized_ = true; }
    bool hasNotificationArea() override { return notificationArea_; }
    // The icon shows at once, unless a test says the tray refuses it.
    void setTrayIcon(vcl::TForm& form, bool shown) override;
    void refuseTrayIcons() { trayAccepts_ = false; }

    // Makes the next window fail half-way, after half its peers, as a
    // system that runs out of windows would.
    void failNextWindow(std::string message) { windowFailure_ = std::move(message); }
    // Whether the window that stands for this target exists now.
    bool hasWindow(const platform::MessageTarget& target) const { return windows_.count(&target) != 0; }
    // What each control's peer was told, in order, since its window was made.
    const std::vector<vcl::Property>& told(const vcl::TControl& control) { return told_[&control]; }
    void forgetTold() { told_.clear(); }
    // Peers alive now, and when the last window was destroyed: the form
    // detaches them all before its window goes.
    size_t livePeers() const { return livePeers_; }
    size_t peersAtDestroy() const { return peersAtDestroy_; }

    // the desktop around the window
    void setNotificationArea(bool present) { notificationArea_ = present; }
    // The notification area is there but takes no icon (a panel that is
    // starting up or has no room).
    bool formVisible() const { return formVisible_; }
    bool minimized() const { return minimized_; }
    bool trayIcon() const { return trayIcon_; }

    // virtual clock, in milliseconds since start
    uint64_t now() const { return now_; }
    // Moves the clock forward, firing every timer on its deadline in order
    // and running the queue between them.
    void advance(uint64_t ms);
    // Moves the clock without running anything: time that passes while a
    // handler works.
    void elapse(uint64_t ms) { now_ += ms; }

    // message queue
    void post(std::function<void()> message) { queue_.push_back(std::move(message)); }
    void postMessage(platform::MessageTarget& window, platform::Message m);
    void postClick(vcl::TControl& control);

    const std::vector<ShownBox>& boxes() const { return boxes_; }

    // dialogs
    struct ShownFileDialog {
        bool save;
        vcl::FileDialogOptions dialog;
    };
    // The user's next choice in a file dialog: a path, or nullopt to cancel.
    void answerFileDialog(std::optional<std::string> path) { fileAnswers_.push_back(std::move(path)); }
    const std::vector<ShownFileDialog>& fileDialogs() const { return fileDialogs_; }
    // What the user does in the next modal dialog, one step each; a step
    // sees the dialog as it is then (after the earlier steps' handlers).
    void actInDialog(std::function<void(vcl::TForm& dialog)> step) { dialogSteps_.push_back(std::move(step)); }
    // The dialogs shown, by caption, and whether one is up now.
    const std::vector<std::string>& modalsShown() const { return modalsShown_; }
    bool inModal() const { return modalDepth_ > 0; }
    // What each memo's peer was asked to do with its selection.
    const std::vector<vcl::TextCommand>& performed(const vcl::TControl& control) { return performed_[&control]; }

private:
    class RecordingPeer;
    void runQueue();

    std::set<const platform::MessageTarget*> windows_;
    std::map<const vcl::TControl*, std::vector<vcl::Property>> told_;
    std::map<const vcl::TControl*, std::vector<vcl::TextCommand>> performed_;
    std::deque<std::optional<std::string>> fileAnswers_;
    std::vector<ShownFileDialog> fileDialogs_;
    std::deque<std::function<void(vcl::TForm&)>> dialogSteps_;
    std::vector<std::string> modalsShown_;
    int modalDepth_ = 0;
    const vcl::TForm* mainWindow_ = nullptr;  // the first window made; the one formVisible() tells of
    size_t livePeers_ = 0;
    size_t peersAtDestroy_ = SIZE_MAX;
    std::string windowFailure_;

    uint64_t now_ = 0;
    size_t timerLimit_ = SIZE_MAX;
    bool quit_ = false;
    vcl::TimerSchedule timers_;
    std::deque<std::function<void()>> queue_;
    std::vector<ShownBox> boxes_;
    bool formVisible_ = false;
    bool minimized_ = false;
    bool notificationArea_ = false;
    bool trayIcon_ = false;
    bool trayAccepts_ = true;
};

}  // namespace headless
