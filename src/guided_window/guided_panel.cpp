/*
 * Shows the guided flow in the window and passes the user's choices on to it: the flow's signals
 * come in, showStage() turns the stage into visible widgets, texts and buttons, and the buttons
 * and shortcuts call the flow's methods. The panel itself keeps only what the flow does not know,
 * such as the log of positions taken or skipped and a note on the last file saved or opened. A
 * changed() refreshes the whole panel, while a stick report touches just the sign, the stick's
 * figures and one button. The plot is shared: opening the panel turns grabbing off there, and
 * closing it removes the panel's drawings and turns grabbing on again.
 */
#include "guided_panel.h"

#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "calibration/style_sheets.h"
#include "input_checks/shown_text.h"
#include "plot/plot_area.h"
#include "plot/sample_clusters.h"
#include "plot/suggested_lines.h"
#include "session/atomic_file.h"
#include "shifter/shifter_models.h"

namespace {

using Stage = GuidedCalibration::Stage;
using Trouble = GuidedCalibration::Trouble;
using Phase = SettlingWatch::Phase;

// Wide enough for the margins table of a G25, beside a plot of its minimum side.
constexpr int PANEL_WIDTH = 430;
constexpr int INSTRUCTION_PIXEL_SIZE = 18;

// The sign of how a position goes: amber while the stick is waited for, green while its samples
// are taken, blue once done.
constexpr const char* WAITING_SIGN = "background-color:rgb(150,100,0); color:white; padding:4px";
constexpr const char* TAKING_SIGN = "background-color:rgb(0,120,0); color:white; padding:4px";
constexpr const char* DONE_SIGN = "background-color:rgb(0,80,160); color:white; padding:4px";
// The smallest margin's cell.
constexpr QRgb SMALLEST_MARGIN = qRgb(150, 0, 0);

// Made without a parent: buildWidgets() puts the label in the panel's layout, and setLayout()
// makes the panel its owner.
QLabel* wrappingLabel() {
    auto* label = new QLabel();
    label->setWordWrap(true);
    return label;
}

// The cast keeps the fraction, and the default number format drops trailing zeros: 1500 ms gives
// 1.5 and 2000 ms gives 2.
QString seconds(std::chrono::milliseconds time) {
    return QString::number(static_cast<double>(time.count()) / 1000.0);
}

}  // namespace

GuidedPanel::GuidedPanel(AdapterLink& link, PlotArea* plot, const GuidedTexts& texts,
                         GuidedSettings settings, std::function<QString()> adapterProblem)
    : link_(link),
      flow_(link, std::move(settings)),
      plot_(plot),
      texts_(texts),
      adapterProblem_(std::move(adapterProblem)),
      clusters_(std::make_unique<SampleClusters>(plot)),
      suggestedLines_(std::make_unique<SuggestedLines>(plot)) {
    // Called with true to ask where to save and with false to ask what to open. QFileDialog gives
    // an empty path when the user cancels, and both callers then leave everything as it was.
    chooseFile = [this](bool saving) {
        const QString filter = QStringLiteral("shifter-recording (*.json)");
        return saving
                   ? QFileDialog::getSaveFileName(this, texts_.str_guided_save, QString(), filter)
                   : QFileDialog::getOpenFileName(this, texts_.str_guided_open, QString(), filter);
    };
    // The widgets come first, because the flow's slots and refreshStrings() both reach them.
    // refreshStrings() ends in showStage(), which finds the flow Closed and hides the widgets of a
    // capture and of a result.
    buildWidgets();
    connectFlow();
    refreshStrings();
    setVisible(false);
}

GuidedPanel::~GuidedPanel() = default;

