#pragma once
// A status line that records what it was told, one readable line per call, for comparing with
// QCOMPARE against a QStringList such as {"entry 0", "red", "message limits not sent"}.

#include <QStringList>
#include <optional>

#include "adapter/status_display.h"

class RecordingStatusDisplay : public StatusDisplay {
public:
    void showStatusEntry(int entry) override;
    void showMessage(StatusMessage message) override;
    bool showsMessage(StatusMessage message) const override { return shown_ == message; }
    void setColour(StatusColour colour) override;
    // Kept apart from the calls: the explanation beside the status line, as it stands.
    void setExplanation(const std::string& text) override { explanation_ = text; }
    const std::string& explanation() const { return explanation_; }

    // The calls recorded since the last take.
    const QStringList& calls() const { return calls_; }
    QStringList take();

private:
    QStringList calls_;
    std::optional<StatusMessage> shown_;
    std::string explanation_;
};
