// shifterctl info: the adapter's identity, its model and the six stored lines.

#include <QJsonObject>

#include "cli/json_output.h"
#include "command_output.h"
#include "commands.h"
#include "input_checks/text_table.h"

// The session is opened and read in full before any output, so a failed read leaves standard
// output empty. printedOutcome puts the failure on standard error and gives the exit code to
// return.
ExitCode runInfo(const Invocation& invocation, CliEnvironment& environment) {
    AdapterSession session(environment);
    if (const ExitCode code = printedOutcome(openAndRead(session, invocation), environment.err);
        code != EXIT_OK)
        return code;
    const AdapterValues values = session.values();
    if (invocation.json) {
        QJsonObject info = modelJson(values.model);
        // The model's own object is extended with the other keys, so they all stand side by side
        // at the top level of the document.
        info.insert(QStringLiteral("adapter"), QString::fromStdString(session.path()));
        info.insert(QStringLiteral("deviceCode"), session.identity().deviceCode);
        info.insert(QStringLiteral("firmware"), session.identity().firmwareVersion);
        info.insert(QStringLiteral("lines"), linesJson(values.lines));
        printJson(outputDocument("info", info), environment.out);
        return EXIT_OK;
    }
    std::vector<QStringList> fields{
        {QStringLiteral("adapter"), QString::fromStdString(session.path())},
        {QStringLiteral("device code"), QString::number(session.identity().deviceCode)},
        {QStringLiteral("firmware"), QString::number(session.identity().firmwareVersion)},
        {QStringLiteral("model"), modelName(values.model)},
    };
    // The line rows join the four fields above in one list because alignedColumns has to see all
    // rows at once to line them up.
    for (auto& field : lineFields(values.lines)) fields.push_back(std::move(field));
    environment.out << alignedColumns(fields);
    return EXIT_OK;
}
