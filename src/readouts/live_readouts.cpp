// The cursor position and speed meter (every 100 ms) and the countdown to
// the next random pass (every second).
#include "platform/desktop.h"
#include "shell/unit1.h"
#include "vcl/sysutils.h"

void TForm1::tmr1Timer(vcl::TObject*) {
    platform::Point p;
    platform::desktop().getCursorPos(p);
    lbl4->SetCaption("（X=" + vcl::IntToStr(p.x) + ",Y=" + vcl::IntToStr(p.y) + "）");

    // Clicks on btn2 during the last tenth of a second, times ten. Until
    // btn2 has been clicked its caption is not a number and the meter keeps
    // its text; such errors are not worth a box.
    try {
        const int32_t count = vcl::StrToInt(btn2->Caption());
        // In 32-bit arithmetic, so that a count that wrapped reads on.
        const auto perSecond = static_cast<int32_t>((static_cast<uint32_t>(count) - static_cast<uint32_t>(lbl5->Tag())) * 10u);
        lbl5->SetCaption("即时速度：" + vcl::IntToStr(perSecond) + "点击/秒");
        lbl5->SetTag(vcl::StrToInt(btn2->Caption()));
    } catch (const vcl::Exception&) {
    }
}

void TForm1::tmr3Timer(vcl::TObject*) {
    if (lbl3->Tag() == 0) return;
    lbl3->SetTag(lbl3->Tag() - 1);
    lbl3->SetCaption("下次点击 " + vcl::IntToStr(lbl3->Tag()) + " 秒后！");
}
