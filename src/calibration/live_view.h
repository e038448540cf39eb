#pragma once
// The live view: twenty times a second it takes the adapter's reports that have come, records the
// stick's position, moves the marker, extends the trace, lights the indicators and moves the
// limit lines to values the adapter reported back. It never writes to the adapter, and it leaves
// alone a line whose write-back still waits or runs: the user's drop is newer than the value read
// back. A value that is no position of its line is refused, said once on standard output, kept
// in the read-back refusals that the window shows, and taken as applied. GUI thread only.

#include "indicators.h"
#include "plot/limit_lines.h"
#include "plot/marker.h"
#include "plot/position_history.h"
#include "plot/trace.h"
#include "shifter/line_positions.h"

class AdapterLink;
class ReadBackRefusals;
class WriteBack;

class LiveView {
public:
    LiveView(AdapterLink& link, PositionHistory& history, Trace& trace, Marker& marker,
             Indicators& indicators, const LimitLines& lines, const WriteBack& writeBack,
             ReadBackRefusals& refusals);

    // One pass of the live view, twenty times a second.
    void tick();
    // Forgets where the stick has been, and so empties the trace.
    void clearTrace();

private:
    void applyReadBackValues();
    // Whether the report carrying this line arrived since the last tick; from now it counts as
    // taken.
    bool takeArrived(Line line);
    void moveToReadBack(Line line, const LinePositions& values);
    void applySequentialValues(const LinePositions& values);
    void moveUnlessHeld(Line line, double position);
    void repaint(bool markerMoved);

    AdapterLink& link_;
    PositionHistory& history_;
    Trace& trace_;
    Marker& marker_;
    Indicators& indicators_;
    const LimitLines& lines_;
    const WriteBack& writeBack_;
    ReadBackRefusals& refusals_;
};
