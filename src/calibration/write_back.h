#pragma once
// Writes a limit line to the adapter when the user's drag of it ends: the report holding the
// dragged line at once, then the group's other report if the coupling marked one of its lines
// in lines_changed. Vertical lines go as two reports one report gap apart and end with a
// diagnostic line holding a single space; horizontal lines go back to back and report failures
// in the status line. Failed reports are not repeated; the flags are cleared all the same.

#include <cstdint>

#include "limit_lines.h"

class Coupling;
class ReportSender;
class StatusDisplay;

class WriteBack {
public:
    static constexpr const char* SEND_FAILED_TEXT = "something went wrong :(";

    WriteBack(const LimitLines& lines, Coupling& coupling, ReportSender& sender,
              StatusDisplay& status);

    // Drag-end handlers, one per line; the notifying line is not needed.
    void xLimit1Release(LimitLine*);
    void xLimit2Release(LimitLine*);
    void yLimitGearUpRelease(LimitLine*);
    void yLimitGearDownRelease(LimitLine*);
    void yLimitSeqUpRelease(LimitLine*);
    void yLimitSeqDownRelease(LimitLine*);

    // One row per handler, in write_back.cpp.
    struct VerticalRow;
    struct HorizontalRow;

private:
    void writeVertical(const VerticalRow& row);
    void writeHorizontal(const HorizontalRow& row);
    bool pending(std::uint8_t flags) const;
    void clear(std::uint8_t flags);

    LimitLines lines_;
    Coupling& coupling_;
    ReportSender& sender_;
    StatusDisplay& status_;
};
