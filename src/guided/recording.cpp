/*
 * Turns a guided calibration's samples into a small JSON document and back. Writing walks
 * HELD_POSITIONS, so positions come out in the table's order. Reading passes one JsonChecker down
 * through the model, position, sample and coordinate checks, which report to it and hand back
 * whatever they could take; parseRecording consults it at the end and gives no recording if a
 * check failed. The file and device readers share one size limit and one parsing step.
 */
#include "recording.h"

#include <QJsonArray>
#include <QJsonObject>

#include "input_checks/checked_json.h"
#include "input_checks/shown_text.h"
#include "shifter/shifter_models.h"

namespace {

// A full recording at its largest number of samples, written as recordingJson writes it.
constexpr qint64 MAX_FILE_SIZE = 2 * 1024 * 1024;

constexpr int PLOT_MIN = 0;

const QString FORMAT = QStringLiteral("format");
const QString VERSION = QStringLiteral("version");
const QString MODEL = QStringLiteral("model");
const QString POSITIONS = QStringLiteral("positions");

// Null means that no known model was found. checkPositions still runs then, so it has to accept a
// null model.
const ShifterModel* checkModel(const QJsonObject& document, JsonChecker& check) {
    const std::optional<QString> name = check.string(document, MODEL, QStringLiteral("model"));
    if (!name) return nullptr;
    const ShifterModel* model = findShifterModel(name->toStdString());
    if (model == nullptr)
        check.fail(QStringLiteral("model %1 is not one of G25, G27, G29").arg(quoted(*name)));
    return model;
}

std::optional<int> checkCoordinate(const QJsonValue& value, const QString& what,
                                   JsonChecker& check) {
    // The range is tested while the number is still a long long, so the narrowing to int below
    // cannot change it. Both ends are allowed: 0 and 1023 pass, 1024 fails.
    const std::optional<long long> number = wholeNumber(value);
    if (!number || *number < PLOT_MIN || *number > HELD_SAMPLE_MAX) {
        check.fail(QStringLiteral("%1: %2 is not an integer within %3..%4")
                       .arg(what, describeJsonValue(value))
                       .arg(PLOT_MIN)
                       .arg(HELD_SAMPLE_MAX));
        return std::nullopt;
    }
    return static_cast<int>(*number);
}

std::vector<HeldSample> checkSamples(const QJsonValue& list, const QString& key,
                                     JsonChecker& check) {
    const QString what = QStringLiteral("position %1").arg(quoted(key));
    if (!list.isArray()) {
        check.fail(QStringLiteral("%1: %2 is not a list").arg(what, describeJsonValue(list)));
        return {};
    }
    const QJsonArray samples = list.toArray();
    // Comes before the loop, so an oversized list is refused before any HeldSample is built: 10000
    // samples pass, 10001 do not.
    if (static_cast<std::size_t>(samples.size()) > MAX_RECORDED_SAMPLES) {
        check.fail(QStringLiteral("%1: %2 samples are more than %3")
                       .arg(what)
                       .arg(samples.size())
                       .arg(MAX_RECORDED_SAMPLES));
        return {};
    }
    // An empty list goes through without a failure and gives no samples, the same as a position
    // skipped.
    std::vector<HeldSample> taken;
    for (qsizetype i = 0; i < samples.size() && check.ok(); ++i) {
        const QString sampleWhat = QStringLiteral("%1, sample %2").arg(what).arg(i + 1);
        // Qt gives an empty array for a value that is not one, so the size test catches it too,
        // and pair.at() below only sees exactly two elements.
        const QJsonArray pair = samples.at(i).toArray();
        if (!samples.at(i).isArray() || pair.size() != 2) {
            check.fail(QStringLiteral("%1: %2 is not an [x, y] pair")
                           .arg(sampleWhat, describeJsonValue(samples.at(i))));
            break;
        }
        const std::optional<int> x = checkCoordinate(pair.at(0), sampleWhat + " x", check);
        const std::optional<int> y = checkCoordinate(pair.at(1), sampleWhat + " y", check);
        // A sample goes in whole or not at all; y is checked even when x failed, and the loop
        // condition then ends the list.
        if (x && y) taken.push_back({*x, *y});
    }
    return taken;
}

PositionSamples checkPositions(const QJsonObject& document, const ShifterModel* model,
                               JsonChecker& check) {
    const std::optional<QJsonObject> positions =
        check.object(document, POSITIONS, QStringLiteral("positions"));
    PositionSamples samples;
    if (!positions) return samples;
    for (const QString& key : positions->keys()) {
        const std::optional<HeldPosition> position = findHeldPosition(key.toStdString());
        if (!position) {
            check.fail(QStringLiteral("unknown position %1").arg(quoted(key)));
            break;
        }
        // Without a known model there is nothing to hold a sequential position against, so this
        // test is skipped and the samples are still checked.
        if (definitionOf(*position).sequential && model != nullptr && !model->hasSequentialLines) {
            check.fail(QStringLiteral("position %1: a %2 has no sequential mode")
                           .arg(quoted(key), QLatin1String(model->name)));
            break;
        }
        samplesOf(samples, *position) = checkSamples(positions->value(key), key, check);
    }
    return samples;
}

}  // namespace

