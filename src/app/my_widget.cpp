/*
 * Assembles the window in stages and wires its parts together. Timers, buttons and line
 * notifications enter through slots that forward to the link, live view, controls, coupling or
 * write-back. A line's movement goes to the coupling at once, its release to the write-back, and
 * both work with the same lines and pending set. The build order matters, since later stages
 * dereference what earlier ones created; teardown stops the timers and closes the link before the
 * members go.
 */
#include "my_widget.h"

#include <QCloseEvent>
#include <array>

#include "adapter/adapter_link.h"
#include "adapter/hidapi_access.h"
#include "calibration/controls.h"
#include "calibration/coupling.h"
#include "calibration/live_view.h"
#include "calibration/read_back_refusals.h"
#include "calibration/write_back.h"
#include "column_scroll_area.h"
#include "embedded_images.h"
#include "guided_window/guided_panel.h"
#include "orderly_close.h"
#include "plot/gear_labels.h"
#include "plot/limit_line.h"
#include "plot/marker.h"
#include "plot/plot_area.h"
#include "plot/trace.h"
#include "shifter/shifter_models.h"

namespace {

QPushButton* makeFixedButton(const QString& caption, int width, int height) {
    auto* button = new QPushButton(caption);
    button->setFixedSize(width, height);
    return button;
}

// Sized in pixels rather than points, so the arrow keeps its proportion to the fixed-size button
// whatever the screen's font resolution.
QFont arrowFont(int pixelSize) {
    QFont font;
    font.setPixelSize(pixelSize);
    font.setBold(true);
    return font;
}

QString modelCaption(std::uint8_t code) {
    // The lookup's result is dereferenced unchecked, so the code must be one the model table
    // holds; the callers here pass the three MODEL_ constants.
    return QString::fromLatin1(findShifterModel(code)->name);
}

// Each line's two notifications and the slots that take them.
struct LineSlots {
    Line line;
    void (MyWidget::*positionChanged)(LimitLine*);
    void (MyWidget::*released)(LimitLine*);
};

// Each line needs its own row. The slots ignore their LimitLine argument and name the Line
// themselves, so pairing a line with another's slot would move or write the wrong one.
constexpr std::array<LineSlots, LINE_COUNT> LINE_SLOTS{{
    {Line::Left, &MyWidget::xLimit1PosChanged, &MyWidget::xLimit1Release},
    {Line::Right, &MyWidget::xLimit2PosChanged, &MyWidget::xLimit2Release},
    {Line::GearUp, &MyWidget::yLimitGearUpPosChanged, &MyWidget::yLimitGearUpRelease},
    {Line::GearDown, &MyWidget::yLimitGearDownPosChanged, &MyWidget::yLimitGearDownRelease},
    {Line::SeqUp, &MyWidget::yLimitSeqUpPosChanged, &MyWidget::yLimitSeqUpRelease},
    {Line::SeqDown, &MyWidget::yLimitSeqDownPosChanged, &MyWidget::yLimitSeqDownRelease},
}};

}  // namespace

MyWidget::MyWidget() : MyWidget(std::make_unique<HidapiAccess>()) {}

// The order of the steps is a chain of dependencies: the link takes the status line, the images go
// onto the language buttons, the guided panel takes the link and the plot, the layouts take the
// finished widgets, and the calibration objects take nearly all of these.
MyWidget::MyWidget(std::unique_ptr<HidAccess> hid) : hid_(std::move(hid)) {
    setWindowTitle(QString::fromUtf8(texts::WINDOW_TITLE));
    buildGroups();
    buildStatusLine();
    buildAdapterLink();
    buildLanguageButtons();
    buildCalibrationButtons();
    buildImages();
    buildGearIndicators();
    buildModelButtons();
    buildHatIndicators();
    buildPlot();
    buildGuidedCalibration();
    buildLayouts();
    buildCalibration();
    buildTimers();
}

