// shifterctl save FILE: reads everything the adapter stores into a calibration file.

#include "cli/json_output.h"
#include "command_output.h"
#include "commands.h"
#include "input_checks/line_checks.h"
#include "input_checks/shown_text.h"
#include "session/atomic_file.h"
#include "session/calibration_file.h"
#include "session/verified_write.h"
#include "shifter/shifter_models.h"

// Checks the destination, reads the adapter, writes the file and then prints its notes, in that
// order, so that a bad path is refused before the adapter is opened.
ExitCode runSave(const Invocation& invocation, CliEnvironment& environment) {
    const QString path = invocation.arguments.front();
    const bool toStandardOutput = path == STANDARD_STREAM;
    // Standard output has no path to check, so it counts as a good destination. The same empty
    // Result stands for success at the write below.
    if (const Result<> destination =
            toStandardOutput ? Result<>() : checkSaveDestination(path, invocation.force);
        !destination) {
        environment.err << destination.problem().text << "\nnothing was read from the adapter\n";
        return EXIT_BAD_INPUT;
    }
    AdapterSession session(environment);
    if (const ExitCode code = printedOutcome(openAndRead(session, invocation), environment.err);
        code != EXIT_OK)
        return code;
    // The values are copied into the calibration here, before close(), and the adapter is not
    // needed while the file is written.
    const Calibration calibration = calibrationOf(session, environment.program);
    session.close();
    // Standard output takes the file as a whole at once; there is nothing to replace.
    if (toStandardOutput) environment.out << calibrationJson(calibration);
    // This can still fail although the destination was checked at the start, since the file system
    // may have changed during the read.
    if (const ExitCode code = printedOutcome(
            toStandardOutput
                ? Result<>()
                : writeFileAtomically(path, calibrationJson(calibration), invocation.force),
            environment.err);
        code != EXIT_OK)
        return code;
    // The notes follow the write and leave the exit code alone: the values are saved as the
    // adapter holds them, even those that load would refuse.
    for (const QString& problem : refusedValues(calibration.lines))
        environment.err << "note: " << problem
                        << "; load will refuse this file until it is fixed\n";
    if (!findShifterModel(calibration.model))
        environment.err << "note: the adapter's model code " << calibration.model
                        << " is no shifter model; the file keeps it, and load leaves the "
                           "adapter's model as it is\n";
    // Standard output already holds the calibration itself. A closing message or a second JSON
    // document after it would spoil the file for whoever reads it.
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
