#!/usr/bin/env bash
# Runs the SocketCAN guest test on a real Linux kernel: Debian's current
# kernel boots under qemu (TCG: no KVM needed) with a small initramfs of
# busybox, the CAN modules and the statically linked test program, and the
# result is read from the serial console.
#
#   run-guest-test.sh <static guest program> <work folder>
#
# The kernel package is downloaded once with `apt-get download` (never
# installed) and kept in $TRELVIN_CACHE (default ~/.cache/trelvin).
# Exit status: 0 passed, 1 failed, 77 skipped because qemu cannot run here.
# TRELVIN_QEMU_TIMEOUT: seconds the guest may run (default 300).
set -euo pipefail

guest=${1:?usage: run-guest-test.sh <guest program> <work folder>}
work=${2:?usage: run-guest-test.sh <guest program> <work folder>}
cache=${TRELVIN_CACHE:-${XDG_CACHE_HOME:-${HOME:-/nonexistent}/.cache}/trelvin}/kernel
limit=${TRELVIN_QEMU_TIMEOUT:-300}
modules=(kernel/net/can/can.ko kernel/net/can/can-raw.ko kernel/drivers/net/can/dev/can-dev.ko
         kernel/drivers/net/can/vcan.ko kernel/drivers/net/can/slcan/slcan.ko)

skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }

# --- Can qemu run here at all? -------------------------------------------
qemu=$(command -v qemu-system-x86_64) ||
  skip "qemu-system-x86_64 is not installed (Debian package qemu-system-x86)"
if ! probe=$(echo quit | timeout -k 5 60 "$qemu" -accel tcg -machine pc -m 64 -nodefaults \
    -display none -S -monitor stdio 2>&1); then
  skip "qemu-system-x86_64 cannot start a TCG machine here: $(echo "$probe" | tail -n 3)"
fi

busybox=$(command -v busybox || true)
[ -n "$busybox" ] || fail "busybox is not installed (Debian package busybox-static)"
if ldd "$busybox" >/dev/null 2>&1; then
  fail "$busybox is dynamically linked; the initramfs needs busybox-static"
fi
[ -x "$guest" ] || fail "guest program '$guest' not found"

# --- The kernel and its CAN modules, cached ---------------------------------
# The package that Debian's kernel metapackage currently names.
current_package() {
  apt-cache depends linux-image-amd64 2>/dev/null |
    awk '$1 == "Depends:" && $2 ~ /^linux-image-[0-9]/ { print $2; exit }' || true
}
# Package lists that are missing or out of date (the security archive drops
# superseded kernels) are refreshed when this user may do so.
refresh_lists() {
  if [ "$(id -u)" -eq 0 ]; then
    apt-get update -qq >/dev/null 2>&1 || true
  elif sudo -n true 2>/dev/null; then
    sudo -n apt-get update -qq >/dev/null 2>&1 || true
  fi
}
# Downloads and unpacks package $1 into folder $2: the kernel image, the CAN
# modules and, when it can be made, the uncompressed kernel.
fetch_kernel() {
  local package=$1 kdir=$2 deb image offset
  rm -rf "$kdir" && mkdir -p "$kdir/download"
  (cd "$kdir/download" && apt-get download -q "$package" >/dev/null 2>&1) || return 1
  deb=$(ls -1 "$kdir"/download/*.deb | head -n 1)
  # Only the kernel image and the CAN modules leave the package.
  dpkg-deb --fsys-tarfile "$deb" |
    tar -x -C "$kdir" --wildcards './boot/vmlinuz-*' "${modules[@]/#/./lib/modules/*/}" ||
    return 1
  rm -rf "$kdir/download"
  # The uncompressed kernel boots directly (PVH entry) and saves the
  # emulator half its boot time: decompressing under TCG is slow. Without
  # it the compressed image serves.
  image=$(ls -1 "$kdir"/boot/vmlinuz-* | head -n 1)
  offset=$(LC_ALL=C grep -obUa $'\xfd7zXZ' "$image" | head -n 1 | cut -d: -f1 || true)
  if [ -n "$offset" ] && command -v xz >/dev/null &&
     xz -dc --single-stream < <(tail -c +$((offset + 1)) "$image") >"$kdir/vmlinux.part" 2>/dev/null &&
     [ "$(head -c 4 "$kdir/vmlinux.part" | od -An -tx1 | tr -d ' ')" = 7f454c46 ]; then
    mv "$kdir/vmlinux.part" "$kdir/vmlinux"
  else
    rm -f "$kdir/vmlinux.part"
  fi
  touch "$kdir/.complete"
}

