// Start-up, close, help and the link to the product page.
#include <string>

#include "platform/desktop.h"
#include "shell/product.h"
#include "shell/unit1.h"
#include "vcl/application.h"

void TForm1::FormCreate(vcl::TObject*) {
    registerHotKeys();
    scatterHiddenTestButtons();
}

void TForm1::DoClose() { FormClose(this); }

void TForm1::DoShow() { FormShow(this); }

// Once the window is on screen, the user learns of a settings file that
// would not do and of the keys it could not take.
void TForm1::FormShow(vcl::TObject*) {
    reportSettingsProblem();
    reportHeldHotKeys();
    if (pointListOnShow_.empty()) return;
    const std::string path = std::move(pointListOnShow_);
    pointListOnShow_.clear();
    LoadPointList(path);
}

void TForm1::FormClose(vcl::TObject*) {
    releaseHotKeys();
    platform::desktop().shellOpen(product::kProductPage);
}

void TForm1::lbl6Click(vcl::TObject*) { platform::desktop().shellOpen(product::kProductPage); }

void TForm1::btn7Click(vcl::TObject*) {
    const keys::KeySet& k = HotKeys();
    const std::string start = k[keys::Start].empty() ? "" : "（或按" + vcl::ShortCutToText(k[keys::Start]) + "）";
    std::string text =
        "使用方法：\n"
        "\n"
        "1、移动鼠标到你想要点击的地方\n"
        "2、按" + vcl::ShortCutToText(k[keys::RecordLeft]) + "  设定左键点击\n"
        "3、按" + vcl::ShortCutToText(k[keys::RecordRight]) + "  设定右键点击\n"
        "4、设定完后坐标会被记录，按开始" + start + "执行，程序则自动开始连点。\n"
        "5、" + vcl::ShortCutToText(k[keys::Stop]) + " 停止执行点击动作\n"
        "6、点击界面上的【显示/隐藏测试按钮】，程序会随机出现3个按钮供您做点击测试，每成功左键点击一次，"
        "按钮会计数+1。右键点击则会弹出右键菜单。\n"
        "7、需要定制软件或遇到问题，请到产品主页 www.example.com 联系我们。";
    // Where the session keeps part of the work out of reach, the user reads why here too.
    if (const std::string notice = platform::desktop().sessionNotice(); !notice.empty()) text += "\n" + notice;
    vcl::Application->MessageBox(text, "信息提示", vcl::MB_OK | vcl::MB_ICONINFORMATION);
}
