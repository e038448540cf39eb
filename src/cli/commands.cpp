#include "commands.h"

#include <QDateTime>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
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
#include "shifter/shifter_inputs.h"
#include "shifter/shifter_models.h"
#include "text_table.h"
#include "verified_write.h"

using namespace protocol;

namespace {

// How often a running monitor asks whether the adapter is still plugged in, as the window's
// watchdog does.
constexpr int PLUGGED_IN_CHECK_MS = 500;

std::vector<QStringList> lineFields(const LinePositions& lines) {
    std::vector<QStringList> fields;
    for (const LineDefinition& definition : LINE_DEFINITIONS)
        fields.push_back(
            {QLatin1String(definition.name), QString::number(lines.*definition.member)});
    return fields;
}

QJsonObject linesJson(const LinePositions& lines) {
    QJsonObject object;
    for (const LineDefinition& definition : LINE_DEFINITIONS)
        object.insert(QLatin1String(definition.name), lines.*definition.member);
    return object;
}

// Opens the adapter and waits for what it stores, as every reading command starts.
ExitCode openAndRead(AdapterSession& session, const Invocation& invocation) {
    const ExitCode opened = session.open(invocation.devicePath);
    return opened == EXIT_OK ? session.awaitStoredValues() : opened;
}

// One line per input report: the stick position, the gear, the pressed buttons and the hat.
QString monitorLine(const AdapterState& state, bool json) {
    const std::optional<int> gear = shifter_inputs::gear(state.currentGear);
    const std::vector<int> buttons =
        shifter_inputs::pressedButtons(state.reportBuffer6, state.reportBuffer7);
    const shifter_inputs::HatDirection* direction =
        shifter_inputs::hatDirection(state.reportBuffer7);
    const char* hat = direction ? direction->name : nullptr;
    if (json) {
        QJsonArray pressed;
        for (const int button : buttons) pressed.append(button);
        const QJsonObject sample{
            {QStringLiteral("x"), state.AXISX},
            {QStringLiteral("y"), state.AXISY},
            {QStringLiteral("gear"), gear ? QJsonValue(*gear) : QJsonValue()},
            {QStringLiteral("buttons"), pressed},
            {QStringLiteral("hat"), hat ? QJsonValue(QLatin1String(hat)) : QJsonValue()},
        };
        return QString::fromUtf8(QJsonDocument(sample).toJson(QJsonDocument::Compact));
    }
    QStringList pressed;
    for (const int button : buttons) pressed << QString::number(button);
    return QStringLiteral("x=%1 y=%2 gear=%3 buttons=%4 hat=%5")
        .arg(state.AXISX)
        .arg(state.AXISY)
        .arg(gear ? QString::number(*gear) : QStringLiteral("-"),
             pressed.isEmpty() ? QStringLiteral("-") : pressed.join(u','),
             hat ? QLatin1String(hat) : QLatin1String("-"));
}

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
        const LineDefinition* line = findLine(name.toStdString());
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
        if (const QString problem = boundsProblem(*line, value); !problem.isEmpty()) {
            err << problem << '\n';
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

void printPlan(const std::vector<PlannedReport>& plan, QTextStream& out) {
    out << "would send, " << ReportSender::REPORT_GAP_MS << " ms apart:\n";
    for (const PlannedReport& report : plan)
        out << "  " << bytesText(report.bytes).leftJustified(18) << report.description << '\n';
    QStringList reads;
    for (const SequenceStep& step : readBackSequence().steps) reads << bytesText(step.build());
    out << "then read everything back: " << reads.join(QStringLiteral(", ")) << '\n';
}

void noteOtherAdapter(const Calibration& calibration, const AdapterIdentity& identity,
                      QTextStream& err) {
    if (calibration.adapter == identity) return;
    err << "note: the file was saved from an adapter with device code "
        << calibration.adapter.deviceCode << " and firmware " << calibration.adapter.firmwareVersion
        << "; this one has device code " << identity.deviceCode << " and firmware "
        << identity.firmwareVersion << '\n';
}

}  // namespace

ExitCode runList(const Invocation&, CliEnvironment& environment) {
    const std::vector<ListedAdapter> adapters = listAdapters(environment.hid, true);
    if (adapters.empty()) {
        environment.err << "no adapter (USB 16c0:0482) found; shifterctl doctor tells why\n";
        return EXIT_NO_ADAPTER;
    }
    printAdapters(adapters, environment.out);
    return EXIT_OK;
}

ExitCode runInfo(const Invocation& invocation, CliEnvironment& environment) {
    AdapterSession session(environment);
    if (const ExitCode code = openAndRead(session, invocation); code != EXIT_OK) return code;
    const AdapterValues values = session.values();
    std::vector<QStringList> fields{
        {QStringLiteral("adapter"), QString::fromStdString(session.path())},
        {QStringLiteral("device code"), QString::number(session.identity().deviceCode)},
        {QStringLiteral("firmware"), QString::number(session.identity().firmwareVersion)},
        {QStringLiteral("model"), modelName(values.model)},
    };
    for (auto& field : lineFields(values.lines)) fields.push_back(std::move(field));
    environment.out << alignedColumns(fields);
    return EXIT_OK;
}

ExitCode runRead(const Invocation& invocation, CliEnvironment& environment) {
    AdapterSession session(environment);
    if (const ExitCode code = openAndRead(session, invocation); code != EXIT_OK) return code;
    const AdapterValues values = session.values();
    if (invocation.json) {
        const ShifterModel* model = findShifterModel(values.model.value_or(0));
        const QJsonObject read{{QStringLiteral("model"),
                                model ? QLatin1String(model->name) : QLatin1String("unknown")},
                               {QStringLiteral("modelCode"), values.model.value_or(0)},
                               {QStringLiteral("lines"), linesJson(values.lines)}};
        environment.out << QJsonDocument(read).toJson(QJsonDocument::Indented);
        return EXIT_OK;
    }
    std::vector<QStringList> fields{{QStringLiteral("model"), modelName(values.model)}};
    for (auto& field : lineFields(values.lines)) fields.push_back(std::move(field));
    environment.out << alignedColumns(fields);
    return EXIT_OK;
}

ExitCode runMonitor(const Invocation& invocation, CliEnvironment& environment) {
    AdapterSession session(environment);
    AdapterLink& link = session.link();
    // The stick's place is known from the first position report on; until then the state holds
    // the values it starts with, which the adapter never sent.
    bool positionKnown = false;
    const QMetaObject::Connection printing =
        QObject::connect(&link, &AdapterLink::reportHandled, &link, [&](int replyType) {
            positionKnown = positionKnown || replyType == REPLY_POSITION;
            if (positionKnown)
                environment.out << monitorLine(link.state(), invocation.json) << Qt::endl;
        });
    // Listening from the start: Ctrl-C ends the monitor even while the connection's first
    // reports go out.
    QEventLoop loop;
    bool stopped = false;
    if (environment.stop) {
        QObject::connect(environment.stop, &StopRequest::requested, &loop, [&] {
            stopped = true;
            loop.quit();
        });
        environment.stop->setHeard(true);
    }
    const ExitCode opened = session.open(invocation.devicePath);
    if (opened != EXIT_OK || stopped) {
        if (environment.stop) environment.stop->setHeard(false);
        return opened;
    }

    ExitCode code = EXIT_OK;
    QTimer end;
    end.setSingleShot(true);
    QObject::connect(&end, &QTimer::timeout, &loop, &QEventLoop::quit);
    if (invocation.seconds) end.start(*invocation.seconds * 1000);
    QTimer pluggedIn;
    QObject::connect(&pluggedIn, &QTimer::timeout, &loop, [&] {
        if (link.device() != nullptr && link.device()->isPluggedIn()) return;
        environment.err << "the adapter was unplugged\n";
        code = EXIT_NO_ADAPTER;
        loop.quit();
    });
    pluggedIn.start(PLUGGED_IN_CHECK_MS);
    loop.exec();
    if (environment.stop) environment.stop->setHeard(false);
    QObject::disconnect(printing);
    session.close();
    return code;
}

ExitCode runSet(const Invocation& invocation, CliEnvironment& environment) {
    const GivenLines given = parseGivenLines(invocation.arguments, environment.err);
    if (given.code != EXIT_OK) return given.code;

    AdapterSession session(environment);
    if (const ExitCode code = openAndRead(session, invocation); code != EXIT_OK) return code;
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
    if (const ExitCode code = writeAndVerify(
            session, {QStringLiteral("set"), lineReports(wanted, names), wanted, std::nullopt},
            invocation, environment);
        code != EXIT_OK)
        return code;
    environment.out << "wrote and verified " << names.join(QStringLiteral(", ")) << '\n';
    return EXIT_OK;
}

ExitCode runModel(const Invocation& invocation, CliEnvironment& environment) {
    const QString name = invocation.arguments.front();
    const ShifterModel* model = findShifterModel(name.toStdString());
    if (model == nullptr) {
        environment.err << "unknown model " << quoted(name) << "; the models are g25, g27, g29\n";
        return EXIT_BAD_INPUT;
    }
    AdapterSession session(environment);
    if (const ExitCode code = session.open(invocation.devicePath); code != EXIT_OK) return code;
    if (const ExitCode code = session.send({modelReport(model->code)}, ReadAfter::Model);
        code != EXIT_OK)
        return code;
    const AdapterValues values = session.values();
    if (values.model != model->code) {
        environment.err << "model: wrote " << model->name << ", read back "
                        << modelName(values.model) << '\n';
        return EXIT_NO_ANSWER;
    }
    environment.out << "the adapter's model is " << model->name << '\n';
    return EXIT_OK;
}

ExitCode runAutocal(const Invocation& invocation, CliEnvironment& environment) {
    AdapterSession session(environment);
    if (const ExitCode code = session.open(invocation.devicePath); code != EXIT_OK) return code;
    if (const ExitCode code = session.send({autoCalibrationReport()}, ReadAfter::Nothing);
        code != EXIT_OK)
        return code;
    environment.out << "automatic calibration is on: after the adapter is next connected to USB, "
                       "shift into 1st gear and then into 6th\n";
    return EXIT_OK;
}

ExitCode runSave(const Invocation& invocation, CliEnvironment& environment) {
    const QString path = invocation.arguments.front();
    if (const QString problem = saveDestinationProblem(path, invocation.force);
        !problem.isEmpty()) {
        environment.err << problem << "\nnothing was read from the adapter\n";
        return EXIT_BAD_INPUT;
    }
    AdapterSession session(environment);
    if (const ExitCode code = openAndRead(session, invocation); code != EXIT_OK) return code;
    const Calibration calibration = calibrationOf(session);
    session.close();
    if (const QString problem =
            writeFileAtomically(path, calibrationJson(calibration), invocation.force);
        !problem.isEmpty()) {
        environment.err << problem << '\n';
        return EXIT_BAD_INPUT;
    }
    for (const QString& problem : refusedValues(calibration.lines))
        environment.err << "note: " << problem
                        << "; load will refuse this file until it is fixed\n";
    if (!findShifterModel(calibration.model))
        environment.err << "note: the adapter's model code " << calibration.model
                        << " is no shifter model; the file keeps it, and load leaves the "
                           "adapter's model as it is\n";
    environment.out << "saved the calibration of " << QString::fromStdString(session.path())
                    << " to " << printable(path) << '\n';
    return EXIT_OK;
}

ExitCode runLoad(const Invocation& invocation, CliEnvironment& environment) {
    const CalibrationOrProblem file = readCalibrationFile(invocation.arguments.front());
    if (!file.calibration) {
        environment.err << file.problem << "\nnothing was sent\n";
        return EXIT_BAD_INPUT;
    }
    const Calibration& calibration = *file.calibration;
    const bool writesModel = findShifterModel(calibration.model) != nullptr;
    if (!writesModel)
        environment.err << "note: the file's model code " << calibration.model
                        << " is no shifter model; the adapter's model is left as it is\n";
    std::vector<PlannedReport> plan;
    if (writesModel) plan.push_back(modelReport(calibration.model));
    for (PlannedReport& report : allLineReports(calibration.lines))
        plan.push_back(std::move(report));
    if (invocation.dryRun) {
        printPlan(plan, environment.out);
        return EXIT_OK;
    }

    AdapterSession session(environment);
    if (const ExitCode code = openAndRead(session, invocation); code != EXIT_OK) return code;
    noteOtherAdapter(calibration, session.identity(), environment.err);
    if (const ExitCode code =
            writeAndVerify(session,
                           {QStringLiteral("load"), plan, calibration.lines,
                            writesModel ? std::optional(calibration.model) : std::nullopt},
                           invocation, environment);
        code != EXIT_OK)
        return code;
    environment.out << "loaded " << printable(invocation.arguments.front()) << " into "
                    << QString::fromStdString(session.path()) << " and verified it\n";
    return EXIT_OK;
}

ExitCode runDoctorCommand(const Invocation&, CliEnvironment& environment) {
    return runDoctor(environment.system, environment.out);
}
