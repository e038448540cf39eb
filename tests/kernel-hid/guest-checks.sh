# The checks themselves, in the order they run; the helpers are in guest-tests.sh.

# What the virtual adapter stores when it starts.
DEFAULT_STORED="gear-up=700 gear-down=300 left=300 right=370 seq-up=600 seq-down=400 model=27 autocal=0"

check_list() {
    run_ctl 0 list
    expect_in out "$node"
    expect_in out "UHID0001"
    expect_in out "Shifter adapter (virtual)"
    passed "list names the adapter's hidraw node, serial and product"
}

check_info_and_read() {
    expect_stored "$DEFAULT_STORED"
    run_ctl 0 info
    expect_in out "adapter      $node"
    expect_in out "device code  7"
    expect_in out "firmware     3"
    expect_in out "model        G27"
    expect_in out "gear-up      700"
    expect_in out "seq-down     400"
    passed "info shows the identity and the stored lines"
    run_ctl 0 read --json
    python3 - out <<'PY' || fail "read --json does not match what the adapter stores"
import json, sys
data = json.load(open(sys.argv[1]))
assert data["lines"] == {"gear-up": 700, "gear-down": 300, "left": 300, "right": 370,
                         "seq-up": 600, "seq-down": 400}, data
assert data["modelCode"] == 27 and data["model"] == "G27", data
PY
    passed "read --json gives what the adapter stores"
}

check_set() {
    run_ctl 0 set gear-up=720 left=310
    expect_stored "gear-up=720 gear-down=300 left=310 right=370 seq-up=600 seq-down=400 model=27 autocal=0"
    passed "set writes the lines into the adapter and verifies them"
}

check_save_edit_load() {
    run_ctl 0 save saved.json
    python3 - saved.json <<'PY' || fail "the saved file cannot be edited"
import json, sys
data = json.load(open(sys.argv[1]))
assert data["lines"]["gear-up"] == 720 and data["lines"]["left"] == 310, data
data["lines"].update({"seq-up": 610, "right": 380})
data["model"] = "G25"
json.dump(data, open(sys.argv[1], "w"))
PY
    run_ctl 0 load saved.json
    expect_in out "verified"
    expect_stored "gear-up=720 gear-down=300 left=310 right=380 seq-up=610 seq-down=400 model=25 autocal=0"
    passed "save, edit and load: the adapter stores the edited file"
}

check_monitor() {
    # Gear byte 2 is gear 2, button byte A 128 is button 1, button byte B 64 is the hat at rest.
    tell_adapter "shifter 321 654 2 128 64"
    run_ctl 0 monitor --seconds 2 --json
    python3 - out <<'PY' || fail "monitor's lines do not show the adapter's stick"
import json, sys
lines = [json.loads(line) for line in open(sys.argv[1])]
assert lines, "no line"
last = lines[-1]
assert (last["x"], last["y"], last["gear"]) == (321, 654, 2), last
assert last["buttons"] == [1] and last["hat"] is None, last
PY
    passed "monitor --seconds 2 shows the adapter's stick, gear and buttons"
}

check_permission() {
    local status=0
    "${UNPRIVILEGED[@]}" "$ctl" info >out 2>err || status=$?
    [ $status -eq 2 ] || fail "an unprivileged info exited with $status, not 2"
    expect_in err "cannot open the adapter at $node"
    expect_in err "Permission denied"
    expect_in err "install the udev rule"
    passed "a user who may not open the node gets exit 2 and the permission text"
}

