// shifterctl calibrate: the guided calibration. The samples come from the stick (the guided
// capture) or from a recording; the suggestion is worked out by the guided module; this file
// shows it, asks, and writes it through the same verified write as load.

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <algorithm>

#include "cli/json_output.h"
#include "command_output.h"
#include "commands.h"
#include "guided/recording.h"
#include "guided_capture.h"
#include "input_checks/shown_text.h"
#include "input_checks/text_table.h"
#include "session/adapter_session.h"
#include "session/atomic_file.h"
#include "session/verified_write.h"
#include "shifter/shifter_models.h"

namespace {

QString lineName(Line line) {
    return QLatin1String(definitionOf(line).name);
}

// The margins of one position, by line.
std::vector<const Margin*> marginsOf(const Suggestion& suggestion, HeldPosition position) {
    // The pointers lead into suggestion.margins, so the result is usable only while that
    // suggestion lives and its margins stay unchanged.
    std::vector<const Margin*> margins;
    for (const Margin& margin : suggestion.margins)
        if (margin.position == position) margins.push_back(&margin);
    return margins;
}

// A row per position that has margins, a column per line; blank where the line does not decide
// the position.
std::vector<QStringList> marginGrid(const Suggestion& suggestion) {
    QStringList header{QStringLiteral("position")};
    for (const LineDefinition& definition : LINE_DEFINITIONS)
        header << QLatin1String(definition.name);
    // The header comes from LINE_DEFINITIONS, and every row below walks the same table in the same
    // order. That shared order is what keeps a distance under its own line's name.
    std::vector<QStringList> grid{header};
    for (const HeldPositionDefinition& position : HELD_POSITIONS) {
        const std::vector<const Margin*> margins = marginsOf(suggestion, position.position);
        if (margins.empty()) continue;
        QStringList row{QLatin1String(position.key)};
        for (const LineDefinition& definition : LINE_DEFINITIONS) {
            // The projection reads the line through each pointer, so the iterator found leads to a
            // pointer and the distance takes two steps, (*margin)->distance. A line with no margin
            // here still adds an empty cell; without it the later cells of the row would slide
            // left under the wrong headings.
            const auto margin = std::ranges::find(margins, definition.line, &Margin::line);
            row << (margin != margins.end() ? QString::number((*margin)->distance) : QString());
        }
        grid.push_back(row);
    }
    return grid;
}

// The lines: stored (when known) and suggested values; then per position its margins.
QString suggestionTable(const Suggestion& suggestion, const std::optional<LinePositions>& stored) {
    std::vector<QStringList> lines{
        {QStringLiteral("line"), QStringLiteral("stored"), QStringLiteral("suggested")}};
    // The two gaps read differently: "-" means that no stored values were passed in, as in a
    // review without an adapter, and "none" means that the suggestion holds no value for this
    // line.
    for (const LineDefinition& definition : LINE_DEFINITIONS)
        lines.push_back(
            {QLatin1String(definition.name),
             stored ? QString::number((*stored).*definition.member) : QStringLiteral("-"),
             suggestion.isSuggested(definition.line)
                 ? QString::number(suggestion.lines.*definition.member)
                 : QStringLiteral("none")});
    QString text = alignedColumns(lines) +
                   QStringLiteral(
                       "\nMargins: how far each position's outermost "
                       "samples stay from the lines that decide it:\n") +
                   alignedColumns(marginGrid(suggestion), 2);
    // With no margins at all min_element returns end(), which must not be dereferenced, so the
    // closing sentence is left out. Of equal distances the first in the list is named.
    const auto smallest = std::ranges::min_element(suggestion.margins, {}, &Margin::distance);
    if (smallest != suggestion.margins.end())
        text += QStringLiteral("Smallest margin: %1 (%2 to %3)\n")
                    .arg(smallest->distance)
                    .arg(QLatin1String(definitionOf(smallest->position).shown),
                         lineName(smallest->line));
    return text;
}

QJsonObject suggestionJson(const Suggestion& suggestion) {
    QJsonObject lines;
    // Only lines that were really suggested are inserted; suggestion.lines has a member for the
    // others too, but it carries no suggestion.
    for (const Line line : suggestion.suggested)
        lines.insert(lineName(line), suggestion.lines[line]);
    QJsonObject margins;
    for (const HeldPositionDefinition& position : HELD_POSITIONS) {
        QJsonObject distances;
        for (const Margin* margin : marginsOf(suggestion, position.position))
            distances.insert(lineName(margin->line), margin->distance);
        // A position without margins is left out rather than written as an empty object, as the
        // table leaves out its row.
        if (!distances.isEmpty()) margins.insert(QLatin1String(position.key), distances);
    }
    QJsonObject result = outputDocument("calibrate-result", {{QStringLiteral("lines"), lines},
                                                             {QStringLiteral("margins"), margins}});
    // Without a smallest margin the key is absent, not null, so a reader of the JSON must test for
    // it.
    if (const std::optional<int> smallest = suggestion.smallestMargin())
        result.insert(QStringLiteral("smallestMargin"), *smallest);
    return result;
}

// A refusal goes out under the same document name as a success, "calibrate-result", but with
// "error" and "gears" in place of "lines" and "margins". The set merges positions that several
// refusals share: if two refusals both name one position, its key appears once, while both reasons
// stay in the joined text.
QJsonObject refusalJson(const Suggestion& suggestion) {
    QStringList reasons;
    QSet<HeldPosition> involved;
    for (const Refusal& refusal : suggestion.refusals) {
        reasons << refusal.reason;
        for (const HeldPosition position : refusal.positions) involved.insert(position);
    }
    QJsonArray gears;
    // Walking HELD_POSITIONS instead of the set gives the gears a fixed order; a QSet has none of
    // its own.
    for (const HeldPositionDefinition& position : HELD_POSITIONS)
        if (involved.contains(position.position)) gears.append(QLatin1String(position.key));
    return outputDocument("calibrate-result",
                          {{QStringLiteral("error"), reasons.join(QStringLiteral("; "))},
                           {QStringLiteral("gears"), gears}});
}

// Shows the suggestion, or the refusal; whether there is a whole suggestion to write.
bool showSuggestion(const Suggestion& suggestion, const std::optional<LinePositions>& stored,
                    const Invocation& invocation, CliEnvironment& environment) {
    // One refusal is enough to make the suggestion unfit to write. The table is still printed
    // then, with the lines that were found, whereas JSON output switches to the refusal document.
    // The reasons go to the error stream in both cases, which leaves standard output as pure JSON.
    const bool whole = suggestion.refusals.empty();
    if (invocation.json)
        printJson(whole ? suggestionJson(suggestion) : refusalJson(suggestion), environment.out);
    else
        environment.out << suggestionTable(suggestion, stored);
    for (const Refusal& refusal : suggestion.refusals)
        environment.err << "no suggestion: " << refusal.reason << '\n';
    if (!whole) environment.err << "nothing was written\n";
    return whole;
}

// NoInput means that the input ended before a line came, InputClosed that there is no input object
// to read from at all. confirmWrite gives each its own message, though both end in EXIT_USAGE.
enum class Answer { Yes, No, NoInput, InputClosed, Stopped };

// Asks on standard error and waits for the answer, the event loop running.
Answer askToWrite(const QString& adapterPath, CliEnvironment& environment) {
    // The suggestion the question is about goes out first: standard output to a pipe or a file
    // is written in blocks.
    environment.out << Qt::flush;
    // The question ends without a newline, so it is flushed by hand to be visible before the wait
    // begins.
    environment.dialogue() << "Write the suggested lines to the adapter at "
                           << printable(adapterPath) << "? [y/N] " << Qt::flush;
    UserInput* input = environment.input;
    if (input == nullptr) return Answer::InputClosed;
    // Tested before the loop starts, because the loop is left only by a line, the end of input or
    // a stop request, and an input that has already ended may bring none of them.
    if (input->hasEnded()) return Answer::NoInput;
    QEventLoop loop;
    // This starting value is also the result when the input ends: the handler for the end merely
    // quits the loop and leaves the answer as it is.
    Answer answer = Answer::NoInput;
    // The loop is the context object of the connections, so they go when it is destroyed on
    // return. The lambdas hold references to locals of this function and must not be called after
    // that.
    QObject::connect(input, &UserInput::lineEntered, &loop, [&](const QString& line) {
        const QString word = line.trimmed().toLower();
        // Anything but "y" or "yes" counts as No, an empty line included, in keeping with the
        // capital N of the prompt. Spaces and case do not matter: " YES " is trimmed and lowered
        // to "yes" and accepted.
        answer =
            word == QStringLiteral("y") || word == QStringLiteral("yes") ? Answer::Yes : Answer::No;
        loop.quit();
    });
    QObject::connect(input, &UserInput::ended, &loop, &QEventLoop::quit);
    if (environment.stop != nullptr) {
        QObject::connect(environment.stop, &StopRequest::requested, &loop, [&] {
            answer = Answer::Stopped;
            loop.quit();
        });
        // Set only for the time of the wait and taken back right after the loop, so the two calls
        // must stay paired if another way out is added between them.
        environment.stop->setHeard(true);
    }
    // Started after the handlers are connected, so that no line is delivered before something
    // listens for it.
    input->start();
    loop.exec();
    if (environment.stop != nullptr) environment.stop->setHeard(false);
    environment.dialogue() << '\n';
    return answer;
}

// Asks unless told not to; the exit code when nothing is to be written, none to go on.
std::optional<ExitCode> confirmWrite(const AdapterSession& session, const Invocation& invocation,
                                     CliEnvironment& environment) {
    if (invocation.yes) return std::nullopt;
    switch (askToWrite(QString::fromStdString(session.path()), environment)) {
        case Answer::Yes:
            return std::nullopt;
        // Declining is a normal outcome, so it ends with EXIT_OK. The caller must therefore test
        // whether the optional holds a code, not whether that code is an error.
        case Answer::No:
            environment.err << "nothing was written\n";
            return EXIT_OK;
        case Answer::NoInput:
            environment.err << "no answer came (the input has ended); nothing was written; "
                               "--yes writes without asking\n";
            return EXIT_USAGE;
        case Answer::InputClosed:
            // askToWrite returned before ending the line of its question, hence the leading
            // newline.
            environment.err << "\nno answer can come (standard input is closed); nothing was "
                               "written; --yes writes without asking\n";
            return EXIT_USAGE;
        case Answer::Stopped:
            environment.err << "stopped; nothing was written\n";
            return EXIT_STOPPED;
    }
    // Every enumerator returns above; this line covers a value outside them, and ends without
    // writing.
    return EXIT_USAGE;
}

// The samples: from the recording, or from the stick held in each position.
struct Samples {
    // To be tested before the recording is used: on failure the recording may be empty or
    // incomplete.
    ExitCode code = EXIT_OK;
    Recording recording;
};

// The adapter's model, which decides the H pattern the lines divide; null, said on `err`, when
// the adapter holds none.
const ShifterModel* adapterModel(const AdapterSession& session, QTextStream& err) {
    const std::optional<std::uint8_t> code = session.values().model;
    // A missing code and a code that no known model has both give null, so callers handle one
    // failure. modelName receives the optional itself and words the message for either case.
    const ShifterModel* model = code ? findShifterModel(*code) : nullptr;
    if (model == nullptr)
        err << "the adapter's model is " << modelName(code)
            << "; choose it first with shifterctl model g25|g27|g29\n";
    return model;
}

// The positions to ask for depend on the model: only a shifter with a sequential mode has the
// push and the pull.
Samples samplesFromStick(AdapterSession& session, CliEnvironment& environment) {
    const ShifterModel* model = adapterModel(session, environment.err);
    // Refused before the capture, so that nobody is led through the positions for samples that
    // could not be interpreted.
    if (model == nullptr) return {EXIT_BAD_INPUT, {}};
    CaptureResult capture =
        captureHeldPositions(session.link(), model->hasSequentialLines, environment);
    // The model's code travels with the samples, so a recording kept from them can later be
    // checked against an adapter by checkRecordingModel. The capture's own code is passed on
    // unchanged, for the caller to test.
    return {capture.code, {model->code, std::move(capture.samples)}};
}

// Another model's recording puts the lines where that model's gears are, not this adapter's.
ExitCode checkRecordingModel(const Recording& recording, const AdapterSession& session,
                             QTextStream& err) {
    const ShifterModel* model = adapterModel(session, err);
    if (model == nullptr) return EXIT_BAD_INPUT;
    // Compared by code, not by name. This check stands only on the path that may write; a dry run
    // with a recording returns before it and works with the recording's own model.
    if (model->code == recording.model) return EXIT_OK;
    err << "the recording was made with a " << modelName(recording.model)
        << "; the adapter is set to " << QLatin1String(model->name)
        << ": review it with --dry-run, or set the model first with shifterctl model\n"
           "nothing was written\n";
    return EXIT_BAD_INPUT;
}

ExitCode keepRecording(const Recording& recording, const Invocation& invocation,
                       CliEnvironment& environment) {
    // The samples are kept before any suggestion is worked out, so a failure here ends the command
    // while the adapter's lines are still untouched.
    if (const Result<> written =
            writeFileAtomically(invocation.recordPath, recordingJson(recording), invocation.force);
        !written) {
        environment.err << written.problem().text << "\nnothing was written to the adapter\n";
        return EXIT_BAD_INPUT;
    }
    environment.err << "kept the samples in " << printable(invocation.recordPath) << '\n';
    return EXIT_OK;
}

// A recording file, or standard input for "-".
Result<Recording> readRecordingFrom(const QString& path, CliEnvironment& environment) {
    if (path != STANDARD_STREAM) return readRecordingFile(path);
    const Result<QIODevice*> input = standardInputFile(environment);
    if (!input) return input.problem();
    return readRecording(**input, QStringLiteral("standard input"));
}

// The suggestion for a recording, shown, without an adapter.
ExitCode reviewRecording(const Recording& recording, const Invocation& invocation,
                         CliEnvironment& environment) {
    // No adapter is open here, so there are no stored lines to pass, and the model comes from the
    // recording alone.
    const Suggestion suggestion =
        suggestLines({recording.samples, recording.model, std::nullopt, invocation.engageFraction});
    return showSuggestion(suggestion, std::nullopt, invocation, environment) ? EXIT_OK
                                                                             : EXIT_BAD_INPUT;
}

// Expects the lines of a suggestion without refusals; runCalibrate returns before this call if
// there are any.
ExitCode writeSuggestion(AdapterSession& session, const LinePositions& lines,
                         const Invocation& invocation, CliEnvironment& environment) {
    // The suggestion keeps every bound and gap; checked again as every write is.
    const Result<VerifiedWrite> write = writingOfLines(QStringLiteral("calibrate"), lines);
    // A problem here stops the command before anything is sent to the adapter.
    if (!write) {
        environment.err << write.problem().text << '\n';
        return EXIT_BAD_INPUT;
    }
    if (const ExitCode code = printedOutcome(
            writeAndVerify(session, *write, invocation.adapter(), environment), environment.err);
        code != EXIT_OK)
        return code;
    // Reached only after writeAndVerify has succeeded, so the message can claim both the write and
    // the check.
    environment.err << "wrote the suggested lines to " << QString::fromStdString(session.path())
                    << " and verified them\n";
    return EXIT_OK;
}

}  // namespace

