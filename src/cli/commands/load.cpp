// shifterctl load FILE: checks a calibration file, then writes it through the verified write, or
// with --dry-run shows the reports it would send.

#include <QJsonArray>
#include <QJsonObject>
#include <utility>
#include <vector>

#include "adapter/requests.h"
#include "cli/json_output.h"
#include "command_output.h"
#include "commands.h"
#include "input_checks/shown_text.h"
#include "session/calibration_file.h"
#include "session/verified_write.h"

using namespace protocol;

namespace {

// Lists the reports in the order they would be sent, then the requests that would read the values
// back. The parameters are the same as printPlan's, which lets runLoad choose between the two in
// one expression.
void printPlanJson(const std::vector<PlannedReport>& plan, QTextStream& out) {
    QJsonArray reports;
    for (const PlannedReport& report : plan)
        reports.append(QJsonObject{{QStringLiteral("bytes"), bytesText(report.bytes)},
                                   {QStringLiteral("writes"), report.description}});
    QJsonArray reads;
    // build() gives the request's bytes without a session, so the plan can be shown with no
    // adapter connected.
    for (const SequenceStep& step : readBackSequence().steps) reads.append(bytesText(step.build()));
    printJson(outputDocument("plan", {{QStringLiteral("gapMs"), ReportSender::REPORT_GAP_MS},
                                      {QStringLiteral("reports"), reports},
                                      {QStringLiteral("thenRead"), reads}}),
              out);
}

void printPlan(const std::vector<PlannedReport>& plan, QTextStream& out) {
    out << "would send, " << ReportSender::REPORT_GAP_MS << " ms apart:\n";
    // Padding to 18 characters puts the descriptions in one column. A longer byte text is not cut;
    // it pushes its description to the right.
    for (const PlannedReport& report : plan)
        out << "  " << bytesText(report.bytes).leftJustified(18) << report.description << '\n';
    QStringList reads;
    for (const SequenceStep& step : readBackSequence().steps) reads << bytesText(step.build());
    out << "then read everything back: " << reads.join(QStringLiteral(", ")) << '\n';
}

// A file, or standard input for "-".
Result<Calibration> readCalibrationFrom(const QString& path, CliEnvironment& environment) {
    // Both sources end in the same Result, so runLoad needs a single check for a missing file,
    // unreadable content or an absent standard input.
    if (path != STANDARD_STREAM) return readCalibrationFile(path);
    const Result<QIODevice*> input = standardInputFile(environment);
    if (!input) return input.problem();
    return readCalibration(**input, QStringLiteral("standard input"));
}

// Says that the file comes from an adapter with another identity. It is a note and no refusal: the
// load goes on either way.
void noteOtherAdapter(const Calibration& calibration, const AdapterIdentity& identity,
                      QTextStream& err) {
    if (calibration.adapter == identity) return;
    err << "note: the file was saved from an adapter with device code "
        << calibration.adapter.deviceCode << " and firmware " << calibration.adapter.firmwareVersion
        << "; this one has device code " << identity.deviceCode << " and firmware "
        << identity.firmwareVersion << '\n';
}

}  // namespace

ExitCode runLoad(const Invocation& invocation, CliEnvironment& environment) {
    const QString path = invocation.arguments.front();
    const Result<Calibration> file = readCalibrationFrom(path, environment);
    // This check comes before a session exists, which is what makes "nothing was sent" true for
    // each failure of the input.
    if (!file) {
        environment.err << file.problem().text << "\nnothing was sent\n";
        return EXIT_BAD_INPUT;
    }
    const Calibration& calibration = *file;
    // The dry run prints the reports of this object and writeAndVerify is given the same object,
    // so the plan shown is the plan carried out.
    const VerifiedWrite loading = loadingOf(calibration);
    // At most one of the two notes is printed. A snapshot with an unknown model code gets the
    // first one only.
    if (!calibration.keptBefore.isEmpty())
        environment.err << "note: this is the snapshot of what an adapter held before "
                        << calibration.keptBefore << "; its values are written back as they were\n";
    else if (!loading.model)
        environment.err << "note: the file's model code " << calibration.model
                        << " is no shifter model; the adapter's model is left as it is\n";
    const std::vector<PlannedReport>& plan = loading.reports;
    // Both functions have the same signature, so the conditional yields a pointer to one of them.
    // The return below comes before the session is made, so a dry run opens no adapter.
    if (invocation.dryRun) {
        (invocation.json ? printPlanJson : printPlan)(plan, environment.out);
        return EXIT_OK;
    }

    AdapterSession session(environment);
    if (const ExitCode code = printedOutcome(openAndRead(session, invocation), environment.err);
        code != EXIT_OK)
        return code;
    // The identity is known once openAndRead has succeeded, and the note has to be out before the
    // write begins.
    noteOtherAdapter(calibration, session.identity(), environment.err);
    if (const ExitCode code = printedOutcome(
            writeAndVerify(session, loading, invocation.adapter(), environment), environment.err);
        code != EXIT_OK)
        return code;
    QJsonObject wrote = linesJson(calibration.lines);
    // The model is listed as written only if the write included one; a file whose model code was
    // passed over reports its lines alone.
    if (loading.model) wrote.insert(QStringLiteral("model"), modelName(calibration.model));
    printWritten(
        invocation, session, QStringLiteral("load"), wrote, true,
        QStringLiteral("loaded %1 into %2 and verified it")
            .arg(path == STANDARD_STREAM ? QStringLiteral("standard input") : printable(path),
                 QString::fromStdString(session.path())),
        environment.out);
    return EXIT_OK;
}
