#!/usr/bin/env bash
# Takes the README's pictures: builds the tool (in the release tree, the build that the Debian
# package is packed from, or in the preset that SCREENSHOT_PRESET names) and starts it in its demo
# mode twice, each time letting the trace draw a few laps:
#   docs/screenshot.png           the whole 1920 x 1080 virtual display, under a window manager
#                                 that shows the window maximized;
#   docs/screenshot-restored.png  the window alone on a 1366 x 768 virtual display without a
#                                 window manager, where it keeps its restored geometry;
# then once more with --demo --guided, on the 1920 x 1080 display under the window manager, where
# the demo's stick goes to each position the guided calibration asks for:
#   docs/screenshot-guided-capture.png  a few positions in, one being captured;
#   docs/screenshot-guided-result.png   the capture done: the dashed suggested lines, the margins.
#
# An optional argument gives the program's arguments, split at spaces (default: --demo):
#   bash scripts/screenshot.sh
#   bash scripts/screenshot.sh "--demo --some-option"
#   bash scripts/screenshot.sh ""          # no arguments: the window as it starts today
# Every option given must be listed by the program's --help; otherwise the script stops before
# it starts the display.
set -euo pipefail
project_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$project_dir"

preset=${SCREENSHOT_PRESET:-release}  # the build that ships, unless said otherwise
program="$project_dir/build/$preset/shifter-calibration"
read -r -a program_arguments <<<"${1---demo}"
window_title="Drelvan, Logitech shifter calibration"
trace_seconds=10  # the demo's stick draws a few laps in this time
# The demo's stick takes about 2 s for each of the G27's eight positions at the window's settling
# rule, once the adapter is connected.
guided_capture_seconds=6
guided_result_seconds=30
log=build/screenshot.log

fail() {
    echo "screenshot.sh: $*" >&2
    exit 1
}

# A program without options ignores --help and starts its window; one with options prints them
# and ends at once.
require_options_known() {
    local options=() argument option help
    for argument in "${program_arguments[@]}"; do
        if [[ $argument == --* ]]; then
            options+=("${argument%%=*}")
        fi
    done
    [ ${#options[@]} -gt 0 ] || return 0
    help=$(QT_QPA_PLATFORM=offscreen timeout 10 "$program" --help 2>&1) \
        || fail "$(basename "$program") takes no options yet (it did not answer --help)," \
            "so it cannot run with ${options[*]}."
    for option in "${options[@]}"; do
        grep -q -- "$option\b" <<<"$help" \
            || fail "$(basename "$program") does not accept $option; its --help says:"$'\n'"$help"
    done
}

# Waits up to $1 seconds until the command after it succeeds.
wait_for() {
    local seconds=$1
    shift
    local deadline=$((SECONDS + seconds))
    until "$@" >/dev/null 2>&1; do
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.2
    done
}

pids=()
stop_started_processes() {
    local pid
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    wait 2>/dev/null || true
}
trap stop_started_processes EXIT

# Starts a virtual display of the size $1 and makes it the one the next programs use.
start_virtual_display() {
    local screen_size=$1 display_number_file=build/screenshot.display
    : >"$display_number_file"
    Xvfb -displayfd 3 -screen 0 "${screen_size}x24" -nolisten tcp 3>"$display_number_file" \
        2>>"$log" &
    pids+=($!)
    wait_for 10 test -s "$display_number_file" || fail "Xvfb did not start; see $log"
    export DISPLAY=":$(cat "$display_number_file")"
}

# Each look reads the whole listing: a grep that stopped at the first match would end the
# listing with SIGPIPE, which pipefail counts as a failure.
window_manager_running() {
    xprop -root _NET_SUPPORTING_WM_CHECK | grep 'window id'
}

start_window_manager() {
    openbox >>"$log" 2>&1 &
    pids+=($!)
    wait_for 10 window_manager_running || fail "openbox did not start; see $log"
}

# The id of the program's window, as the window tree lists it: the title's first line, where
# " (demo)" may follow the title.
program_window() {
    xwininfo -root -tree | grep -F "\"$window_title" | awk 'NR == 1 {print $1}' | grep .
}

# Starts the program with the arguments given, or with program_arguments, and lets the trace draw;
# program_pid says which process it is and started_at when its window came up.
start_program() {
    local arguments=("${program_arguments[@]}")
    [ $# -eq 0 ] || arguments=("$@")
    "$program" "${arguments[@]}" >>"$log" 2>&1 &
    program_pid=$!
    pids+=("$program_pid")
    wait_for 30 program_window || fail "the window did not come up; see $log"
    started_at=$SECONDS
    sleep "$trace_seconds"
    kill -0 "$program_pid" 2>/dev/null || fail "the program ended early; see $log"
}

# Waits until $1 seconds have passed since the window came up.
wait_since_start() {
    local left=$(($1 - (SECONDS - started_at)))
    [ $left -le 0 ] || sleep "$left"
    kill -0 "$program_pid" 2>/dev/null || fail "the program ended early; see $log"
}

stop_program() {
    kill "$program_pid"
    wait "$program_pid" 2>/dev/null || true
}

# Saves the window given as $1 (root: the whole display) to the file $2.
save_picture() {
    local window=$1 picture=$2
    mkdir -p "$(dirname "$picture")"
    # No time stamps in the file, so an unchanged picture gives the same bytes.
    import -window "$window" -strip "$picture"
    echo "Saved $picture ($(identify -format '%wx%h' "$picture"))."
}

bash "$project_dir/scripts/install-packages.sh" screenshot
bash "$project_dir/scripts/setup.sh" "$preset" shifter-calibration  # the picture needs no more
require_options_known
mkdir -p build
: >"$log"

start_virtual_display 1920x1080
start_window_manager
start_program
save_picture root docs/screenshot.png
stop_program

start_virtual_display 1366x768
start_program
save_picture "$(program_window)" docs/screenshot-restored.png
stop_program

start_virtual_display 1920x1080
start_window_manager
trace_seconds=0 start_program --demo --guided
wait_since_start "$guided_capture_seconds"
save_picture root docs/screenshot-guided-capture.png
wait_since_start "$guided_result_seconds"
save_picture root docs/screenshot-guided-result.png
stop_program
