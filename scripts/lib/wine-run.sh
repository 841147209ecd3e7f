#!/usr/bin/env bash
# Runs a 64-bit Windows program under Wine in a private prefix:
#
#   scripts/lib/wine-run.sh PREFIX program.exe [arguments...]
#   scripts/lib/wine-run.sh --serve PREFIX   make the prefix, start its Wine server and keep it
#   scripts/lib/wine-run.sh --stop PREFIX    end that server and every program of the prefix
#   scripts/lib/wine-run.sh --wait PREFIX    wait for the prefix's server to end (bounded too)
#
# CTest calls it as the cross-compiling emulator of the windows-x64 build, so
# every test program and test discovery goes through here. The prefix is made
# on first use (once per build tree, under a lock so parallel tests wait for
# it) and kept. It selects Wine's null display driver: windows, the cursor,
# synthetic input and hot keys all work with no X server, so DISPLAY is
# cleared and nothing reaches the user's screen.
#
# Each program starts the prefix's Wine server and its system services,
# which end seconds after it, unless --serve keeps them for every program
# until --stop. WINE_RUN_LIMIT, when set, bounds each step in seconds: one
# that has not finished by then is ended with every program of the prefix,
# and what was still running is named.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/once.sh"

action=run
case ${1:-} in
    --serve | --stop | --wait) action=${1#--}; shift ;;
esac
if [ $# -lt 1 ] || { [ "$action" = run ] && [ $# -lt 2 ]; }; then
    echo "usage: $0 PREFIX program.exe [arguments...] | --serve PREFIX | --stop PREFIX | --wait PREFIX" >&2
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
server=$(dirname "$wine")/wineserver
limit=${WINE_RUN_LIMIT:-}
kept=$prefix/.server-kept   # --serve's mark: the server is started again after an ending

# The processes of this prefix that Wine runs (its server, and each Windows
# program under the Wine loader or qemu), one a line: pid, parent and
# command line (the program's, C:\windows\system32\services.exe and the
# like, after the loader's own arguments).
prefix_processes() {
    local dir
    for dir in /proc/[0-9]*; do
        case $(basename "$(readlink "$dir/exe" 2>/dev/null)") in
            wine* | qemu-* | ld-linux*) ;;
            *) continue ;;
        esac
        grep -qzxF "WINEPREFIX=$prefix" "$dir/environ" 2>/dev/null || continue
        local command
        command=$(tr '\0' ' ' <"$dir/cmdline" 2>/dev/null) || continue
        echo "  pid ${dir#/proc/} (parent $(awk '{print $4}' "$dir/stat" 2>/dev/null)): ${command#*wine.elf }"
    done
}

# Ends the prefix's server and every program of the prefix; a kept server is
# started again.
end_prefix() {
    timeout 20 "$server" -k 2>/dev/null || true
    local pid
    for pid in $(prefix_processes | awk '{print $2}'); do kill -KILL "$pid" 2>/dev/null || true; done
    if [ -e "$kept" ]; then "$server" -p </dev/null >/dev/null 2>&1 || true; fi
}

# Runs a step, bounded by WINE_RUN_LIMIT when it is set.
# usage: bounded WHAT COMMAND [arguments...]
bounded() {
    local what=$1
    shift
    [ -n "$limit" ] || { "$@"; return; }
    local status=0
    timeout -k 10 "$limit" "$@" || status=$?
    if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
        {
            echo "wine-run: $what did not finish within $limit s and was ended; ending what still ran in $prefix too:"
            prefix_processes
        } >&2
        end_prefix
    fi
    return "$status"
}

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
    bounded "wineboot -i" "$wine" wineboot -i &&
        bounded "reg add" "$wine" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d "$graphics" /f &&
        font_replacements "$prefix/fonts.reg" &&
        bounded regedit "$wine" regedit /S "$(winepath_of "$prefix/fonts.reg")" &&
        bounded "the Wine server's end" "$server" -w
}

winepath_of() { printf 'Z:%s' "${1//\//\\}"; }

if [ "$action" = wait ]; then
    [ -d "$prefix" ] || exit 0
    bounded "the Wine server's end" "$server" -w
    exit
fi
# Both end what an earlier run may have left in the prefix.
if [ "$action" != run ]; then
    rm -f "$kept"
    end_prefix
    [ "$action" = stop ] && exit 0
fi
make_once "$prefix" "$prefix.log" "the Wine prefix" make_prefix
if [ "$action" = serve ]; then
    touch "$kept"
    # The system services start with the server's first program: here,
    # under the bound, rather than inside the first test or its listing.
    # They and the server keep what they inherit open until --stop: a log.
    status=0
    { "$server" -p && bounded "the prefix's start-up" "$wine" cmd /c exit; } </dev/null >"$prefix.serve.log" 2>&1 ||
        status=$?
    [ "$status" -eq 0 ] || cat "$prefix.serve.log" >&2
    exit "$status"
fi

# Wine's helper processes (its server and system services) inherit stderr and
# keep it open for seconds after the program exits; CTest would wait for them
# before each next test. So stderr goes to a file, passed on once the program
# itself has exited.
errors=$(mktemp)
trap 'rm -f "$errors"' EXIT
status=0
bounded "$(basename "$1")" "$wine" "$@" 2>"$errors" || status=$?
# A Wine server that is just exiting after the previous program may reset a
# new client's connection ("wine client error ... Connection reset"): that
# run failed in Wine, not in the program, so it runs once more once the old
# server is gone. Any other failure stands.
if [ "$status" -ne 0 ] && grep -q 'wine client error.*Connection reset' "$errors"; then
    [ -e "$kept" ] || bounded "the Wine server's end" "$server" -w 2>/dev/null || true
    status=0
    bounded "$(basename "$1")" "$wine" "$@" 2>"$errors" || status=$?
fi
cat "$errors" >&2
exit "$status"
