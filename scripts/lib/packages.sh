# Installs the Debian packages named as arguments that are not installed yet.
# apt-get runs only when something is missing, so a ready machine stays quiet.
need_packages() {
    local missing=()
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "installing: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# The window's Chinese faces (a Song face and a Hei face), which the Debian
# package depends on too.
WINDOW_FONT_PACKAGES=(fonts-arphic-uming fonts-wqy-microhei)
# What building the Linux program takes: compilers, X11 with XTest, FLTK,
# the window's faces, and GoogleTest's sources.
BUILD_PACKAGES=(cmake ninja-build g++ googletest libx11-dev libx11-xcb-dev libxtst-dev libfltk1.3-dev libfontconfig-dev
                "${WINDOW_FONT_PACKAGES[@]}"
                pkg-config libwayland-dev wayland-protocols libdbus-1-dev)
# What the tests add: X servers of their own and screenshots; a window
# manager (openbox) and OCR (tesseract) for the tests that look at the
# window; headless Wayland compositors (sway, KWin, and mutter and GNOME
# Shell where they start) with Xwayland; a session bus with the desktop portal and its KDE
# and GNOME backends, and the bus's command-line clients; PipeWire, which
# mutter's screen casts need, and a GStreamer client of it (a monitor added
# by a test is a screen cast some client must take). Window managers people
# run on X11 and a tray (trayer) for the desktop tests; marco needs MATE's
# settings schemas. GTK 3, whose file chooser FLTK shows where it loads,
# for the tests that drive the file dialogs as users get them.
TEST_PACKAGES=(xvfb xauth x11-xkb-utils imagemagick openbox trayer xfwm4 i3 fluxbox icewm marco mate-settings-daemon-common kwin-x11
               libgtk-3-0
               tesseract-ocr tesseract-ocr-eng sway xwayland kwin-wayland
               mutter gnome-shell pipewire-bin gstreamer1.0-tools gstreamer1.0-pipewire
               dbus-daemon dbus-bin libglib2.0-bin xdg-desktop-portal xdg-desktop-portal-kde
               xdg-desktop-portal-gnome)
# What scripts/bench adds: a reference clicker and the plot.
BENCH_PACKAGES=(xdotool gnuplot-nox)
# libFuzzer targets (scripts/test runs a short fuzz): clang and its runtimes.
FUZZ_PACKAGES=(clang libclang-rt-dev)
# The Windows builds: MinGW-w64 cross compilers (windres comes with their
# binutils), and 64-bit Wine to run the 64-bit tests, with the CJK face
# Wine draws the window's texts in.
WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
                  binutils-mingw-w64-x86-64 binutils-mingw-w64-i686 wine64 fonts-wqy-zenhei)
# What scripts/package adds: Debian's package tools and checker, the Windows
# installer compiler, and zip (unzip for the tests that unpack them).
PACKAGE_PACKAGES=(dpkg-dev lintian nsis zip unzip)
