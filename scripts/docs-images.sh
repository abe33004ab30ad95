#!/usr/bin/env bash
# Makes the README's pictures from docs/sample.txt: docs/images/window.png, the window holding the
# text (scripts/screenshot.sh), and docs/images/picture.png, the top of the picture zorna-convert
# makes of it at ratio 2, as a phone shows it. Needs the build in build/.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$top/docs/images"
"$top/scripts/screenshot.sh" "$work/shot.png" "$top/docs/sample.txt" >/dev/null
convert "$work/shot.png" -trim +repage "$top/docs/images/window.png"
"$top/build/convert/zorna-convert" --scale 2 -o "$work/post.png" "$top/docs/sample.txt"
convert "$work/post.png" -crop 1074x560+0+0 +repage "$top/docs/images/picture.png"
echo "docs/images/window.png and docs/images/picture.png made"
