/*
 * Turns a parsed Invocation into a finished command: runLine() calls the function from the
 * command's table row, and what it returns is the exit code. Arguments and files are checked
 * before an AdapterSession is opened, so a mistake in them is reported without an adapter.
 * Commands that need what the adapter stores go through openAndRead(); the first step that does
 * not return EXIT_OK ends the command. Results go to environment.out, as text or as a JSON
 * document, and problems and notes to environment.err. A session is a local of its command, so
 * nothing is carried from one command to the next.
 */
#include "commands.h"

#include <QBuffer>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <utility>
#include <vector>

#include "adapter/requests.h"
#include "adapter_list.h"
#include "adapter_session.h"
#include "atomic_file.h"
#include "calibration_file.h"
#include "command_line.h"
#include "input_checks/line_checks.h"
#include "input_checks/shown_text.h"
#include "json_output.h"
#include "shifter/shifter_models.h"
#include "text_table.h"
#include "verified_write.h"

using namespace protocol;

namespace {

// One row of name and number for each line, in the order of LINE_DEFINITIONS. The definition's
// member pointer picks the field, so a line added to that table shows up here without a change.
std::vector<QStringList> lineFields(const LinePositions& lines) {
    std::vector<QStringList> fields;
    for (const LineDefinition& definition : LINE_DEFINITIONS)
        fields.push_back(
            {QLatin1String(definition.name), QString::number(lines.*definition.member)});
    return fields;
}

// The model as JSON: its name, or "unknown", and its code; none when the adapter did not say.
QJsonObject modelJson(std::optional<std::uint8_t> code) {
    // A code that belongs to no known model and a missing code both give the name "unknown";
    // modelCode tells them apart, as it is the number in the first case and null in the second.
    const ShifterModel* model = code ? findShifterModel(*code) : nullptr;
    return {
        {QStringLiteral("model"), model ? QLatin1String(model->name) : QLatin1String("unknown")},
        {QStringLiteral("modelCode"), code ? QJsonValue(*code) : QJsonValue()}};
}

// What a write put on the adapter: JSON, or the sentence `done`.
void printWritten(const Invocation& invocation, const AdapterSession& session,
                  const QString& command, const QJsonObject& wrote, bool verified,
                  const QString& done, QTextStream& out) {
    // Text output uses only `done`, JSON only the other values. `verified` is the caller's word:
    // nothing is checked here, so a caller passes true only after it has read the adapter back.
    if (!invocation.json) {
        out << done << '\n';
        return;
    }
    printJson(outputDocument("write",
                             {{QStringLiteral("command"), command},
                              {QStringLiteral("adapter"), QString::fromStdString(session.path())},
                              {QStringLiteral("wrote"), wrote},
                              {QStringLiteral("verified"), verified}}),
              out);
}

// Opens the adapter and waits for what it stores, as every reading command starts.
ExitCode openAndRead(AdapterSession& session, const Invocation& invocation) {
    // The wait runs only when opening succeeded, and the caller gets the code of the step that
    // failed. The commands that use nothing stored, model and autocal, call open() alone.
    const ExitCode opened = session.open(invocation.adapter);
    return opened == EXIT_OK ? session.awaitStoredValues() : opened;
}

// The values `set` was given, each checked on its own: a known line, an integer, within the
// line's bounds, named once.
struct GivenLines {
    ExitCode code = EXIT_OK;
    std::vector<std::pair<const LineDefinition*, int>> values;
};

// Stops at the first argument that is wrong, reports that one and returns no values, so a caller
// that looks at `code` first never acts on half a list.
GivenLines parseGivenLines(const QStringList& arguments, QTextStream& err) {
    GivenLines given;
    for (const QString& argument : arguments) {
        const qsizetype equals = argument.indexOf(u'=');
        // Covers a missing equals sign (-1) and an empty name, as in "=5" (0). This is a usage
        // error, since the argument has the wrong form; a well-formed argument with a wrong name
        // or value is bad input instead.
        if (equals <= 0) {
            err << "set takes NAME=VALUE, not " << quoted(argument) << '\n';
            return {EXIT_USAGE, {}};
        }
        const QString name = argument.left(equals);
        // Everything after the first equals sign is the value: "left=1=2" gives "1=2", which then
        // fails as a number. An empty value, as in "left=", fails there too.
        const QString text = argument.mid(equals + 1);
        const LineDefinition* line = lineNamed(name.toStdString());
        if (line == nullptr) {
            err << "unknown line " << quoted(name)
                << "; the lines are gear-up, gear-down, left, right, seq-up, seq-down\n";
            return {EXIT_BAD_INPUT, {}};
        }
        bool isNumber = false;
        // Read as 64 bits, so that a number too large for an int, such as 5000000000, still counts
        // as an integer and goes on to the bounds check instead of being called no integer.
        const long long value = text.toLongLong(&isNumber);
        if (!isNumber) {
            err << "line " << quoted(name) << ": " << quoted(text) << " is not an integer\n";
            return {EXIT_BAD_INPUT, {}};
        }
        if (const QString problem = boundsProblem(*line, value); !problem.isEmpty()) {
            err << problem << '\n';
            return {EXIT_BAD_INPUT, {}};
        }
        // Definitions are compared by address, so the name decides and not the value: "left=300
        // left=300" is refused as well.
        for (const auto& earlier : given.values)
            if (earlier.first == line) {
                err << "line " << quoted(name) << " is given twice\n";
                return {EXIT_BAD_INPUT, {}};
            }
        // The narrowing to int relies on boundsProblem() having passed the value just above.
        given.values.emplace_back(line, static_cast<int>(value));
    }
    return given;
}

void printPlanJson(const std::vector<PlannedReport>& plan, QTextStream& out) {
    QJsonArray reports;
    for (const PlannedReport& report : plan)
        reports.append(QJsonObject{{QStringLiteral("bytes"), bytesText(report.bytes)},
                                   {QStringLiteral("writes"), report.description}});
    QJsonArray reads;
    // The read requests are built from the sequence's own steps to be shown, not sent, so the plan
    // follows any change to that sequence.
    for (const SequenceStep& step : readBackSequence().steps) reads.append(bytesText(step.build()));
    printJson(outputDocument("plan", {{QStringLiteral("gapMs"), ReportSender::REPORT_GAP_MS},
                                      {QStringLiteral("reports"), reports},
                                      {QStringLiteral("thenRead"), reads}}),
              out);
}

void printPlan(const std::vector<PlannedReport>& plan, QTextStream& out) {
    out << "would send, " << ReportSender::REPORT_GAP_MS << " ms apart:\n";
    // The bytes are padded to 18 characters so that the descriptions line up: a text of 11
    // characters gets 7 spaces. A longer text is not cut, it only pushes its description to the
    // right.
    for (const PlannedReport& report : plan)
        out << "  " << bytesText(report.bytes).leftJustified(18) << report.description << '\n';
    QStringList reads;
    for (const SequenceStep& step : readBackSequence().steps) reads << bytesText(step.build());
    out << "then read everything back: " << reads.join(QStringLiteral(", ")) << '\n';
}

// A file, or standard input for "-".
CalibrationOrProblem readCalibrationFrom(const QString& path, CliEnvironment& environment) {
    // "-" always means standard input here; a file of that name has to be given as "./-".
    if (path != STANDARD_STREAM) return readCalibrationFile(path);
    // Stands in when the environment has no input stream: readCalibration() then meets an input
    // that ends at once, and its answer is handled like that for any other content.
    QBuffer empty;
    empty.open(QIODevice::ReadOnly);
    return readCalibration(environment.in != nullptr ? *environment.in : empty,
                           QStringLiteral("standard input"));
}

void noteOtherAdapter(const Calibration& calibration, const AdapterIdentity& identity,
                      QTextStream& err) {
    // A different adapter is worth a note but does not stop the load. The "note: " at the start
    // matters: with --json, messagesJson() leaves lines that begin so out of the error text.
    if (calibration.adapter == identity) return;
    err << "note: the file was saved from an adapter with device code "
        << calibration.adapter.deviceCode << " and firmware " << calibration.adapter.firmwareVersion
        << "; this one has device code " << identity.deviceCode << " and firmware "
        << identity.firmwareVersion << '\n';
}

}  // namespace