void GuidedPanel::buildWidgets() {
    setFixedWidth(PANEL_WIDTH);
    hint_ = wrappingLabel();
    step_ = new QLabel();
    instruction = wrappingLabel();
    QFont big = instruction->font();
    big.setPixelSize(INSTRUCTION_PIXEL_SIZE);
    big.setBold(true);
    instruction->setFont(big);
    sign = new QLabel();
    stickPosition = new QLabel();
    logLabel_ = wrappingLabel();
    message = wrappingLabel();
    message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    legend_ = wrappingLabel();
    marginsTitle_ = wrappingLabel();
    margins = new QTableWidget();
    margins->setEditTriggers(QAbstractItemView::NoEditTriggers);
    margins->setSelectionMode(QAbstractItemView::NoSelection);
    margins->setFocusPolicy(Qt::NoFocus);
    margins->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    margins->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // No vertical scroll bar is needed, since fillMargins() fixes the table's height to hold all
    // its rows. Only the columns can outgrow the panel's fixed width.
    margins->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    margins->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    smallest = wrappingLabel();
    refusals = wrappingLabel();

    buttonSkip = new QPushButton();
    buttonHere = new QPushButton();
    buttonApply = new QPushButton();
    buttonRestore = new QPushButton();
    buttonSave = new QPushButton();
    buttonOpen = new QPushButton();
    buttonStart = new QPushButton();
    buttonCancel = new QPushButton();
    // Buttons that only drive the flow are connected straight to it. Saving, opening and starting
    // go through the panel, because they also change its file note, log or drawings.
    connect(buttonSkip, &QPushButton::clicked, &flow_, &GuidedCalibration::skip);
    connect(buttonHere, &QPushButton::clicked, &flow_, &GuidedCalibration::confirmItIsThere);
    connect(buttonApply, &QPushButton::clicked, &flow_, &GuidedCalibration::apply);
    connect(buttonRestore, &QPushButton::clicked, &flow_, &GuidedCalibration::restorePrevious);
    connect(buttonSave, &QPushButton::clicked, this, &GuidedPanel::saveRecording);
    connect(buttonOpen, &QPushButton::clicked, this, &GuidedPanel::openRecording);
    connect(buttonStart, &QPushButton::clicked, this, &GuidedPanel::open);
    connect(buttonCancel, &QPushButton::clicked, &flow_, &GuidedCalibration::cancel);
    // Enter and Esc wherever the focus is in the window, while the panel shows.
    for (const QKeySequence& key : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)})
        connect(new QShortcut(key, this), &QShortcut::activated, &flow_, &GuidedCalibration::skip);
    // The shortcuts need no switching on and off by stage, as the flow checks for itself: skip()
    // does nothing outside Capturing, and cancel() does nothing while Writing, so Esc cannot close
    // the panel over a running write.
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, &flow_,
            &GuidedCalibration::cancel);

    auto* buttons = new QVBoxLayout();
    for (QPushButton* button : {buttonSkip, buttonHere, buttonApply, buttonRestore, buttonSave,
                                buttonOpen, buttonStart, buttonCancel})
        buttons->addWidget(button);

    // One column holds the widgets of all the stages. A hidden widget takes no room in a layout,
    // so showStage() only has to switch their visibility.
    auto* layout = new QVBoxLayout();
    for (QWidget* widget : std::initializer_list<QWidget*>{
             hint_, step_, instruction, sign, stickPosition, logLabel_, message, legend_,
             marginsTitle_, margins, smallest, refusals})
        layout->addWidget(widget);
    layout->addLayout(buttons);
    layout->addStretch();
    setLayout(layout);
}

void GuidedPanel::connectFlow() {
    connect(&flow_, &GuidedCalibration::changed, this, &GuidedPanel::stageChanged);
    connect(&flow_, &GuidedCalibration::stickReported, this, &GuidedPanel::stickMoved);
    // Arrives when the samples are already in recording() but the next position is not yet asked
    // for, so the log and the clusters are up to date by the time changed() leads to showStage().
    connect(&flow_, &GuidedCalibration::positionTaken, this, [this](HeldPosition position) {
        log_.push_back({position, samplesOf(flow_.recording().samples, position).size()});
        drawClusters();
        logLabel_->setText(logText());
    });
    connect(&flow_, &GuidedCalibration::positionSkipped, this, [this](HeldPosition position) {
        // No count marks the position as skipped. logText() tests whether there is a count, not
        // its value, so a position taken with 0 samples would still be listed as taken.
        log_.push_back({position, std::nullopt});
        logLabel_->setText(logText());
    });
}

