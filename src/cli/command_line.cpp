#include "command_line.h"

#include <QCommandLineParser>
#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <array>
#include <optional>
#include <variant>
#include <vector>

#include "adapter/reading_device.h"
#include "command_table.h"
#include "input_checks/text_table.h"
#include "invocation.h"
#include "json_output.h"
#include "shifter/line_positions.h"

namespace {

QString optionSynopsis(const OptionDefinition& option) {
    QString text;
    if (*option.shortName != '\0')
        text = QStringLiteral("-%1, ").arg(QLatin1String(option.shortName));
    text += QStringLiteral("--") + QLatin1String(option.name);
    if (*option.valueName != '\0') text += u' ' + QLatin1String(option.valueName);
    return text;
}

QString commandSynopsis(const CommandDefinition& command) {
    QString text = QLatin1String(command.name);
    if (*command.synopsis != '\0') text += u' ' + QLatin1String(command.synopsis);
    return text;
}

QCommandLineOption parserOption(const OptionDefinition& option) {
    QStringList names{QLatin1String(option.name)};
    if (*option.shortName != '\0') names << QLatin1String(option.shortName);
    return QCommandLineOption(names, QLatin1String(option.description),
                              QLatin1String(option.valueName));
}

// A command line taken apart: what to do, and with what.
struct ParsedLine {
    enum class Action { FailWithUsageError, ShowHelp, ShowVersion, Run };
    Action action = Action::FailWithUsageError;
    const CommandDefinition* command = nullptr;
    Invocation invocation;
};

ParsedLine lineThat(ParsedLine::Action action) {
    ParsedLine line;
    line.action = action;
    return line;
}

ParsedLine usageError(const QString& problem, QTextStream& err) {
    err << problem << "\nshifterctl --help lists the commands\n";
    return lineThat(ParsedLine::Action::FailWithUsageError);
}

template <class... Handlers>
struct Overloaded : Handlers... {
    using Handlers::operator()...;
};

// Puts the value that `option` was given into its field of `invocation`; the usage error when
// the value is not one the option takes. An option not given leaves its field as it is.
std::optional<QString> takeValue(const QCommandLineParser& parser, const OptionDefinition& option,
                                 Invocation& invocation) {
    const QString name = QLatin1String(option.name);
    if (!parser.isSet(name)) return std::nullopt;
    const QString value = parser.value(name);
    using Outcome = std::optional<QString>;
    return std::visit(
        Overloaded{
            [](std::monostate) -> Outcome { return std::nullopt; },
            [&](bool Invocation::*field) -> Outcome {
                invocation.*field = true;
                return std::nullopt;
            },
            [&](QString Invocation::*field) -> Outcome {
                invocation.*field = value;
                return std::nullopt;
            },
            [&](const WholeNumberField& number) -> Outcome {
                bool isNumber = false;
                const int given = value.toInt(&isNumber);
                if (!isNumber || given < number.lowest || given > number.highest)
                    return QStringLiteral("--%1 takes a whole number from %2 to %3")
                        .arg(name)
                        .arg(number.lowest)
                        .arg(number.highest);
                invocation.*number.field = given;
                return std::nullopt;
            },
            [&](const FractionField& fraction) -> Outcome {
                bool isNumber = false;
                const double given = value.toDouble(&isNumber);
                if (!isNumber || !(given >= 0.0 && given <= 1.0))
                    return QStringLiteral("--%1 takes a fraction from 0 to 1, such as 0.4")
                        .arg(name);
                invocation.*fraction.field = given;
                return std::nullopt;
            },
        },
        option.field);
}

// Options that each make sense alone but contradict each other.
QString contradiction(const QCommandLineParser& parser) {
    static constexpr std::array<std::pair<const OptionDefinition*, const OptionDefinition*>, 3>
        EXCLUSIVE{{{&YES, &DRY_RUN}, {&FROM, &RECORD}, {&DEVICE, &SERIAL}}};
    for (const auto& [one, other] : EXCLUSIVE)
        if (parser.isSet(QLatin1String(one->name)) && parser.isSet(QLatin1String(other->name)))
            return QStringLiteral("--%1 and --%2 do not go together")
                .arg(QLatin1String(one->name), QLatin1String(other->name));
    return {};
}

// The option `argument` names ("--device", "-d", "--device=x"), if it is one of the table's.
const OptionDefinition* optionNamedBy(const QString& argument) {
    const QString name =
        argument.startsWith(u"--") ? argument.mid(2).section(u'=', 0, 0) : argument.mid(1);
    for (const OptionDefinition* option : allOptions())
        if (name == QLatin1String(option->name) || name == QLatin1String(option->shortName))
            return option;
    return nullptr;
}

// Why the parser refused the line, in this program's words: the first argument that is no option
// of the table (an argument that only starts with a dash goes after "--"), or the option whose
// value is missing.
QString refusedLine(const QStringList& arguments, const QCommandLineParser& parser) {
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == u"--") break;
        if (!argument.startsWith(u'-') || argument == u"-") continue;
        const OptionDefinition* option = optionNamedBy(argument);
        if (option == nullptr)
            return QStringLiteral(
                       "unknown option %1; an argument that starts with - goes after "
                       "--, as in: shifterctl load -- %1")
                .arg(argument);
        const bool valueFollows = argument.contains(u'=') || i + 1 < arguments.size();
        if (*option->valueName != '\0' && !valueFollows)
            return QStringLiteral("%1 needs a value: %2").arg(argument, optionSynopsis(*option));
        if (*option->valueName != '\0' && !argument.contains(u'=')) ++i;
    }
    return parser.errorText();
}