# What doctor says is checked against the node itself and against what the kernel tells of the
# device in sysfs (its name and serial).
check_doctor() {
    local owner group mode name serial status=0
    read -r owner group mode < <(stat -c '%U %G %a' "$node")
    name=$(sed -n 's/^HID_NAME=//p' "/sys/class/hidraw/${node#/dev/}/device/uevent")
    serial=$(sed -n 's/^HID_UNIQ=//p' "/sys/class/hidraw/${node#/dev/}/device/uevent")
    [ "$name" = "Shifter adapter (virtual)" ] || fail "sysfs names the device \"$name\""
    "${UNPRIVILEGED[@]}" "$ctl" doctor >out 2>err || status=$?
    [ $status -eq 2 ] || fail "an unprivileged doctor exited with $status, not 2"
    expect_in out "Adapter on the bus: ${node#/dev/} \"$name\", serial $serial"
    expect_in out "device node: $node, owner $owner, group $group, mode 0$mode"
    expect_in out "can nobody open it: no"
    expect_in out "udev rule: not installed"
    expect_in out "To fix it, run:"
    run_ctl 0 doctor
    expect_in out "can root open it: yes"
    expect_in out "The adapter can be used."
    passed "doctor tells the node's owner and mode from the real node, who may open it, and the fix"
}

check_unplug_during_load() {
    local before
    before=$(stored)
    python3 - saved.json <<'PY'
import json, sys
data = json.load(open(sys.argv[1]))
data["lines"] = {"gear-up": 800, "gear-down": 200, "left": 250, "right": 450, "seq-up": 700,
                 "seq-down": 300}
json.dump(data, open(sys.argv[1], "w"))
PY
    local old_node=$node
    tell_adapter "unplug-after-writes 2"
    run_ctl 3 load saved.json
    sed 's/^/    /' err
    expect_in err "stopped part-way"
    expect_in err "reached the adapter: model G25, gear-up 800, gear-down 200"
    expect_in err "did not reach the adapter: "
    expect_in err "to restore what it held before: shifterctl load "
    wait_until "the node to go" node_gone
    passed "unplugged in the middle of load: exit 3 and the partial-write report"

    local way_back
    way_back=$(sed -n 's/.*to restore what it held before: shifterctl //p' err | head -n 1)
    local mark
    mark=$(adapter_mark)
    tell_adapter plug
    wait_for_node
    wait_until "the adapter to start" adapter_logged ' started' "$mark"
    echo "replugged: $old_node, then $node"
    run_ctl 0 read
    # shellcheck disable=SC2086 # the way back is a command line
    eval run_ctl 0 $way_back
    expect_stored "$before"
    passed "replugged: the next command works, and the way back restores what it held before"
}

check_exclusive_use() {
    run_ctl 0 info
    "$ctl" monitor --seconds 60 >monitor.out 2>&1 &
    local monitor_pid=$!
    wait_until "monitor to print" test -s monitor.out
    run_ctl 2 info
    expect_in err "in use by shifterctl, pid $monitor_pid"
    kill -INT $monitor_pid
    wait $monitor_pid || true
    run_ctl 0 info
    passed "while monitor holds the adapter, a second shifterctl is refused with its pid"
}

# The connect sequence as the adapter received it after `mark`: the identity request, then the
# read-back sequence right after it. (The identity reply asks for one more read-back; when it
# comes before the first has begun, it takes that one's place, so one or two are seen.) Within
# each, the reports come at least the report gap (0.2 s) apart, counted from the moment the
# previous send returned; the adapter logs each report a moment after that, which may take up to
# 5 ms of a gap. A loaded machine lengthens gaps, never shortens them.
wait_for_connect_sequence() {
    wait_until "$1" adapter_logged ' output 00 01 00 04 00 00' "$2"
    python3 - adapter.log "$2" <<'PY' || fail "the connect sequence is not as sent"
import sys
lines = open(sys.argv[1]).read().splitlines()[int(sys.argv[2]):]
outputs = [(float(l.split()[0]), " ".join(l.split()[2:])) for l in lines if l.split()[1] == "output"]
identity = "00 01 01 00 00 00"
read_back = ["00 10 00 00 00 00", "00 01 40 00 00 00", "00 01 80 00 00 00", "00 01 00 01 00 00",
             "00 01 00 02 00 00", "00 01 00 04 00 00"]
reports = [report for _, report in outputs]
assert reports[:7] == [identity] + read_back, reports[:7]
starts = [i for i in range(len(reports)) if reports[i:i + len(read_back)] == read_back]
gaps = [round(outputs[i + 1][0] - outputs[i][0], 3)
        for start in starts for i in range(start, start + len(read_back) - 1)]
print("report gaps of the read-back sequences, as received (s):", gaps)
assert min(gaps) >= 0.2 - 0.005, gaps
PY
}

