#pragma once
// The adapter state in test tables: input reports as byte lists, expected states as the state
// before the report with a few changes, and a readable form of a state for QCOMPARE.

#include <QTest>
#include <cstdint>
#include <functional>
#include <vector>

#include "adapter/adapter_state.h"

using Bytes = std::vector<std::uint8_t>;
Q_DECLARE_METATYPE(Bytes)
Q_DECLARE_METATYPE(AdapterState)

// Found by QCOMPARE through argument-dependent lookup, so it lives beside AdapterState.
inline char* toString(const AdapterState& s) {
    return QTest::toString(
        QStringLiteral("X %1 Y %2 gear %3 A %4 B %5 lines %6 %7 %8 %9 %10 %11 flags %12")
            .arg(s.AXISX)
            .arg(s.AXISY)
            .arg(s.currentGear)
            .arg(s.reportBuffer6)
            .arg(s.reportBuffer7)
            .arg(s.plotValues.gearUp)
            .arg(s.plotValues.gearDown)
            .arg(s.plotValues.left)
            .arg(s.plotValues.right)
            .arg(s.plotValues.seqDown)
            .arg(s.plotValues.seqUp)
            .arg(s.plotChanged));
}

// The state a table's report is applied to. Every value differs from the start values and from
// what any report in the tables carries, so that a value that a report should store but does not
// shows; no flag is set.
inline AdapterState stateBeforeReport() {
    AdapterState state;
    state.AXISX = 1001;
    state.AXISY = 1002;
    state.currentGear = 171;
    state.reportBuffer6 = 172;
    state.reportBuffer7 = 173;
    state.plotValues = {.gearUp = 1011,
                        .gearDown = 1012,
                        .left = 1013,
                        .right = 1014,
                        .seqUp = 1016,
                        .seqDown = 1015};
    return state;
}

// That state with the changes a report is expected to make.
inline AdapterState afterReport(const std::function<void(AdapterState&)>& change) {
    AdapterState state = stateBeforeReport();
    change(state);
    return state;
}

inline void gearAndButtons(AdapterState& s, std::uint8_t gear, std::uint8_t a, std::uint8_t b) {
    s.currentGear = gear;
    s.reportBuffer6 = a;
    s.reportBuffer7 = b;
}
