#!/usr/bin/env bash
# Runs a 32-bit Windows program under a 32-bit Wine in a private prefix:
#
#   scripts/lib/wine32-run.sh PREFIX program.exe [arguments...]
#   scripts/lib/wine32-run.sh --check    exit 0 when this kernel runs 32-bit programs
#
# CTest calls it as the cross-compiling emulator of the windows-x86 build.
# The 32-bit Wine is Debian's wine32 and libwine for i386 with the i386 C
# library, downloaded with apt-get through an apt configuration of its own
# (i386 added to its architectures, its package lists under the build tree)
# and unpacked with dpkg-deb into build/wine32: nothing is installed on the
# machine and none of its libraries change. The program runs through the
# unpacked dynamic loader; the Wine server is the machine's (64-bit, wine64),
# which serves 32-bit clients too. The rest is scripts/lib/wine-run.sh's.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/once.sh"

here=$(cd "$(dirname "$0")" && pwd)
tree=$(realpath -m "$here/../../build/wine32")
# The version of the machine's wine64: the 32-bit client and the server must match.
version=$(dpkg-query -W -f='${Version}' wine64 2>/dev/null || echo 8.0~repack-4)

# A 96-byte static i386 program that exits with status 42: whether the kernel
# runs 32-bit programs is answered by running one.
runs_32_bit() {
    local probe
    mkdir -p "$(dirname "$tree")"
    probe=$(dirname "$tree")/i386-probe.$$   # the build tree, not a noexec /tmp
    printf '\x7f\x45\x4c\x46\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00\x01\x00\x00\x00\x54\x80\x04\x08\x34\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x34\x00\x20\x00\x01\x00\x00\x00\x00\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x80\x04\x08\x00\x80\x04\x08\x60\x00\x00\x00\x60\x00\x00\x00\x05\x00\x00\x00\x00\x10\x00\x00\xb8\x01\x00\x00\x00\xbb\x2a\x00\x00\x00\xcd\x80' >"$probe"
    chmod +x "$probe"
    local status=0
    "$probe" 2>/dev/null || status=$?
    rm -f "$probe"
    [ "$status" = 42 ]
}

if [ "${1:-}" = --check ]; then
    runs_32_bit
    exit $?
fi
if [ $# -lt 2 ]; then
    echo "usage: $0 PREFIX program.exe [arguments...] | --check" >&2
    exit 2
fi

install_wine32() {
    local apt=$tree/apt
    rm -rf "$tree"
    mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial" "$tree/debs" "$tree/root"
    cat >"$apt/apt.conf" <<CONF
APT::Architectures { "amd64"; "i386"; };
Dir::State::Lists "$apt/lists";
Dir::Cache "$apt/cache";
CONF
    export APT_CONFIG=$apt/apt.conf
    apt-get update -qq
    # Wine, the C library, and what its unix side links or loads for the
    # tests: X11 for the x11 display driver, FreeType and Fontconfig for text.
    local libs=(libc6 libgcc-s1 libx11-6 libxcb1 libxau6 libxdmcp6 libbsd0 libmd0 libxext6 libxrender1 libxrandr2
                libxi6 libxcursor1 libxfixes3 libxinerama1 libfreetype6 libpng16-16 zlib1g libbrotli1 libbz2-1.0
                libfontconfig1 libexpat1)
    (cd "$tree/debs" && apt-get download -qq "wine32:i386=$version" "libwine:i386=$version" "${libs[@]/%/:i386}")
    local deb
    for deb in "$tree"/debs/*.deb; do dpkg-deb -x "$deb" "$tree/root"; done
    rm -rf "$tree/debs" "$apt"
    # Wine finds its server and data beside the running executable, which is
    # the dynamic loader here: a copy of it in Wine's own folder.
    cp "$tree/root/lib/ld-linux.so.2" "$tree/root/usr/lib/wine/ld-linux.so.2"
    # The i386 zlib that Wine's Windows-side libraries load (Debian: libz-mingw-w64).
    cp /usr/i686-w64-mingw32/lib/zlib1.dll "$tree/root/usr/lib/i386-linux-gnu/wine/i386-windows/"
    mkdir -p "$tree/bin"
    cat >"$tree/bin/wine" <<'WRAP'
#!/bin/sh
root=$(dirname "$(dirname "$(readlink -f "$0")")")/root
# Programs this one starts come back through here.
export WINELOADER="$root/../bin/wine"
exec "$root/usr/lib/wine/ld-linux.so.2" --library-path "$root/lib/i386-linux-gnu:$root/usr/lib/i386-linux-gnu" \
    "$root/usr/lib/wine/wine" "$@"
WRAP
    chmod +x "$tree/bin/wine"
    ln -s /usr/lib/wine/wineserver64 "$tree/bin/wineserver"
}

make_once "$tree" "$tree.log" "the 32-bit Wine in" install_wine32

# The unpacked libraries' configuration files (X11 locales, fonts) are the
# machine's own, from the same release.
WINE=$tree/bin/wine WINEARCH=win32 exec "$here/wine-run.sh" "$@"
