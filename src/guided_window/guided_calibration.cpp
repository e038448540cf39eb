/*
 * Runs the calibration as a state machine on the event loop: each position asked for gets a
 * capture object of its own, whose end either stores the samples and moves on or stops the flow.
 * When the positions run out, the recording becomes a suggestion, which apply() writes through a
 * job and restorePrevious() can undo from the snapshot that job left. A reviewed recording joins
 * the same path at the suggestion. The stage is set before changed() goes out, so that listeners
 * can read the new state from their slots; while it is Writing, start(), review() and cancel()
 * return at once.
 */
#include "guided_calibration.h"

#include "input_checks/shown_text.h"
#include "session/calibration_file.h"
#include "shifter/shifter_models.h"

// The link is kept by reference, so it must outlive this object.
GuidedCalibration::GuidedCalibration(AdapterLink& link, GuidedSettings settings, QObject* parent)
    : QObject(parent), link_(link), settings_(std::move(settings)) {
    // The snapshot names the adapter it was read from.
    connect(&link_, &AdapterLink::identityReported, this,
            [this](protocol::AdapterIdentity identity) { identity_ = identity; });
}

GuidedCalibration::~GuidedCalibration() = default;

// Forgets the earlier run before checking the link and the model, so that a start that stops at
// once leaves no old samples behind.
void GuidedCalibration::start() {
    if (stage_ == Stage::Writing) return;
    dropCapture();
    asked_.clear();
    askedIndex_ = 0;
    previous_.reset();
    recording_ = {};
    if (!link_.isConnected()) {
        stopWith(Trouble::NotConnected);
        return;
    }
    const ShifterModel* model = findShifterModel(link_.state().modelCode);
    if (model == nullptr) {
        stopWith(Trouble::NoModel);
        return;
    }
    // Kept with the samples, because writeTrouble() compares it with the adapter's model when the
    // lines are to be written.
    recording_.model = model->code;
    asked_ = positionsAskedFor(model->hasSequentialLines);
    askNext();
}

// With 3 positions asked for, indexes 0 to 2 each start a capture and index 3 goes on to the
// suggestion.
void GuidedCalibration::askNext() {
    if (askedIndex_ == asked_.size()) {
        emit captureEnded();
        suggest();
        return;
    }
    // Where the stick was last held, which it has to leave first. A skip does not change
    // previous_, as the stick may still be there.
    std::optional<SampleSpan> previousSpan;
    if (previous_) previousSpan = SampleSpan::of(samplesOf(recording_.samples, *previous_));
    capture_ = new HeldPositionCapture(link_, settings_.settling, settings_.silenceLimitMs,
                                       previousSpan, this);
    connect(capture_, &HeldPositionCapture::reported, this,
            [this](HeldSample sample, std::chrono::milliseconds, SettlingWatch::Phase phase) {
                emit stickReported(sample, phase);
            });
    connect(capture_, &HeldPositionCapture::ended, this, &GuidedCalibration::positionEnded);
    trouble_ = Trouble::None;
    stage_ = Stage::Capturing;
    emit positionAsked(asked_[askedIndex_]->position);
    emit changed();
}

void GuidedCalibration::positionEnded(HeldPositionCapture::End how) {
    const HeldPosition position = asked_[askedIndex_]->position;
    switch (how) {
        case HeldPositionCapture::End::Taken:
            // Stored before dropCapture() clears capture_; askNext() reads them again for the next
            // capture's previous span.
            samplesOf(recording_.samples, position) = capture_->taken();
            previous_ = position;
            dropCapture();
            ++askedIndex_;
            emit positionTaken(position);
            askNext();
            return;
        // The failures leave askedIndex_ as it is, so that the position that was asked for can
        // still be named.
        case HeldPositionCapture::End::NoReports:
            stopWith(Trouble::NoReports);
            return;
        case HeldPositionCapture::End::Unplugged:
            stopWith(Trouble::Unplugged);
            return;
        case HeldPositionCapture::End::NeverLeft:
            stopWith(Trouble::NeverLeft);
            return;
        case HeldPositionCapture::End::TimedOut:
            stopWith(Trouble::TimedOut);
            return;
    }
}

// The skipped position keeps the empty samples start() gave it. The Enter shortcut can call this
// at other stages, hence the check.
void GuidedCalibration::skip() {
    if (stage_ != Stage::Capturing) return;
    const HeldPosition position = asked_[askedIndex_]->position;
    dropCapture();
    ++askedIndex_;
    emit positionSkipped(position);
    askNext();
}

void GuidedCalibration::confirmItIsThere() {
    if (capture_) capture_->confirmItIsThere();
}

void GuidedCalibration::cancel() {
    if (stage_ == Stage::Writing) return;
    const bool capturing = stage_ == Stage::Capturing;
    dropCapture();
    trouble_ = Trouble::None;
    if (capturing) emit captureEnded();
    enter(Stage::Closed);
}

