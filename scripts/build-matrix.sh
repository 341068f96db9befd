#!/usr/bin/env bash
# Builds the whole tree (tests and benchmarks included) with each compiler in each build type,
# and once more with the flags a Debian package build adds, all with warnings as errors, and
# prints one line per build: compiler, build type, flags, result, warnings, seconds.
# Usage: scripts/build-matrix.sh [--test] [--keep] [COMPILER...]   (COMPILER: gcc clang; default both)
#   --test  also runs the suite of each build (ctest)
#   --keep  keeps the build folders (build-matrix/COMPILER-TYPE) instead of removing each after use
# Exit status 0 only when every build (and, with --test, every suite) passed.
set -uo pipefail
cd "$(dirname "$0")/.."

run_tests=0
keep=0
compilers=()
for arg in "$@"; do
    case $arg in
    --test) run_tests=1 ;;
    --keep) keep=1 ;;
    gcc | clang) compilers+=("$arg") ;;
    *)
        echo "build-matrix: unknown argument '$arg'" >&2
        exit 2
        ;;
    esac
done
[ ${#compilers[@]} -eq 0 ] && compilers=(gcc clang)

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
    local env=(CC=$cc CXX=$cxx)
    [ "$flags" = dpkg ] && env+=(CFLAGS="$dpkg_cflags" CXXFLAGS="$dpkg_cxxflags" LDFLAGS="$dpkg_ldflags")
    rm -rf "$dir"
    local started result status
    started=$(date +%s)
    if env "${env[@]}" cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" -DZT_WERROR=ON \
        >"$log" 2>&1 && cmake --build "$dir" >>"$log" 2>&1; then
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
    local warnings
    warnings=$(grep -c 'warning:' "$log")
    status="$compiler $($cxx -dumpversion) | $type | $flags | $result | $warnings warnings | $(($(date +%s) - started)) s"
    results+=("$status")
    echo "build-matrix: $status"
    [ "$keep" -eq 1 ] || [[ $result == FAILED* ]] || rm -rf "$dir"
}

for compiler in "${compilers[@]}"; do
    for type in Debug Release RelWithDebInfo MinSizeRel; do
        build_one "$compiler" "$type" plain
    done
    build_one "$compiler" None dpkg
done

echo
echo "| compiler | build type | flags | result | warnings | time |"
echo "|---|---|---|---|---|---|"
for line in "${results[@]}"; do echo "| $line |"; done
exit "$failed"
