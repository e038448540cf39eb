#pragma once
// The commands of shifterctl, each a small function over the adapter link that takes what the
// command line gave it and the environment (streams, HID access) and returns its exit code.
// GUI thread only.

#include <QString>
#include <QStringList>
#include <optional>

#include "adapter_list.h"
#include "cli_environment.h"
#include "exit_codes.h"
#include "guided/suggestion.h"

// One command line, taken apart.
// The file name that stands for standard input (load) or standard output (save).
inline const QString STANDARD_STREAM = QStringLiteral("-");

struct Invocation {
    QStringList arguments;   // the command's own, after its name
    AdapterRequest adapter;  // --device, --serial
    bool json = false;
    bool force = false;
    bool dryRun = false;
    bool yes = false;
    bool quiet = false;
    bool verbose = false;
    std::optional<int> seconds;
    bool timestamps = false;
    std::optional<int> changes;  // monitor --changes: how far the stick must move to be printed
    double engageFraction = DEFAULT_ENGAGE_FRACTION;
    QString recordPath;  // --record; empty when not given
    QString fromPath;    // --from; empty when not given
};

ExitCode runList(const Invocation& invocation, CliEnvironment& environment);
ExitCode runInfo(const Invocation& invocation, CliEnvironment& environment);
ExitCode runRead(const Invocation& invocation, CliEnvironment& environment);
ExitCode runMonitor(const Invocation& invocation, CliEnvironment& environment);
ExitCode runSet(const Invocation& invocation, CliEnvironment& environment);
ExitCode runModel(const Invocation& invocation, CliEnvironment& environment);
ExitCode runAutocal(const Invocation& invocation, CliEnvironment& environment);
ExitCode runSave(const Invocation& invocation, CliEnvironment& environment);
ExitCode runLoad(const Invocation& invocation, CliEnvironment& environment);
// In calibrate_command.cpp.
ExitCode runCalibrate(const Invocation& invocation, CliEnvironment& environment);
ExitCode runDoctorCommand(const Invocation& invocation, CliEnvironment& environment);
