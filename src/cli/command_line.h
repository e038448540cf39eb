#pragma once
// The command line of shifterctl: parsing one against the table of commands and options
// (command_table.h), the help that is built from the table, and running the command it names,
// with --json collecting what the command says on standard error. GUI thread only.

#include <QString>
#include <QStringList>

#include "cli_environment.h"
#include "exit_codes.h"

// "shifterctl 0.1".
QString programVersionText();

// The help: usage, the commands with their arguments, the options, the line names and bounds,
// and the exit codes.
QString helpText();

// Runs one command line; `arguments` starts with the program's name, as
// QCoreApplication::arguments() does. Returns the exit code.
ExitCode runShifterctl(const QStringList& arguments, CliEnvironment& environment);
