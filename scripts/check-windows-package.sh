#!/usr/bin/env bash
# Checks the zip `make windows-package` made and the exe inside it: the three files in one folder
# zantoria-<version>/ and nothing beside it, the exe stripped, the atlas the Linux tree built, and
# the exe's resources read back from it (the icon group with its four sizes, the version
# information with the project's version, the manifest). Unpacks the zip into OUT_DIR, where the
# check under Wine then runs the game from OUT_DIR/zantoria-<version>.
# Usage: scripts/check-windows-package.sh WINDOWS_BUILD_DIR OUT_DIR
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1

build=$1
out=$2
check_name=check-windows-package
. scripts/check-lib.sh

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
zip=$build/package/zantoria-$version-windows-x64.zip
if [ -z "$version" ] || [ ! -f "$zip" ]; then
    say "FAIL: no zantoria-${version:-?}-windows-x64.zip in $build/package (make windows-package makes it)"
    exit 1
fi
rm -rf "$out"
mkdir -p "$out"
unzip -q "$zip" -d "$out" || exit 1
listing=$(unzip -Z1 "$zip" | sort | tr '\n' ' ')
folder=zantoria-$version
if [ "$listing" = "$folder/ $folder/README.txt $folder/tex1.dds $folder/zantoria.exe " ]; then
    pass "$(basename "$zip") ($(stat -c %s "$zip") bytes): $(unzip -l "$zip" | awk 'NR > 3 && NF == 4 { printf "%s %s bytes, ", $4, $1 }')"
else
    fail "$(basename "$zip") holds: $listing"
fi

out=$out/$folder
exe=$out/zantoria.exe
sections=$(x86_64-w64-mingw32-objdump -h "$exe")
if grep -qE '\.debug_|\.symtab' <<<"$sections" || [ "$(stat -c %s "$exe")" -ge 1000000 ]; then
    fail "zantoria.exe in the zip is not stripped ($(stat -c %s "$exe") bytes)"
else
    pass "zantoria.exe stripped: $(stat -c %s "$exe") bytes (unstripped $(stat -c %s "$build/bin/zantoria.exe"))"
fi
if cmp -s "$out/tex1.dds" build/bin/tex1.dds; then
    pass "tex1.dds is the Linux tree's atlas"
else
    fail "tex1.dds differs from build/bin/tex1.dds"
fi
if grep -q 'tex1\.dds' "$out/README.txt" && grep -q $'\r$' "$out/README.txt"; then
    pass "README.txt says where the atlas must be, with Windows line ends"
else
    fail "README.txt does not mention tex1.dds or has no CRLF line ends"
fi

# The resources as windres reads them back from the exe.
resources=$(x86_64-w64-mingw32-windres -i "$exe" -J coff -O rc 2>&1)
icon_sizes=$(sed -nE 's/^[[:space:]]*"\\([0-7]{3})\\[0-7]{3}\\000\\000", 1, 32,.*/\1/p' <<<"$resources" |
    while read -r octal; do size=$((8#$octal)); echo $((size == 0 ? 256 : size)); done | tr '\n' ' ')
if [ "$icon_sizes" = "16 32 48 256 " ]; then
    pass "icon group: 32-bit images of $icon_sizes pixels"
else
    fail "icon group sizes: '${icon_sizes}'"
fi
numbers=$(tr '.' ',' <<<"$version.0.0.0" | cut -d, -f1-4 | sed 's/,/, /g')
if grep -q "FILEVERSION $numbers" <<<"$resources" &&
    grep -q "VALUE \"ProductVersion\", \"$version\"" <<<"$resources" &&
    grep -q 'VALUE "ProductName", "Zantoria"' <<<"$resources" &&
    grep -q 'VALUE "FileDescription", "Zantoria"' <<<"$resources"; then
    pass "version information: Zantoria $version ($numbers)"
else
    fail "version information lacks Zantoria $version: $(grep -E 'VERSION|VALUE' <<<"$resources" | tr -s ' ' | tr '\n' ';')"
fi
manifest=$(wrestool -x -t24 --raw "$exe" 2>/dev/null)
if [ "$(grep -c '<supportedOS Id=' <<<"$manifest")" -eq 5 ] &&
    grep -q 'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"' <<<"$manifest" &&
    ! grep -qiE '<(dpiAware|dpiAwareness)' <<<"$manifest" &&
    grep -q 'level="asInvoker"' <<<"$manifest"; then
    pass "manifest: five supported systems, common controls 6, as invoker, no DPI awareness"
else
    fail "manifest: $(tr -s ' \n' ' ' <<<"$manifest" | head -c 400)"
fi

[ "$failures" -eq 0 ]
