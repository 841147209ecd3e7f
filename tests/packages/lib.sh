# Shared by the package tests: run from the top of the source tree, after
# scripts/package has built build/packages/ (and build/linux and the Windows
# build trees are built with their tests).
set -euo pipefail
. build/linux/product.sh

packages=$PWD/build/packages
scratch=$PWD/build/package-tests
mkdir -p "$scratch"

fail() { echo "FAILED: $*" >&2; exit 1; }
ok() { echo "  ok: $*"; }
# 77 tells the runner the test was skipped, with the reason on one line.
skip() { echo "skipped: $*"; exit 77; }

# A folder with a stand-in for xdg-open that notes what it was asked to
# open: first on PATH, so that closing the program (which opens the product
# page) starts no browser.
stub_opener() {
    local dir=$scratch/opener
    mkdir -p "$dir"
    printf '#!/bin/sh\nprintf "%%s\\n" "$@" >>"%s/opened"\n' "$dir" >"$dir/xdg-open"
    chmod +x "$dir/xdg-open"
    export PATH=$dir:$PATH
}

# The Windows path of a file, through Wine's Z: drive.
windows_path() { printf 'Z:%s' "$(realpath -m "$1" | sed 's|/|\\|g')"; }

# Runs a Windows program in the Wine prefix $2 with the runner $1
# (scripts/lib/wine-run.sh or wine32-run.sh), and waits for every process it
# left in that prefix (an uninstaller runs on from a copy of itself).
wine_in() {
    local runner=$1 prefix=$2 status=0
    shift 2
    "scripts/lib/$runner" "$prefix" "$@" || status=$?
    "scripts/lib/$runner" --wait "$prefix"
    return "$status"
}

# A new Wine prefix at $2 made by the runner $1.
fresh_prefix() {
    rm -rf "$2" "$2.lock" "$2.log"
    wine_in "$1" "$2" cmd /c exit
}

# Whether a 32-bit Wine runs here (natively, or under qemu-i386 where the
# kernel does not run 32-bit programs): it makes the new prefix $1. The
# reason when not, on stdout.
wine32_runs() {
    if ! fresh_prefix wine32-run.sh "$1" >/dev/null 2>&1; then
        echo "the 32-bit Wine does not start: see $1.log"
        return 1
    fi
}
