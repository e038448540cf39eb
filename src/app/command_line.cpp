/*
 * Matches the arguments against fixed spellings and returns what they ask for as data; it prints
 * nothing and ends nothing, so the caller must write out the answer and the note on ignored
 * arguments and choose the exit code.
 */
#include "command_line.h"

namespace {

constexpr const char* PROGRAM = "shifter-calibration";

QString usage() {
    return QStringLiteral(
               "Usage: %1 [--demo] [--guided]\n"
               "Calibration and diagnostics for the USB adapter of a Logitech G25, G27 or G29 "
               "shifter.\n"
               "\n"
               "Options:\n"
               "  --demo         run against a simulated adapter built into the program, "
               "without hardware\n"
               "  --guided       open the guided calibration as soon as the adapter is connected\n"
               "  -h, --help     show this help and exit\n"
               "  -v, --version  show the version and exit\n")
        .arg(QLatin1String(PROGRAM));
}

QString version() {
    // Both placeholders are filled in one pass, so a percent sign in either value is not expanded
    // again.
    return QStringLiteral("%1 %2\n").arg(QLatin1String(PROGRAM), QLatin1String(SHIFTER_VERSION));
}

}  // namespace

// Every argument is looked at before any is acted on: --help wins over --version.
CommandLine parseCommandLine(const QStringList& arguments) {
    CommandLine result;
    bool help = false;
    bool showVersion = false;
    // Matching is exact: "--demo=1" or "--Demo" lands in `ignored`, while repeating an option
    // changes nothing.
    for (const QString& argument : arguments) {
        if (argument == u"--demo")
            result.demo = true;
        else if (argument == u"--guided")
            result.guided = true;
        else if (argument == u"-h" || argument == u"--help")
            help = true;
        else if (argument == u"-v" || argument == u"--version")
            showVersion = true;
        else
            result.ignored << argument;
    }
    if (help) result.answer = TerminalAnswer{usage(), 0};
    if (!result.answer && showVersion) result.answer = TerminalAnswer{version(), 0};
    return result;
}

QStringList programArguments(int argc, const char* const* argv) {
    QStringList arguments;
    // Starts at 1 to skip the program's name; an argc of 0 or 1 gives an empty list.
    for (int index = 1; index < argc; ++index) arguments << QString::fromLocal8Bit(argv[index]);
    return arguments;
}

// An empty list gives an empty string, so the caller can print the result unconditionally.
QString ignoredArgumentsNote(const QStringList& ignored) {
    QString note;
    for (const QString& argument : ignored)
        note += QStringLiteral("%1: ignoring '%2', which is no option of this program\n")
                    .arg(QLatin1String(PROGRAM), argument);
    return note;
}