// Nothing may run into half-destroyed members: the timers stop, the guided calibration goes, and
// the adapter's reader is joined before the link that it posts to goes.
MyWidget::~MyWidget() {
    // The timers are children of the window and are deleted only in the base destructor, after the
    // members have gone, so they are stopped here first.
    for (QTimer* running : {timer, timer2, timer3}) running->stop();
    // The guided calibration works on the link: it goes first.
    delete std::exchange(guidedPanel, nullptr);
    // After this body the members go in reverse order of declaration: the calibration objects
    // before the link, the link before the status line, and hid_ last. Moving a declaration in the
    // class can break that.
    link->close();
}

void MyWidget::buildGroups() {
    // This title comes from a constant rather than the active text set, so refreshStrings has
    // nothing to do for it.
    groupBoxStatus = new QGroupBox(QString::fromUtf8(texts::STATUS_GROUP_TITLE));
    groupBoxGearLayout = new QGroupBox(texts.str_arrangement);
    groupBoxCalibration = new QGroupBox(texts.str_calibration);
    groupBoxGears = new QGroupBox(texts.str_h_pattern);
    // Holds the hat switch's four arrows.
    groupBoxSeqGears = new QGroupBox(texts.str_sequential_gears);
    // Holds the sixteen button indicators, under the buttons' caption (str_seq_LR).
    groupBoxLRSeq = new QGroupBox(texts.str_seq_LR);
    groupLanguage = new QGroupBox(texts.str_language);
}

void MyWidget::buildStatusLine() {
    labelStatus = new QLabel();
    statusLine = std::make_unique<StatusLine>(*labelStatus, texts);
    // The link does not exist yet, so the first entry is given directly; after a language switch
    // refreshStrings asks the link for it.
    statusLine->showStatusEntry(STATUS_NOT_CONNECTED);
}

void MyWidget::buildAdapterLink() {
    link = std::make_unique<AdapterLink>(*hid_, *statusLine);
    // timer2 and timer3 are still null here. The callback reads the members when it runs, so it
    // must not run before buildTimers. It leaves the live-view timer going.
    orderlyClose = std::make_unique<OrderlyClose>(*link, *this, [this] {
        timer2->stop();
        timer3->stop();
    });
    connect(link.get(), &AdapterLink::modelReported, this, &MyWidget::modelNotification);
}

void MyWidget::buildLanguageButtons() {
    // The captions are empty because buildImages puts a flag on each button; that step must
    // therefore come after this one.
    buttonPOL = makeFixedButton(QString(), 80, 40);
    buttonENG = makeFixedButton(QString(), 80, 40);
    connect(buttonPOL, &QPushButton::clicked, this, &MyWidget::languagePOL);
    connect(buttonENG, &QPushButton::clicked, this, &MyWidget::languageENG);
}

void MyWidget::buildCalibrationButtons() {
    button1DVP = new QPushButton(texts.str_read_val);
    button3DVP = new QPushButton(texts.str_clear_plot);
    buttonCalibAuto = new QPushButton(texts.str_autoCalib);
    buttonSeqG25 = new QPushButton(texts.str_seqG25);
    buttonGuided = new QPushButton(texts.guided.str_guided);
    connect(button1DVP, &QPushButton::clicked, this, &MyWidget::readButton);
    connect(button3DVP, &QPushButton::clicked, this, &MyWidget::DVPclearDVPplot);
    connect(buttonCalibAuto, &QPushButton::clicked, this, &MyWidget::buttonCalibAutoConnect);
    connect(buttonSeqG25, &QPushButton::clicked, this, &MyWidget::buttonSeqG25Connect);
    connect(buttonGuided, &QPushButton::clicked, this, &MyWidget::buttonGuidedClicked);
}

void MyWidget::buildImages() {
    const EmbeddedImages& images = embeddedImages();
    logo1 = new QLabel();
    logo1->setPixmap(QPixmap::fromImage(images.qim_logo));
    buttonPOL->setIcon(QPixmap::fromImage(images.qim_pol));
    // An 80 x 40 flag fitted into 75 x 30 keeps its 2:1 shape, so at a pixel ratio of 1 it is
    // drawn 60 x 30.
    buttonPOL->setIconSize(QSize(75, 30));
    buttonENG->setIcon(QPixmap::fromImage(images.qim_eng));
    buttonENG->setIconSize(QSize(75, 30));
    setWindowIcon(QPixmap::fromImage(images.qim_ico));
}

