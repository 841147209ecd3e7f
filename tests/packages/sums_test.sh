#!/usr/bin/env bash
# SHA256SUMS beside the packages names each of them, and each matches.
. tests/packages/lib.sh
cd "$packages"
for file in "${package}_${version}_amd64.deb" "$package-$version-windows-x64.zip" \
            "$package-$version-windows-x86.zip" "$package-$version-setup.exe"; do
    grep -q "  $file\$" SHA256SUMS || fail "SHA256SUMS does not name $file"
done
sha256sum --quiet -c SHA256SUMS || fail "a package does not match its checksum"
ok "SHA256SUMS: the four packages, each matching"

# README's table gives each file's size as users download it: within a tenth
# of the file's size in KiB.
cd - >/dev/null
for file in "${package}_${version}_amd64.deb" "$package-$version-windows-x64.zip" \
            "$package-$version-windows-x86.zip" "$package-$version-setup.exe"; do
    actual=$(( ($(stat -c %s "$packages/$file") + 1023) / 1024 ))
    stated=$(grep -F "\`$file\`" README.md | grep -o '[0-9]\+ KiB' | head -n 1 | cut -d' ' -f1)
    [ -n "$stated" ] || fail "README gives no size in KiB for $file"
    [ $(( stated * 10 )) -ge $(( actual * 9 )) ] && [ $(( stated * 10 )) -le $(( actual * 11 )) ] ||
        fail "README gives $file as $stated KiB; it is $actual KiB"
done
ok "README: the four packages' sizes"
