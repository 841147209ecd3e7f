// The list's context menu: copy, select all, and saving and loading the
// list as a file.
#include "engine/point_list_file.h"
#include "platform/files.h"
#include "shell/unit1.h"
#include "vcl/application.h"
#include "vcl/sysutils.h"

namespace {

vcl::FileDialogOptions listFileDialog(const char* title) {
    return {title, "坐标列表.txt", "坐标列表 (*.txt)", "*.txt"};
}

// What the user must fix shows in the error box as written: the box's
// added "." would follow the Chinese full stop.
void showError(const std::string& text) {
    vcl::Application->MessageBox(text, vcl::Application->Title(), vcl::MB_OK | vcl::MB_ICONSTOP);
}

}  // namespace

void TForm1::N11Click(vcl::TObject*) { mmo1->CopyToClipboard(); }

void TForm1::N12Click(vcl::TObject*) { mmo1->SelectAll(); }

void TForm1::N14Click(vcl::TObject*) {
    const std::optional<std::string> path =
        vcl::Application->GetToolkit().saveFileDialog(*this, listFileDialog("保存坐标列表"));
    if (!path) return;
    const platform::FileResult r =
        platform::writeFileAtomically(*path, engine::formatPointList(mmo1->Lines().Lines(), platform::lineBreak()));
    if (!r.ok) showError("无法保存坐标列表：" + r.error + "。原有的文件没有改变。");
}

void TForm1::N15Click(vcl::TObject*) {
    const std::optional<std::string> path =
        vcl::Application->GetToolkit().openFileDialog(*this, listFileDialog("载入坐标列表"));
    if (path) LoadPointList(*path);
}

void TForm1::LoadPointList(const std::string& path) {
    std::string text;
    bool tooLarge = false;
    const platform::FileResult r = platform::readFile(path, engine::kMaxPointListBytes, text, tooLarge);
    if (!r.ok) return showError("无法载入坐标列表：" + r.error + "。列表没有改变。");
    if (tooLarge) return showError("坐标列表文件 " + path + " 大于 1 MiB，未载入。列表没有改变。");
    try {
        // The next pass clicks the new list, as it would after a clear.
        mmo1->Lines().Assign(engine::parsePointList(text, path));
    } catch (const vcl::Exception& e) {
        showError(e.Message());
    }
}
