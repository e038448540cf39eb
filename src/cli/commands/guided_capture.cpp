/*
 * Leads the user through the stick positions one after another and collects the settled samples of
 * each. captureHeldPositions gives the instruction, and PositionCapture::capture runs an event
 * loop until the capture ends, the user types a line or a stop is requested. The resulting Outcome
 * decides what is printed and, through explainStop, whether the next position follows. The last
 * position taken is handed to the next capture, so that a stick not yet moved is not taken twice.
 * Samples are returned to the caller; nothing is written to the adapter here.
 */
#include "guided_capture.h"

#include <QEventLoop>
#include <algorithm>
#include <chrono>
#include <optional>

#include "adapter/adapter_link.h"
#include "command_output.h"
#include "guided/settling.h"
#include "session/held_position_capture.h"
#include "session/write_job.h"

namespace {

using std::chrono::milliseconds;

// How often the stick's position is redrawn on a terminal.
constexpr milliseconds SHOWN_EVERY{100};

// Joins the ends a HeldPositionCapture reports with the two that come from the user, Skipped and
// Stopped. Taken and Skipped let the sequence go on; the others end it.
enum class Outcome { Taken, Skipped, Stopped, NoReports, Unplugged, NeverLeft, TimedOut };

QString settlingRuleText(const SettlingRule& rule) {
    return QStringLiteral("a settled stick stays within %1 units on each axis for %2 s")
        .arg(rule.spread)
        .arg(durationText(rule.settleTime));
}

// Where the previous position was taken, for a stick that has to leave it first.
struct PreviousPosition {
    // Points to a definition owned elsewhere; it is read for the name shown in messages.
    const HeldPositionDefinition* definition = nullptr;
    SampleSpan span;
};

// What a line typed during a capture means: "t" confirms the stick is there although it has not
// left the previous position; anything else skips the position.
bool confirmsItIsThere(const QString& line) {
    return line.trimmed() == u"t";
}

Outcome outcomeOf(HeldPositionCapture::End end) {
    switch (end) {
        case HeldPositionCapture::End::Taken:
            return Outcome::Taken;
        case HeldPositionCapture::End::NoReports:
            return Outcome::NoReports;
        case HeldPositionCapture::End::Unplugged:
            return Outcome::Unplugged;
        case HeldPositionCapture::End::NeverLeft:
            return Outcome::NeverLeft;
        case HeldPositionCapture::End::TimedOut:
            return Outcome::TimedOut;
    }
    // Reached by a value outside the enumerators above; the switch has no default.
    return Outcome::NoReports;
}

// One position: the capture of its reports, what the user types meanwhile, and how it ended.
class PositionCapture {
public:
    PositionCapture(AdapterLink& link, CliEnvironment& environment)
        : link_(link), environment_(environment), err_(environment.dialogue()) {}

    // Blocks until the position has ended but keeps handling events meanwhile. `samples` is
    // overwritten in every case.
    Outcome capture(const std::optional<PreviousPosition>& previous,
                    std::vector<HeldSample>& samples) {
        HeldPositionCapture held(link_, environment_.settling, environment_.replyTimeoutMs,
                                 previous ? std::optional(previous->span) : std::nullopt);
        // The loop is also the context object of the connections below. Input and stop outlive
        // this call, and the end of the loop object disconnects the lambdas, which hold references
        // to local variables.
        QEventLoop loop;
        Outcome outcome = Outcome::Taken;
        const auto end = [&](Outcome how) {
            outcome = how;
            loop.quit();
        };
        QObject::connect(&held, &HeldPositionCapture::ended, &loop,
                         [&](HeldPositionCapture::End how) { end(outcomeOf(how)); });
        // Set one interval back so that a first report at 0 ms is drawn. With reports at 0, 40 and
        // 100 ms, the one at 40 is passed over.
        milliseconds lastShown{-SHOWN_EVERY};
        QObject::connect(&held, &HeldPositionCapture::reported, &loop,
                         [&](HeldSample sample, milliseconds at, SettlingWatch::Phase phase) {
                             if (!environment_.errIsTerminal || at - lastShown < SHOWN_EVERY)
                                 return;
                             lastShown = at;
                             showInPlace(sample, phase, previous);
                         });
        if (environment_.input != nullptr)
            QObject::connect(environment_.input, &UserInput::lineEntered, &loop,
                             [&](const QString& line) {
                                 // A confirmation leaves the loop running, as the samples still
                                 // have to be taken. Any other line, an empty one too, ends the
                                 // position at once.
                                 if (confirmsItIsThere(line))
                                     held.confirmItIsThere();
                                 else
                                     end(Outcome::Skipped);
                             });
        if (environment_.stop != nullptr)
            QObject::connect(environment_.stop, &StopRequest::requested, &loop,
                             [&] { end(Outcome::Stopped); });
        loop.exec();
        // Clears the line showInPlace left without a line break, so that the next message does not
        // follow on it.
        if (environment_.errIsTerminal) err_ << "\r\033[K";
        // Anything but Taken gives an empty list, so a skipped position carries no half-finished
        // samples.
        samples = outcome == Outcome::Taken ? held.taken() : std::vector<HeldSample>{};
        return outcome;
    }

private:
    void showInPlace(HeldSample sample, SettlingWatch::Phase phase,
                     const std::optional<PreviousPosition>& previous) {
        // Goes back to the start of the line and erases it, so a shorter text leaves no rest of a
        // longer one. Without a line break the text has to be flushed by hand.
        err_ << "\r\033[K  x " << sample.x << "  y " << sample.y << "  ";
        if (phase == SettlingWatch::Phase::Leaving)
            err_ << "waiting for the stick to leave " << previous->definition->shown
                 << " (t and Enter if it is already there)";
        else
            err_ << (phase == SettlingWatch::Phase::Settling ? "waiting for the stick to settle"
                                                             : "taking samples");
        err_ << Qt::flush;
    }