ExitCode runList(const Invocation& invocation, CliEnvironment& environment) {
    const std::vector<ListedAdapter> adapters = listAdapters(environment.hid, true);
    // Finding no adapter is a failure of its own, also with --json: no document with an empty list
    // is printed, and a script can go by the exit code.
    if (adapters.empty()) {
        environment.err << "no adapter (USB 16c0:0482) found; shifterctl doctor tells why\n";
        return EXIT_NO_ADAPTER;
    }
    if (!invocation.json) {
        printAdapters(adapters, environment.out);
        return EXIT_OK;
    }
    // canOpen has three states: true, false, and null when `openable` holds no answer.
    QJsonArray listed;
    for (const ListedAdapter& adapter : adapters)
        listed.append(QJsonObject{
            {QStringLiteral("path"), QString::fromStdString(adapter.info.path)},
            {QStringLiteral("serial"), QString::fromStdString(adapter.info.serialNumber)},
            {QStringLiteral("product"), QString::fromStdString(adapter.info.product)},
            {QStringLiteral("canOpen"),
             adapter.openable ? QJsonValue(*adapter.openable) : QJsonValue()},
            {QStringLiteral("openError"), QString::fromStdString(adapter.openError)},
        });
    printJson(outputDocument("list", {{QStringLiteral("adapters"), listed}}), environment.out);
    return EXIT_OK;
}

