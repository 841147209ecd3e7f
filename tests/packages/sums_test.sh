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