mkdir -p "$cache" 2>/dev/null && [ -w "$cache" ] || cache=$work/kernel-cache
mkdir -p "$cache"
exec 9>"$cache/.lock"
flock 9
package=$(current_package)
[ -n "$package" ] || { refresh_lists; package=$(current_package); }
if [ -n "$package" ] && [ ! -f "$cache/$package/.complete" ]; then
  echo "run-guest-test: fetching $package (once; kept in $cache)"
  if ! fetch_kernel "$package" "$cache/$package"; then
    rm -rf "${cache:?}/${package:?}"
    refresh_lists
    package=$(current_package)
    if [ -n "$package" ] && ! fetch_kernel "$package" "$cache/$package"; then
      rm -rf "${cache:?}/${package:?}"
      package=""
    fi
    [ -n "$package" ] || echo "run-guest-test: downloading the kernel package failed"
  fi
fi
if [ -n "$package" ] && [ -f "$cache/$package/.complete" ]; then
  # Older kernels are of no more use.
  for old in "$cache"/linux-image-*; do
    [ "$old" = "$cache/$package" ] || rm -rf "$old"
  done
else
  # Offline, or no package lists: a kernel fetched earlier still serves.
  package=$(ls -1 "$cache" 2>/dev/null | grep '^linux-image-' | sort -V | tail -n 1 || true)
  [ -n "$package" ] && [ -f "$cache/$package/.complete" ] ||
    fail "cannot get Debian's kernel package (linux-image-amd64): no package lists or no network"
fi
flock -u 9
kdir=$cache/$package
image=$(ls -1 "$kdir"/boot/vmlinuz-* | head -n 1)
kver=${image##*/vmlinuz-}
kernel=$image
[ ! -f "$kdir/vmlinux" ] || kernel=$kdir/vmlinux

# --- The initramfs -----------------------------------------------------------
root=$work/initramfs
rm -rf "$root" && mkdir -p "$root"/{bin,dev,proc,sys,tmp,lib/modules}
cp "$busybox" "$root/bin/busybox"
cp -a "$kdir/lib/modules/$kver" "$root/lib/modules/"
cp "$guest" "$root/bin/socketcan-guest"
strip --strip-debug "$root/bin/socketcan-guest" 2>/dev/null || true
cat >"$root/init" <<'INIT'
#!/bin/busybox sh
/bin/busybox --install -s /bin
export PATH=/bin
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
mkdir -p /dev/pts
mount -t devpts devpts /dev/pts
depmod
for m in can can-raw can-dev vcan slcan; do
  modprobe "$m" || echo "guest: modprobe $m failed"
done
ip link set lo up
# vcan0 is up for the frame tests; vcan1 and vcan2 stay down for Open.
ip link add dev vcan0 type vcan && ip link set vcan0 up
ip link add dev vcan1 type vcan
ip link add dev vcan2 type vcan
chmod 1777 /tmp
echo "guest: kernel $(uname -r), starting the SocketCAN test"
export GTEST_COLOR=no
if /bin/socketcan-guest; then
  echo "TRELVIN-GUEST-RESULT: PASS"
else
  echo "TRELVIN-GUEST-RESULT: FAIL"
fi
reboot -f
INIT
chmod 755 "$root/init"
(cd "$root" && find . | cpio -o -H newc --quiet | gzip -1) >"$work/initramfs.cpio.gz"

# --- Boot --------------------------------------------------------------------
console=$work/console.log
echo "run-guest-test: booting $kver under qemu (TCG)"
start=$(date +%s)
set +e
timeout -k 10 "$limit" "$qemu" -accel tcg -m 512 -nographic -no-reboot -nic none \
  -kernel "$kernel" -initrd "$work/initramfs.cpio.gz" \
  -append "console=ttyS0 panic=-1 quiet loglevel=3 rdinit=/init" </dev/null 2>&1 |
  tr -d '\r' | tee "$console"
qemu_status=${PIPESTATUS[0]}
set -e
echo "run-guest-test: guest ran $(( $(date +%s) - start )) s; console log in $console"
if grep -q '^TRELVIN-GUEST-RESULT: PASS' "$console"; then
  exit 0
fi
if grep -q '^TRELVIN-GUEST-RESULT: FAIL' "$console"; then
  fail "the guest test failed (see above)"
fi
[ "$qemu_status" -ne 124 ] || fail "the guest did not finish within $limit s"
fail "the guest ended without a result (qemu status $qemu_status)"