// Takes the command line apart against the table: a known command, only the options it takes,
// and as many arguments as it takes.
ParsedLine parse(const QStringList& arguments, QTextStream& err) {
    QCommandLineParser parser;
    for (const OptionDefinition* option : allOptions()) parser.addOption(parserOption(*option));
    if (!parser.parse(arguments)) return usageError(refusedLine(arguments, parser), err);
    if (parser.isSet(QLatin1String(HELP.name))) return lineThat(ParsedLine::Action::ShowHelp);
    if (parser.isSet(QLatin1String(VERSION.name))) return lineThat(ParsedLine::Action::ShowVersion);

    ParsedLine line = lineThat(ParsedLine::Action::Run);
    QStringList positional = parser.positionalArguments();
    if (positional.isEmpty()) return usageError(QStringLiteral("no command given"), err);
    const QString name = positional.takeFirst();
    line.command = findCommand(qPrintable(name));
    if (line.command == nullptr)
        return usageError(QStringLiteral("unknown command \"%1\"").arg(name), err);
    const CommandDefinition& command = *line.command;
    for (const OptionDefinition* option : allOptions())
        if (parser.isSet(QLatin1String(option->name)) && !takesOption(command, *option))
            return usageError(QStringLiteral("%1 takes no --%2")
                                  .arg(QLatin1String(command.name), QLatin1String(option->name)),
                              err);
    const int count = static_cast<int>(positional.size());
    if (count < command.minArguments ||
        (command.maxArguments != ANY_NUMBER && count > command.maxArguments))
        return usageError(QStringLiteral("usage: shifterctl %1").arg(commandSynopsis(command)),
                          err);

    if (const QString problem = contradiction(parser); !problem.isEmpty())
        return usageError(problem, err);
    line.invocation.arguments = positional;
    for (const OptionDefinition* option : allOptions())
        if (const std::optional<QString> problem = takeValue(parser, *option, line.invocation))
            return usageError(*problem, err);
    return line;
}

// The lines with their bounds, three to a row, and the gap the window keeps between them.
QString lineNamesText() {
    constexpr qsizetype PER_ROW = 3;
    QStringList rows;
    for (const LineDefinition& line : LINE_DEFINITIONS) {
        const QString entry = QStringLiteral("%1 %2..%3")
                                  .arg(QLatin1String(line.name))
                                  .arg(line.minimum)
                                  .arg(line.maximum);
        if (rows.isEmpty() || rows.back().count(u',') == PER_ROW - 1)
            rows << entry;
        else
            rows.back() += QStringLiteral(", ") + entry;
    }
    return QStringLiteral(
               "Lines (for set) and their bounds:\n  %1\n"
               "Neighbours stay at least %2 apart, as in the window:\n"
               "  left < right; gear-down < seq-down < seq-up < gear-up\n")
        .arg(rows.join(QStringLiteral("\n  ")))
        .arg(COUPLING_GAP);
}

}  // namespace

QString programVersionText() {
    return QStringLiteral("shifterctl " SHIFTER_VERSION);
}

