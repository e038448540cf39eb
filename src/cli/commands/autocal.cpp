// shifterctl autocal: turns on the adapter's automatic calibration.

#include "command_output.h"
#include "commands.h"
#include "session/write_plan.h"

ExitCode runAutocal(const Invocation& invocation, CliEnvironment& environment) {
    AdapterSession session(environment);
    if (const ExitCode code = printedOutcome(session.open(invocation.adapter()), environment.err);
        code != EXIT_OK)
        return code;
    if (const ExitCode code = printedOutcome(
            session.send({autoCalibrationReport()}, ReadAfter::Nothing), environment.err);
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