// The gear at index i is i + 1. buildLayouts relies on this order to split the gears into rows:
// index 0 is gear 1 and goes up, index 1 is gear 2 and goes down.
void MyWidget::buildGearIndicators() {
    for (int gear = 1; gear <= 8; ++gear)
        gearButtons.append(makeFixedButton(QString::number(gear), GEAR_SIZE, GEAR_SIZE));
}

void MyWidget::buildModelButtons() {
    buttonG25 = new QPushButton(modelCaption(MODEL_G25));
    buttonG27 = new QPushButton(modelCaption(MODEL_G27));
    buttonG29 = new QPushButton(modelCaption(MODEL_G29));
    connect(buttonG25, &QPushButton::clicked, this, &MyWidget::buttonG25Clicked);
    connect(buttonG27, &QPushButton::clicked, this, &MyWidget::buttonG27Clicked);
    connect(buttonG29, &QPushButton::clicked, this, &MyWidget::buttonG29Clicked);
}

void MyWidget::buildHatIndicators() {
    const QFont fontArrowUD = arrowFont(32);
    const QFont fontArrowLR = arrowFont(50);
    const auto makeArrow = [](const char* caption, const QFont& font) {
        QPushButton* arrow =
            makeFixedButton(QString::fromUtf8(caption), hatSwitchButtonSize, hatSwitchButtonSize);
        arrow->setFont(font);
        return arrow;
    };
    // The indices fix the order of the arrow table: up, down, left, right.
    buttonUp = makeArrow(texts::HAT_ARROWS[0], fontArrowUD);
    buttonDown = makeArrow(texts::HAT_ARROWS[1], fontArrowUD);
    buttonLeft = makeArrow(texts::HAT_ARROWS[2], fontArrowLR);
    buttonRight = makeArrow(texts::HAT_ARROWS[3], fontArrowLR);
}

// Last, once everything their handlers use exists: the 50 ms live-view tick, then the link's
// 500 ms watchdog and 5000 ms keep-alive. Nothing fires before the event loop runs, so the
// first connection attempt is the watchdog's first tick.
void MyWidget::buildTimers() {
    const auto startTimer = [this](int interval, void (MyWidget::*slot)()) {
        // The window owns each timer through the parent link; the stored pointers are there for
        // stopping them.
        auto* started = new QTimer(this);
        started->setInterval(interval);
        connect(started, &QTimer::timeout, this, slot);
        started->start();
        return started;
    };
    timer = startTimer(50, &MyWidget::DVPupdate_plot_data);
    timer2 = startTimer(AdapterLink::WATCHDOG_MS, &MyWidget::commonCheckConnection);
    timer3 = startTimer(AdapterLink::KEEP_ALIVE_MS, &MyWidget::sendMaintenanceMode);
}

void MyWidget::buildPlot() {
    graphWidget = new PlotArea();
    data_line = new Trace(graphWidget, positionHistory);
    lines = createLimitLines(graphWidget);
    // From here a moving line calls into the coupling and a released one into the write-back, both
    // still null until buildCalibration. No step between the two may move a line.
    connectLineSlots();
    gearLabels = std::make_unique<GearLabels>(graphWidget, lines, texts::gears_plot_labels);
    scatter = new Marker(graphWidget);
}

// The panel works on the window's own link and plot; the snapshots it keeps before writing name
// this program.
void MyWidget::buildGuidedCalibration() {
    GuidedSettings settings;
    // The name and version are joined at compile time, so SHIFTER_VERSION has to be a string
    // literal.
    settings.wayBack.program = QStringLiteral("shifter-calibration " SHIFTER_VERSION);
    guidedPanel = new GuidedPanel(*link, graphWidget, texts.guided, settings,
                                  [this] { return statusLine->explanation(); });
}

