#!/usr/bin/env bash
# Runs the README's test command as a new user on a fresh Debian 12 would:
# in a minimal root made by debootstrap, on a clone of the committed revision
# given as $1 (main when none), as root with CI=true and no input.
#
# The root is made once from the machine's own apt source and kept, with the
# packages it downloads, under $RAVELIN2_FRESH_CACHE (default
# ${XDG_CACHE_HOME:-~/.cache}/ravelin2-fresh); every run starts from a copy
# of that pristine root. Needs root (debootstrap, chroot, mount).
set -euo pipefail
cd "$(dirname "$0")/.."
repository=$PWD
revision=${1:-main}
cache=${RAVELIN2_FRESH_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/ravelin2-fresh}

if [ "$(id -u)" -ne 0 ]; then
    echo "fresh-machine-test.sh: run it as root (debootstrap, chroot and mount need it)" >&2
    exit 2
fi
scripts/install-packages.sh debootstrap git

# The README's own command, so that this test follows it when it changes.
command=$(sed -n 's/^    \(scripts\/build\.sh && ctest .*\)$/\1/p' README.md)
if [ -z "$command" ]; then
    echo "fresh-machine-test.sh: no test command found in README.md" >&2
    exit 2
fi
commit=$(git rev-parse --verify "$revision^{commit}")

# The Debian mirror that this machine's apt uses for bookworm.
mirror=$(apt-cache policy | awk '$3 ~ /^bookworm\/main$/ { print $2; exit }')
mirror=${mirror:-http://deb.debian.org/debian}

mkdir -p "$cache/archives"
base=$cache/base
if [ ! -f "$base/.complete" ]; then
    rm -rf --one-file-system "$base"
    debootstrap --variant=minbase --cache-dir="$cache/archives" bookworm "$base" "$mirror"
    # No services start inside the root while packages install.
    printf '#!/bin/sh\nexit 101\n' >"$base/usr/sbin/policy-rc.d"
    chmod 755 "$base/usr/sbin/policy-rc.d"
    touch "$base/.complete"
fi

root=$cache/run
mounted=()
cleanup() {
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
        umount -l "${mounted[i]}" || true
    done
    rm -rf --one-file-system "$root"
}
trap cleanup EXIT
rm -rf --one-file-system "$root"
cp -a "$base" "$root"
cp /etc/resolv.conf "$root/etc/resolv.conf"

bind() {
    mkdir -p "$root$2"
    mount --bind "$1" "$root$2"
    mounted+=("$root$2")
}
mount -t proc proc "$root/proc" && mounted+=("$root/proc")
bind /dev /dev
bind /dev/pts /dev/pts
mount -t sysfs sysfs "$root/sys" && mounted+=("$root/sys")
# Downloaded packages are kept for the next run.
bind "$cache/archives" /var/cache/apt/archives

# The project as CI lays it out: the clone, with the shared folder beside it.
git clone --quiet --no-local "$repository" "$root/work/ravelin2"
git -C "$root/work/ravelin2" checkout --quiet --detach "$commit"
if [ -d ../shared ]; then
    cp -rL ../shared "$root/work/shared"
fi

echo "Testing $revision ($commit) in a fresh Debian 12 root: $command"
chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 CI=true \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    bash -c "cd /work/ravelin2 && $command" </dev/null
echo "The README's test command passed on a fresh Debian 12."
