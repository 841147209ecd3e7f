/*
 * Builds the key dialog in code and keeps its texts in step with its fields. An edit or a reset to
 * the defaults reads the whole set back through Keys(), shows its first problem in red and
 * refreshes the desktop notice. 确定 checks the set once more and hands it to take_; the dialog
 * closes with mrOk only when both answer with an empty string. Registering and saving keys is left
 * to take_.
 */
#include "shell/hot_key_dialog.h"

#include <vector>

#include "platform/desktop.h"

namespace {

constexpr int kMargin = 12;
constexpr int kRowHeight = 28;
constexpr int kFieldLeft = 100;
constexpr int kWidth = 300;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;

// Index i has to mean the same action in k and in kActionInfo. Actions without a key are listed
// too, so the result has kActions entries in action order.
std::vector<platform::HotKeyUse> usesOf(const keys::KeySet& k) {
    std::vector<platform::HotKeyUse> uses;
    for (size_t i = 0; i < keys::kActions; ++i)
        uses.push_back({keys::kActionInfo[i].option, keys::kActionInfo[i].does, k[i].modifiers, k[i].key});
    return uses;
}

}  // namespace

THotKeyDialog::THotKeyDialog(vcl::TForm& parent, const keys::KeySet& inUse, Take take)
    : vcl::TForm("HotKeyDialog"), take_(std::move(take)) {
    PopupParent = &parent;
    SetCaption("热键设置");
    Look = parent.Look;
    Look.MinimizeBox = false;
    Look.ScreenCenter = false;

    auto place = [&](vcl::TControl* c, int left, int top, int width, int height, const std::string& text, int tab) {
        c->SetBounds(left, top, width, height);
        c->SetCaption(text);
        c->Look.Font = Look.Font;
        c->Look.Color = Look.Color;
        c->Look.TabOrder = tab;
    };
    int top = kMargin;
    // top outlives the loop: with four actions the rows start at 12, 40, 68 and 96, and lblProblem
    // goes to 124.
    for (size_t i = 0; i < keys::kActions; ++i, top += kRowHeight) {
        names[i] = Add<vcl::TLabel>("lbl" + std::to_string(i + 1));
        place(names[i], kMargin, top + 5, kFieldLeft - kMargin - 4, 12, keys::kActionInfo[i].does, -1);
        fields[i] = Add<vcl::THotKey>("hk" + std::to_string(i + 1));
        place(fields[i], kFieldLeft, top, kWidth - kFieldLeft - kMargin, 21, "", static_cast<int>(i));
        // The key is set before OnChange is attached, because fieldChanged() uses lblProblem and
        // mmoDesktop, which are created further down.
        fields[i]->SetHotKey(inUse[i]);
        fields[i]->OnChange = [this](vcl::TObject*) { fieldChanged(); };
    }
    lblProblem = Add<vcl::TLabel>("lblProblem");
    place(lblProblem, kMargin, top, kWidth - 2 * kMargin, 36, "", -1);
    lblProblem->Look.WordWrap = true;
    lblProblem->Look.Font.Color = vcl::clRed;
    top += 40;

    mmoDesktop = Add<vcl::TMemo>("mmoDesktop");
    // Tab position 7, after the four fields (0 to 3) and the three buttons (4 to 6).
    place(mmoDesktop, kMargin, top, kWidth - 2 * kMargin, 120, "", static_cast<int>(keys::kActions) + 3);
    mmoDesktop->Look.ReadOnly = true;
    mmoDesktop->Look.ScrollBars = vcl::TScrollStyle::ssVertical;
    showDesktopNotice();
    // Only a notice for the keys in use earns the memo its 120 pixels and the gap of 8; otherwise
    // the buttons move up.
    if (mmoDesktop->Lines().Count() == 0) mmoDesktop->SetVisible(false);
    else top += 120 + 8;

    const int tab = static_cast<int>(keys::kActions);
    btnDefaults = Add<vcl::TButton>("btnDefaults");
    place(btnDefaults, kMargin, top, kButtonWidth, kButtonHeight, "恢复默认", tab);
    btnOK = Add<vcl::TButton>("btnOK");
    place(btnOK, kWidth - kMargin - 2 * kButtonWidth - 6, top, kButtonWidth, kButtonHeight, "确定", tab + 1);
    btnOK->Look.Default = true;
    btnCancel = Add<vcl::TButton>("btnCancel");
    place(btnCancel, kWidth - kMargin - kButtonWidth, top, kButtonWidth, kButtonHeight, "取消", tab + 2);
    btnCancel->Look.Cancel = true;
    SetClientSize(kWidth, top + kButtonHeight + kMargin);

    btnDefaults->OnClick = [this](vcl::TObject*) {
        const keys::KeySet d = keys::defaults();
        for (size_t i = 0; i < keys::kActions; ++i) fields[i]->SetHotKey(d[i]);
        fieldChanged();
    };
    btnOK->OnClick = [this](vcl::TObject*) {
        // take_ is asked only about a set that passed problemWith(), so it need not look for
        // duplicates or bare letters.
        std::string problem = keys::problemWith(Keys());
        if (problem.empty()) problem = take_(Keys());
        lblProblem->SetCaption(problem);
        if (problem.empty()) SetModalResult(vcl::mrOk);
    };
    btnCancel->OnClick = [this](vcl::TObject*) { SetModalResult(vcl::mrCancel); };
}

keys::KeySet THotKeyDialog::Keys() const {
    keys::KeySet k;
    for (size_t i = 0; i < keys::kActions; ++i) k[i] = fields[i]->HotKey();
    return k;
}

void THotKeyDialog::fieldChanged() {
    // Said at once, so the user sees a duplicate or a bare letter before 确定.
    lblProblem->SetCaption(keys::problemWith(Keys()));
    showDesktopNotice();
}

void THotKeyDialog::showDesktopNotice() {
    const std::string notice = platform::desktop().hotKeyNotice(usesOf(Keys()));
    std::vector<std::string> lines;
    // Splits at line feeds. A final line feed adds no empty line, and an empty notice gives no
    // lines at all, which the constructor tests for.
    for (size_t start = 0; start < notice.size();) {
        size_t end = notice.find('\n', start);
        if (end == std::string::npos) end = notice.size();
        lines.push_back(notice.substr(start, end - start));
        start = end + 1;
    }
    mmoDesktop->Lines().Assign(std::move(lines));
}
