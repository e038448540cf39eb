#pragma once
// The live view: twenty times a second it records the stick's position, moves the marker,
// extends the trace, lights the indicators and moves the limit lines to values the adapter
// reported back. It never writes to the adapter.

#include "adapter/adapter_state.h"
#include "indicators.h"
#include "limit_lines.h"
#include "marker.h"
#include "position_history.h"
#include "trace.h"

class LiveView {
public:
    LiveView(AdapterState& state, PositionHistory& history, Trace& trace, Marker& marker,
             Indicators& indicators, const LimitLines& lines);

    void DVPupdate_plot_data();
    void DVPclearDVPplot();

private:
    void applyReadBackValues();
    void repaint(bool markerMoved);

    AdapterState& state_;
    PositionHistory& history_;
    Trace& trace_;
    Marker& marker_;
    Indicators& indicators_;
    const LimitLines& lines_;
};
