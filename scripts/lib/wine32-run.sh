#!/usr/bin/env bash
# Runs a 32-bit Windows program under a 32-bit Wine in a private prefix:
#
#   scripts/lib/wine32-run.sh PREFIX program.exe [arguments...]
#   scripts/lib/wine32-run.sh --serve PREFIX | --stop PREFIX | --wait PREFIX
#   scripts/lib/wine32-run.sh --check    exit 0 when this kernel runs 32-bit programs
#
# CTest calls it as the cross-compiling emulator of the windows-x86 build;
# --serve, --stop and --wait are scripts/lib/wine-run.sh's (one Wine server
# kept for a whole test run; the end of a prefix's server awaited).
#
# The 32-bit Wine is Debian's wine32 and libwine for i386 with the i386 C
# library, downloaded with apt-get through an apt configuration of its own
# (i386 added to its architectures, its package lists under the build tree)
# and unpacked with dpkg-deb into build/wine32: nothing is installed on the
# machine and none of its libraries change. The Wine server is the machine's
# (64-bit, wine64), which serves 32-bit clients too.
#
# Wine starts every process, its first one included, by executing its i386
# loader usr/lib/wine/wine again. In the unpacked tree that name is a script
# that runs the real loader (wine.elf): through the unpacked dynamic loader
# where the kernel runs 32-bit programs, and otherwise under qemu-i386 (user
# mode emulation; Debian's qemu-user from the release's backports, unpacked
# beside Wine in the same way; Debian 12's own 7.2 hangs in Wine's start-up).
# No binfmt handler is registered. WINE32_EMULATE=1 chooses qemu-i386 where
# the kernel runs 32-bit programs too (the tree is made again when the
# choice changes). An emulated program that has not finished within
# WINE_RUN_LIMIT seconds (default 120) is ended, with what was still running
# in its prefix named.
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
    echo "usage: $0 PREFIX program.exe [arguments...] | --serve PREFIX | --stop PREFIX | --wait PREFIX | --check" >&2
    exit 2
fi

loader=native
if [ "${WINE32_EMULATE:-}" = 1 ] || ! runs_32_bit; then loader=qemu; fi
made=native
if [ -e "$tree/qemu-i386" ]; then made=qemu; fi
if [ "$1" = --stop ]; then
    # Whatever the tree was made for: there is nothing to stop without one.
    [ -e "$tree/.ready" ] || exit 0
elif [ -e "$tree/.ready" ] && [ "$made" != "$loader" ]; then
    rm -f "$tree/.ready"
fi

install_wine32() {
    local apt=$tree/apt
    rm -rf "$tree"
    mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial" "$tree/debs" "$tree/root"
    # The machine's sources, and its release's backports (for qemu-user)
    # signed by the Debian archive's key like the rest.
    local codename
    codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
    {
        cat /etc/apt/sources.list 2>/dev/null || true
        echo "deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian $codename-backports main"
    } >"$apt/sources.list"
    cat >"$apt/apt.conf" <<CONF
APT::Architectures { "amd64"; "i386"; };
Dir::State::Lists "$apt/lists";
Dir::Cache "$apt/cache";
Dir::Etc::SourceList "$apt/sources.list";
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

    local wine=$tree/root/usr/lib/wine
    mv "$wine/wine" "$wine/wine.elf"
    local run
    if [ "$loader" = native ]; then
        # Wine finds its libraries beside the running executable, which is
        # the dynamic loader here: a copy of it in Wine's own folder.
        cp "$tree/root/lib/ld-linux.so.2" "$wine/ld-linux.so.2"
        run='"$lib/ld-linux.so.2" --library-path "$libs" --argv0 "$lib/wine" "$lib/wine.elf" "$@"'
    else
        (cd "$tree/debs" && apt-get download -qq -t "$codename-backports" qemu-user)
        deb=$(echo "$tree"/debs/qemu-user_*.deb)
        if dpkg --compare-versions "$(dpkg-deb -f "$deb" Version)" lt 1:10; then
            echo "qemu-user $(dpkg-deb -f "$deb" Version) is too old to run Wine; 10 or later is needed" >&2
            return 1
        fi
        dpkg-deb --fsys-tarfile "$deb" | tar -x -C "$tree" --strip-components=3 ./usr/bin/qemu-i386
        # qemu looks the ELF interpreter up under -L, and every other
        # absolute path a program opens too: a folder with nothing else.
        mkdir -p "$tree/interp/lib"
        ln -s ../../root/lib/ld-linux.so.2 "$tree/interp/lib/ld-linux.so.2"
        # wine.elf itself under qemu, not the dynamic loader with wine.elf as
        # its argument: qemu would map the loader at 0x400000, where Windows
        # programs expect their image.
        run='"$tree/qemu-i386" -L "$tree/interp" -0 "$lib/wine" -E LD_LIBRARY_PATH="$libs" "$lib/wine.elf" "$@"'
    fi
    cat >"$wine/wine" <<WRAP
#!/bin/sh
# Wine's i386 loader (wine.elf) with the unpacked i386 libraries.
lib=\$(dirname "\$(readlink -f "\$0")")
root=\${lib%/usr/lib/wine}
tree=\${root%/root}
libs=\$root/lib/i386-linux-gnu:\$root/usr/lib/i386-linux-gnu
exec $run
WRAP
    chmod +x "$wine/wine"
    rm -rf "$tree/debs" "$apt"

    # The i386 zlib that Wine's Windows-side libraries load, from MinGW
    # (Debian: libz-mingw-w64). Wine copies a DLL into a prefix's system32
    # only when it carries the builtin stamp at offset 64, which Debian's
    # libwine writes into its own copy when it is installed: the same here.
    local zlib=/usr/i686-w64-mingw32/lib/zlib1.dll
    {
        head -c 64 "$zlib"
        printf 'Wine builtin DLL\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0'
        tail -c +97 "$zlib"
    } >"$tree/root/usr/lib/i386-linux-gnu/wine/i386-windows/zlib1.dll"
}

make_once "$tree" "$tree.log" "the 32-bit Wine in" install_wine32
if [ "$1" = --serve ]; then
    echo "wine32-run: Wine's 32-bit client runs $([ "$loader" = qemu ] && echo "under qemu-i386" || echo natively)"
fi

# Emulated programs are bounded: a process that stalls in qemu (seen now and
# then right after a fork) would otherwise hold every later program in
# Wine's five-minute wait for the prefix's start-up.
if [ "$loader" = qemu ]; then
    export WINE_RUN_LIMIT=${WINE_RUN_LIMIT:-120}
fi
# The unpacked libraries' configuration files (X11 locales, fonts) are the
# machine's own, from the same release.
WINE=$tree/root/usr/lib/wine/wine WINEARCH=win32 exec "$here/wine-run.sh" "$@"
