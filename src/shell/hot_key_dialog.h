// The key dialog (热键设置…): one field per action, 恢复默认, 确定, 取消.
// It shows keys and what is wrong with them; taking them is its owner's:
// 确定 asks `take`, which answers with what kept it from them (the dialog
// then stays up and says so) or with nothing (the dialog closes).
#pragma once

#include <array>
#include <functional>
#include <string>

#include "shell/key_settings.h"
#include "vcl/forms.h"

class THotKeyDialog : public vcl::TForm {
public:
    using Take = std::function<std::string(const keys::KeySet&)>;
    THotKeyDialog(vcl::TForm& parent, const keys::KeySet& inUse, Take take);

    std::array<vcl::TLabel*, keys::kActions> names;
    std::array<vcl::THotKey*, keys::kActions> fields;
    vcl::TLabel* lblProblem;  // red: what keeps the keys from being taken
    vcl::TMemo* mmoDesktop;   // where the desktop supplies keys: how to change them there
    vcl::TButton* btnDefaults;
    vcl::TButton* btnOK;
    vcl::TButton* btnCancel;

    keys::KeySet Keys() const;

private:
    void fieldChanged();
    void showDesktopNotice();
    Take take_;
};