// The layouts start without a parent; each is handed to a group, another layout, the scroll area
// or the window below, which then owns it. A layout added here but not handed on would leak and
// its widgets would stay outside the window.
void MyWidget::buildLayouts() {
    auto* layoutMain = new QHBoxLayout();
    auto* layoutVRight = new QVBoxLayout();
    auto* layoutStatus = new QHBoxLayout();
    auto* layoutLayout = new QHBoxLayout();
    auto* layoutV1DVP = new QVBoxLayout();
    auto* layoutAllGears = new QVBoxLayout();
    auto* layoutUpperGears = new QHBoxLayout();
    auto* layoutLowerGears = new QHBoxLayout();
    auto* layoutHatSwitch = new QVBoxLayout();
    auto* layoutHatSwitch1 = new QHBoxLayout();
    auto* layoutHatSwitch2 = new QHBoxLayout();
    auto* layoutHatSwitch3 = new QHBoxLayout();
    auto* layoutButtons = new QVBoxLayout();
    auto* layoutButtons1 = new QHBoxLayout();
    auto* layoutButtons2 = new QHBoxLayout();
    auto* layoutPosition = new QHBoxLayout();

    // Buttons 1 to 8 fill the upper row and 9 to 16 the lower; button n sits at index n - 1 of the
    // list.
    for (int button = 1; button <= 16; ++button) {
        QPushButton* indicator = makeFixedButton(QString::number(button), GEAR_SIZE, GEAR_SIZE);
        buttonsButtons.append(indicator);
        (button <= 8 ? layoutButtons1 : layoutButtons2)->addWidget(indicator);
    }

    layoutStatus->addWidget(labelStatus);
    for (QPushButton* model : {buttonG25, buttonG27, buttonG29}) layoutLayout->addWidget(model);
    for (QPushButton* button :
         {button1DVP, button3DVP, buttonCalibAuto, buttonSeqG25, buttonGuided})
        layoutV1DVP->addWidget(button);
    // This class does not enable the button again; buildCalibration hands it to Controls.
    buttonSeqG25->setEnabled(false);
    // Odd gears in the upper row, even gears below, as on the shifter's H pattern.
    for (int index = 0; index < gearButtons.size(); ++index)
        (index % 2 == 0 ? layoutUpperGears : layoutLowerGears)->addWidget(gearButtons[index]);
    layoutAllGears->addLayout(layoutUpperGears);
    layoutAllGears->addLayout(layoutLowerGears);
    layoutHatSwitch1->addWidget(buttonUp);
    layoutHatSwitch2->addWidget(buttonLeft);
    layoutHatSwitch2->addWidget(buttonRight);
    layoutHatSwitch3->addWidget(buttonDown);
    for (QHBoxLayout* row : {layoutHatSwitch1, layoutHatSwitch2, layoutHatSwitch3})
        layoutHatSwitch->addLayout(row);
    layoutButtons->addLayout(layoutButtons1);
    layoutButtons->addLayout(layoutButtons2);
    layoutPosition->addWidget(buttonPOL);
    layoutPosition->addWidget(buttonENG);

    groupBoxStatus->setLayout(layoutStatus);
    groupBoxGearLayout->setLayout(layoutLayout);
    groupBoxCalibration->setLayout(layoutV1DVP);
    groupBoxGears->setLayout(layoutAllGears);
    groupBoxSeqGears->setLayout(layoutHatSwitch);
    groupBoxLRSeq->setLayout(layoutButtons);
    groupLanguage->setLayout(layoutPosition);
    // The three arrow rows take 3 x 40 = 120 pixels, which leaves 80 for the title, margins and
    // spacing.
    groupBoxSeqGears->setFixedHeight(200);

    layoutVRight->addWidget(logo1);
    for (QGroupBox* group : {groupBoxStatus, groupBoxGearLayout, groupBoxCalibration, groupBoxGears,
                             groupBoxSeqGears, groupBoxLRSeq, groupLanguage})
        layoutVRight->addWidget(group);
    // The layout honours this minimum, so narrowing the window cannot squeeze the plot below it
    // while the layout's own limits hold.
    graphWidget->setMinimumSize(PLOT_MINIMUM_SIDE, PLOT_MINIMUM_SIDE);
    layoutMain->addWidget(graphWidget);
    layoutMain->addWidget(guidedPanel);
    // Taller than a 1080-pixel screen: the column scrolls where the window is shorter than it.
    columnArea = new ColumnScrollArea(layoutVRight);
    layoutMain->addWidget(columnArea);
    setLayout(layoutMain);
}

