/*
 * Holds the rows behind the command line: which options exist, and which commands, with their
 * argument counts and the function that runs them. The parser in command_line.cpp looks a command
 * up by name, checks its options and its number of arguments against the row, then calls the row's
 * function; the help walks the same arrays in their order. Both arrays are constants that last as
 * long as the program, so the spans and pointers handed out stay valid.
 */
#include "command_table.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "commands/commands.h"
#include "completion.h"

namespace {

// clang-format off
const std::array<const OptionDefinition*, 16> OPTIONS{
    &HELP, &VERSION, &QUIET, &VERBOSE, &DEVICE, &SERIAL,
    &JSON, &SECONDS, &TIMESTAMPS, &CHANGES, &FORCE, &DRY_RUN,
    &YES, &ENGAGE, &RECORD, &FROM,
};
// clang-format on

const std::array<CommandDefinition, 12> COMMANDS{{
    {"list",
     "",
     "every adapter: path, serial, product, access",
     {},
     0,
     0,
     ValueKind::Nothing,
     runList},
    {"info", "", "identity, model and the six stored lines", {}, 0, 0, ValueKind::Nothing, runInfo},
    {"read",
     "[--json]",
     "the six stored lines and the model",
     {},
     0,
     0,
     ValueKind::Nothing,
     runRead},
    {"monitor",
     "[--json] [--seconds N] [--timestamps] [--changes N]",
     "live position, gear, buttons, hat until Ctrl-C",
     {&SECONDS, &TIMESTAMPS, &CHANGES},
     0,
     0,
     ValueKind::Nothing,
     runMonitor},
    {"set",
     "NAME=VALUE...",
     "writes lines, reads them back and verifies",
     {},
     1,
     ANY_NUMBER,
     ValueKind::LineValue,
     runSet},
    {"model",
     "g25|g27|g29",
     "writes the shifter model and reads it back",
     {},
     1,
     1,
     ValueKind::ModelName,
     runModel},
    {"autocal",
     "",
     "turns on the adapter's automatic calibration",
     {},
     0,
     0,
     ValueKind::Nothing,
     runAutocal},
    {"save",
     "FILE [--force]",
     "reads everything into a calibration file",
     {&FORCE},
     1,
     1,
     ValueKind::File,
     runSave},
    {"load",
     "FILE [--dry-run]",
     "checks a file, writes it and verifies it",
     {&DRY_RUN},
     1,
     1,
     ValueKind::File,
     runLoad},
    {"calibrate",
     "[--from FILE|--record FILE] [--engage F] [--yes|--dry-run] [--json]",
     "suggests the lines from where the stick goes, and writes them",
     {&FROM, &RECORD, &FORCE, &ENGAGE, &YES, &DRY_RUN},
     0,
     0,
     ValueKind::Nothing,
     runCalibrate},
    {"doctor",
     "",
     "why the adapter cannot be used, and the fix",
     {},
     0,
     0,
     ValueKind::Nothing,
     runDoctorCommand},
    {"completion",
     "bash|zsh|fish",
     "prints the shell's completion script",
     {},
     1,
     1,
     ValueKind::ShellName,
     runCompletion},
}};

}  // namespace

std::span<const OptionDefinition* const> allOptions() {
    return OPTIONS;
}

// The rows hold vectors, so they are built while the program starts; code that runs before main()
// in another source file must not count on them.
std::span<const CommandDefinition> allCommands() {
    return COMMANDS;
}

// The match is exact and minds case, so "Read" finds nothing. The result points into COMMANDS and
// is not to be freed; null means an unknown name, which parse() turns into a usage error.
const CommandDefinition* findCommand(const char* name) {
    for (const CommandDefinition& command : COMMANDS)
        if (std::strcmp(name, command.name) == 0) return &command;
    return nullptr;
}

// Options are compared by address, not by name. That works because the header defines them as
// inline constants, one object for the whole program; a copy of an OptionDefinition would not be
// found. For example, --force with monitor gives false: FORCE is not global, and monitor's row has
// only SECONDS, TIMESTAMPS and CHANGES.
bool takesOption(const CommandDefinition& command, const OptionDefinition& option) {
    return option.global || std::ranges::find(command.options, &option) != command.options.end();
}
