#pragma once
// The guided calibration's panel, beside the plot: it shows what the guided calibration
// (guided_calibration.h) asks and how each position goes, draws the samples on the plot as
// labelled clusters and the suggestion as dashed lines, shows the margins or the refusal, and
// offers the user's choices: Skip and Cancel (Enter and Esc), Apply, Restore previous, Save and
// Open recording, Start again. While it is open the limit lines cannot be dragged: a drag would
// change what the suggestion is compared with, and write lines of its own. Its texts are the
// window's current set (guided_texts.h), shown again by refreshStrings(). GUI thread only.

#include <QGroupBox>
#include <functional>
#include <memory>
#include <vector>

#include "guided_calibration.h"
#include "guided_texts.h"

class PlotArea;
class QLabel;
class QPushButton;
class QTableWidget;
class SampleClusters;
class SuggestedLines;

class GuidedPanel : public QGroupBox {
    Q_OBJECT
public:
    // `adapterProblem` says why the adapter cannot be used, when the connection knows it ("in use
    // by shifterctl, pid 1234").
    GuidedPanel(AdapterLink& link, PlotArea* plot, const GuidedTexts& texts,
                GuidedSettings settings, std::function<QString()> adapterProblem);
    ~GuidedPanel() override;

    GuidedCalibration& flow() { return flow_; }

    // Shows the panel and asks for the first position.
    void open();
    // Opens the panel once the adapter has told its model, which decides the positions asked.
    void openOnceTheModelIsKnown();
    // Writes the current texts into the panel's widgets.
    void refreshStrings();

    // Asks the user for the file to keep a recording in (`saving`) or to read one from; an empty
    // path when none was chosen. A file dialog unless a test says otherwise.
    std::function<QString(bool saving)> chooseFile;

    // The panel's widgets, for the tests.
    QLabel* instruction = nullptr;
    QLabel* sign = nullptr;
    QLabel* stickPosition = nullptr;
    QLabel* message = nullptr;
    QTableWidget* margins = nullptr;
    QLabel* smallest = nullptr;
    QLabel* refusals = nullptr;
    QPushButton* buttonSkip = nullptr;
    QPushButton* buttonHere = nullptr;
    QPushButton* buttonApply = nullptr;
    QPushButton* buttonRestore = nullptr;
    QPushButton* buttonSave = nullptr;
    QPushButton* buttonOpen = nullptr;
    QPushButton* buttonStart = nullptr;
    QPushButton* buttonCancel = nullptr;

    // What the plot shows: the clusters and the dashed lines.
    const SampleClusters& clusters() const { return *clusters_; }
    const SuggestedLines& suggestedLines() const { return *suggestedLines_; }

private:
    // What the panel last did with a recording file.
    struct FileNote {
        enum class Kind { None, Kept, NotKept, NotRead, Opened };
        Kind kind = Kind::None;
        QString argument = {};
    };
    // A line of the capture's log: a position taken (with its number of samples) or skipped.
    struct Logged {
        HeldPosition position;
        std::optional<std::size_t> samples;
    };

    void buildWidgets();
    void connectFlow();
    void stageChanged();
    void stickMoved(HeldSample sample, SettlingWatch::Phase phase);
    void showStage();
    void showCapture();
    void showPhase(SettlingWatch::Phase phase);
    void showSuggestion();
    void fillMargins(const Suggestion& suggestion);
    QString refusalText(const Suggestion& suggestion) const;
    QString troubleText(GuidedCalibration::Trouble trouble) const;
    QString writeText() const;
    QString fileNoteText() const;
    QString logText() const;
    void showButtons();
    void drawClusters();
    void saveRecording();
    void openRecording();
    QString positionName(HeldPosition position) const;

    AdapterLink& link_;
    GuidedCalibration flow_;
    PlotArea* plot_;
    const GuidedTexts& texts_;
    std::function<QString()> adapterProblem_;
    std::unique_ptr<SampleClusters> clusters_;
    std::unique_ptr<SuggestedLines> suggestedLines_;
    std::vector<Logged> log_;
    FileNote fileNote_;

    QLabel* hint_ = nullptr;
    QLabel* step_ = nullptr;
    QLabel* logLabel_ = nullptr;
    QLabel* legend_ = nullptr;
    QLabel* marginsTitle_ = nullptr;
};
