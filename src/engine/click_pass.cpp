// What the pacing timer and the burst timers do on each tick.
#include "engine/click_point.h"
#include "engine/schedule_fields.h"
#include "platform/desktop.h"
#include "shell/unit1.h"
#include "vcl/application.h"
#include "vcl/sysutils.h"

namespace {

void doubleClick(engine::MouseButton button) {
    const bool left = button == engine::MouseButton::Left;
    const uint32_t down = left ? platform::MOUSEEVENTF_LEFTDOWN : platform::MOUSEEVENTF_RIGHTDOWN;
    const uint32_t up = left ? platform::MOUSEEVENTF_LEFTUP : platform::MOUSEEVENTF_RIGHTUP;
    platform::Desktop& d = platform::desktop();
    d.mouseEvent(down);
    d.mouseEvent(up);
    d.mouseEvent(down);
    d.mouseEvent(up);
}

}  // namespace

void TForm1::tmr2Timer(vcl::TObject*) {
    try {
        runClickPass();
        if (rb3->Checked()) rearmRandomWait();
    } catch (...) {
        // Stop first, so the timer cannot raise the same error again while
        // its error box is up; the box then shows once.
        btn1->Click();
        throw;
    }
}

void TForm1::runClickPass() {
    const int n = mmo1->Lines().Count();
    // Told to the desktop on every way out, an error's included.
    struct Pass {
        explicit Pass(int moves) { platform::desktop().passBegins(static_cast<size_t>(moves)); }
        ~Pass() { platform::desktop().passEnds(); }
    } pass(n);
    for (int i = 0; i < n; ++i) {
        // Keeps the window, the hot keys and Stop alive during long passes.
        vcl::Application->ProcessMessages();
        // The list may have been cleared or shortened meanwhile.
        if (i >= mmo1->Lines().Count()) break;
        const engine::ClickPoint p = engine::parseClickPoint(mmo1->Lines()[i]);
        vcl::Win32Check(platform::desktop().setCursorPos(p.x, p.y));
        doubleClick(p.button);
    }
}

void TForm1::rearmRandomWait() {
    // The fields may have been edited while clicking runs: checked again.
    const engine::RandomWait wait = engine::readRandomWait(*edt3, *edt4);
    vcl::Randomize();
    const int32_t k = vcl::Random(wait.hi - wait.lo + 1);
    tmr2->SetInterval(static_cast<uint32_t>(wait.lo + k) * 1000u);
    lbl3->SetTag(static_cast<int32_t>(tmr2->Interval() / 1000));
}

void TForm1::tmr4Timer(vcl::TObject*) {
    platform::Desktop& d = platform::desktop();
    for (int i = 0; i < 9; ++i) {
        d.mouseEvent(platform::MOUSEEVENTF_LEFTDOWN);
        d.mouseEvent(platform::MOUSEEVENTF_LEFTUP);
    }
}
