// The program's own dialogs (forms with a PopupParent), shown modal above
// their owner while the loop and its timers run on, and the system's file
// dialogs.
#include "backends/win32/win32_controls.h"
#include "backends/win32/win32_loop.h"
#include "backends/win32/win32_text.h"
#include "vcl/forms.h"

// Last, so that its macros cannot rename anything declared by our headers.
#include <windows.h>
#include <commdlg.h>

#include <stdexcept>
#include <vector>

namespace win32 {

namespace {

void* firstInTabOrder(const vcl::TForm& form) {
    // Labels come first there, then the other controls in tab order.
    for (const vcl::TControl* c : vcl::ControlsBottomToTop(form))
        if (c->Look.TabOrder >= 0 && c->Visible() && c->Enabled()) return windowOfControl(*c);
    return nullptr;
}

}  // namespace

int Win32Toolkit::showModal(vcl::TForm& form) {
    HWND dialog = static_cast<HWND>(windowOf(form));
    if (!dialog) return vcl::mrCancel;
    HWND owner = GetWindow(dialog, GW_OWNER);
    // Centred on the owner (or the work area), inside the work area.
    RECT frame, around, work;
    GetWindowRect(dialog, &frame);
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    if (!owner || !GetWindowRect(owner, &around)) around = work;
    const int w = frame.right - frame.left, h = frame.bottom - frame.top;
    const int x = std::max(work.left, std::min((around.left + around.right - w) / 2, work.right - w));
    const int y = std::max(work.top, std::min((around.top + around.bottom - h) / 2, work.bottom - h));
    SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);

    HWND outer = static_cast<HWND>(modal_);
    modal_ = dialog;
    if (owner) EnableWindow(owner, FALSE);
    ShowWindow(dialog, SW_SHOW);
    SetForegroundWindow(dialog);
    // The first control in the form's tab order takes the keys.
    if (HWND first = static_cast<HWND>(firstInTabOrder(form))) SetFocus(first);
    // A quit asked for before the dialog (the end of an earlier run) is not
    // this dialog's; one asked for while it is up ends it, and the run.
    const bool quitBefore = quit_;
    quit_ = false;
    while (form.ModalResult() == vcl::mrNone && !quit_) runRound();
    quit_ = quit_ || quitBefore;
    // The owner first, so that the focus goes back to it and not to another
    // program's window.
    if (owner) {
        EnableWindow(owner, TRUE);
        SetActiveWindow(owner);
    }
    ShowWindow(dialog, SW_HIDE);
    modal_ = outer;
    return form.ModalResult() == vcl::mrNone ? vcl::mrCancel : form.ModalResult();
}

std::optional<std::string> Win32Toolkit::openFileDialog(vcl::TForm& owner, const vcl::FileDialogOptions& dialog) {
    return chooseFile(owner, dialog, false);
}

std::optional<std::string> Win32Toolkit::saveFileDialog(vcl::TForm& owner, const vcl::FileDialogOptions& dialog) {
    return chooseFile(owner, dialog, true);
}

std::optional<std::string> Win32Toolkit::chooseFile(vcl::TForm& owner, const vcl::FileDialogOptions& dialog, bool save) {
    // The filter's pairs end with an empty one: the dialog's own first, then
    // every file, so that a list saved under another name opens too.
    std::wstring filter = toWide(dialog.filterName) + L'\0' + toWide(dialog.pattern) + L'\0' +
                          L"\u6240\u6709\u6587\u4ef6 (*.*)" + L'\0' + L"*.*" + L'\0';  // 所有文件
    // "*.txt" gives "txt": a name typed without one gets it.
    const size_t dot = dialog.pattern.rfind('.');
    const std::wstring extension = dot == std::string::npos ? std::wstring() : toWide(dialog.pattern.substr(dot + 1));
    // Room for the longest path the system takes.
    std::vector<wchar_t> name(32768, L'\0');
    const std::wstring offered = toWide(dialog.fileName);
    if (save) offered.copy(name.data(), std::min(offered.size(), name.size() - 1));
    const std::wstring title = toWide(dialog.title);

    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = static_cast<HWND>(windowOf(owner));
    ofn.lpstrFilter = filter.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = name.data();
    ofn.nMaxFile = static_cast<DWORD>(name.size());
    ofn.lpstrTitle = title.empty() ? nullptr : title.c_str();
    ofn.lpstrDefExt = extension.empty() || extension.find(L'*') != std::wstring::npos ? nullptr : extension.c_str();
    // The program's working folder stays where it was.
    ofn.Flags = OFN_EXPLORER | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY |
                (save ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST);
    BOOL chosen;
    {
        ModalTicks ticks(window_);
        chosen = save ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn);
    }
    if (chosen) return toUtf8(name.data());
    const DWORD error = CommDlgExtendedError();
    if (error == 0) return std::nullopt;  // the user cancelled
    char code[16];
    std::snprintf(code, sizeof code, "0x%04lX", static_cast<unsigned long>(error));
    throw std::runtime_error(std::string("文件对话框无法打开：错误 ") + code);
}

}  // namespace win32
