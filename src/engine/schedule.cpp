// Start, Stop and the choice of schedule. The run state is nothing but the
// Enabled and Interval of the click timers.
#include "engine/schedule_fields.h"
#include "platform/desktop.h"
#include "shell/unit1.h"
#include "vcl/sysutils.h"

namespace {
constexpr int kStatusPanel = 1;
}

void TForm1::Button2Click(vcl::TObject*) {
    // Each branch converts and checks all of its fields before it changes a
    // timer, so a bad field changes nothing.
    if (rb1->Checked()) {
        const uint32_t interval = engine::pacingIntervalFor(engine::readRate(*edt1));
        const int tier = engine::burstTierFor(engine::readRate(*edt1));
        tmr2->SetInterval(interval);
        // Exactly the new rate's tier: a lower rate after a higher one must
        // not keep the earlier burst timers running.
        const auto burst = burstTimers();
        for (int i = 0; i < static_cast<int>(burst.size()); ++i) burst[i]->SetEnabled(i < tier);
    }
    if (rb2->Checked()) tmr2->SetInterval(engine::readFixedInterval(*edt2));
    if (rb3->Checked()) {
        // The first pass comes after the lower bound; each pass then re-arms.
        tmr2->SetInterval(static_cast<uint32_t>(engine::readRandomWait(*edt3, *edt4).lo) * 1000u);
    }
    tmr2->SetEnabled(true);
    platform::desktop().clicking(true);
    stat1->Panels(kStatusPanel).SetText("执行中");
}

void TForm1::btn1Click(vcl::TObject*) {
    tmr2->SetEnabled(false);
    for (vcl::TTimer* t : burstTimers()) t->SetEnabled(false);
    platform::desktop().clicking(false);
    stat1->Panels(kStatusPanel).SetText("停止");
    lbl3->SetTag(0);
}

void TForm1::rb1Click(vcl::TObject*) {
    btn1->Click();
    lbl3->SetVisible(false);
    lbl3->SetTag(0);
}

void TForm1::rb2Click(vcl::TObject*) {
    btn1->Click();
    lbl3->SetVisible(false);
    lbl3->SetTag(0);
}

void TForm1::rb3Click(vcl::TObject*) {
    btn1->Click();
    lbl3->SetVisible(true);
    lbl3->SetTag(0);
    lbl3->SetCaption("下次点击 " + vcl::IntToStr(lbl3->Tag()) + " 秒后！");
}