check_window() {
    start_display
    local mark
    mark=$(adapter_mark)
    start_window
    wait_for_connect_sequence "the window to connect" "$mark"
    passed "the window connects: identity request and read-back sequence, bytes and gaps"

    wait_until "the echo of the identity reply" window_said '^0 1 0 7 0 3 '
    wait_until "the echo of a position report" window_said '^0 15 2 142 1 65 2 128 64$'
    passed "the window echoes the replies and position reports, report-id byte first"

    run_ctl 2 info
    expect_in err "in use by shifter-calibration, pid $window_pid"
    passed "while the window holds the adapter, shifterctl is refused with its pid"

    tell_adapter unplug
    wait_until "the node to go" node_gone
    wait_until "the failed keep-alive" window_said '^cannot send maintenance mode$'
    passed "unplugged: the window says it cannot send maintenance mode"

    mark=$(adapter_mark)
    tell_adapter plug
    wait_for_node
    wait_for_connect_sequence "the window to reconnect" "$mark"
    passed "replugged: the window opens the new node and connects again"

    close_window
    [ "$window_status" -eq 0 ] || fail "the window's program exited with $window_status"
    passed "closed through its window, the program exits with 0"
}

# With 64-byte input reports, as boards with raw HID send them: both programs read the same.
check_long_reports() {
    stop_adapter
    start_adapter --long-reports
    tell_adapter "shifter 321 654 2 128 64"
    check_monitor
    start_window
    wait_until "the echo of a 64-byte position report" window_said '^0 15 2 142 1 65 2 128 64( 0)*$'
    close_window
    [ "$window_status" -eq 0 ] || fail "the window's program exited with $window_status"
    passed "64-byte input reports: the window reads the same position as shifterctl"
}

# A composite adapter: its joystick interface, with the same ids and serial number, is created and
# listed first, and never answers. Both programs talk to the vendor-defined one.
check_composite() {
    stop_adapter
    start_adapter --joystick-first
    local joystick mark
    joystick=$(adapter_node joystick)
    [ -n "$joystick" ] || fail "the joystick interface has no node"
    run_ctl 0 list
    [ "$(sed -n 2p out | tr -s ' ')" = "$node UHID0001 Shifter adapter (virtual) - ff00:0001 yes yes" ] \
        || fail "list does not take the vendor-defined interface first: $(cat out)"
    [ "$(sed -n 3p out | tr -s ' ')" = "$joystick UHID0001 Shifter adapter joystick (virtual) - 0001:0004 yes" ] \
        || fail "list does not show the joystick interface: $(cat out)"
    passed "list shows both interfaces, the vendor-defined one first and taken"
    run_ctl 0 info
    expect_in out "adapter      $node"
    run_ctl 0 info --serial UHID0001
    expect_in out "adapter      $node"
    passed "shifterctl talks to the vendor-defined interface, also when chosen by the serial number"
    run_ctl 0 doctor
    # In the order of their node numbers, which the kernel hands out afresh at each plug-in.
    local interfaces
    interfaces=$(printf '%s\n' "${joystick#/dev/}" "${node#/dev/}" | sort -V | paste -s -d ' ')
    expect_in out "one of 2 HID interfaces of this adapter (${interfaces/ /, }); the programs use ${node#/dev/}, its vendor-defined interface"
    passed "doctor names both interfaces and the one the programs use"
    mark=$(adapter_mark)
    start_window
    wait_for_connect_sequence "the window to connect to the vendor-defined interface" "$mark"
    close_window
    [ "$window_status" -eq 0 ] || fail "the window's program exited with $window_status"
    ! grep -q ' joystick output' adapter.log || fail "a report reached the joystick interface"
    passed "the window's connect sequence reaches the vendor-defined interface byte for byte, the joystick nothing"
}

run_checks() {
    start_adapter
    check_list
    check_info_and_read
    check_set
    check_save_edit_load
    check_monitor
    check_permission
    check_doctor
    check_unplug_during_load
    check_exclusive_use
    check_window
    check_long_reports
    check_composite
    stop_adapter
}
