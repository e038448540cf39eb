#pragma once
// The status line: the window's label as the other layers see it. Status entries are looked up
// in the active text set at the moment they are shown. The connected text is always green,
// whoever shows it (the connection, an identity reply, a language switch, the end of a failed
// write-back's text): red belongs to failures and to a missing adapter.

#include <QLabel>

#include "adapter/status_display.h"
#include "texts.h"

class StatusLine : public StatusDisplay {
public:
    StatusLine(QLabel& label, const TextSet& texts) : label_(label), texts_(texts) {}

    void showStatusEntry(int entry) override;
    void showMessage(StatusMessage message) override;
    bool showsMessage(StatusMessage message) const override;
    void setColour(StatusColour colour) override;
    void setExplanation(const std::string& text) override;
    // Why the adapter cannot be used, while the connection knows it; empty otherwise.
    const QString& explanation() const { return explanation_; }

private:
    QLabel& label_;
    const TextSet& texts_;
    QString explanation_;
};
