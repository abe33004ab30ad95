#!/usr/bin/env bash
# Each room uses only itself and the rooms it names in its CMakeLists.txt:
# - includes: a room's sources include headers of no other room (#include "lib/NAME/...",
#   "shell/...", "ui/...");
# - calls: every symbol a room's archive needs from another room is defined in a room it names.
#   A room's private links pass the rooms below it on to whatever links it, so a program would
#   link even with a call into a room the room does not name; this looks at the archive itself.
#   Weak definitions (inline functions, templates) belong to no room and are not counted.
#   scripts: tests/rooms/check.sh ROOMS-FILE SOURCE-DIR   (ROOMS-FILE: build/rooms.txt)
set -euo pipefail
list=$1
src=$2
declare -A folder archive named room_of_folder
while read -r name dir file rest; do
    [ -n "$name" ] || continue
    folder[$name]=$dir
    archive[$name]=$file
    named[$name]=" $name $rest "
    room_of_folder[$dir]=$name
done <"$list"

failures=0
fail() {
    echo "rooms: $*"
    failures=$((failures + 1))
}

for r in "${!folder[@]}"; do
    while IFS=: read -r file line text; do
        path=$(sed -E 's/.*#include "([^"]+)".*/\1/' <<<"$text")
        used=${room_of_folder[$(dirname "$path")]:-}
        [ -n "$used" ] || continue
        [[ ${named[$r]} == *" $used "* ]] || fail "$file:$line: $r includes $path of $used, which it does not name"
    done < <(cd "$src" && grep -n -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"(lib|shell|ui)/' \
        "${folder[$r]}"/*.h "${folder[$r]}"/*.cpp 2>/dev/null || true)
done

# The room that defines each symbol strongly.
declare -A owner
for r in "${!archive[@]}"; do
    while read -r symbol; do
        owner[$symbol]=$r
    done < <(nm -P --defined-only --extern-only "${archive[$r]}" 2>/dev/null |
        awk 'NF >= 2 && $2 ~ /^[TDBRG]$/ { print $1 }')
done

for r in "${!archive[@]}"; do
    declare -A own=()
    while read -r symbol; do
        own[$symbol]=1
    done < <(nm -P --defined-only "${archive[$r]}" 2>/dev/null | awk 'NF >= 2 { print $1 }')
    while read -r symbol; do
        [ -z "${own[$symbol]:-}" ] || continue
        o=${owner[$symbol]:-}
        [ -n "$o" ] || continue # Qt, the C++ library, the system
        [[ ${named[$r]} == *" $o "* ]] || fail "$r calls $(c++filt "$symbol") of $o, which it does not name"
    done < <(nm -P --undefined-only "${archive[$r]}" 2>/dev/null | awk 'NF >= 2 { print $1 }' | sort -u)
    unset own
done

rooms=${#folder[@]}
if [ "$failures" -gt 0 ]; then
    echo "rooms: $failures uses of rooms not named, in $rooms rooms"
    exit 1
fi
echo "rooms: $rooms rooms, each includes and calls only the rooms it names"