// What is left of the last run is cleared before start(), whose changed() fills the panel again at
// once. Without an adapter or a known model the flow stops straight away, and the panel opens on
// the reason instead of the first position.
void GuidedPanel::open() {
    fileNote_ = {};
    log_.clear();
    clusters_->clear();
    suggestedLines_->hide();
    setVisible(true);
    // Stays off through all the stages until stageChanged() sees the flow Closed.
    plot_->allowGrabbing(false);
    flow_.start();
}

// The connection serves a single report, so that a later one does not restart a calibration under
// way. Waiting for the model matters because start() stops with NoModel when it does not find one.
void GuidedPanel::openOnceTheModelIsKnown() {
    connect(&link_, &AdapterLink::modelReported, this, &GuidedPanel::open,
            Qt::SingleShotConnection);
}

void GuidedPanel::stageChanged() {
    const Stage stage = flow_.stage();
    if (stage == Stage::Closed) {
        clusters_->clear();
        suggestedLines_->hide();
        setVisible(false);
        plot_->allowGrabbing(true);
        return;
    }
    // The lines of an earlier suggestion do not belong to the samples of a new capture, so they
    // leave the plot until the next suggestion.
    if (stage == Stage::Capturing || stage == Stage::Stopped) suggestedLines_->hide();
    // Drawn again from the recording, because one that came through review() holds samples that no
    // positionTaken() announced.
    if (stage == Stage::Suggested) drawClusters();
    showStage();
}

// Sets the texts that stay the same at every stage, then leaves those that depend on the stage or
// carry values to showStage(). The cancel button's text is among the latter, since showButtons()
// chooses between two.
void GuidedPanel::refreshStrings() {
    setTitle(texts_.str_guided);
    buttonSkip->setText(texts_.str_guided_skip);
    buttonHere->setText(texts_.str_guided_here);
    buttonApply->setText(texts_.str_guided_apply);
    buttonRestore->setText(texts_.str_guided_restore);
    buttonSave->setText(texts_.str_guided_save);
    buttonOpen->setText(texts_.str_guided_open);
    buttonStart->setText(texts_.str_guided_start);
    hint_->setText(texts_.str_guided_hint);
    legend_->setText(texts_.str_guided_legend);
    marginsTitle_->setText(texts_.str_guided_margins);
    showStage();
}

// Everything the panel shows follows from the flow's stage; the texts come from the current set.
void GuidedPanel::showStage() {
    const Stage stage = flow_.stage();
    const bool capturing = stage == Stage::Capturing;
    // The same lines and margins stay in view from the suggestion until after the write, whether
    // it succeeds or fails.
    const bool result = stage == Stage::Suggested || stage == Stage::Writing ||
                        stage == Stage::Written || stage == Stage::WriteFailed;
    for (QWidget* widget :
         std::initializer_list<QWidget*>{hint_, step_, instruction, sign, stickPosition})
        widget->setVisible(capturing);
    logLabel_->setVisible(capturing && !log_.empty());
    if (capturing) showCapture();
    logLabel_->setText(logText());

    QStringList notes;
    if (stage == Stage::Stopped) notes << troubleText(flow_.trouble());
    // Said only for a suggestion without refusals. With refusals, their own text already tells why
    // nothing can be written.
    if (stage == Stage::Suggested && flow_.suggestion().refusals.empty() &&
        flow_.writeTrouble() != Trouble::None)
        notes << troubleText(flow_.writeTrouble());
    if (stage == Stage::Writing || stage == Stage::Written || stage == Stage::WriteFailed)
        notes << writeText();
    if (const QString note = fileNoteText(); !note.isEmpty()) notes << note;
    message->setText(notes.join(u'\n'));
    message->setVisible(!notes.isEmpty());

    for (QWidget* widget :
         std::initializer_list<QWidget*>{legend_, marginsTitle_, margins, smallest, refusals})
        widget->setVisible(result);
    // Has to follow the loop above, which shows all the result widgets: showSuggestion() then
    // hides those with nothing in them, such as the refusals when there are none or the table when
    // it has no rows.
    if (result) showSuggestion();
    showButtons();
}

