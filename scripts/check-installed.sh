#!/usr/bin/env bash
# Installs the package with apt on a fresh root of its release, as a user would, and uses the
# installed programs as an ordinary user under a Chinese legacy code page (zh_CN.GBK): the
# converter converts a GBK text without being told its encoding, and the window (driven through
# the package driver, preloaded) saves a pair whose text copy is in GB18030. As root:
#   scripts/check-installed.sh RELEASE PACKAGE.deb [DRIVER.so]
# e.g. scripts/check-installed.sh trixie build/zorna-text-to-image_1.10-1~deb13_amd64.deb
# The driver defaults to the one built beside the package (build/tests/libzorna-package-driver.so).
# The root is made by scripts/test-in.sh (named RELEASE-install), where this script runs again
# with --inside.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
usage="usage: scripts/check-installed.sh RELEASE PACKAGE.deb [DRIVER.so]"
if [ "${1:-}" != --inside ]; then
    release=${1:?$usage}
    deb=${2:?$usage}
    driver=${3:-$(dirname "$deb")/tests/libzorna-package-driver.so}
    exec "$top/scripts/test-in.sh" "$release" --name "$release-install" --copy "$deb" \
        --copy "$driver" ./scripts/check-installed.sh --inside "$(basename "$deb")" \
        "$(basename "$driver")"
fi
deb=$(realpath "$2")
driver=$(realpath "$3")

fail() {
    echo "check-installed: $*" >&2
    exit 1
}

export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
echo "== apt-get install $(basename "$deb")"
apt-get install -y -qq "$deb" >/dev/null
# The user's locale, and Qt Test for the driver (not part of the package).
apt-get install -y -qq --no-install-recommends locales libqt6test6 >/dev/null
localedef -i zh_CN -f GBK zh_CN.GBK
dpkg-query -W -f='${Package} ${Version}\n' zorna-text-to-image

id -u zuser >/dev/null 2>&1 || useradd --create-home zuser
home=$(getent passwd zuser | cut -d: -f6)
work=$home/work
rm -rf "$work"
install -d -o zuser "$work"
cp "$driver" "$work/driver.so"
as_user() {
    setpriv --reuid=zuser --regid="$(id -g zuser)" --init-groups -- \
        env -i HOME="$home" PATH=/usr/bin:/bin LC_ALL=zh_CN.GBK "$@"
}

echo "== zorna-convert, as zuser under zh_CN.GBK"
text='微博长图：中文测试，GBK 编码。'
printf '%s\r\n' "$text" | iconv -f UTF-8 -t GBK >"$work/post.txt"
chown zuser "$work/post.txt"
(cd "$work" && as_user zorna-convert post.txt) || fail "zorna-convert failed"
[ "$(head -c 3 "$work/post.jpg" | od -An -tx1 | tr -d ' ')" = ffd8ff ] || fail "post.jpg is no JPEG"

echo "== the window, as zuser under zh_CN.GBK"
log=$(cd "$work" && as_user QT_QPA_PLATFORM=offscreen LD_PRELOAD="$work/driver.so" \
    timeout 120 zorna-text-to-image 2>"$work/stderr") ||
    fail "the program failed: $(cat "$work/stderr")"
stamp=$(printf '%s\n' "$log" |
    sed -n 's/^box: Picture has been saved to the path Pic name:\(.\{17\}\)\.jpg$/\1/p')
[ -n "$stamp" ] || fail "no confirmation: $log"
pic=$home/.local/share/zorna-text-to-image/Pic
[ -f "$pic/$stamp.jpg" ] || fail "no picture in $pic"
# The text copy in the user's code page, which Qt's switch of the process to UTF-8 must not change.
copy=$(iconv -f GB18030 -t UTF-8 "$pic/$stamp.txt") || fail "the text copy is not in GB18030"
[ "${copy%%$'\n'*}" = "Converted by an installed copy 中文测试"$'\r' ] ||
    fail "the text copy does not begin with the text: ${copy%%$'\n'*}"
echo "installed and used: $(dpkg-query -W -f='${Version}' zorna-text-to-image), converter and window under zh_CN.GBK"
