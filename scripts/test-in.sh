#!/usr/bin/env bash
# Runs a command of the project's, as a new user would, in a fresh Debian root of another release:
# debootstrap makes the root from the archive this machine's apt already uses, the project's files
# (as git has them in this checkout, uncommitted changes included) are copied in, and the command
# runs there as root. As root (debootstrap and chroot need it).
#   scripts/test-in.sh RELEASE [OPTION...] [COMMAND [ARG...]]
#     RELEASE      trixie (Debian 13), bookworm (Debian 12), forky (testing)
#     --keep       reuse the root left by an earlier call, packages and all (quicker, less honest)
#     --name NAME  the root's folder name (default RELEASE), for roots of one release side by side
#     --copy FILE  copies FILE beside the project's files too (into /src/zorna/), e.g. a package
#     COMMAND      default ./scripts/test.sh
#   e.g. scripts/test-in.sh trixie
#        scripts/test-in.sh trixie --keep ./scripts/package.sh
# Roots live in $ZORNA_ROOTS (default /var/tmp/zorna-roots); the project is /src/zorna inside.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
usage="usage: scripts/test-in.sh RELEASE [--keep] [--name NAME] [--copy FILE]... [COMMAND [ARG...]]"
release=${1:?$usage}
shift
keep=false
name=$release
copies=()
while [ $# -gt 0 ]; do
    case $1 in
    --keep) keep=true ;;
    --name) name=${2:?$usage}; shift ;;
    --copy) copies+=("$(realpath "${2:?$usage}")"); shift ;;
    *) break ;;
    esac
    shift
done
[ $# -gt 0 ] || set -- ./scripts/test.sh
[ "$(id -u)" -eq 0 ] || { echo "test-in: run as root (debootstrap and chroot)" >&2; exit 1; }

say() { echo "test-in[$name]: $*"; }

roots=${ZORNA_ROOTS:-/var/tmp/zorna-roots}
root=$roots/$name
mkdir -p "$roots"

# The Debian archive this machine's apt reads, named nowhere in the project.
mirror=$(apt-get indextargets --format '$(LABEL) $(REPO_URI)' 'Created-By: Packages' |
    awk '$1 == "Debian" { print $2; exit }')
[ -n "$mirror" ] || { echo "test-in: this machine's apt names no Debian archive" >&2; exit 1; }

unmount_all() {
    for m in tmp sys dev/pts dev proc; do
        mountpoint -q "$root/$m" && umount -l "$root/$m"
    done
    return 0
}
trap unmount_all EXIT

if [ -d "$root" ] && ! $keep; then
    unmount_all
    rm -rf --one-file-system "$root"
fi
if [ ! -x "$root/bin/bash" ]; then
    command -v debootstrap >/dev/null ||
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq debootstrap >/dev/null
    script=()
    # Testing has no debootstrap script of its own on older hosts; unstable's fits.
    [ -e "/usr/share/debootstrap/scripts/$release" ] || script=(/usr/share/debootstrap/scripts/sid)
    say "debootstrap from $mirror"
    start=$SECONDS
    debootstrap --variant=minbase "$release" "$root" "$mirror" ${script[@]+"${script[@]}"} \
        >"$roots/$name.debootstrap.log" 2>&1 ||
        { tail -n 20 "$roots/$name.debootstrap.log" >&2; exit 1; }
    say "root made in $((SECONDS - start)) s"
fi
# A snapshot of testing may be past its Release file's Valid-Until date.
[ "$release" = forky ] &&
    echo 'Acquire::Check-Valid-Until "false";' >"$root/etc/apt/apt.conf.d/99zorna-valid-until"
cp /etc/resolv.conf "$root/etc/resolv.conf"

mount -t proc proc "$root/proc"
mount --bind /dev "$root/dev"
mount --bind /dev/pts "$root/dev/pts"
mount --bind /sys "$root/sys"
mount -t tmpfs tmpfs "$root/tmp"

# What a fresh clone holds, with this checkout's uncommitted changes.
src=$root/src/zorna
rm -rf "$src"
mkdir -p "$src"
(cd "$top" && git ls-files -z -co --exclude-standard | tar -c --null -T - -f -) | tar -x -C "$src"
for f in ${copies[@]+"${copies[@]}"}; do
    cp "$f" "$src/"
done

say "$*"
start=$SECONDS
status=0
chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    LANG=C.UTF-8 TERM=dumb ${CI:+CI=$CI} /bin/bash -c 'cd /src/zorna && exec "$@"' bash "$@" ||
    status=$?
say "exit $status after $((SECONDS - start)) s"
exit $status
