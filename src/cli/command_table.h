#pragma once
// The one table of shifterctl's commands and options: the parser, the help, the man page's test
// and the shell completion all read it. Plain data; any thread.

#include <span>
#include <vector>

#include "cli_environment.h"
#include "exit_codes.h"

struct Invocation;

// What an option's value or a command's arguments are, so that a shell can offer them.
enum class ValueKind {
    Nothing,      // a switch, or a command without arguments
    Text,         // anything: a number, a serial number
    AdapterPath,  // the path of an adapter, as `list` shows it
    File,         // a file, existing or to be made
    LineValue,    // NAME=VALUE with a line's name
    ModelName,    // g25, g27, g29
    ShellName,    // bash, zsh, fish
};

struct OptionDefinition {
    const char* name;
    const char* shortName;  // empty: none
    const char* valueName;  // empty: a switch
    const char* description;
    ValueKind value = ValueKind::Nothing;
    bool global = false;  // every command takes it
};

inline constexpr OptionDefinition HELP{"help", "h", "", "show this help", ValueKind::Nothing, true};
inline constexpr OptionDefinition VERSION{"version",          "V", "", "show the program's version",
                                          ValueKind::Nothing, true};
inline constexpr OptionDefinition QUIET{
    "quiet", "q", "", "no progress on the terminal", ValueKind::Nothing, true};
inline constexpr OptionDefinition VERBOSE{
    "verbose",          "v", "", "every report sent and received, in hex, on stderr",
    ValueKind::Nothing, true};
inline constexpr OptionDefinition DEVICE{
    "device", "", "PATH", "the adapter to use when several are connected", ValueKind::AdapterPath,
    true};
inline constexpr OptionDefinition SERIAL{
    "serial",        "",  "SN", "the adapter with this serial number, as list shows it",
    ValueKind::Text, true};
inline constexpr OptionDefinition JSON{
    "json", "", "", "print JSON; messages as one JSON object on stderr", ValueKind::Nothing, true};
inline constexpr OptionDefinition SECONDS{"seconds", "", "N", "monitor: end after N seconds",
                                          ValueKind::Text};
inline constexpr OptionDefinition TIMESTAMPS{"timestamps", "", "",
                                             "monitor: seconds since the start on each line"};
inline constexpr OptionDefinition CHANGES{
    "changes", "", "N", "monitor: only changes; the stick's when it moved more than N",
    ValueKind::Text};
inline constexpr OptionDefinition FORCE{"force", "", "",
                                        "save, calibrate --record: replace an existing file"};
inline constexpr OptionDefinition DRY_RUN{
    "dry-run", "", "", "load: print the reports; calibrate: only show; send nothing"};
inline constexpr OptionDefinition YES{"yes", "", "", "calibrate: write without asking"};
inline constexpr OptionDefinition ENGAGE{
    "engage", "", "F", "calibrate: gear lines F of the way from neutral, 0..1 (0.5)",
    ValueKind::Text};
inline constexpr OptionDefinition RECORD{"record", "", "FILE",
                                         "calibrate: keep the samples in FILE", ValueKind::File};
inline constexpr OptionDefinition FROM{
    "from", "", "FILE", "calibrate: use a recording, not the stick", ValueKind::File};

// Every option, in the order the help lists them.
std::span<const OptionDefinition* const> allOptions();

// A command's arguments may repeat without limit.
inline constexpr int ANY_NUMBER = -1;

struct CommandDefinition {
    const char* name;
    const char* synopsis;  // the arguments after the name
    const char* summary;
    std::vector<const OptionDefinition*> options;  // beyond the global ones
    int minArguments;
    int maxArguments;
    ValueKind arguments;
    ExitCode (*run)(const Invocation&, CliEnvironment&);
};

// Every command, in the order the help lists them.
std::span<const CommandDefinition> allCommands();

const CommandDefinition* findCommand(const char* name);
bool takesOption(const CommandDefinition& command, const OptionDefinition& option);
