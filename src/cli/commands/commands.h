#pragma once
// The commands of shifterctl, one file each in this folder: each a small function over a session
// with the adapter that takes what the command line gave it and the environment (streams, HID
// access), prints what the user reads and returns its exit code. Only commands print. GUI thread
// only.

#include "cli/cli_environment.h"
#include "cli/exit_codes.h"
#include "cli/invocation.h"

ExitCode runList(const Invocation& invocation, CliEnvironment& environment);
ExitCode runInfo(const Invocation& invocation, CliEnvironment& environment);
ExitCode runRead(const Invocation& invocation, CliEnvironment& environment);
ExitCode runMonitor(const Invocation& invocation, CliEnvironment& environment);
ExitCode runSet(const Invocation& invocation, CliEnvironment& environment);
ExitCode runModel(const Invocation& invocation, CliEnvironment& environment);
ExitCode runAutocal(const Invocation& invocation, CliEnvironment& environment);
ExitCode runSave(const Invocation& invocation, CliEnvironment& environment);
ExitCode runLoad(const Invocation& invocation, CliEnvironment& environment);
ExitCode runCalibrate(const Invocation& invocation, CliEnvironment& environment);
ExitCode runDoctorCommand(const Invocation& invocation, CliEnvironment& environment);