    AdapterLink& link_;
    CliEnvironment& environment_;
    QTextStream& err_;
};

// "1012 samples, x 498..510, y 875..886".
QString samplesText(const std::vector<HeldSample>& samples) {
    // Needs at least one sample, since minmax of an empty range is undefined. It returns whole
    // samples, the ones with the lowest and highest x, hence xLow.x below.
    const auto [xLow, xHigh] = std::ranges::minmax(samples, {}, &HeldSample::x);
    const auto [yLow, yHigh] = std::ranges::minmax(samples, {}, &HeldSample::y);
    return QStringLiteral("%1 samples, x %2..%3, y %4..%5")
        .arg(samples.size())
        .arg(xLow.x)
        .arg(xHigh.x)
        .arg(yLow.y)
        .arg(yHigh.y);
}

// Says why the capture stopped; the exit code for it.
ExitCode explainStop(Outcome outcome, const HeldPositionDefinition& position,
                     const std::optional<PreviousPosition>& previous, const AdapterLink& link,
                     CliEnvironment& environment) {
    QTextStream& err = environment.err;
    switch (outcome) {
        case Outcome::Stopped:
            err << "stopped; nothing was written\n";
            return EXIT_STOPPED;
        case Outcome::NoReports:
            err << "the adapter sent no position reports for "
                << durationText(milliseconds(environment.replyTimeoutMs))
                << " s; nothing was written\n";
            return EXIT_NO_ANSWER;
        case Outcome::Unplugged:
            err << lostAdapterText(link.device(), QStringLiteral("the adapter"))
                << "; nothing was written\n";
            return EXIT_NO_ADAPTER;
        // `previous` is read unchecked: this outcome presupposes a position taken earlier, which
        // the stick had to leave.
        case Outcome::NeverLeft:
            err << "the stick stayed in " << previous->definition->shown << " for "
                << durationText(environment.settling.timeout) << " s instead of going to "
                << position.shown << " (t and Enter take it where it is); nothing was written\n";
            return EXIT_NO_ANSWER;
        case Outcome::TimedOut:
            err << "the stick did not settle in " << position.shown << " within "
                << durationText(environment.settling.timeout) << " s ("
                << settlingRuleText(environment.settling) << "); nothing was written\n";
            return EXIT_NO_ANSWER;
        // Neither is a stop: nothing is printed, and the EXIT_OK below keeps the caller's loop
        // going.
        case Outcome::Taken:
        case Outcome::Skipped:
            break;
    }
    return EXIT_OK;
}

}  // namespace

CaptureResult captureHeldPositions(AdapterLink& link, bool sequential,
                                   CliEnvironment& environment) {
    const std::vector<const HeldPositionDefinition*> asked = positionsAskedFor(sequential);
    QTextStream& err = environment.dialogue();
    err << "Hold the stick in each position as asked. Enter skips a position the shifter does not "
           "have; Ctrl-C stops without writing anything.\nOnce the stick has left the previous "
           "position and settled ("
        << settlingRuleText(environment.settling) << "), "
        << durationText(environment.settling.takeTime)
        << " s of its reports are taken; a stick that moves meanwhile is waited for again. If the "
           "stick is already where it is asked to be, type t and Enter.\n";
    if (environment.input != nullptr) environment.input->start();
    if (environment.stop != nullptr) environment.stop->setHeard(true);

    CaptureResult result;
    PositionCapture capture(link, environment);
    // Empty for the first position, which has nothing to leave.
    std::optional<PreviousPosition> previous;
    // Goes on while the code is EXIT_OK. After a stop the samples taken before it are still in the
    // result, so the caller has to look at the code first.
    for (std::size_t i = 0; i < asked.size() && result.code == EXIT_OK; ++i) {
        const HeldPositionDefinition& position = *asked[i];
        // endl also flushes, so the instruction is visible before the wait begins.
        err << '[' << i + 1 << '/' << asked.size() << "] " << position.instruction
            << " and hold it there" << Qt::endl;
        std::vector<HeldSample>& samples = samplesOf(result.samples, position.position);
        const Outcome outcome = capture.capture(previous, samples);
        if (outcome == Outcome::Taken) {
            err << "  " << samplesText(samples) << '\n';
            // Set for a taken position alone. If the first is taken and the second skipped, the
            // third capture still waits for the stick to leave the first. Taken must come with
            // samples, as the span is dereferenced unchecked.
            previous = PreviousPosition{&position, *SampleSpan::of(samples)};
        }
        if (outcome == Outcome::Skipped) err << "  skipped\n";
        result.code = explainStop(outcome, position, previous, link, environment);
    }
    // Undoes the setHeard(true) above. A stop ends the loop rather than returning from it, so this
    // line is reached then too.
    if (environment.stop != nullptr) environment.stop->setHeard(false);
    err.flush();
    return result;
}
