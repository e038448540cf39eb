#pragma once
// The live view: twenty times a second it records the stick's position, moves the marker,
// extends the trace, lights the indicators and moves the limit lines to values the adapter
// reported back. It never writes to the adapter, and it leaves alone a line whose write-back
// still waits or runs: the user's drop is newer than the value read back.

#include <cstdint>
#include <optional>
#include <utility>

#include "indicators.h"
#include "plot/limit_lines.h"
#include "plot/marker.h"
#include "plot/position_history.h"
#include "plot/trace.h"
#include "shifter/line_positions.h"

class AdapterLink;
class LimitLine;
class WriteBack;

class LiveView {
public:
    LiveView(AdapterLink& link, PositionHistory& history, Trace& trace, Marker& marker,
             Indicators& indicators, const LimitLines& lines, const WriteBack& writeBack);

    void DVPupdate_plot_data();
    void DVPclearDVPplot();

private:
    void applyReadBackValues();
    void applySequentialValues(const LinePositions& values);
    void moveUnlessHeld(LimitLine* line, std::uint8_t lineFlag, double position);
    void repaint(bool markerMoved);

    AdapterLink& link_;
    PositionHistory& history_;
    Trace& trace_;
    Marker& marker_;
    Indicators& indicators_;
    const LimitLines& lines_;
    const WriteBack& writeBack_;
    // The sequential values last refused, so that a refusal is reported once.
    std::optional<std::pair<std::uint16_t, std::uint16_t>> refusedSequential_;
};