void GuidedPanel::showCapture() {
    const auto& asked = flow_.asked();
    // The index equals the size for a moment after the last position, while the flow's signals go
    // out with the stage still Capturing; min() then keeps to the last entry. The list must not be
    // empty, or size() - 1 would wrap round, and the flow enters Capturing only with a position to
    // ask for. For the reader the count starts at 1: index 2 of 8 fills in 3 and 8.
    const std::size_t index = std::min(flow_.askedIndex(), asked.size() - 1);
    step_->setText(texts_.str_guided_step.arg(index + 1).arg(asked.size()));
    // The texts are looked up by the enum's value, so their array must be in the order of
    // HeldPosition.
    instruction->setText(
        texts_.str_guided_instructions[static_cast<std::size_t>(asked[index]->position)]);
    showPhase(flow_.phase());
}

void GuidedPanel::stickMoved(HeldSample sample, SettlingWatch::Phase phase) {
    stickPosition->setText(QStringLiteral("x %1   y %2").arg(sample.x).arg(sample.y));
    showPhase(phase);
    // The phase can move on from Leaving without a changed(), so showButtons() alone would leave
    // this button in view too long.
    buttonHere->setVisible(phase == Phase::Leaving);
}

void GuidedPanel::showPhase(SettlingWatch::Phase phase) {
    switch (phase) {
        case Phase::Leaving:
            // Leaving means that the stick has yet to leave the position taken last, so
            // previousPosition() must hold a value here.
            sign->setText(texts_.str_guided_leaving.arg(positionName(*flow_.previousPosition())));
            applyStyleSheet(*sign, WAITING_SIGN);
            return;
        case Phase::Settling:
        // Has no sign of its own: a capture that ends this way stops the flow, which hides the
        // sign and gives the reason in the message.
        case Phase::TimedOut:
            sign->setText(texts_.str_guided_settling);
            applyStyleSheet(*sign, WAITING_SIGN);
            return;
        case Phase::Taking:
            sign->setText(texts_.str_guided_taking);
            applyStyleSheet(*sign, TAKING_SIGN);
            return;
        case Phase::Done:
            sign->setText(texts_.str_guided_done);
            applyStyleSheet(*sign, DONE_SIGN);
            return;
    }
}

void GuidedPanel::showSuggestion() {
    const Suggestion& suggestion = flow_.suggestion();
    // The sequential lines only for a shifter that has them: the plot shows no others.
    const ShifterModel* model = findShifterModel(flow_.recording().model);
    const bool sequential = model != nullptr && model->hasSequentialLines;
    // An entry left empty is a line without a suggestion or, on a shifter without a sequential
    // mode, one of the two sequential lines, which may have a suggestion all the same.
    PerLine<std::optional<double>> shown;
    for (Line line : suggestion.suggested)
        if (sequential || (line != Line::SeqUp && line != Line::SeqDown))
            shown[line] = suggestion.lines[line];
    suggestedLines_->show(shown);
    fillMargins(suggestion);
    // Gives the end when there are no margins, which must not be dereferenced, so the label is
    // hidden then. Of equal margins the first counts: with 12, 7 and 7 the label names the first
    // 7, the same one that fillMargins() marks.
    const auto least = std::ranges::min_element(suggestion.margins, {}, &Margin::distance);
    smallest->setVisible(least != suggestion.margins.end());
    if (least != suggestion.margins.end())
        smallest->setText(
            texts_.str_guided_smallest.arg(least->distance)
                .arg(positionName(least->position), texts_.str_guided_lines[indexOf(least->line)]));
    refusals->setText(refusalText(suggestion));
    refusals->setVisible(!suggestion.refusals.empty());
}

