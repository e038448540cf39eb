#pragma once
// Connects the six lines' notifications to handlers named after the line: <line>PosChanged for
// every change of position, <line>Release for the end of a user's drag. The receiver is any
// object with those six members taking a LimitLine*: the window's own slots, or the Coupling
// and the WriteBack directly. Connections are direct, so a handler runs, with every push it
// sets off, before the move that notified returns.

#include <QObject>
#include <array>

#include "limit_line.h"
#include "limit_lines.h"

namespace line_wiring {

template <class Receiver>
struct Row {
    LimitLine* LimitLines::*line;
    void (Receiver::*handler)(LimitLine*);
};

template <class Receiver, class Signal>
void connectRows(const LimitLines& lines, Signal signal, Receiver* receiver,
                 const std::array<Row<Receiver>, 6>& rows) {
    for (const Row<Receiver>& row : rows) {
        LimitLine* line = lines.*row.line;
        QObject::connect(
            line, signal, line,
            [receiver, handler = row.handler](LimitLine* notifying) {
                (receiver->*handler)(notifying);
            },
            Qt::DirectConnection);
    }
}

}  // namespace line_wiring

template <class Receiver>
void connectPositionHandlers(const LimitLines& lines, Receiver* receiver) {
    using L = LimitLines;
    using R = Receiver;
    line_wiring::connectRows<R>(lines, &LimitLine::positionChanged, receiver,
                                {{{&L::xLimit1, &R::xLimit1PosChanged},
                                  {&L::xLimit2, &R::xLimit2PosChanged},
                                  {&L::yLimitGearUp, &R::yLimitGearUpPosChanged},
                                  {&L::yLimitGearDown, &R::yLimitGearDownPosChanged},
                                  {&L::yLimitSeqUp, &R::yLimitSeqUpPosChanged},
                                  {&L::yLimitSeqDown, &R::yLimitSeqDownPosChanged}}});
}

template <class Receiver>
void connectReleaseHandlers(const LimitLines& lines, Receiver* receiver) {
    using L = LimitLines;
    using R = Receiver;
    line_wiring::connectRows<R>(lines, &LimitLine::dragFinished, receiver,
                                {{{&L::xLimit1, &R::xLimit1Release},
                                  {&L::xLimit2, &R::xLimit2Release},
                                  {&L::yLimitGearUp, &R::yLimitGearUpRelease},
                                  {&L::yLimitGearDown, &R::yLimitGearDownRelease},
                                  {&L::yLimitSeqUp, &R::yLimitSeqUpRelease},
                                  {&L::yLimitSeqDown, &R::yLimitSeqDownRelease}}});
}
