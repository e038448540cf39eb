// shifterctl set NAME=VALUE...: writes the named lines through the verified write.

#include <QJsonObject>
#include <utility>
#include <vector>

#include "command_output.h"
#include "commands.h"
#include "input_checks/line_checks.h"
#include "input_checks/shown_text.h"
#include "session/verified_write.h"

namespace {

// The values `set` was given, each checked on its own: a known line, an integer, within the
// line's bounds, named once.
struct GivenLines {
    ExitCode code = EXIT_OK;
    std::vector<std::pair<const LineDefinition*, int>> values;
};

GivenLines parseGivenLines(const QStringList& arguments, QTextStream& err) {
    GivenLines given;
    for (const QString& argument : arguments) {
        const qsizetype equals = argument.indexOf(u'=');
        if (equals <= 0) {
            err << "set takes NAME=VALUE, not " << quoted(argument) << '\n';
            return {EXIT_USAGE, {}};
        }
        const QString name = argument.left(equals);
        const QString text = argument.mid(equals + 1);
        const LineDefinition* line = lineNamed(name.toStdString());
        if (line == nullptr) {
            err << "unknown line " << quoted(name)
                << "; the lines are gear-up, gear-down, left, right, seq-up, seq-down\n";
            return {EXIT_BAD_INPUT, {}};
        }
        bool isNumber = false;
        const long long value = text.toLongLong(&isNumber);
        if (!isNumber) {
            err << "line " << quoted(name) << ": " << quoted(text) << " is not an integer\n";
            return {EXIT_BAD_INPUT, {}};
        }
        if (const Result<> bounds = checkBounds(*line, value); !bounds) {
            err << bounds.problem().text << '\n';
            return {EXIT_BAD_INPUT, {}};
        }
        for (const auto& earlier : given.values)
            if (earlier.first == line) {
                err << "line " << quoted(name) << " is given twice\n";
                return {EXIT_BAD_INPUT, {}};
            }
        given.values.emplace_back(line, static_cast<int>(value));
    }
    return given;
}

}  // namespace

ExitCode runSet(const Invocation& invocation, CliEnvironment& environment) {
    const GivenLines given = parseGivenLines(invocation.arguments, environment.err);
    if (given.code != EXIT_OK) return given.code;

    AdapterSession session(environment);
    if (const ExitCode code = printedOutcome(openAndRead(session, invocation), environment.err);
        code != EXIT_OK)
        return code;
    LinePositions wanted = session.values().lines;
    QStringList names;
    for (const auto& [line, value] : given.values) {
        wanted.*line->member = static_cast<std::uint16_t>(value);
        names << QLatin1String(line->name);
    }
    const QStringList tooClose = gapProblems(wanted, [&](const LineDefinition& line) {
        return names.contains(QLatin1String(line.name));
    });
    if (!tooClose.isEmpty()) {
        for (const QString& problem : tooClose) environment.err << problem << '\n';
        environment.err << "nothing was written\n";
        return EXIT_BAD_INPUT;
    }
    if (const ExitCode code = printedOutcome(
            writeAndVerify(
                session, {QStringLiteral("set"), lineReports(wanted, names), wanted, std::nullopt},
                invocation.adapter(), environment),
            environment.err);
        code != EXIT_OK)
        return code;
    QJsonObject wrote;
    for (const auto& [line, value] : given.values) wrote.insert(QLatin1String(line->name), value);
    printWritten(invocation, session, QStringLiteral("set"), wrote, true,
                 QStringLiteral("wrote and verified ") + names.join(QStringLiteral(", ")),
                 environment.out);
    return EXIT_OK;
}
