#!/usr/bin/env bash
# Runs a 64-bit Windows program under Wine in a private prefix:
#
#   scripts/lib/wine-run.sh PREFIX program.exe [arguments...]
#
# CTest calls it as the cross-compiling emulator of the windows-x64 build, so
# every test program and test discovery goes through here. The prefix is made
# on first use (once per build tree, under a lock so parallel tests wait for
# it) and kept. It selects Wine's null display driver: windows, the cursor,
# synthetic input and hot keys all work with no X server, so DISPLAY is
# cleared and nothing reaches the user's screen.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/once.sh"

if [ $# -lt 2 ]; then
    echo "usage: $0 PREFIX program.exe [arguments...]" >&2
    exit 2
fi
prefix=$(realpath -m "$1")
shift

# WINE names another Wine loader (scripts/lib/wine32-run.sh's 32-bit one).
wine=${WINE:-/usr/lib/wine/wine64}
# WINE_GRAPHICS=x11 runs on the X server of $DISPLAY instead (a window to
# look at and screenshots), with the window's Chinese fonts mapped to an
# installed CJK font.
graphics=${WINE_GRAPHICS:-null}
if [ "$graphics" = null ]; then
    export DISPLAY= WAYLAND_DISPLAY=
fi
export WINEPREFIX=$prefix WINEDEBUG=-all
# No Mono or Gecko: they are not installed, and asking for them would stall.
export WINEDLLOVERRIDES="mscoree,mshtml="

if [ ! -x "$wine" ]; then
    echo "wine-run: $wine is missing (Debian package wine64)" >&2
    exit 127
fi

# The stored layout's faces, by their Chinese and English names, drawn with
# WenQuanYi Zen Hei (Debian: fonts-wqy-zenhei). Written as a registry file in
# UTF-16, so the Chinese names arrive whatever the locale.
font_replacements() {
    local file=$1
    {
        printf 'Windows Registry Editor Version 5.00\r\n\r\n'
        printf '[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]\r\n'
        # The serif face has half-width Latin letters and blanks, which the
        # blanks in the radio captions rely on: the monospaced CJK face.
        for face in 宋体 SimSun 新宋体 NSimSun; do
            printf '"%s"="WenQuanYi Zen Hei Mono"\r\n' "$face"
        done
        for face in 微软雅黑 "Microsoft YaHei"; do
            printf '"%s"="WenQuanYi Zen Hei"\r\n' "$face"
        done
    } | iconv -f UTF-8 -t UTF-16 >"$file"
}

make_prefix() {
    rm -rf "$prefix"
    "$wine" wineboot -i &&
        "$wine" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d "$graphics" /f &&
        font_replacements "$prefix/fonts.reg" &&
        "$wine" regedit /S "$(winepath_of "$prefix/fonts.reg")" &&
        "$(dirname "$wine")/wineserver" -w
}

winepath_of() { printf 'Z:%s' "${1//\//\\}"; }

make_once "$prefix" "$prefix.log" "the Wine prefix" make_prefix

# Wine's helper processes (its server and system services) inherit stderr and
# keep it open for seconds after the program exits; CTest would wait for them
# before each next test. So stderr goes to a file, passed on once the program
# itself has exited.
errors=$(mktemp)
trap 'rm -f "$errors"' EXIT
status=0
"$wine" "$@" 2>"$errors" || status=$?
# A Wine server that is just exiting after the previous program may reset a
# new client's connection ("wine client error ... Connection reset"): that
# run failed in Wine, not in the program, so it runs once more once the old
# server is gone. Any other failure stands.
if [ "$status" -ne 0 ] && grep -q 'wine client error.*Connection reset' "$errors"; then
    "$(dirname "$wine")/wineserver" -w 2>/dev/null || true
    status=0
    "$wine" "$@" 2>"$errors" || status=$?
fi
cat "$errors" >&2
exit "$status"
