// Three buttons on the window itself that count the clicks they receive,
// so the clicker can be tried without another program.
#include "shell/unit1.h"
#include "vcl/sysutils.h"

namespace {
// Scattered buttons land with their left edge in 0..299 and top in 0..279.
constexpr int32_t kScatterWidth = 300;
constexpr int32_t kScatterHeight = 280;
constexpr int kHomeLeft = 116;
constexpr int kHomeTop = 172;
}  // namespace

void TForm1::btn2Click(vcl::TObject* Sender) {
    auto* button = static_cast<vcl::TButton*>(Sender);
    // Wraps past the largest count, as the class library's integers do.
    button->SetTag(static_cast<int32_t>(static_cast<uint32_t>(button->Tag()) + 1u));
    button->SetCaption(vcl::IntToStr(button->Tag()));
}

void TForm1::scatterHiddenTestButtons() {
    vcl::Randomize();
    btn3->SetLeft(vcl::Random(kScatterWidth));
    btn4->SetLeft(vcl::Random(kScatterWidth));
    btn3->SetTop(vcl::Random(kScatterHeight));
    btn4->SetTop(vcl::Random(kScatterHeight));
}

void TForm1::btn5Click(vcl::TObject*) {
    if (btn4->Visible()) {
        btn3->SetVisible(false);
        btn4->SetVisible(false);
        vcl::Randomize();
        btn2->SetLeft(vcl::Random(kScatterWidth));
        btn3->SetLeft(vcl::Random(kScatterWidth));
        btn4->SetLeft(vcl::Random(kScatterWidth));
        btn2->SetTop(vcl::Random(kScatterHeight));
        btn3->SetTop(vcl::Random(kScatterHeight));
        btn4->SetTop(vcl::Random(kScatterHeight));
    } else {
        btn2->SetVisible(true);
        btn3->SetVisible(true);
        btn4->SetVisible(true);
        btn2->BringToFront();
        btn3->BringToFront();
        btn4->BringToFront();
    }
    if (!chk1->Checked()) {
        btn3->SetVisible(false);
        btn4->SetVisible(false);
        btn2->SetTop(kHomeTop);
        btn2->SetLeft(kHomeLeft);
    }
}