// The capture may be the one whose signal is running: it goes once that has returned.
void GuidedCalibration::dropCapture() {
    if (!capture_) return;
    // The capture lives on until its deferred deletion; cut off, it cannot end a position that is
    // no longer its own.
    capture_->disconnect(this);
    capture_->deleteLater();
    capture_ = nullptr;
}

void GuidedCalibration::stopWith(Trouble trouble) {
    const bool capturing = stage_ == Stage::Capturing;
    dropCapture();
    trouble_ = trouble;
    if (capturing) emit captureEnded();
    enter(Stage::Stopped);
}

void GuidedCalibration::review(const Recording& recording) {
    if (stage_ == Stage::Writing) return;
    const bool capturing = stage_ == Stage::Capturing;
    dropCapture();
    if (capturing) emit captureEnded();
    asked_.clear();
    askedIndex_ = 0;
    previous_.reset();
    recording_ = recording;
    suggest();
}

// The adapter's lines, which the sequential lines keep when no pushes say where they go, as
// shifterctl calibrate keeps the lines it read.
void GuidedCalibration::suggest() {
    // Empty without a link, so a recording can be reviewed with no adapter plugged in.
    std::optional<LinePositions> stored;
    if (link_.isConnected()) stored = readBackPositions(link_.state());
    suggestion_ = suggestLines({recording_.samples, recording_.model, stored});
    trouble_ = Trouble::None;
    // An apply() that fails before its job starts must not find an older write's snapshot, or
    // canRestore() would offer it.
    snapshot_.clear();
    enter(Stage::Suggested);
}

GuidedCalibration::Trouble GuidedCalibration::writeTrouble() const {
    if (!link_.isConnected()) return Trouble::NotConnected;
    // Another model's H pattern puts the gears elsewhere: its lines would be wrong here.
    if (link_.state().modelCode != recording_.model) return Trouble::OtherModel;
    return Trouble::None;
}

// A single refusal blocks the write, even when the other lines have suggestions.
bool GuidedCalibration::canApply() const {
    return stage_ == Stage::Suggested && suggestion_.refusals.empty() &&
           writeTrouble() == Trouble::None;
}

bool GuidedCalibration::canRestore() const {
    return stage_ == Stage::WriteFailed && !snapshot_.isEmpty();
}

void GuidedCalibration::apply() {
    if (!canApply()) return;
    const Result<VerifiedWrite> lines =
        writingOfLines(QStringLiteral("calibrate"), suggestion_.lines);
    if (!lines) {
        writeProblem_ = lines.problem().text;
        restoring_ = false;
        enter(Stage::WriteFailed);
        return;
    }
    write(*lines, false);
}

void GuidedCalibration::restorePrevious() {
    if (!canRestore()) return;
    // A snapshot that cannot be read is kept, so the restore stays on offer.
    const Result<Calibration> before = readCalibrationFile(snapshot_);
    if (!before) {
        writeProblem_ = before.problem().text;
        restoring_ = true;
        enter(Stage::WriteFailed);
        return;
    }
    write(loadingOf(*before), true);
}

void GuidedCalibration::write(const VerifiedWrite& write, bool restoring) {
    restoring_ = restoring;
    writeProblem_.clear();
    job_ = new VerifiedWriteJob(link_, writeSettings(), settings_.wayBack, this);
    connect(job_, &AdapterJob::finished, this, &GuidedCalibration::writeEnded);
    // Entered before the job starts, so that a job that ends at once does not have its final stage
    // overwritten by Writing.
    enter(Stage::Writing);
    job_->startAfterReading(write, identity_);
}

void GuidedCalibration::writeEnded(const JobResult& result) {
    // A restore keeps a snapshot of its own, of the mix it replaces; the way back stays the
    // snapshot from before the first write.
    if (!restoring_ || snapshot_.isEmpty()) snapshot_ = job_->snapshot();
    // The job's own signal is running here, so its deletion waits until that has returned.
    job_->deleteLater();
    job_ = nullptr;
    if (result) {
        enter(Stage::Written);
        return;
    }
    writeProblem_ = result.problem().text;
    enter(Stage::WriteFailed);
}

WriteSettings GuidedCalibration::writeSettings() const {
    const HidDevice* device = link_.device();
    return {device ? printable(QString::fromStdString(device->info().path)) : QString()};
}

std::optional<HeldPosition> GuidedCalibration::previousPosition() const {
    return previous_;
}

// Done stands for no capture running.
SettlingWatch::Phase GuidedCalibration::phase() const {
    return capture_ ? capture_->phase() : SettlingWatch::Phase::Done;
}

void GuidedCalibration::enter(Stage stage) {
    stage_ = stage;
    emit changed();
}
