#pragma once
// The one table of shifterctl's commands and options: the parser, the help, the man page's test
// and the shell completion all read it. Each option names the Invocation field its value goes to,
// so that adding an option is one row here. Plain data; any thread.

#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "cli_environment.h"
#include "exit_codes.h"
#include "invocation.h"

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

// A whole number within lowest..highest.
struct WholeNumberField {
    std::optional<int> Invocation::*field;
    int lowest;
    int highest;
};
// A fraction within 0..1.
struct FractionField {
    double Invocation::*field;
};
// Where the parser puts an option's value: a switch sets its flag, a text is taken as it is, a
// number is checked first. None: the option is an action of its own (--help, --version).
using OptionField = std::variant<std::monostate, bool Invocation::*, QString Invocation::*,
                                 WholeNumberField, FractionField>;

struct OptionDefinition {
    const char* name;
    const char* shortName;  // empty: none
    const char* valueName;  // empty: a switch
    const char* description;
    ValueKind value = ValueKind::Nothing;
    bool global = false;  // every command takes it
    OptionField field = {};
};

// A monitor that runs longer than this is better ended with Ctrl-C.
inline constexpr int MAX_MONITOR_SECONDS = 1'000'000;
// The stick moves within 0..1023 on each axis.
inline constexpr int MAX_STICK_MOVE = 1023;

inline constexpr OptionDefinition HELP{"help", "h", "", "show this help", ValueKind::Nothing, true};
inline constexpr OptionDefinition VERSION{"version",          "V", "", "show the program's version",
                                          ValueKind::Nothing, true};
inline constexpr OptionDefinition QUIET{
    "quiet", "q", "", "no progress on the terminal", ValueKind::Nothing, true, &Invocation::quiet};
inline constexpr OptionDefinition VERBOSE{"verbose",
                                          "v",
                                          "",
                                          "every report sent and received, in hex, on stderr",
                                          ValueKind::Nothing,
                                          true,
                                          &Invocation::verbose};
inline constexpr OptionDefinition DEVICE{"device",
                                         "",
                                         "PATH",
                                         "the adapter to use when several are connected",
                                         ValueKind::AdapterPath,
                                         true,
                                         &Invocation::devicePath};
inline constexpr OptionDefinition SERIAL{"serial",
                                         "",
                                         "SN",
                                         "the adapter with this serial number, as list shows it",
                                         ValueKind::Text,
                                         true,
                                         &Invocation::serial};
inline constexpr OptionDefinition JSON{"json",
                                       "",
                                       "",
                                       "print JSON; messages as one JSON object on stderr",
                                       ValueKind::Nothing,
                                       true,
                                       &Invocation::json};
inline constexpr OptionDefinition SECONDS{
    "seconds",
    "",
    "N",
    "monitor: end after N seconds",
    ValueKind::Text,
    false,
    WholeNumberField{&Invocation::seconds, 1, MAX_MONITOR_SECONDS}};
inline constexpr OptionDefinition TIMESTAMPS{"timestamps",
                                             "",
                                             "",
                                             "monitor: seconds since the start on each line",
                                             ValueKind::Nothing,
                                             false,
                                             &Invocation::timestamps};
inline constexpr OptionDefinition CHANGES{
    "changes",
    "",
    "N",
    "monitor: only changes; the stick's when it moved more than N",
    ValueKind::Text,
    false,
    WholeNumberField{&Invocation::changes, 0, MAX_STICK_MOVE}};
inline constexpr OptionDefinition FORCE{"force",
                                        "",
                                        "",
                                        "save, calibrate --record: replace an existing file",
                                        ValueKind::Nothing,
                                        false,
                                        &Invocation::force};
inline constexpr OptionDefinition DRY_RUN{
    "dry-run",
    "",
    "",
    "load: print the reports; calibrate: only show; send nothing",
    ValueKind::Nothing,
    false,
    &Invocation::dryRun};
inline constexpr OptionDefinition YES{
    "yes", "", "", "calibrate: write without asking", ValueKind::Nothing, false, &Invocation::yes};
inline constexpr OptionDefinition ENGAGE{
    "engage",
    "",
    "F",
    "calibrate: gear lines F of the way from neutral, 0..1 (0.5)",
    ValueKind::Text,
    false,
    FractionField{&Invocation::engageFraction}};
inline constexpr OptionDefinition RECORD{"record",
                                         "",
                                         "FILE",
                                         "calibrate: keep the samples in FILE",
                                         ValueKind::File,
                                         false,
                                         &Invocation::recordPath};
inline constexpr OptionDefinition FROM{"from",
                                       "",
                                       "FILE",
                                       "calibrate: use a recording, not the stick",
                                       ValueKind::File,
                                       false,
                                       &Invocation::fromPath};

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
