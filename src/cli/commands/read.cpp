// shifterctl read: the six stored lines and the model.

#include <QJsonObject>

#include "cli/json_output.h"
#include "command_output.h"
#include "commands.h"
#include "input_checks/text_table.h"

// Like runInfo without the identity fields: the values are read in full first, and a failure
// returns before anything goes to standard output.
ExitCode runRead(const Invocation& invocation, CliEnvironment& environment) {
    AdapterSession session(environment);
    if (const ExitCode code = printedOutcome(openAndRead(session, invocation), environment.err);
        code != EXIT_OK)
        return code;
    const AdapterValues values = session.values();
    if (invocation.json) {
        QJsonObject read = modelJson(values.model);
        read.insert(QStringLiteral("lines"), linesJson(values.lines));
        printJson(outputDocument("read", read), environment.out);
        return EXIT_OK;
    }
    std::vector<QStringList> fields{{QStringLiteral("model"), modelName(values.model)}};
    // The model's row and the line rows share one list, so that alignedColumns gives them common
    // column widths.
    for (auto& field : lineFields(values.lines)) fields.push_back(std::move(field));
    environment.out << alignedColumns(fields);
    return EXIT_OK;
}
