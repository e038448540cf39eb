// shifterctl model g25|g27|g29: writes the shifter model and reads it back.

#include "command_output.h"
#include "commands.h"
#include "input_checks/shown_text.h"
#include "session/write_plan.h"
#include "shifter/shifter_models.h"

// The name is looked up before the session is made, so an unknown model is refused without opening
// the adapter.
ExitCode runModel(const Invocation& invocation, CliEnvironment& environment) {
    const QString name = invocation.arguments.front();
    const ShifterModel* model = findShifterModel(name.toStdString());
    if (model == nullptr) {
        environment.err << "unknown model " << quoted(name) << "; the models are g25, g27, g29\n";
        return EXIT_BAD_INPUT;
    }
    AdapterSession session(environment);
    if (const ExitCode code = printedOutcome(session.open(invocation.adapter()), environment.err);
        code != EXIT_OK)
        return code;
    // The model is read back in the same send, so the values() taken below show what the adapter
    // holds after the write and not what it held before.
    if (const ExitCode code = printedOutcome(
            session.send({modelReport(model->code)}, ReadAfter::Model), environment.err);
        code != EXIT_OK)
        return code;
    const AdapterValues values = session.values();
    // A send without an error does not yet prove that the adapter took the code, so success is
    // reported only when the code read back equals the one written.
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
