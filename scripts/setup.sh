#!/usr/bin/env bash
# Installs what building, running and testing need, when it is missing, on Debian 12 or 13 (and
# testing): the names below are the release's own, none tied to one compiler or library version.
set -euo pipefail

required=(
    cmake ninja-build g++ pkg-config clang libclang-rt-dev
    qt6-base-dev qt6-base-private-dev libgl-dev libjpeg62-turbo-dev libpng-dev libfreetype-dev
    libjpeg-turbo-progs libicu-dev
    fonts-noto-cjk fonts-wqy-microhei fonts-liberation2 fonts-dejavu-core
    locales libc-l10n xdg-utils
    dpkg-dev file lintian devscripts desktop-file-utils appstream
)
# The program and the tests do without these where a release lacks them: Tahoma falls back to
# fontconfig's substitute, emoji to the text's own faces, Qt's dialogs to English, and the
# benchmark leaves out pango-view's row.
optional=(fonts-wine fonts-noto-color-emoji qt6-translations-l10n pango1.0-tools)
[ "${ZORNA_SETUP_EXTRA:-}" ] && read -r -a extra <<<"$ZORNA_SETUP_EXTRA" && required+=("${extra[@]}")

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}
# Whole output first: grep -q ending a pipe early would fail it under pipefail.
installed() {
    [ "$(dpkg-query -W -f='${Status}' "$1" 2>/dev/null)" = "install ok installed" ]
}
available() {
    local policy
    policy=$(apt-cache policy "$1" 2>/dev/null)
    grep -q '^  Candidate: [^(]' <<<"$policy"
}

missing=()
for p in "${required[@]}"; do
    installed "$p" || missing+=("$p")
done
optional_missing=()
for p in "${optional[@]}"; do
    installed "$p" || optional_missing+=("$p")
done
# The package lists are read again only when something is to be installed, or when they are not
# there to say whether the release has an optional part.
lists=(/var/lib/apt/lists/*_Packages*)
wanted=${#missing[@]}
for p in ${optional_missing[@]+"${optional_missing[@]}"}; do
    ! available "$p" || wanted=$((wanted + 1))
done
if [ "$wanted" -gt 0 ] || { [ ${#optional_missing[@]} -gt 0 ] && [ ! -e "${lists[0]}" ]; }; then
    as_root apt-get update -qq
fi
for p in ${optional_missing[@]+"${optional_missing[@]}"}; do
    if available "$p"; then
        missing+=("$p")
    else
        echo "setup: $p is not in this release; going on without it"
    fi
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
        "${missing[@]}"
fi

# The tests count lengths and read the system's messages under a Chinese legacy code page too,
# and see Qt's dialogs under a Chinese UTF-8 locale.
for charset in GBK UTF-8; do
    name=zh_CN.$(echo "$charset" | tr -d - | tr '[:upper:]' '[:lower:]')
    if ! grep -qix "$name" <<<"$(locale -a 2>/dev/null)"; then
        as_root localedef -i zh_CN -f "$charset" "zh_CN.$charset"
    fi
done