QString helpText() {
    // A command's synopsis may be long: its summary goes on the line below.
    QString commands;
    for (const CommandDefinition& command : allCommands())
        commands += QStringLiteral("  %1\n      %2\n")
                        .arg(commandSynopsis(command), QLatin1String(command.summary));
    std::vector<QStringList> options;
    for (const OptionDefinition* option : allOptions())
        options.push_back({optionSynopsis(*option), QLatin1String(option->description)});
    std::vector<QStringList> codes;
    for (const ExitCodeText& code : EXIT_CODE_TEXTS)
        codes.push_back({QString::number(code.code), QLatin1String(code.meaning)});
    return QStringLiteral(
               "Usage: shifterctl [-q|-v] [--device PATH|--serial SN] [--json] COMMAND "
               "[ARGUMENTS]\n\n"
               "Lists, reads, backs up, restores and diagnoses the USB adapter (16c0:0482) of a\n"
               "Logitech G25, G27 or G29 shifter, the way the calibration tool talks to it.\n\n"
               "Commands:\n") +
           commands + QStringLiteral("\nOptions:\n") + alignedColumns(options, 2) + u'\n' +
           lineNamesText() + QStringLiteral("\nExit codes:\n") + alignedColumns(codes, 2);
}

namespace {

ExitCode runLine(const QStringList& arguments, CliEnvironment& environment) {
    const ParsedLine line = parse(arguments, environment.err);
    switch (line.action) {
        case ParsedLine::Action::FailWithUsageError:
            return EXIT_USAGE;
        case ParsedLine::Action::ShowHelp:
            environment.out << helpText();
            return EXIT_OK;
        case ParsedLine::Action::ShowVersion:
            environment.out << programVersionText() << '\n';
            return EXIT_OK;
        case ParsedLine::Action::Run:
            break;
    }
    environment.program = programVersionText();
    if (environment.progressOnTerminal && !line.invocation.quiet)
        environment.showProgress = [&environment](const QString& text) {
            environment.dialogue() << "\r\033[K" << text << Qt::flush;
        };
    if (line.invocation.verbose && environment.traceSink)
        environment.trace = std::make_shared<ReportTrace>(environment.traceSink);
    return line.command->run(line.invocation, environment);
}

// A stream that writes where `stream` writes, after what is there.
void writeWhereAnotherWrites(QTextStream& stream, const QTextStream& another) {
    if (another.device() != nullptr)
        stream.setDevice(another.device());
    else
        stream.setString(another.string(), QIODevice::WriteOnly | QIODevice::Append);
}

// The messages a command wrote, one per line, as one JSON object: with the exit code, and the
// error (every line but the notes) when it failed.
QJsonObject messagesJson(const QString& messages, ExitCode code) {
    QJsonArray lines;
    QStringList error;
    for (const QString& line : messages.split(u'\n', Qt::SkipEmptyParts)) {
        lines.append(line);
        if (!line.startsWith(QStringLiteral("note: "))) error << line;
    }
    QJsonObject document{{QStringLiteral("exitCode"), static_cast<int>(code)},
                         {QStringLiteral("messages"), lines}};
    if (code != EXIT_OK) document.insert(QStringLiteral("error"), error.join(u'\n'));
    return outputDocument("messages", document);
}

// Runs the line with what it says on standard error collected, and written at the end as one
// JSON object; the dialogue with the user still goes to standard error as it happens.
ExitCode runCollectingMessages(const QStringList& arguments, CliEnvironment& environment) {
    environment.err.flush();
    QTextStream live;
    writeWhereAnotherWrites(live, environment.err);
    QIODevice* const device = environment.err.device();
    QString* const string = environment.err.string();
    QString messages;
    environment.err.setString(&messages, QIODevice::WriteOnly);
    environment.terminal = &live;
    const ExitCode code = runLine(arguments, environment);
    environment.err.flush();
    live.flush();
    environment.terminal = nullptr;
    if (device != nullptr)
        environment.err.setDevice(device);
    else
        environment.err.setString(string, QIODevice::WriteOnly | QIODevice::Append);
    if (!messages.isEmpty())
        environment.err
            << QJsonDocument(messagesJson(messages, code)).toJson(QJsonDocument::Compact) << '\n';
    return code;
}

}  // namespace

// A command ends once its adapter is closed: a handle that a slow send kept open past the
// close's wait would otherwise outlive the command. A send that the adapter holds for longer
// than this is left to the system, which closes the handle as the program ends.
constexpr std::chrono::milliseconds RELEASE_WAIT{2000};

ExitCode runShifterctl(const QStringList& arguments, CliEnvironment& environment) {
    const ExitCode code = arguments.contains(QStringLiteral("--") + QLatin1String(JSON.name))
                              ? runCollectingMessages(arguments, environment)
                              : runLine(arguments, environment);
    waitUntilEveryDeviceIsReleased(RELEASE_WAIT);
    return code;
}