// Direct connections: a slot runs, with every push it sets off, before the move that notified
// returns.
void MyWidget::connectLineSlots() {
    for (const LineSlots& row : LINE_SLOTS) {
        // The line is looked up by the row's key, so the order of the table's rows does not
        // matter.
        LimitLine* line = lines[row.line];
        connect(line, &LimitLine::positionChanged, this, row.positionChanged, Qt::DirectConnection);
        connect(line, &LimitLine::dragFinished, this, row.released, Qt::DirectConnection);
    }
}

// The behaviour behind the plot and the control panel, once every widget it drives exists.
void MyWidget::buildCalibration() {
    // The coupling and the write-back are both given lines_changed: that is how lines pushed along
    // by another reach the write-back, which is told only of the line released.
    coupling = std::make_unique<Coupling>(lines, *gearLabels, lines_changed);
    writeBack =
        std::make_unique<WriteBack>(lines, lines_changed, link->sender(), *statusLine,
                                    [this](std::uint8_t arrived) { link->takeArrived(arrived); });
    // The device is dereferenced, so the link must hold an open one whenever it emits this signal.
    connect(link.get(), &AdapterLink::adapterConnected, this,
            [this] { writeBack->adapterConnected(link->device()->info()); });
    connect(link.get(), &AdapterLink::identityReported, this,
            [this](protocol::AdapterIdentity identity) { writeBack->identityReported(identity); });
    connect(link.get(), &AdapterLink::reportHandled, this,
            [this] { writeBack->adapterAnswered(); });
    // Both lists must be complete by now: buildGearIndicators fills the first and buildLayouts the
    // second.
    indicators = {gearButtons, buttonsButtons, buttonUp, buttonDown, buttonLeft, buttonRight};
    readBackRefusals = std::make_unique<ReadBackRefusals>(
        lines, [this](const ReadBackRefusal& why) { return describedRefusal(why); });
    // Dereferences the write-back and the refusals, so it has to be built after them.
    liveView = std::make_unique<LiveView>(*link, positionHistory, *data_line, *scatter, indicators,
                                          lines, *writeBack, *readBackRefusals);
    controls = std::make_unique<Controls>(
        Controls::Buttons{{buttonG25, buttonG27, buttonG29}, buttonSeqG25}, lines, link->sender(),
        *statusLine);
}

void MyWidget::closeEvent(QCloseEvent* event) {
    // A refused close leaves the window open, and a later attempt asks again. programEnds is
    // reached only when the close goes ahead, since the event arrives accepted and is left so.
    if (!orderlyClose->mayClose()) {
        event->ignore();
        return;
    }
    writeBack->programEnds();
}

// --- Adapter link ---------------------------------------------------------------------------

void MyWidget::commonReadValues() {
    link->commonReadValues();
}
void MyWidget::commonCheckConnection() {
    link->commonCheckConnection();
}
void MyWidget::sendMaintenanceMode() {
    link->sendMaintenanceMode();
}

// --- Live view --------------------------------------------------------------------------------

void MyWidget::DVPupdate_plot_data() {
    // Runs on every 50 ms tick, about 20 times a second, on the GUI thread, so slow work here
    // would stall the window.
    liveView->tick();
}
void MyWidget::DVPclearDVPplot() {
    liveView->clearTrace();
}

// --- Calibration controls ---------------------------------------------------------------------

void MyWidget::readButton() {
    controls->readValues();
}
void MyWidget::buttonCalibAutoConnect() {
    controls->turnOnAutomaticCalibration();
}
void MyWidget::buttonSeqG25Connect() {
    controls->toggleSequentialLines();
}
void MyWidget::buttonG25Clicked() {
    controls->selectModel(MODEL_G25);
}
void MyWidget::buttonG27Clicked() {
    controls->selectModel(MODEL_G27);
}
void MyWidget::buttonG29Clicked() {
    controls->selectModel(MODEL_G29);
}
void MyWidget::buttonGuidedClicked() {
    guidedPanel->open();
}
void MyWidget::modelNotification(int model) {
    controls->showReportedModel(model);
}

