#pragma once
// The program's only window. It builds every widget in its place, owns the adapter link and the
// calibration plot, and holds one thin slot per user action, timer and line notification; each
// slot hands the work to the layer that owns the behaviour; a line's slots pass their Line on to
// the coupling and the write-back. GUI thread only.

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QList>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <memory>

#include "adapter/hid_access.h"
#include "calibration/indicators.h"
#include "calibration/pending_lines.h"
#include "plot/limit_lines.h"
#include "plot/position_history.h"
#include "status_line.h"
#include "texts.h"

class AdapterLink;
class ColumnScrollArea;
class Controls;
class Coupling;
class GearLabels;
class GuidedPanel;
class LimitLine;
class LiveView;
class ReadBackRefusals;
struct ReadBackRefusal;
class Marker;
class PlotArea;
class Trace;
class WriteBack;

class OrderlyClose;

class MyWidget : public QWidget {
    Q_OBJECT
    // First, so that it outlives every handle and object that uses it.
    std::unique_ptr<HidAccess> hid_;

public:
    static constexpr int GEAR_SIZE = 30;
    static constexpr int hatSwitchButtonSize = 40;
    // The plot is never narrower or shorter than this, so that the lines and labels on it stay
    // apart (unless the screen is too small for it: see window_placement.h).
    static constexpr int PLOT_MINIMUM_SIDE = 500;

    // Talks to the adapter through hidapi.
    MyWidget();
    // Talks to the adapter through the given HID access layer (the tests' simulated adapter).
    explicit MyWidget(std::unique_ptr<HidAccess> hid);
    ~MyWidget() override;

    // The active text set, where the stick has been, and the lines the coupling pushed that the
    // adapter may not have yet.
    TextSet texts = TextSet::polish();
    PositionHistory positionHistory;
    PendingLines lines_changed;

    // Widgets, by the names the rest of the program uses.
    QGroupBox* groupBoxStatus = nullptr;
    QGroupBox* groupBoxGearLayout = nullptr;
    QGroupBox* groupBoxCalibration = nullptr;
    QGroupBox* groupBoxGears = nullptr;
    QGroupBox* groupBoxSeqGears = nullptr;
    QGroupBox* groupBoxLRSeq = nullptr;
    QGroupBox* groupLanguage = nullptr;
    QLabel* logo1 = nullptr;
    QLabel* labelStatus = nullptr;
    QPushButton* buttonPOL = nullptr;
    QPushButton* buttonENG = nullptr;
    QPushButton* button1DVP = nullptr;
    QPushButton* button3DVP = nullptr;
    QPushButton* buttonCalibAuto = nullptr;
    QPushButton* buttonSeqG25 = nullptr;
    // Opens the guided calibration's panel beside the plot.
    QPushButton* buttonGuided = nullptr;
    QPushButton* buttonG25 = nullptr;
    QPushButton* buttonG27 = nullptr;
    QPushButton* buttonG29 = nullptr;
    QPushButton* buttonUp = nullptr;
    QPushButton* buttonDown = nullptr;
    QPushButton* buttonLeft = nullptr;
    QPushButton* buttonRight = nullptr;
    QList<QPushButton*> gearButtons;
    QList<QPushButton*> buttonsButtons;
    // The live-view tick, the connection watchdog and the keep-alive, running from construction.
    QTimer* timer = nullptr;
    QTimer* timer2 = nullptr;
    QTimer* timer3 = nullptr;
    PlotArea* graphWidget = nullptr;
    ColumnScrollArea* columnArea = nullptr;  // the right column
    GuidedPanel* guidedPanel = nullptr;      // between the plot and the right column, while open
    Trace* data_line = nullptr;
    Marker* scatter = nullptr;
    LimitLines lines;
    Indicators indicators;

    std::unique_ptr<StatusLine> statusLine;
    std::unique_ptr<AdapterLink> link;
    std::unique_ptr<GearLabels> gearLabels;
    std::unique_ptr<Coupling> coupling;
    std::unique_ptr<WriteBack> writeBack;
    std::unique_ptr<ReadBackRefusals> readBackRefusals;
    std::unique_ptr<LiveView> liveView;
    std::unique_ptr<Controls> controls;
    std::unique_ptr<OrderlyClose> orderlyClose;

public slots:
    void commonReadValues();
    void commonCheckConnection();
    void sendMaintenanceMode();

    void DVPupdate_plot_data();
    void DVPclearDVPplot();

    void readButton();
    void buttonCalibAutoConnect();
    void buttonSeqG25Connect();
    void buttonG25Clicked();
    void buttonG27Clicked();
    void buttonG29Clicked();
    void buttonGuidedClicked();

    void modelNotification(int model);

    void xLimit1PosChanged(LimitLine* line);
    void xLimit2PosChanged(LimitLine* line);
    void yLimitGearUpPosChanged(LimitLine* line);
    void yLimitSeqUpPosChanged(LimitLine* line);
    void yLimitSeqDownPosChanged(LimitLine* line);
    void yLimitGearDownPosChanged(LimitLine* line);

    void xLimit1Release(LimitLine* line);
    void xLimit2Release(LimitLine* line);
    void yLimitGearUpRelease(LimitLine* line);
    void yLimitGearDownRelease(LimitLine* line);
    void yLimitSeqUpRelease(LimitLine* line);
    void yLimitSeqDownRelease(LimitLine* line);

    void languagePOL();
    void languageENG();
    void refreshStrings();
    // The tool tip of a line whose read-back was refused, in the active language.
    QString describedRefusal(const ReadBackRefusal& refusal) const;

protected:
    // A running write sequence ends before the window closes.
    void closeEvent(QCloseEvent* event) override;

private:
    void buildAdapterLink();
    void buildGroups();
    void buildStatusLine();
    void buildLanguageButtons();
    void buildCalibrationButtons();
    void buildImages();
    void buildGearIndicators();
    void buildModelButtons();
    void buildHatIndicators();
    void buildTimers();
    void buildPlot();
    void buildGuidedCalibration();
    void buildLayouts();
    void buildCalibration();
    void connectLineSlots();
};
