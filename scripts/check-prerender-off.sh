#!/usr/bin/env bash
# Checks that the glyph fast path changes speed only: builds with ZORNA_PRERENDER=OFF into
# build-plain/ (Qt renders every glyph itself), runs the converter's tests there (the window and
# the converter agree), and compares the pictures of both builds' converters byte for byte, at
# ratios 1, 1.5 and 2 and in pages. Needs the normal build in build/ (scripts/build.sh).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
on=${ZORNA_BUILD_DIR:-$top/build}
off=$top/build-plain

[ -x "$on/convert/zorna-convert" ] || { echo "build first: scripts/build.sh" >&2; exit 1; }
cmake -S "$top" -B "$off" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZORNA_PRERENDER=OFF >/dev/null
cmake --build "$off" --target zorna-convert tst_convert
ctest --test-dir "$off" --output-on-failure -R '^convert$'

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The tests' fonts, colour emoji included: the same faces for both builds whatever is installed.
export FONTCONFIG_FILE=$on/tests/fonts/noto.conf LC_ALL=C.UTF-8
mixed='微博长图：今天天气很好，我们去公园散步。Latin words, 0123456789 (!?) 😀🎉👍❤️ 👨‍👩‍👧 🇨🇳 和 ☺ ✓'
for i in $(seq 1 60); do
    printf '%s %d\r\n' "$mixed" "$i"
done >"$work/post.txt"

compare() {
    local name=$1
    shift
    mkdir "$work/on-$name" "$work/off-$name"
    "$on/convert/zorna-convert" -d "$work/on-$name" "$@" "$work/post.txt"
    "$off/convert/zorna-convert" -d "$work/off-$name" "$@" "$work/post.txt"
    local files
    files=$(ls "$work/on-$name")
    [ -n "$files" ] && [ "$files" = "$(ls "$work/off-$name")" ] || {
        echo "prerender off: $name: other files" >&2
        exit 1
    }
    for f in $files; do
        cmp -s "$work/on-$name/$f" "$work/off-$name/$f" || {
            echo "prerender off: $name: $f differs" >&2
            exit 1
        }
    done
    echo "prerender off: $name: $(echo "$files" | wc -w) file(s), the same bytes"
}
compare ratio-1
compare ratio-1.5 --scale 1.5
compare ratio-2 --scale 2
compare pages --page-height 400
compare bold-large --bold --size 24
