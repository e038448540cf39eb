#pragma once
// The guided part of a calibration: the user is asked to hold the stick in each position in turn,
// the position reports are watched until the stick has left the previous position and settled
// (settling.h), and the reports of the next second are kept as the position's samples. Enter skips
// a position, "t" and Enter confirm a stick that has not left the previous one; Ctrl-C stops the
// whole capture. The dialogue goes to standard error, which keeps standard output for the
// result; on a terminal the stick's position is shown in place as it moves. Waiting runs the event
// loop; nothing sleeps. GUI thread only.

#include "adapter/adapter_link.h"
#include "cli/cli_environment.h"
#include "cli/exit_codes.h"
#include "guided/held_positions.h"

struct CaptureResult {
    ExitCode code = EXIT_OK;  // anything else: the capture stopped, and says why
    PositionSamples samples;
};

// Asks for neutral, the gears and reverse, and with `sequential` the push up and the pull down,
// on a connected adapter that sends position reports.
CaptureResult captureHeldPositions(AdapterLink& link, bool sequential, CliEnvironment& environment);
