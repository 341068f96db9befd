#!/usr/bin/env bash
# Checks the Debian package `make package` built: its name and version, the files it holds (the
# game, its tool and data, the desktop files, nothing of the tests), the dependencies
# dpkg-shlibdeps worked out with the font beside them, the hardening of both binaries
# (hardening-check: PIE, stack protector, fortified functions, RELRO, immediate binding), the
# packaged tool's trace against the recorded one, and lintian's verdict: no errors and no hardening tag; the other warnings it gives are printed.
# Usage: scripts/check-package.sh [BUILD_DIR]
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1

build=${1:-build-package}
check_name=check-package
. scripts/check-lib.sh

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
arch=$(dpkg --print-architecture)
deb=$build/package/zantoria_${version}_${arch}.deb
if [ -z "$version" ] || [ ! -f "$deb" ]; then
    say "FAIL: no package zantoria_${version:-?}_$arch.deb in $build/package (make package builds it)"
    exit 1
fi
say "$deb: $(stat -c %s "$deb") bytes"

field() { dpkg-deb -f "$deb" "$1"; }
if [ "$(field Package)" = zantoria ] && [ "$(field Version)" = "$version" ] &&
    [ "$(field Architecture)" = "$arch" ] && [ "$(field Section)" = games ]; then
    pass "package zantoria $version for $arch in section games"
else
    fail "control fields: $(field Package) $(field Version) $(field Architecture) $(field Section)"
fi

depends=$(field Depends)
missing=
# FFmpeg's libraries for the replay tool's --video.
for needed in fonts-ipafont-gothic libsdl2-2.0-0 libfreetype6 libfontconfig1 libpng16-16 libc6 \
    libavcodec59 libavformat59 libswscale6 libavutil57 libsqlite3-0 libpq5 libssl3 libicu72 libcpp-httplib0.11; do
    grep -qE "(^|, )$needed( |,|$)" <<<"$depends" || missing="$missing $needed"
done
if [ -z "$missing" ]; then
    pass "depends: $depends"
else
    fail "depends lacks$missing: $depends"
fi

# What says the end of a run on the desktop, never needed to play.
if [ "$(field Suggests)" = libnotify-bin ]; then
    pass "suggests: libnotify-bin"
else
    fail "suggests: '$(field Suggests)', not libnotify-bin"
fi

# Every file, with its mode; folders are left out.
expected="-rwxr-xr-x ./usr/bin/zantoria-replay
-rwxr-xr-x ./usr/bin/zantoria-server
-rwxr-xr-x ./usr/games/zantoria
-rwxr-xr-x ./usr/libexec/zantoria/zantoria
-rwxr-xr-x ./usr/libexec/zantoria/zantoria-board
-rwxr-xr-x ./usr/libexec/zantoria/zantoria-recorder
-rw-r--r-- ./usr/share/applications/example.zantoria.Zantoria.desktop
-rw-r--r-- ./usr/share/doc/zantoria/changelog.gz
-rw-r--r-- ./usr/share/doc/zantoria/copyright
-rw-r--r-- ./usr/share/doc/zantoria/examples/sample_input.txt"
for size in 128 16 256 32 48 64; do
    expected="$expected
-rw-r--r-- ./usr/share/icons/hicolor/${size}x$size/apps/zantoria.png"
done
expected="$expected
-rw-r--r-- ./usr/share/man/man1/zantoria-replay.1.gz
-rw-r--r-- ./usr/share/man/man1/zantoria-server.1.gz
-rw-r--r-- ./usr/share/man/man6/zantoria.6.gz
-rw-r--r-- ./usr/share/metainfo/example.zantoria.Zantoria.metainfo.xml
-rw-r--r-- ./usr/share/zantoria/tex1.dds"
contents=$(dpkg-deb --contents "$deb")
files=$(awk '$1 !~ /^d/ { print $1, $6 }' <<<"$contents" | sort)
if [ "$files" = "$(sort <<<"$expected")" ]; then
    pass "contents: $(wc -l <<<"$files") files, owned by root: $(awk '{print $2}' <<<"$contents" | sort -u | tr '\n' ' ')"
else
    fail "contents differ from the expected list:"
    diff <(sort <<<"$expected") <(cat <<<"$files") | sed 's/^/    /'
fi
if awk '{print $2}' <<<"$contents" | grep -qv '^root/root$'; then
    fail "files not owned by root/root"
fi

# The binaries are stripped: the package carries no debugging sections.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
dpkg-deb -x "$deb" "$scratch"
for binary in usr/bin/zantoria-replay usr/bin/zantoria-server usr/libexec/zantoria/zantoria usr/libexec/zantoria/zantoria-recorder usr/libexec/zantoria/zantoria-board; do
    if file "$scratch/$binary" | grep -q 'not stripped'; then
        fail "$binary is not stripped"
    else
        pass "$binary: stripped, $(stat -c %s "$scratch/$binary") bytes"
    fi
done

# Control-flow protection is left to the architectures whose compilers have it.
for binary in usr/bin/zantoria-replay usr/bin/zantoria-server usr/libexec/zantoria/zantoria usr/libexec/zantoria/zantoria-recorder usr/libexec/zantoria/zantoria-board; do
    if report=$(hardening-check --nocfprotection "$scratch/$binary" 2>&1); then
        pass "$binary: hardened (PIE, stack protector, fortify, RELRO, immediate binding)"
    else
        fail "$binary: hardening-check reports a missing feature:"
        grep -E ': no' <<<"$report" | grep -v '(ignored)' | sed 's/^ */    /'
    fi
done

# The packaged tool, built with the package's flags, gives the recorded trace.
if [ "$("$scratch/usr/bin/zantoria-server" --version)" = "zantoria-server $version" ]; then
    pass "usr/bin/zantoria-server: runs, version $version"
else
    fail "usr/bin/zantoria-server --version does not say $version"
fi

golden=tests/replay/golden
if "$scratch/usr/bin/zantoria-replay" --seed 3 --frames 500 --input "$golden/mixed_input.txt" |
    cmp -s - "$golden/mixed_500_trace.txt"; then
    pass "usr/bin/zantoria-replay: the recorded 500-frame trace, byte for byte"
else
    fail "usr/bin/zantoria-replay: the trace differs from $golden/mixed_500_trace.txt"
fi

lintian_out=$(lintian --display-info "$deb" 2>&1)
errors=$(grep -c '^E:' <<<"$lintian_out")
if [ "$errors" -eq 0 ]; then
    pass "lintian: no errors"
else
    fail "lintian: $errors error(s)"
fi
hardening_tags=$(grep -E '^[EWI]: [^ ]+ hardening-' <<<"$lintian_out" | sort -u)
if [ -z "$hardening_tags" ]; then
    pass "lintian: no hardening tag"
else
    fail "lintian: hardening tags:"
    # shellcheck disable=SC2001  # indents every line, which a parameter substitution cannot
    sed 's/^/    /' <<<"$hardening_tags"
fi
grep -E '^[EWI]:' <<<"$lintian_out" | sort | uniq | sed 's/^/    /'

finish_checks