// The order runs from what costs the user least to what cannot be undone: files are checked first,
// then the adapter is opened, the samples are taken and kept, the suggestion is shown, the
// question asked, and only then are lines written. Each step returns its own exit code on failure,
// so a later step can rely on all the earlier ones.
ExitCode runCalibrate(const Invocation& invocation, CliEnvironment& environment) {
    std::optional<Recording> recorded;
    if (!invocation.fromPath.isEmpty()) {
        Result<Recording> file = readRecordingFrom(invocation.fromPath, environment);
        if (!file) {
            environment.err << file.problem().text << "\nnothing was written\n";
            return EXIT_BAD_INPUT;
        }
        recorded = std::move(file.value());
        // Returning here, before the session exists, is what lets a recording be reviewed with no
        // adapter connected. A --record path is not looked at in this case.
        if (invocation.dryRun) return reviewRecording(*recorded, invocation, environment);
    }
    // Checked ahead of the capture, so that an unusable destination shows before the user has held
    // the stick in every position. The write itself can still fail later and is handled in
    // keepRecording.
    if (!invocation.recordPath.isEmpty())
        if (const Result<> destination =
                checkSaveDestination(invocation.recordPath, invocation.force);
            !destination) {
            environment.err << destination.problem().text << "\nnothing was asked of the adapter\n";
            return EXIT_BAD_INPUT;
        }

    AdapterSession session(environment);
    if (const ExitCode code = printedOutcome(openAndRead(session, invocation), environment.err);
        code != EXIT_OK)
        return code;
    // A copy taken before anything is written: it fills the "stored" column and is also handed to
    // suggestLines.
    const LinePositions stored = session.values().lines;
    // Without --from this starts as an empty recording, which samplesFromStick replaces as a
    // whole.
    Samples samples{EXIT_OK, recorded.value_or(Recording{})};
    if (recorded)
        samples.code = checkRecordingModel(*recorded, session, environment.err);
    else
        samples = samplesFromStick(session, environment);
    if (samples.code != EXIT_OK) return samples.code;
    // Placed before the suggestion, so the samples are on disk even if the suggestion is refused,
    // the run is dry or the user says no.
    if (!invocation.recordPath.isEmpty())
        if (const ExitCode code = keepRecording(samples.recording, invocation, environment);
            code != EXIT_OK)
            return code;

    const Suggestion suggestion = suggestLines(
        {samples.recording.samples, samples.recording.model, stored, invocation.engageFraction});
    if (!showSuggestion(suggestion, stored, invocation, environment)) return EXIT_BAD_INPUT;
    // A dry run without --from still needs the adapter and the whole capture; it leaves out just
    // the question and the write.
    if (invocation.dryRun) return EXIT_OK;
    if (const std::optional<ExitCode> declined = confirmWrite(session, invocation, environment))
        return *declined;
    return writeSuggestion(session, suggestion.lines, invocation, environment);
}
