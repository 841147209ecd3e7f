#!/usr/bin/env bash
# The Debian package as a user meets it: lintian finds no error and no
# warning; apt-get installs it with its dependencies; the program its menu
# entry names starts on a private X server, shows its window and ends when
# the window manager closes it; removing the package leaves none of its files.
# Installs on this machine by design, and removes the package on every way out.
. tests/packages/lib.sh
deb=$packages/${package}_${version}_amd64.deb
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)

report=$(lintian --pedantic "$deb" 2>&1 | grep -v 'running with root privileges' || true)
if grep -E '^[EW]: ' <<<"$report"; then fail "lintian reports errors or warnings"; fi
ok "lintian: no error, no warning${report:+ (notes: $(grep -c '' <<<"$report"))}"

if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    skip "the Debian package test ($package is installed on this machine; the test would remove it)"
fi
remove() { DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get purge -y -qq "$package" >/dev/null 2>&1 || true; }
trap remove EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "$deb" >"$scratch/apt.log" 2>&1 ||
    { cat "$scratch/apt.log"; fail "apt-get could not install $deb"; }
installed=$(dpkg-query -W -f='${Version}' "$package")
[ "$installed" = "$version" ] || fail "installed version $installed, not $version"
depends=$(dpkg-query -W -f='${Depends}' "$package")
. scripts/lib/packages.sh
for needed in libfltk1.3 libfontconfig1 libxtst6 libwayland-client0 libdbus-1-3 "${WINDOW_FONT_PACKAGES[@]}" xdg-utils; do
    [[ ", $depends," == *", $needed "* || ", $depends," == *", $needed,"* ]] || fail "$package does not depend on $needed: $depends"
done
recommends=$(dpkg-query -W -f='${Recommends}' "$package")
[[ ", $recommends," == *", libgtk-3-0,"* ]] || fail "$package does not recommend libgtk-3-0 (the desktop's file chooser): $recommends"
mapfile -t files < <(dpkg-query -L "$package")
ok "apt-get installed $package $installed with its dependencies (${#files[@]} paths)"

entry=/usr/share/applications/zembrul.desktop
[ -f "$entry" ] || fail "no menu entry $entry"
program=$(sed -n 's/^Exec=//p' "$entry")
case $program in /*) ;; *) fail "the menu entry's Exec= is not a full path: $program" ;; esac
grep -qx 'X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input' "$entry" || fail "the menu entry lacks KDE's fake input line"
icon=$(sed -n 's/^Icon=//p' "$entry")
for size in 16 22 24 32 48 64 128 256; do
    [ -s "/usr/share/icons/hicolor/${size}x$size/apps/$icon.png" ] || fail "no $size px icon $icon"
done
[ -s "/usr/share/doc/$package/README.md" ] && [ -s "/usr/share/doc/$package/copyright" ] || fail "README or copyright missing"
# The pages and pictures the README links, beside it as they are in the sources.
mapfile -t linked < <(grep -o '](docs/[^)#]*' README.md | cut -c3- | sort -u)
[ ${#linked[@]} -gt 0 ] || fail "README links no page of docs/"
for page in "${linked[@]}"; do
    cmp -s "$page" "/usr/share/doc/$package/$page" || fail "README links $page; the package lacks it or holds another"
done
if readelf -S "$program" | grep -q '\.debug_'; then fail "$program carries debug sections"; fi
ok "menu entry: Exec=$program, KDE's fake input, icon $icon in 8 sizes; README with the ${#linked[@]} files of docs/ it links, copyright; no debug sections"

stub_opener
if ! scripts/lib/with-xvfb -- build/linux/tests/linux/zembrul_start_check "$program" | sed 's/^/    /'; then
    fail "the program of the menu entry did not start, show its window and close"
fi
ok "the program of the menu entry started, showed its window and ended when closed"

remove
trap - EXIT
dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' && fail "$package is still installed"
left=()
for f in "${files[@]}"; do
    # Shared folders (/usr, /usr/share/...) stay; the package's own go.
    if [ -e "$f" ] && { [ ! -d "$f" ] || [[ $f == *"$package"* ]]; }; then left+=("$f"); fi
done
[ ${#left[@]} -eq 0 ] || fail "left after removing: ${left[*]}"
ok "removed: none of its ${#files[@]} paths left"
