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

// A value `set` was given.
using GivenLine = std::pair<const LineDefinition*, int>;

// The values `set` was given, each checked on its own: a known line, an integer, within the
// line's bounds, named once.
Result<std::vector<GivenLine>> parseGivenLines(const QStringList& arguments) {
    // Stops at the first argument that fails, so the caller gets either the complete list in the
    // order given or one problem.
    std::vector<GivenLine> given;
    for (const QString& argument : arguments) {
        const qsizetype equals = argument.indexOf(u'=');
        // Covers a missing '=' (-1) and an empty name (0, as in "=300"). For "left=300" the
        // position is 4, which leaves "left" as the name and "300" as the value.
        if (equals <= 0)
            return Problem{QStringLiteral("set takes NAME=VALUE, not %1").arg(quoted(argument)),
                           Failure::Usage};
        const QString name = argument.left(equals);
        const QString text = argument.mid(equals + 1);
        const LineDefinition* line = lineNamed(name.toStdString());
        if (line == nullptr)
            return Problem{
                QStringLiteral("unknown line %1; the lines are gear-up, gear-down, left, "
                               "right, seq-up, seq-down")
                    .arg(quoted(name))};
        bool isNumber = false;
        // Parsing as long long keeps a number too large for int intact until checkBounds sees it.
        // An empty text, a second '=' as in "left=1=2" or a number beyond long long clears
        // isNumber.
        const long long value = text.toLongLong(&isNumber);
        if (!isNumber)
            return Problem{
                QStringLiteral("line %1: %2 is not an integer").arg(quoted(name), quoted(text))};
        if (Result<> bounds = checkBounds(*line, value); !bounds) return bounds.problem();
        // Comparing the definitions' addresses is enough to find a repeated line. The list is no
        // longer than the number of known lines, so a plain search will do.
        for (const GivenLine& earlier : given)
            if (earlier.first == line)
                return Problem{QStringLiteral("line %1 is given twice").arg(quoted(name))};
        // The narrowing to int comes after checkBounds and relies on it.
        given.emplace_back(line, static_cast<int>(value));
    }
    return given;
}

}  // namespace

ExitCode runSet(const Invocation& invocation, CliEnvironment& environment) {
    const Result<std::vector<GivenLine>> parsed = parseGivenLines(invocation.arguments);
    if (!parsed) {
        environment.err << parsed.problem().text << "\nnothing was written\n";
        // The exit code follows the kind of failure, so a malformed argument can end differently
        // from a value that is out of bounds.
        return exitCodeOf(parsed.problem().failure);
    }
    const std::vector<GivenLine>& given = *parsed;

    AdapterSession session(environment);
    if (const ExitCode code = printedOutcome(openAndRead(session, invocation), environment.err);
        code != EXIT_OK)
        return code;
    // Starts from what the adapter holds now, so the lines that were not named keep their values
    // and the gaps are checked over the complete set.
    LinePositions wanted = session.values().lines;
    QStringList names;
    for (const auto& [line, value] : given) {
        // member is a pointer to a member of LinePositions, so one statement serves whichever line
        // was named. The cast relies on the bounds checked in parseGivenLines.
        wanted.*line->member = static_cast<std::uint16_t>(value);
        names << QLatin1String(line->name);
    }
    // Values that are each within bounds can still lie too close to one another or to a stored
    // line, which shows only once the new and the stored values are together.
    const QStringList tooClose = gapProblems(wanted, [&](const LineDefinition& line) {
        return names.contains(QLatin1String(line.name));
    });
    if (!tooClose.isEmpty()) {
        for (const QString& problem : tooClose) environment.err << problem << '\n';
        environment.err << "nothing was written\n";
        return EXIT_BAD_INPUT;
    }
    // Reports are made for the named lines only, while the whole of wanted is handed over with
    // them. The std::nullopt means that no model is written.
    if (const ExitCode code = printedOutcome(
            writeAndVerify(
                session, {QStringLiteral("set"), lineReports(wanted, names), wanted, std::nullopt},
                invocation.adapter(), environment),
            environment.err);
        code != EXIT_OK)
        return code;
    QJsonObject wrote;
    for (const auto& [line, value] : given) wrote.insert(QLatin1String(line->name), value);
    printWritten(invocation, session, QStringLiteral("set"), wrote, true,
                 QStringLiteral("wrote and verified ") + names.join(QStringLiteral(", ")),
                 environment.out);
    return EXIT_OK;
}
