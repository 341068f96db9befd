#!/usr/bin/env bash
# Builds the whole tree (tests and benchmarks included) with each compiler in each build type,
# and once more with the flags a Debian package build adds, all with warnings as errors, and
# prints one line per build: compiler, build type, flags, result, diagnostics, seconds.
# Usage: scripts/build-matrix.sh [--test] [--keep] [COMPILER...] [TYPE...]
#   COMPILER: gcc clang (default both); TYPE: Debug Release RelWithDebInfo MinSizeRel dpkg (default
#   all; dpkg is build type None with the package flags)
#   --test  also runs the suite of each build (ctest)
#   --keep  keeps the build folders (build-matrix/COMPILER-TYPE) instead of removing each after use
# Exit status 0 only when every build (and, with --test, every suite) passed.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1

run_tests=0
keep=0
compilers=()
types=()
for arg in "$@"; do
    case $arg in
    --test) run_tests=1 ;;
    --keep) keep=1 ;;
    gcc | clang) compilers+=("$arg") ;;
    Debug | Release | RelWithDebInfo | MinSizeRel | dpkg) types+=("$arg") ;;
    *)
        echo "build-matrix: unknown argument '$arg'" >&2
        exit 2
        ;;
    esac
done
[ ${#compilers[@]} -eq 0 ] && compilers=(gcc clang)
[ ${#types[@]} -eq 0 ] && types=(Debug Release RelWithDebInfo MinSizeRel dpkg)

bash scripts/install-deps.sh || exit 1
root=build-matrix
mkdir -p "$root"
results=()
failed=0

# A Debian package build (debhelper's cmake step): build type None, the preprocessor flags joined
# to the compiler flags.
dpkg_cflags="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
dpkg_cxxflags="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
dpkg_ldflags=$(dpkg-buildflags --get LDFLAGS)

build_one() {
    local compiler=$1 type=$2 flags=$3
    local cc cxx
    case $compiler in
    gcc) cc=gcc cxx=g++ ;;
    clang) cc=clang cxx=clang++ ;;
    esac
    local dir=$root/$compiler-$type-$flags
    local log=$root/$compiler-$type-$flags.log
    local env=(CC="$cc" CXX="$cxx")
    [ "$flags" = dpkg ] && env+=(CFLAGS="$dpkg_cflags" CXXFLAGS="$dpkg_cxxflags" LDFLAGS="$dpkg_ldflags")
    rm -rf "$dir"
    local started result status
    started=$(date +%s)
    if env "${env[@]}" cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" -DZT_WERROR=ON \
        >"$log" 2>&1 && cmake --build "$dir" -- -k 0 >>"$log" 2>&1; then
        result=built
        if [ "$run_tests" -eq 1 ]; then
            if ctest --test-dir "$dir" --output-on-failure >>"$log" 2>&1; then
                result="built, $(grep -Eo '[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -1)"
            else
                result="built, SUITE FAILED: $(grep -Eo '[0-9]+ tests failed out of [0-9]+' "$log" | tail -1)"
                failed=1
            fi
        fi
    else
        result="FAILED (see $log)"
        failed=1
    fi
    # With warnings as errors every warning is reported as an error; the build goes on past them
    # (-k 0), so the count is the whole list.
    local diagnostics
    diagnostics=$(grep -cE '(warning|error):' "$log")
    status="$compiler $($cxx -dumpversion) | $type | $flags | $result | $diagnostics | $(($(date +%s) - started)) s"
    results+=("$status")
    echo "build-matrix: $status"
    [ "$keep" -eq 1 ] || [[ $result == FAILED* ]] || rm -rf "$dir"
}

for compiler in "${compilers[@]}"; do
    for type in "${types[@]}"; do
        if [ "$type" = dpkg ]; then
            build_one "$compiler" None dpkg
        else
            build_one "$compiler" "$type" plain
        fi
    done
done

echo
echo "| compiler | build type | flags | result | warnings and errors | time |"
echo "|---|---|---|---|---|---|"
for line in "${results[@]}"; do echo "| $line |"; done
exit "$failed"