// A row per position that has margins, a column per line that decides one of them; the smallest
// margin marked.
void GuidedPanel::fillMargins(const Suggestion& suggestion) {
    std::vector<HeldPosition> rows;
    std::vector<Line> columns;
    // Going through the definitions rather than the margins gives each position one row in a fixed
    // order, however many margins it has: 3rd with three margins gets one row with three cells.
    // The columns are gathered in the same way.
    for (const HeldPositionDefinition& position : HELD_POSITIONS)
        if (std::ranges::any_of(suggestion.margins, [&](const Margin& margin) {
                return margin.position == position.position;
            }))
            rows.push_back(position.position);
    for (const LineDefinition& line : LINE_DEFINITIONS)
        if (std::ranges::any_of(suggestion.margins,
                                [&](const Margin& margin) { return margin.line == line.line; }))
            columns.push_back(line.line);
    // Removes the old cells and headers but keeps the table's size, so both counts are set anew
    // before the labels and cells go in.
    margins->clear();
    margins->setRowCount(static_cast<int>(rows.size()));
    margins->setColumnCount(static_cast<int>(columns.size()));
    QStringList rowNames;
    for (HeldPosition position : rows) rowNames << positionName(position);
    QStringList columnNames;
    for (Line line : columns) columnNames << texts_.str_guided_lines[indexOf(line)];
    margins->setVerticalHeaderLabels(rowNames);
    margins->setHorizontalHeaderLabels(columnNames);
    const auto least = std::ranges::min_element(suggestion.margins, {}, &Margin::distance);
    for (const Margin& margin : suggestion.margins) {
        // The margin's position was gathered into rows above, so its offset there is the row
        // number: with rows for neutral, 1st and 3rd, a margin of 3rd goes to row 2. Pairs of
        // position and line without a margin leave their cell empty.
        const auto row = std::ranges::find(rows, margin.position) - rows.begin();
        const auto column = std::ranges::find(columns, margin.line) - columns.begin();
        // setItem() hands the cell to the table, which deletes it when clear() runs for the next
        // suggestion.
        auto* cell = new QTableWidgetItem(QString::number(margin.distance));
        cell->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Compares addresses, not distances, so that just one cell is marked when two margins are
        // equal. This needs the loop to go by reference, as a copy would have another address.
        // Inside the loop there is at least one margin, so least can be dereferenced.
        if (&margin == &*least) {
            QFont bold = cell->font();
            bold.setBold(true);
            cell->setFont(bold);
            cell->setBackground(QColor::fromRgb(SMALLEST_MARGIN));
        }
        margins->setItem(static_cast<int>(row), static_cast<int>(column), cell);
    }
    margins->setVisible(!rows.empty());
    margins->resizeColumnsToContents();
    margins->resizeRowsToContents();
    // Adds up the header, the frame at top and bottom and the rows, whose heights are right only
    // after the resizing above. A header of 24, a frame of 1 and three rows of 20 make 24 + 2 + 60
    // = 86, plus the horizontal scroll bar if it shows.
    int height = margins->horizontalHeader()->height() + 2 * margins->frameWidth();
    for (int row = 0; row < margins->rowCount(); ++row) height += margins->rowHeight(row);
    if (margins->horizontalScrollBar()->isVisible())
        height += margins->horizontalScrollBar()->height();
    margins->setFixedHeight(height);
    marginsTitle_->setVisible(!rows.empty());
}

