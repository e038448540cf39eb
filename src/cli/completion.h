#pragma once
// shifterctl's shell completion: the scripts for bash, zsh and fish, written from the command
// table so that they offer exactly the commands and options that the parser takes, and the
// `completion` command that prints them. The scripts ask `shifterctl list` for the adapters'
// paths when they are needed. Pure text but for the command; any thread (the command: GUI thread).

#include <QString>
#include <QStringList>

#include "cli_environment.h"
#include "exit_codes.h"

struct Invocation;

// The shells a script is written for, as `completion` takes their names.
QStringList completionShells();

// The completion script for `shell`, or an empty text for a shell without one.
QString completionScript(const QString& shell);

// `completion SHELL`: prints the script for the shell.
ExitCode runCompletion(const Invocation& invocation, CliEnvironment& environment);
