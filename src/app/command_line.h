#pragma once
// The program's own options, read from its arguments before any Qt application object exists:
// Qt itself is handed an empty argument list and never sees them. Any thread.
//
//   --demo          the window talks to a simulated adapter built into the program
//   --guided        the window opens the guided calibration once the adapter has told its model
//   -h, --help      prints the usage and ends
//   -v, --version   prints the program's name and version and ends
// Anything else has no effect on the tool (Qt's own -platform or -style included); the program
// names what it ignores on standard error and goes on.

#include <QString>
#include <QStringList>
#include <optional>

// What the program prints instead of opening its window, and the exit code it ends with.
struct TerminalAnswer {
    QString text;
    int exitCode = 0;  // 0: the text goes to standard output, otherwise to standard error
    bool operator==(const TerminalAnswer&) const = default;
};

struct CommandLine {
    bool demo = false;
    bool guided = false;
    // Arguments that are none of the options above, in the order given.
    QStringList ignored;
    // Set when the program answers on the terminal and opens no window.
    std::optional<TerminalAnswer> answer;
};

// `arguments` without the program's own name.
CommandLine parseCommandLine(const QStringList& arguments);

// One line on standard error per ignored argument.
QString ignoredArgumentsNote(const QStringList& ignored);

// The arguments after the program's name, as the system passed them.
QStringList programArguments(int argc, const char* const* argv);