// Each refused line with why, naming the positions involved.
QString GuidedPanel::refusalText(const Suggestion& suggestion) const {
    QStringList lines;
    for (const Refusal& refusal : suggestion.refusals) {
        QStringList lineNames;
        for (Line line : refusal.lines) lineNames << texts_.str_guided_lines[indexOf(line)];
        QStringList positions;
        for (HeldPosition position : refusal.positions) positions << positionName(position);
        // Built from the current texts instead of refusal.reason, so that it uses the same names
        // as the rest of the panel. The array must be in the order of RefusalKind.
        const QString why = texts_.str_guided_refusals[static_cast<std::size_t>(refusal.kind)].arg(
            positions.join(QStringLiteral(", ")));
        lines << texts_.str_guided_no_suggestion.arg(lineNames.join(QStringLiteral(", ")), why);
    }
    // Added once, after all the refused lines, because one refusal is enough for canApply() to
    // block the whole write.
    if (!lines.isEmpty()) lines << texts_.str_guided_nothing_written;
    return lines.join(u'\n');
}

QString GuidedPanel::troubleText(GuidedCalibration::Trouble trouble) const {
    const GuidedSettings& settings = flow_.settings();
    const auto& asked = flow_.asked();
    // The flow does not advance its index when a capture fails, so this names the position it
    // stopped at. It is empty when no position was asked for, as after a reviewed recording.
    const auto askedName = [&] {
        return asked.empty()
                   ? QString()
                   : positionName(asked[std::min(flow_.askedIndex(), asked.size() - 1)]->position);
    };
    switch (trouble) {
        case Trouble::None:
            return {};
        case Trouble::NotConnected: {
            // The function may be unset or have nothing to say; only a reason that is there gets a
            // line of its own below the general text.
            const QString why = adapterProblem_ ? adapterProblem_() : QString();
            return why.isEmpty() ? texts_.str_guided_not_connected
                                 : texts_.str_guided_not_connected + u'\n' + why;
        }
        case Trouble::NoModel:
            return texts_.str_guided_no_model;
        case Trouble::Unplugged:
            return texts_.str_guided_unplugged;
        case Trouble::NoReports:
            return texts_.str_guided_no_reports.arg(
                seconds(std::chrono::milliseconds(settings.silenceLimitMs)));
        case Trouble::NeverLeft:
            return texts_.str_guided_never_left.arg(positionName(*flow_.previousPosition()),
                                                    seconds(settings.settling.timeout),
                                                    askedName());
        case Trouble::TimedOut:
            return texts_.str_guided_timed_out.arg(askedName(), seconds(settings.settling.timeout));
        case Trouble::OtherModel:
            return texts_.str_guided_other_model.arg(modelName(flow_.recording().model),
                                                     modelName(flow_.adapterModel()));
    }
    return {};
}

// restoring() keeps its value after the write has ended, so the finished text can still tell a
// restore from a first write. A failure reads the same for both, followed by the flow's account of
// the problem.
QString GuidedPanel::writeText() const {
    switch (flow_.stage()) {
        case Stage::Writing:
            return flow_.restoring() ? texts_.str_guided_restoring : texts_.str_guided_writing;
        case Stage::Written:
            return flow_.restoring() ? texts_.str_guided_restored : texts_.str_guided_written;
        case Stage::WriteFailed:
            return texts_.str_guided_write_failed + u'\n' + flow_.writeProblem();
        default:
            return {};
    }
}

// The note is stored as a kind and an argument, not as a sentence, so each showStage() words it in
// the current texts. The argument is a path for a file kept or opened, and the problem's text for
// one that was not.
QString GuidedPanel::fileNoteText() const {
    switch (fileNote_.kind) {
        case FileNote::Kind::None:
            return {};
        case FileNote::Kind::Kept:
            return texts_.str_guided_recording_kept.arg(fileNote_.argument);
        case FileNote::Kind::NotKept:
            return texts_.str_guided_recording_not_kept.arg(fileNote_.argument);
        case FileNote::Kind::NotRead:
            return texts_.str_guided_recording_not_read.arg(fileNote_.argument);
        case FileNote::Kind::Opened:
            return texts_.str_guided_from_recording.arg(fileNote_.argument);
    }
    return {};
}