// --- Limit lines ------------------------------------------------------------------------------

void MyWidget::xLimit1PosChanged(LimitLine*) {
    // The slot itself tells which line moved. If the coupling pushes another line, that line's
    // slot runs nested inside this call.
    coupling->lineMoved(Line::Left);
}
void MyWidget::xLimit2PosChanged(LimitLine*) {
    coupling->lineMoved(Line::Right);
}
void MyWidget::yLimitGearUpPosChanged(LimitLine*) {
    coupling->lineMoved(Line::GearUp);
}
void MyWidget::yLimitSeqUpPosChanged(LimitLine*) {
    coupling->lineMoved(Line::SeqUp);
}
void MyWidget::yLimitSeqDownPosChanged(LimitLine*) {
    coupling->lineMoved(Line::SeqDown);
}
void MyWidget::yLimitGearDownPosChanged(LimitLine*) {
    coupling->lineMoved(Line::GearDown);
}

void MyWidget::xLimit1Release(LimitLine*) {
    // Called at the end of a drag, not on each movement, so the write-back is not triggered for
    // every position passed on the way.
    writeBack->lineReleased(Line::Left);
}
void MyWidget::xLimit2Release(LimitLine*) {
    writeBack->lineReleased(Line::Right);
}
void MyWidget::yLimitGearUpRelease(LimitLine*) {
    writeBack->lineReleased(Line::GearUp);
}
void MyWidget::yLimitGearDownRelease(LimitLine*) {
    writeBack->lineReleased(Line::GearDown);
}
void MyWidget::yLimitSeqUpRelease(LimitLine*) {
    writeBack->lineReleased(Line::SeqUp);
}
void MyWidget::yLimitSeqDownRelease(LimitLine*) {
    writeBack->lineReleased(Line::SeqDown);
}

// --- Language switch --------------------------------------------------------------------------

void MyWidget::languagePOL() {
    // The switch comes first because refreshStrings reads the captions from the active set.
    texts.switchTo(Language::Polish);
    refreshStrings();
}

void MyWidget::languageENG() {
    texts.switchTo(Language::English);
    refreshStrings();
}

// Widgets keep the string they were given, so switching the text set alone changes nothing on
// screen. A new caption that depends on the language needs its own line here.
void MyWidget::refreshStrings() {
    button1DVP->setText(texts.str_read_val);
    button3DVP->setText(texts.str_clear_plot);
    groupBoxCalibration->setTitle(texts.str_calibration);
    groupBoxGears->setTitle(texts.str_h_pattern);
    groupBoxSeqGears->setTitle(texts.str_sequential_gears);
    groupBoxLRSeq->setTitle(texts.str_seq_LR);
    groupLanguage->setTitle(texts.str_language);
    groupBoxGearLayout->setTitle(texts.str_arrangement);
    // The link keeps the status as an entry rather than as finished text, so it can be shown again
    // in the new language.
    statusLine->showStatusEntry(link->currentStatus());
    buttonCalibAuto->setText(texts.str_autoCalib);
    buttonGuided->setText(texts.guided.str_guided);
    guidedPanel->refreshStrings();
    // Must follow the switch too: the tool tips are worded through describedRefusal, which reads
    // the active texts.
    readBackRefusals->describeAgain();
}

QString MyWidget::describedRefusal(const ReadBackRefusal& refusal) const {
    // This message takes two numbers, the low and the high; no single value is reported.
    if (refusal.why == ReadBackRefusal::Why::SequentialMisfit)
        return texts.str_seq_read_back_refused.arg(refusal.low).arg(refusal.high);
    // arg() fills the lowest-numbered placeholder left, so the order of the calls counts: value 5,
    // low 20 and high 90 go into %1, %2 and %3.
    return texts.str_read_back_refused.arg(refusal.value).arg(refusal.low).arg(refusal.high);
}