ExitCode runInfo(const Invocation& invocation, CliEnvironment& environment) {
    AdapterSession session(environment);
    if (const ExitCode code = openAndRead(session, invocation); code != EXIT_OK) return code;
    const AdapterValues values = session.values();
    if (invocation.json) {
        // Starts from the two model fields and adds the rest. QJsonObject keeps its keys sorted,
        // so the order of these inserts does not show in the output.
        QJsonObject info = modelJson(values.model);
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
    // The rows come from a temporary vector that lives until the loop ends, so they can be moved
    // out of it.
    for (auto& field : lineFields(values.lines)) fields.push_back(std::move(field));
    environment.out << alignedColumns(fields);
    return EXIT_OK;
}

// Reads as runInfo() does but leaves out the path and the identity, so the output holds only what
// the adapter stores.
ExitCode runRead(const Invocation& invocation, CliEnvironment& environment) {
    AdapterSession session(environment);
    if (const ExitCode code = openAndRead(session, invocation); code != EXIT_OK) return code;
    const AdapterValues values = session.values();
    if (invocation.json) {
        QJsonObject read = modelJson(values.model);
        read.insert(QStringLiteral("lines"), linesJson(values.lines));
        printJson(outputDocument("read", read), environment.out);
        return EXIT_OK;
    }
    std::vector<QStringList> fields{{QStringLiteral("model"), modelName(values.model)}};
    for (auto& field : lineFields(values.lines)) fields.push_back(std::move(field));
    environment.out << alignedColumns(fields);
    return EXIT_OK;
}

ExitCode runSet(const Invocation& invocation, CliEnvironment& environment) {
    // Parsed before the session exists, so a mistyped argument ends the command with the adapter
    // untouched.
    const GivenLines given = parseGivenLines(invocation.arguments, environment.err);
    if (given.code != EXIT_OK) return given.code;

    AdapterSession session(environment);
    if (const ExitCode code = openAndRead(session, invocation); code != EXIT_OK) return code;
    // The given values are laid over the stored ones, because the gaps have to hold against
    // neighbours that were not named. All are put in before the check, so two neighbours can move
    // together: with left 300 and right 500 stored, "left=600 right=800" is judged as 600 against
    // 800, not 600 against the old 500.
    LinePositions wanted = session.values().lines;
    QStringList names;
    for (const auto& [line, value] : given.values) {
        wanted.*line->member = static_cast<std::uint16_t>(value);
        names << QLatin1String(line->name);
    }
    // The predicate tells gapProblems() which lines this command changes, while `wanted` holds all
    // of them.
    const QStringList tooClose = gapProblems(wanted, [&](const LineDefinition& line) {
        return names.contains(QLatin1String(line.name));
    });
    if (!tooClose.isEmpty()) {
        for (const QString& problem : tooClose) environment.err << problem << '\n';
        environment.err << "nothing was written\n";
        return EXIT_BAD_INPUT;
    }
    // Reports are made from the names given, but `wanted` goes along whole as the lines to expect.
    // The last value is the expected model, left empty because set does not write one.
    if (const ExitCode code = writeAndVerify(
            session, {QStringLiteral("set"), lineReports(wanted, names), wanted, std::nullopt},
            invocation, environment);
        code != EXIT_OK)
        return code;
    // Lists only the lines that were named, not the stored ones that `wanted` also holds.
    QJsonObject wrote;
    for (const auto& [line, value] : given.values) wrote.insert(QLatin1String(line->name), value);
    printWritten(invocation, session, QStringLiteral("set"), wrote, true,
                 QStringLiteral("wrote and verified ") + names.join(QStringLiteral(", ")),
                 environment.out);
    return EXIT_OK;
}

ExitCode runModel(const Invocation& invocation, CliEnvironment& environment) {
    // front() needs at least one argument; the command's row asks for exactly one, and parse()
    // refuses the line otherwise.
    const QString name = invocation.arguments.front();
    const ShifterModel* model = findShifterModel(name.toStdString());
    if (model == nullptr) {
        environment.err << "unknown model " << quoted(name) << "; the models are g25, g27, g29\n";
        return EXIT_BAD_INPUT;
    }
    AdapterSession session(environment);
    if (const ExitCode code = session.open(invocation.adapter); code != EXIT_OK) return code;
    // ReadAfter::Model asks for the model after the write, so the values taken next are the ones
    // to compare with what was sent.
    if (const ExitCode code = session.send({modelReport(model->code)}, ReadAfter::Model);
        code != EXIT_OK)
        return code;
    const AdapterValues values = session.values();
    // A send that went well does not prove that the model was taken. If g27 was written and g25
    // comes back, the command names both and fails, and no result is printed.
    if (values.model != model->code) {
        environment.err << "model: wrote " << model->name << ", read back "
                        << modelName(values.model) << '\n';
        return EXIT_NO_ANSWER;
    }
    printWritten(invocation, session, QStringLiteral("model"),
                 {{QStringLiteral("model"), QLatin1String(model->name)}}, true,
                 QStringLiteral("the adapter's model is ") + QLatin1String(model->name),
                 environment.out);
    return EXIT_OK;
}

ExitCode runAutocal(const Invocation& invocation, CliEnvironment& environment) {
    AdapterSession session(environment);
    if (const ExitCode code = session.open(invocation.adapter); code != EXIT_OK) return code;
    // Nothing is read back, so EXIT_OK here speaks for the sending alone, and the JSON result
    // below says `verified` false.
    if (const ExitCode code = session.send({autoCalibrationReport()}, ReadAfter::Nothing);
        code != EXIT_OK)
        return code;
    // The adapter does not say whether the setting took; it shows at the next connection.
    printWritten(invocation, session, QStringLiteral("autocal"),
                 {{QStringLiteral("autoCalibration"), true}}, false,
                 QStringLiteral("automatic calibration is on: after the adapter is next connected "
                                "to USB, shift into 1st gear and then into 6th"),
                 environment.out);
    return EXIT_OK;
}

ExitCode runSave(const Invocation& invocation, CliEnvironment& environment) {
    const QString path = invocation.arguments.front();
    const bool toStandardOutput = path == STANDARD_STREAM;
    // Asked before the adapter is opened, so that a destination that cannot be used is reported
    // without a read. It does not replace the check of the write itself: writeFileAtomically()
    // gets the path and `force` again and can still report a problem.
    if (const QString problem =
            toStandardOutput ? QString() : saveDestinationProblem(path, invocation.force);
        !problem.isEmpty()) {
        environment.err << problem << "\nnothing was read from the adapter\n";
        return EXIT_BAD_INPUT;
    }
    AdapterSession session(environment);
    if (const ExitCode code = openAndRead(session, invocation); code != EXIT_OK) return code;
    // Taken into a value of its own before close(), so the file is written with the adapter
    // already released. The messages below still ask the session for its path, so close() must
    // leave that in place.
    const Calibration calibration = calibrationOf(session);
    session.close();
    // Standard output takes the file as a whole at once; there is nothing to replace.
    if (toStandardOutput) environment.out << calibrationJson(calibration);
    if (const QString problem =
            toStandardOutput
                ? QString()
                : writeFileAtomically(path, calibrationJson(calibration), invocation.force);
        !problem.isEmpty()) {
        environment.err << problem << '\n';
        return EXIT_BAD_INPUT;
    }
    // The file is written with the values as they were read, even those that load would refuse;
    // the user is told, and the exit code stays EXIT_OK.
    for (const QString& problem : refusedValues(calibration.lines))
        environment.err << "note: " << problem
                        << "; load will refuse this file until it is fixed\n";
    if (!findShifterModel(calibration.model))
        environment.err << "note: the adapter's model code " << calibration.model
                        << " is no shifter model; the file keeps it, and load leaves the "
                           "adapter's model as it is\n";
    // Standard output already holds the calibration's JSON. A closing sentence or a second
    // document after it, even with --json, would spoil what the user pipes into a file.
    if (toStandardOutput) return EXIT_OK;
    if (invocation.json)
        printJson(outputDocument(
                      "save", {{QStringLiteral("adapter"), QString::fromStdString(session.path())},
                               {QStringLiteral("file"), path}}),
                  environment.out);
    else
        environment.out << "saved the calibration of " << QString::fromStdString(session.path())
                        << " to " << printable(path) << '\n';
    return EXIT_OK;
}

ExitCode runLoad(const Invocation& invocation, CliEnvironment& environment) {
    const QString path = invocation.arguments.front();
    // The file is read and checked in full before any session exists, so a bad file leaves the
    // adapter as it was.
    const CalibrationOrProblem file = readCalibrationFrom(path, environment);
    if (!file.calibration) {
        environment.err << file.problem << "\nnothing was sent\n";
        return EXIT_BAD_INPUT;
    }
    const Calibration& calibration = *file.calibration;
    // Decided once and used for the note, the plan, the expected model and the result, which must
    // agree: a model that was not sent must not be expected back or reported as written.
    const bool writesModel = findShifterModel(calibration.model) != nullptr;
    if (!writesModel)
        environment.err << "note: the file's model code " << calibration.model
                        << " is no shifter model; the adapter's model is left as it is\n";
    // The model's report comes first, when there is one, then those of the lines. The dry run
    // prints this same list that a real load sends, so the two cannot drift apart.
    std::vector<PlannedReport> plan;
    if (writesModel) plan.push_back(modelReport(calibration.model));
    for (PlannedReport& report : allLineReports(calibration.lines))
        plan.push_back(std::move(report));
    // Returns before a session is made, so a plan can be shown with no adapter connected. Both
    // printers have the same signature, which lets the condition choose between them.
    if (invocation.dryRun) {
        (invocation.json ? printPlanJson : printPlan)(plan, environment.out);
        return EXIT_OK;
    }

    AdapterSession session(environment);
    if (const ExitCode code = openAndRead(session, invocation); code != EXIT_OK) return code;
    // Needs the identity of the opened adapter, so it cannot come earlier; it stands before the
    // write so that the note precedes any problem from it.
    noteOtherAdapter(calibration, session.identity(), environment.err);
    if (const ExitCode code =
            writeAndVerify(session,
                           {QStringLiteral("load"), plan, calibration.lines,
                            writesModel ? std::optional(calibration.model) : std::nullopt},
                           invocation, environment);
        code != EXIT_OK)
        return code;
    QJsonObject wrote = linesJson(calibration.lines);
    if (writesModel) wrote.insert(QStringLiteral("model"), modelName(calibration.model));
    // Both texts go into one arg() call, which fills the places in a single pass. With two calls,
    // a file named "a%2.json" would have the adapter's path put into its name.
    printWritten(
        invocation, session, QStringLiteral("load"), wrote, true,
        QStringLiteral("loaded %1 into %2 and verified it")
            .arg(path == STANDARD_STREAM ? QStringLiteral("standard input") : printable(path),
                 QString::fromStdString(session.path())),
        environment.out);
    return EXIT_OK;
}

// Opens no session, since it has to work when the adapter cannot be opened; it looks through
// environment.system, and the exit code is the one runDoctor() returns.
ExitCode runDoctorCommand(const Invocation& invocation, CliEnvironment& environment) {
    return runDoctor(environment.system, environment.out, invocation.json);
}