QString GuidedPanel::logText() const {
    QStringList lines;
    for (const Logged& logged : log_)
        lines << (logged.samples ? texts_.str_guided_taken.arg(positionName(logged.position))
                                       .arg(*logged.samples)
                                 : texts_.str_guided_skipped.arg(positionName(logged.position)));
    return lines.join(u'\n');
}

void GuidedPanel::showButtons() {
    const Stage stage = flow_.stage();
    const bool capturing = stage == Stage::Capturing;
    // One position with samples is enough, so what was taken before a capture stopped can still be
    // saved.
    const bool hasSamples = std::ranges::any_of(
        flow_.recording().samples,
        [](const std::vector<HeldSample>& samples) { return !samples.empty(); });
    buttonSkip->setVisible(capturing);
    buttonHere->setVisible(capturing && flow_.phase() == Phase::Leaving);
    // Stays in view but disabled when canApply() says no, while the message or the refusals tell
    // why.
    buttonApply->setVisible(stage == Stage::Suggested);
    buttonApply->setEnabled(flow_.canApply());
    buttonRestore->setVisible(flow_.canRestore());
    buttonSave->setVisible(!capturing && stage != Stage::Writing && hasSamples);
    // A recording can stand in for a capture under way.
    buttonOpen->setVisible(stage != Stage::Writing);
    buttonStart->setVisible(!capturing && stage != Stage::Writing);
    buttonCancel->setVisible(stage != Stage::Writing);
    // Once something was written, leaving writes nothing more: it closes.
    const bool wrote = stage == Stage::Written || stage == Stage::WriteFailed;
    buttonCancel->setText(wrote ? texts_.str_guided_close : texts_.str_guided_cancel);
}

// Starts from an empty plot each time, since it runs after every position taken and again for the
// suggestion, and would otherwise add the earlier clusters twice.
void GuidedPanel::drawClusters() {
    clusters_->clear();
    for (const HeldPositionDefinition& definition : HELD_POSITIONS) {
        const std::vector<HeldSample>& samples =
            samplesOf(flow_.recording().samples, definition.position);
        std::vector<QPointF> points;
        points.reserve(samples.size());
        for (const HeldSample& sample : samples) points.emplace_back(sample.x, sample.y);
        clusters_->add(plotLabelOf(definition.position), points);
    }
}

void GuidedPanel::saveRecording() {
    const QString path = chooseFile(true);
    if (path.isEmpty()) return;
    const Result<> kept = writeFileAtomically(path, recordingJson(flow_.recording()), true);
    fileNote_ = kept ? FileNote{FileNote::Kind::Kept, printable(path)}
                     : FileNote{FileNote::Kind::NotKept, kept.problem().text};
    // Saving changes nothing in the flow, so no changed() follows and the note has to be shown
    // from here.
    showStage();
}

void GuidedPanel::openRecording() {
    const QString path = chooseFile(false);
    if (path.isEmpty()) return;
    const Result<Recording> read = readRecordingFile(path);
    // A file that cannot be read leaves the flow as it was, even with a capture under way; only
    // the note changes.
    if (!read) {
        fileNote_ = {FileNote::Kind::NotRead, read.problem().text};
        showStage();
        return;
    }
    log_.clear();
    // The note and the emptied log have to be in place before review(), whose changed() brings the
    // panel up to date before the call returns.
    fileNote_ = {FileNote::Kind::Opened, printable(path)};
    flow_.review(*read);
}

// The names, like the instructions, must be in the order of HeldPosition.
QString GuidedPanel::positionName(HeldPosition position) const {
    return texts_.str_guided_positions[static_cast<std::size_t>(position)];
}
