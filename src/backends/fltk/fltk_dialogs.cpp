// Dialogs: the program's own forms shown modal above the main window, and
// the file dialogs. Those are the desktop's own where FLTK reaches one (the
// GTK chooser, which GNOME and most desktops use), FLTK's own elsewhere.
#include <FL/Fl.H>
#include <FL/Fl_Native_File_Chooser.H>

#include <stdexcept>

#include "backends/fltk/fltk_toolkit.h"
#include "backends/fltk/fltk_window.h"
#include "vcl/forms.h"

namespace fltk_backend {

namespace {

std::optional<std::string> chooseFile(bool save, const vcl::FileDialogOptions& dialog) {
    Fl_Native_File_Chooser chooser(save ? Fl_Native_File_Chooser::BROWSE_SAVE_FILE : Fl_Native_File_Chooser::BROWSE_FILE);
    chooser.title(dialog.title.c_str());
    // FLTK's own chooser adds the pattern to the name itself.
    std::string name = dialog.filterName;
    if (const std::string shown = " (" + dialog.pattern + ")"; name.size() > shown.size() &&
                                                             name.compare(name.size() - shown.size(), shown.size(), shown) == 0)
        name.resize(name.size() - shown.size());
    const std::string filter = name + "\t" + dialog.pattern;
    chooser.filter(filter.c_str());
    if (save) {
        chooser.preset_file(dialog.fileName.c_str());
        chooser.options(Fl_Native_File_Chooser::SAVEAS_CONFIRM | Fl_Native_File_Chooser::NEW_FOLDER);
    }
    switch (chooser.show()) {
        case 0: return chooser.filename() && *chooser.filename() ? std::optional<std::string>(chooser.filename()) : std::nullopt;
        case 1: return std::nullopt;
        default: throw std::runtime_error(std::string("文件对话框无法打开：") + (chooser.errmsg() ? chooser.errmsg() : ""));
    }
}

}  // namespace

std::optional<std::string> FltkToolkit::openFileDialog(vcl::TForm&, const vcl::FileDialogOptions& dialog) {
    return chooseFile(false, dialog);
}

std::optional<std::string> FltkToolkit::saveFileDialog(vcl::TForm&, const vcl::FileDialogOptions& dialog) {
    return chooseFile(true, dialog);
}

int FltkToolkit::showModal(vcl::TForm& form) {
    auto found = dialogs_.find(&form);
    if (found == dialogs_.end() || !found->second) return vcl::mrCancel;
    MainWindow& dialog = *found->second;
    // Centred on the window it belongs to, inside the screen.
    if (window_ && window_->shown()) {
        int sx, sy, sw, sh;
        Fl::screen_work_area(sx, sy, sw, sh, window_->x() + window_->w() / 2, window_->y() + window_->h() / 2);
        const int x = window_->x() + (window_->w() - dialog.w()) / 2;
        const int y = window_->y() + (window_->h() - dialog.h()) / 2;
        dialog.position(std::max(sx, std::min(x, sx + sw - dialog.w())), std::max(sy, std::min(y, sy + sh - dialog.h())));
    }
    // FLTK keeps every other window of ours from input meanwhile, and names
    // the main window to the window manager as the one it belongs to.
    dialog.set_modal();
    dialog.showAbove();
    // A quit asked meanwhile ends the loop that runs after the dialog.
    while (form.ModalResult() == vcl::mrNone && dialog.shown()) {
        Fl::wait(1.0);
        afterRound();
    }
    dialog.withdraw();
    return form.ModalResult() == vcl::mrNone ? vcl::mrCancel : form.ModalResult();
}

}  // namespace fltk_backend
