#!/bin/bash
# The checks of the kernel HID stack test, run as root inside the guest that
# scripts/test-kernel-hid.sh boots: the virtual adapter (shifter-uhid-adapter) on /dev/uhid, and
# shifterctl and the window of the debug build (under AddressSanitizer and
# UndefinedBehaviorSanitizer), which reach it through hidapi's hidraw backend as they reach a USB
# adapter. Stops at the first failed check and shows what it saw.
# Waits are on conditions (a line printed, a node appearing), each with a generous time-out:
# under QEMU without KVM everything is slow, Qt's start most of all.
# Argument: the project folder.
set -Eeuo pipefail
project=$1
build=$project/build/debug
ctl=$build/shifterctl
# The debug build runs under its sanitizers, with the options its own tests run with.
source "$build/sanitizer_environment.sh"
work=/tmp/kernel-hid
mkdir -p "$work" "$HOME"
cd "$work"
export TZ=UTC
# The user without access to the adapter's node (devtmpfs makes it root's, mode 0600).
UNPRIVILEGED=(setpriv --reuid=65534 --regid=65534 --clear-groups)
WAIT_S=60
checks=0

# ---- reporting
fail() {
    echo "FAILED: $*"
    for file in out err; do
        [ -s $file ] && { echo "--- shifterctl's standard $file, last command:"; tail -n 30 $file; }
    done
    for file in window.out window.err; do
        [ -s $file ] && { echo "--- the window's output ($file):"; tail -n 30 $file; }
    done
    if [ -n "${window_pid:-}" ] && kill -0 "$window_pid" 2>/dev/null; then
        echo "--- the window's threads and where each waits in the kernel:"
        for task in /proc/$window_pid/task/*; do
            echo "$(cat "$task/comm"): $(cat "$task/wchan")"
        done
    fi
    if [ -f adapter.log ]; then
        echo "--- the virtual adapter's last lines:"
        tail -n 30 adapter.log
    fi
    exit 1
}
passed() {
    checks=$((checks + 1))
    echo "ok $checks - $* (at $SECONDS s)"
}

# Waits until `condition` (a command) succeeds, at most $WAIT_S seconds.
wait_until() {
    local what=$1
    shift
    local deadline=$((SECONDS + WAIT_S))
    until "$@"; do
        [ $SECONDS -lt $deadline ] || fail "waited ${WAIT_S} s for $what"
        sleep 0.05
    done
}

# ---- the virtual adapter, driven through a pipe; its log is adapter.log
start_adapter() {
    rm -f adapter.in adapter.log
    mkfifo adapter.in
    "$build/shifter-uhid-adapter" "$@" <adapter.in >adapter.log 2>&1 &
    adapter_pid=$!
    exec 3>adapter.in
    wait_for_node
}
stop_adapter() {
    echo quit >&3
    exec 3>&-
    wait "$adapter_pid" || fail "the virtual adapter ended with an error"
}
tell_adapter() { echo "$*" >&3; }
# The number of lines the adapter has logged: a mark for adapter_logged.
adapter_mark() { wc -l <adapter.log; }
# Whether the adapter has logged a line matching `pattern` after `mark`.
adapter_logged() { tail -n +$(($2 + 1)) adapter.log | grep -q -E "$1"; }
# What the adapter stores, as its last "stored" line says.
stored() { grep ' stored ' adapter.log | tail -n 1 | sed 's/^[0-9.]* stored //'; }
# The hidraw node of the adapter's vendor-defined interface (with `joystick`, of a composite
# adapter's joystick interface), as sysfs names it; empty while it is unplugged.
adapter_node() {
    local dir
    for dir in /sys/bus/hid/devices/*:16C0:0482.*/hidraw/hidraw*; do
        [ -e "$dir" ] || continue
        if grep -q '^HID_NAME=.*joystick' "$dir/../../uevent"; then
            [ "${1:-}" = joystick ] || continue
        else
            [ "${1:-}" != joystick ] || continue
        fi
        echo "/dev/${dir##*/}" && return 0
    done
    return 0
}
node_present() { node=$(adapter_node) && [ -n "$node" ] && [ -c "$node" ]; }
wait_for_node() { wait_until "the adapter's node" node_present; }
node_gone() { [ -z "$(adapter_node)" ]; }

# ---- shifterctl: `run_ctl STATUS ARGS...` runs it, keeps its output in out and err, and checks
# its exit status.
run_ctl() {
    local expected=$1
    shift
    local status=0
    "$ctl" "$@" >out 2>err || status=$?
    [ "$status" -eq "$expected" ] || fail "shifterctl $* exited with $status, not $expected"
}
expect_in() {
    grep -q -F -- "$2" "$1" || fail "$1 lacks: $2"
}
expect_stored() {
    [ "$(stored)" = "$1" ] || fail "the adapter stores: $(stored); expected: $1"
}

# What the programs printed and the adapter logged go to the results share, to be read on the host.
trap 'cp -f "$work"/*.log "$work"/*.out "$work"/*.err /run/results/ 2>/dev/null || true' EXIT
trap 'fail "a command failed in ${FUNCNAME[0]:-the script} (line $LINENO): $BASH_COMMAND"' ERR
# ---- the window on a virtual display of its own, its standard output in window.out
DISPLAY_NUMBER=7
WINDOW_TITLE="Drelvan, Logitech shifter calibration"
start_display() {
    Xvfb :$DISPLAY_NUMBER -screen 0 1366x768x24 -nolisten tcp >xvfb.log 2>&1 &
    wait_until "the virtual display" test -S /tmp/.X11-unix/X$DISPLAY_NUMBER
    export DISPLAY=:$DISPLAY_NUMBER
}
start_window() {
    QT_QPA_PLATFORM=xcb "$build/shifter-calibration" >window.out 2>window.err &
    window_pid=$!
}
window_said() { grep -q -E "$1" window.out; }
window_id() { xwininfo -root -tree | awk -v title="\"$WINDOW_TITLE\":" '$0 ~ title { print $1; exit }'; }
window_shown() { [ -n "$(window_id)" ]; }
window_ended() { ! kill -0 "$window_pid" 2>/dev/null; }
# Closes the window as its close button does, and waits for the program to end: its exit status.
close_window() {
    wait_until "the window to be shown" window_shown
    python3 "$project/tests/kernel-hid/close-window.py" "$(window_id)"
    wait_until "the program to end" window_ended
    window_status=0
    wait "$window_pid" || window_status=$?
}

source "$project/tests/kernel-hid/guest-checks.sh"
run_checks
echo "kernel-hid: all $checks checks passed"
