#!/usr/bin/env bash
# Runs both programs, through hidapi's hidraw backend, against the virtual adapter on the
# kernel's own HID stack (uhid) in a throwaway QEMU guest without KVM. The guest boots a
# Debian kernel that is downloaded once (not installed) into build/kernel-hid, with a small
# busybox initramfs; it sees the host's root read-only over 9p, and the project folder as a share
# of its own at the same path, runs the programs of the debug build from there, and writes its
# results to build/kernel-hid/results. The checks themselves are in
# tests/kernel-hid/guest-checks.sh, their helpers in guest-tests.sh. Exits with the guest tests'
# status.
set -euo pipefail
project_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$project_dir"

cache=$project_dir/build/kernel-hid
results=$cache/results
# The guest run takes 1 to 3 minutes on 2 cores, more the more loaded they are.
GUEST_TIMEOUT_S=420
# The guest's modules, each after those it needs: the shares over 9p, and uhid.
MODULES="virtio_ring virtio virtio_pci_modern_dev virtio_pci_legacy_dev virtio_pci netfs fscache
  9pnet 9pnet_virtio 9p hid uhid hid-generic"

# Runs a command as root: through sudo for any other user.
as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# The unsigned image of the kernel that linux-image-amd64 points to in apt's lists.
current_kernel_package() {
    local signed
    signed=$(apt-cache depends linux-image-amd64 2>/dev/null \
        | sed -n 's/^ *Depends: \(linux-image-[^ ]*\)$/\1/p')
    [ -n "$signed" ] && echo "$signed-unsigned"
}

# Downloads the package (not installed) into $cache; its output goes to download.log.
download_kernel() {
    [ -n "$1" ] && (cd "$cache" && apt-get download "$1") >"$cache/download.log" 2>&1
}

# Unpacks the current kernel package into $cache/kernel once; later runs reuse it. Lists that
# are missing or older than the archive (whose kernel they name is gone) are updated first.
fetch_kernel() {
    [ -f "$cache/kernel/ready" ] && return 0
    rm -rf "$cache/kernel" "$cache"/*.deb
    mkdir -p "$cache/kernel"
    local package
    package=$(current_kernel_package || true)
    if ! download_kernel "$package"; then
        as_root apt-get update -q
        package=$(current_kernel_package || true)
        if ! download_kernel "$package"; then
            cat "$cache/download.log" 2>/dev/null || true
            echo "Cannot download the kernel package (${package:-none named by linux-image-amd64})."
            return 1
        fi
    fi
    echo "Fetched $package"
    dpkg-deb -x "$cache"/"$package"_*.deb "$cache/kernel/tree"
    rm "$cache"/*.deb
    touch "$cache/kernel/ready"
}

make_initramfs() {
    local staging=$cache/initramfs
    local modules_dir
    modules_dir=$(echo "$cache"/kernel/tree/lib/modules/*)
    rm -rf "$staging"
    mkdir -p "$staging"/{bin,modules,proc,sys,dev}
    cp /bin/busybox "$staging/bin/busybox"
    cp tests/kernel-hid/init "$staging/init"
    local module file
    for module in $MODULES; do
        file=$(find "$modules_dir" -name "$module.ko" | head -n 1)
        [ -n "$file" ] || { echo "The kernel has no module $module."; return 1; }
        cp "$file" "$staging/modules/"
    done
    echo $MODULES >"$staging/modules/order"
    (cd "$staging" && find . | busybox cpio -o -H newc 2>/dev/null | gzip -1) >"$cache/initramfs.gz"
}

# Prints the guest's console as it comes, and how long the guest took from QEMU's start to its
# first line of its own (the kernel's own uptime then comes in that line).
boot_guest() {
    rm -rf "$results"
    mkdir -p "$results"
    local kernel started_ns line
    kernel=$(echo "$cache"/kernel/tree/boot/vmlinuz-*)
    started_ns=$(date +%s%N)
    # Seconds since QEMU's start, to a tenth.
    elapsed() {
        local ms=$((($(date +%s%N) - started_ns) / 1000000))
        printf '%d.%d' $((ms / 1000)) $((ms % 1000 / 100))
    }
    # The guest's CPU is a Nehalem, without AVX: QEMU 7.2 emulates AVX2's masked load (vpmaskmovd)
    # reading the lanes the mask leaves out as well, so Qt's AVX2 image blending faults on an image
    # that ends at the end of a page, which a real CPU never does. "max" without AVX2 alone is no
    # way out: the window then stops on an illegal instruction as it starts.
    timeout "$GUEST_TIMEOUT_S" qemu-system-x86_64 -accel tcg -cpu Nehalem -smp 2 -m 2048 \
        -nodefaults -no-reboot -display none -serial stdio \
        -kernel "$kernel" -initrd "$cache/initramfs.gz" \
        -append "console=ttyS0 quiet panic=-1 hidtest_script=$project_dir/tests/kernel-hid/guest-tests.sh hidtest_project=$project_dir" \
        -virtfs local,path=/,mount_tag=hostroot,security_model=none,readonly=on,multidevs=remap \
        -virtfs local,path="$project_dir",mount_tag=project,security_model=none,readonly=on,multidevs=remap \
        -virtfs local,path="$results",mount_tag=results,security_model=none \
        </dev/null 2>&1 | tee "$cache/console.log" | while IFS= read -r line; do
        printf '%s\n' "$line"
        if [[ $line == "kernel-hid: guest up"* ]]; then
            echo "kernel-hid: $(elapsed) s from the start of QEMU"
        fi
    done || true  # a guest that timed out leaves no exit status, which is checked below
    echo "The guest ran for $(elapsed) s."
}

bash scripts/install-packages.sh kernel-hid
bash scripts/setup.sh debug shifterctl shifter-calibration shifter-uhid-adapter
fetch_kernel
make_initramfs
boot_guest
if [ ! -f "$results/exit-status" ]; then
    echo "The guest tests did not finish (timed out or the guest failed); see $cache/console.log."
    exit 1
fi
status=$(cat "$results/exit-status")
[ "$status" -eq 0 ] || echo "What the programs printed and the adapter logged: $results"
exit "$status"
