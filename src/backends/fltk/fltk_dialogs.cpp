// Dialogs: the program's own forms shown modal above the main window, and
// the file dialogs. Those are the desktop's own where FLTK reaches one (the
// GTK chooser, which GNOME and most desktops use), FLTK's own elsewhere.
#include <FL/Fl.H>
#include <FL/Fl_Native_File_Chooser.H>

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "backends/fltk/fltk_toolkit.h"
#include "backends/fltk/fltk_window.h"
#include "vcl/forms.h"

namespace fltk_backend {

namespace {

std::string homeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    const passwd* user = getpwuid(getuid());
    return user && user->pw_dir ? user->pw_dir : "/";
}

// `folder` is where the dialog opens (the home folder while it is empty),
// and becomes the chosen file's folder.
std::optional<std::string> chooseFile(bool save, const vcl::FileDialogOptions& dialog, std::string& folder) {
    Fl_Native_File_Chooser chooser(save ? Fl_Native_File_Chooser::BROWSE_SAVE_FILE : Fl_Native_File_Chooser::BROWSE_FILE);
    chooser.title(dialog.title.c_str());
    if (folder.empty()) folder = homeFolder();
    chooser.directory(folder.c_str());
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
        case 0: {
            if (!chooser.filename() || !*chooser.filename()) return std::nullopt;
            const std::string path = chooser.filename();
            if (const size_t slash = path.rfind('/'); slash != std::string::npos)
                folder = path.substr(0, slash ? slash : 1);
            return path;
        }
        case 1: return std::nullopt;
        default: throw std::runtime_error(std::string("文件对话框无法打开：") + (chooser.errmsg() ? chooser.errmsg() : ""));
    }
}

}  // namespace

// The dialogs open in the folder of the file last chosen in either, at first
// in the home folder. Left to itself the GTK chooser opens on its recently
// used files, where a save has no folder to go to ("Please select a folder
// below" on Enter) and an open dialog's first "/" only leaves that view
// instead of starting the path the user types.
std::optional<std::string> FltkToolkit::openFileDialog(vcl::TForm&, const vcl::FileDialogOptions& dialog) {
    return chooseFile(false, dialog, fileDialogFolder_);
}

std::optional<std::string> FltkToolkit::saveFileDialog(vcl::TForm&, const vcl::FileDialogOptions& dialog) {
    return chooseFile(true, dialog, fileDialogFolder_);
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
