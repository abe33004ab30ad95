#!/bin/sh
# Starts the real program under Xvfb, takes a screenshot of the whole screen and stops both. With
# a text file, pastes its text into the text area first, as a user would.
#   scripts/screenshot.sh [output.png [TEXT-FILE]]   (default: shot.png in the current folder)
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-shot.png}
text=${2:-}
display=:99

need() { command -v "$1" >/dev/null 2>&1; }
if ! need Xvfb || ! need import || ! need xdotool || ! need xclip; then
    if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
    $sudo apt-get update
    $sudo apt-get install -y xvfb imagemagick xdotool xclip x11-utils
fi

if [ ! -x "$root/build/app/zorna-text-to-image" ]; then
    [ -f "$root/build/build.ninja" ] || cmake -S "$root" -B "$root/build" -G Ninja
    cmake --build "$root/build" --target zorna-text-to-image
fi

Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp &
xvfb=$!
app=""
cleanup() {
    [ -n "$app" ] && kill "$app" 2>/dev/null || true
    kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT INT TERM

# Wait for the server to answer.
i=0
until DISPLAY=$display xdpyinfo >/dev/null 2>&1 || [ $i -ge 50 ]; do
    sleep 0.1
    i=$((i + 1))
done

DISPLAY=$display QT_QPA_PLATFORM=xcb "$root/build/app/zorna-text-to-image" &
app=$!
sleep 3
if [ -n "$text" ]; then
    # The clipboard holds the text while xclip runs; a click in the text area and Ctrl+V paste it.
    DISPLAY=$display xclip -selection clipboard -i "$text"
    window=$(DISPLAY=$display xdotool search --name "Zorna Text to Image" | head -n 1)
    DISPLAY=$display xdotool mousemove --window "$window" 100 150 click 1
    DISPLAY=$display xdotool key --window "$window" ctrl+v ctrl+Home
    sleep 1
fi
import -display "$display" -window root "$out"
echo "screenshot written to $out"
