#!/usr/bin/env bash
# Each Windows zip as a user meets it: unpacked, it holds the program and a
# readme in the window's language; the program carries no debug sections and
# imports only DLLs every Windows has; started from the unpacked folder it
# shows its window and ends when closed (the 64-bit one under the 64-bit
# Wine, the 32-bit one where a 32-bit Wine runs).
. tests/packages/lib.sh
# The DLLs of Windows itself that a program built this way may import.
system_dlls=" advapi32.dll comctl32.dll comdlg32.dll gdi32.dll kernel32.dll msvcrt.dll ole32.dll shell32.dll user32.dll version.dll winmm.dll "
stub_opener

for arch in x64 x86; do
    name=$package-$version-windows-$arch
    rm -rf "${scratch:?}/$name"
    unzip -q "$packages/$name.zip" -d "$scratch"
    folder=$scratch/$name
    [ -f "$folder/zembrul.exe" ] && [ -f "$folder/README.txt" ] || fail "$name.zip lacks zembrul.exe or README.txt"
    grep -q "鼠标连点器" "$folder/README.txt" && grep -q "$version" "$folder/README.txt" || fail "$name: the readme is not the Chinese one of $version"

    case $arch in x64) tools=x86_64-w64-mingw32 ;; x86) tools=i686-w64-mingw32 ;; esac
    if "$tools-objdump" -h "$folder/zembrul.exe" | grep -E '^ +[0-9]+ +\.(debug|zdebug)'; then
        fail "$name: zembrul.exe carries debug sections"
    fi
    for dll in $("$tools-objdump" -p "$folder/zembrul.exe" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z'); do
        [[ $system_dlls == *" $dll "* ]] || fail "$name: zembrul.exe imports $dll, not a DLL of Windows"
    done
    ok "$name.zip: zembrul.exe ($(( $(stat -c %s "$folder/zembrul.exe") / 1024 )) KiB) and the Chinese readme; no debug sections; imports only system DLLs"

    prefix=$scratch/zip-prefix-$arch
    if [ "$arch" = x64 ]; then
        runner=wine-run.sh
        fresh_prefix "$runner" "$prefix"
    elif why=$(wine32_runs "$prefix"); then
        runner=wine32-run.sh
    else
        echo "skipped: starting the 32-bit zip's program ($why)"
        continue
    fi
    if ! wine_in "$runner" "$prefix" "build/windows-$arch/tests/win32/zembrul_start_check.exe" \
            "$(windows_path "$folder/zembrul.exe")" | sed 's/^/    /'; then
        fail "$name: the program did not start, show its window and close"
    fi
    ok "$name: started from the unpacked folder, window shown, closed, exit status 0"
done
