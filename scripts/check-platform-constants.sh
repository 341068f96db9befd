#!/usr/bin/env bash
# Compares every constant our Windows-shaped headers define (object-like macros and enumerators of
# platform/win32, platform/d3d8, platform/dinput8) with the same name in the real platform's
# headers: the values printed by a program built against ours and by the same program built with
# mingw-w64 and run under Wine. A name the real headers lack, or a value that differs, is a fault
# of our layer, except the differences listed below with their reasons.
# Usage: scripts/check-platform-constants.sh WORK_DIR   (Wine's prefix and display already set)
set -uo pipefail
export LC_ALL=C
cd "$(dirname "$0")/.." || exit 1
work=$1
mkdir -p "$work"

headers=(platform/win32/include/windows.h platform/d3d8/include/d3d8.h
    platform/dinput8/include/dinput.h)

# Known, deliberate differences: NAME ours real, and why.
known_differences=(
)

names() {
    for h in "${headers[@]}"; do
        sed -nE 's/^[[:space:]]*#define[[:space:]]+([A-Z_][A-Z0-9_]*)[[:space:]]+[^[:space:]].*/\1/p' "$h"
        # Enumerators: the names before "=" or "," inside enum bodies.
        awk '/^[[:space:]]*(typedef[[:space:]]+)?enum[[:space:]]/ { inside = 1 }
             inside { sub(/\/\/.*/, ""); print }
             inside && /}/ { inside = 0 }' "$h" |
            sed -E 's/enum[[:space:]]+[A-Za-z_0-9]+([[:space:]]*:[[:space:]]*[A-Za-z_0-9]+)?//' |
            grep -oE '[A-Z_][A-Z0-9_]*[[:space:]]*(=|,|$)' | grep -oE '^[A-Z_][A-Z0-9_]*'
    done | grep -vxE 'WINAPI|APIENTRY|CALLBACK|CONST|STDMETHODCALLTYPE|DECLARE_INTERFACE' |
        awk '!seen[$0]++'
}

# One line per name: the name and its value, as 32 bits (HRESULTs are signed on one side and
# unsigned on the other) or as the pointer's number.
generate() {
    cat <<'EOF'
#include <windows.h>
#include <d3d8.h>
#include <dinput.h>

#include <cstdint>
#include <cstdio>
#include <type_traits>

template <class T>
void report(const char* name, T value) {
    unsigned long long number;
    if constexpr (std::is_pointer_v<T>)
        number = (unsigned long long)(uintptr_t)value;
    else
        number = (unsigned long long)(uint32_t)(value);
    std::printf("%s %llu\n", name, number);
}

int main() {
EOF
    while read -r name; do
        printf '    report("%s", %s);\n' "$name" "$name"
    done
    echo "}"
}

names >"$work/names.txt"
generate <"$work/names.txt" >"$work/ours.cpp"

# Builds SOURCE with COMPILER into OUT, dropping the lines the compiler rejects (names that are
# types or function-like on that side) and listing the dropped names in OUT.dropped.
build_dropping() {
    local compiler=$1 source=$2 out=$3
    shift 3
    : >"$out.dropped"
    for _ in $(seq 20); do
        if "$compiler" -std=c++20 -w "$@" "$source" -o "$out" 2>"$out.log"; then return 0; fi
        local lines
        lines=$(grep -oE "^$(basename "$source"):[0-9]+" "$out.log" | cut -d: -f2 | sort -rnu)
        [ -z "$lines" ] && return 1
        for l in $lines; do
            sed -n "${l}p" "$source" | sed -nE 's/.*report\("([A-Za-z_0-9]+)".*/\1/p' >>"$out.dropped"
            sed -i "${l}d" "$source"
        done
    done
    return 1
}

cd "$work" || exit 1
root=$OLDPWD
if ! build_dropping g++ ours.cpp ours -I"$root/platform/win32/include" \
    -I"$root/platform/d3d8/include" -I"$root/platform/dinput8/include"; then
    echo "FAIL: the constants probe does not build against our headers:"
    tail -5 ours.log
    exit 1
fi
./ours >ours.txt
cp ours.cpp real.cpp
if ! build_dropping x86_64-w64-mingw32-g++-posix real.cpp real.exe; then
    echo "FAIL: the constants probe does not build against the real headers:"
    tail -5 real.exe.log
    exit 1
fi
timeout 120 wine ./real.exe 2>/dev/null | tr -d '\r' >real.txt

faults=0
while read -r name; do
    echo "FAIL: $name is ours but not the real platform's"
    faults=$((faults + 1))
done <real.exe.dropped
notes=()
while read -r name ours real; do
    [ -z "$real" ] || [ "$ours" = "$real" ] && continue
    if printf '%s\n' "${known_differences[@]}" | grep -qx "$name $ours $real"; then
        notes+=("$name ours $ours, real $real")
        continue
    fi
    echo "FAIL: $name is $ours in our headers, $real in the real ones"
    faults=$((faults + 1))
done < <(join <(sort ours.txt) <(sort real.txt))
checked=$(join <(sort ours.txt) <(sort real.txt) | wc -l)
expected=$(($(wc -l <ours.txt) - $(wc -l <real.exe.dropped)))
if [ "$checked" -ne "$expected" ]; then
    echo "FAIL: only $checked of $expected constants came back from the real build"
    faults=$((faults + 1))
fi
[ ${#notes[@]} -gt 0 ] && echo "known differences: $(printf '%s; ' "${notes[@]}")"
if [ "$faults" -gt 0 ]; then exit 1; fi
echo "$checked constants of our headers compared: all equal to the real headers' but the known" \
    "differences ($(wc -l <ours.dropped) names that are types, not values, left out)"
