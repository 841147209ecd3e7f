#!/usr/bin/env bash
# The Windows installer under Wine, in a fresh prefix: "/S" installs the
# program into the user's programs folder with a Start-menu shortcut and an
# entry in the list of installed programs (read back from the registry); the
# program starts through the shortcut's target and shows its window; the
# uninstaller's "/S" takes away all the install wrote.
#
# The installer is 32-bit, so that it runs on both systems. Where a 32-bit
# Wine runs, that installer runs in a 32-bit prefix and must install the
# 32-bit program; elsewhere the same script built on the 64-bit stub runs
# under the 64-bit Wine and must install the 64-bit program, as the 32-bit
# installer does on 64-bit Windows.
. tests/packages/lib.sh
if why=$(wine32_runs "$scratch/installer-prefix-32"); then
    runner=wine32-run.sh arch=x86 prefix=$scratch/installer-prefix-32
    installer=$packages/$package-$version-setup.exe
else
    echo "  the 32-bit installer needs a 32-bit Wine, and $why:" \
         "testing the same installer script built on the 64-bit stub"
    runner=wine-run.sh arch=x64 prefix=$scratch/installer-prefix
    installer=$scratch/$package-$version-setup-amd64-stub.exe
    fresh_prefix "$runner" "$prefix"
fi
[ -f "$installer" ] || fail "no installer $installer (scripts/package --with-64-bit-installer builds the test's one)"
start_check=build/windows-$arch/tests/win32/zembrul_start_check.exe

# What the prefix holds before: files and folders, and the user's registry
# keys (its dates and Wine's own settings aside).
snapshot() {
    (cd "$prefix/drive_c" && find . -path ./windows -prune -o -print | sort)
    grep '^\[' "$prefix/user.reg" | sed 's/\] [0-9]*$/]/' | sort
}
snapshot >"$scratch/installer-before"

stub_opener
wine_in "$runner" "$prefix" "$installer" /S
home=$(find "$prefix/drive_c/users" -mindepth 1 -maxdepth 1 -type d ! -name Public | head -1)
instdir=$home/AppData/Local/Programs/$product
shortcut="$home/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/$product.lnk"
[ -f "$instdir/zembrul.exe" ] || fail "nothing installed in $instdir"
cmp -s "$instdir/zembrul.exe" "build/package-work/$arch/zembrul.exe" || fail "the installed program is not the $arch one"
[ -f "$instdir/uninstall.exe" ] || fail "no uninstaller"
[ -f "$shortcut" ] || fail "no Start-menu shortcut $shortcut"
ok "installed the $arch program into $(basename "$home")'s AppData/Local/Programs/$product, with its uninstaller and the shortcut"

# The entry in the list of installed programs, as the registry holds it.
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\'$product
wine_in "$runner" "$prefix" reg export "$key" "$(windows_path "$scratch/uninstall.reg")" /y >/dev/null
entry=$(iconv -f UTF-16 -t UTF-8 "$scratch/uninstall.reg" | tr -d '\r')
value() { sed -n "s/^\"$1\"=\"\\(.*\\)\"\$/\\1/p" <<<"$entry" | sed 's/\\\\/\\/g; s/\\"/"/g'; }
windir='C:\users\'$(basename "$home")'\AppData\Local\Programs\'$product
for expected in "DisplayName=$product" "DisplayVersion=$version" "Publisher=$publisher" \
                "DisplayIcon=$windir\\zembrul.exe,0" "InstallLocation=$windir" \
                "UninstallString=\"$windir\\uninstall.exe\"" "QuietUninstallString=\"$windir\\uninstall.exe\" /S"; do
    name=${expected%%=*}
    [ "$(value "$name")" = "${expected#*=}" ] || fail "uninstall entry: $name is '$(value "$name")', not '${expected#*=}'"
done
ok "uninstall entry: $product $version by $publisher, with its icon and the quiet uninstall"

out=$(wine_in "$runner" "$prefix" "$start_check" "$(windows_path "$shortcut")") || { echo "$out"; fail "the program did not start through the shortcut"; }
echo "$out" | sed 's/^/    /'
grep -qxF "shortcut target: $windir\\zembrul.exe" <<<"$(tr -d '\r' <<<"$out")" || fail "the shortcut does not point at the installed program"
ok "started through the shortcut's target: window shown, closed, exit status 0"

wine_in "$runner" "$prefix" "$instdir/uninstall.exe" /S
if wine_in "$runner" "$prefix" reg query "$key" >/dev/null 2>&1; then fail "the uninstall entry is still there"; fi
snapshot >"$scratch/installer-after"
# Wine's own temporary files aside.
if ! diff <(grep -v '/Temp/' "$scratch/installer-before") <(grep -v '/Temp/' "$scratch/installer-after"); then
    fail "the uninstall left the above behind"
fi
ok "uninstalled: the files, the shortcut and the registry entry are gone, and nothing else changed"
