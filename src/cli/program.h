#pragma once
// shifterctl as a program: one command line from the application's arguments, over the HID
// access layer it is given, with the adapter's report echo kept off standard output (which
// carries the command's output) and the connection's explanations left to the command, which
// says them itself; Ctrl-C and SIGTERM are handled as interruption.h says; output that cannot
// be written (a full disk behind standard output) is a failure. main() runs it over hidapi;
// a test program runs it over the simulated adapter. Needs the QCoreApplication; GUI thread.

#include "closed_streams.h"

class HidAccess;

// The process's exit code. `closed`: the standard streams that were closed at the start, now open
// on /dev/null; a closed standard input is said to be closed where a command would read it.
int runShifterctlProgram(HidAccess& hid, ClosedStreams closed);