QByteArray recordingJson(const Recording& recording) {
    // Written by hand rather than by QJsonDocument, which would put every coordinate on a line
    // of its own; every name here is one of the tables' and needs no escaping.
    const ShifterModel* model = findShifterModel(recording.model);
    QByteArray json = "{\n    \"format\": \"" + QByteArray(RECORDING_FORMAT) +
                      "\",\n    \"version\": " + QByteArray::number(RECORDING_VERSION) +
                      ",\n    \"model\": \"" + QByteArray(model ? model->name : "") +
                      "\",\n    \"positions\": {";
    const char* separator = "\n";
    for (const HeldPositionDefinition& definition : HELD_POSITIONS) {
        const std::vector<HeldSample>& samples = samplesOf(recording.samples, definition.position);
        // Skipping before the separator is used keeps the commas right whichever positions are
        // empty: the first one written follows a bare newline, the later ones a comma.
        if (samples.empty()) continue;
        json += separator + QByteArray("        \"") + definition.key + "\": [";
        // Neutral with samples (512, 500) and (513, 500) becomes "neutral": [[512, 500], [513,
        // 500]].
        for (std::size_t i = 0; i < samples.size(); ++i)
            json += (i == 0 ? "[" : ", [") + QByteArray::number(samples[i].x) + ", " +
                    QByteArray::number(samples[i].y) + "]";
        json += "]";
        separator = ",\n";
    }
    json += "\n    }\n}\n";
    return json;
}

Result<Recording> parseRecording(const QByteArray& json) {
    const Result<QJsonObject> document = parseJsonObject(json);
    if (!document) return document.problem();
    const QJsonObject& root = *document;

    JsonChecker check;
    check.formatAndVersion(root, RECORDING_FORMAT,
                           QStringLiteral("a guided calibration's recording"), RECORDING_VERSION);
    check.onlyKnownFields(root, {FORMAT, VERSION, MODEL, POSITIONS}, {});
    Recording recording;
    const ShifterModel* model = checkModel(root, check);
    // The 0 only fills the field when the model is unknown; the failed check below keeps such a
    // recording from the caller.
    recording.model = model ? model->code : 0;
    recording.samples = checkPositions(root, model, check);
    if (!check.ok()) return Problem{check.problem()};
    return recording;
}

namespace {

const QString WHAT = QStringLiteral("a guided calibration's recording");

// A read problem passes on unchanged, as the reader was itself given the path or name.
// parseRecording sees bytes only, so its problems get the name put in front here.
Result<Recording> parseRead(const Result<QByteArray>& file, const QString& shownName) {
    if (!file) return file.problem();
    Result<Recording> read = parseRecording(*file);
    if (!read) return Problem{shownName + QStringLiteral(": ") + read.problem().text};
    return read;
}

}  // namespace

Result<Recording> readRecordingFile(const QString& path) {
    return parseRead(readBoundedFile(path, MAX_FILE_SIZE, WHAT), printable(path));
}

Result<Recording> readRecording(QIODevice& source, const QString& shownName) {
    return parseRead(readBounded(source, shownName, MAX_FILE_SIZE, WHAT), shownName);
}
