#pragma once
// The replies of the adapter as test rows, shared by the decoding test and the window's test of
// replies crossing from the reader thread: each report with the state it leaves (from
// stateBeforeReport()), the event it is, and the model it notifies (0 for none).

#include <QTest>
#include <algorithm>

#include "adapter_state_text.h"

Q_DECLARE_METATYPE(ReplyEvent::Kind)

// Adds the columns report, expected, event and model, and a row per reply.
inline void addReplyRows() {
    QTest::addColumn<Bytes>("report");
    QTest::addColumn<AdapterState>("expected");
    QTest::addColumn<ReplyEvent::Kind>("event");
    QTest::addColumn<int>("model");
    using Kind = ReplyEvent::Kind;

    QTest::newRow("position: Y first")
        << Bytes{0, 15, 1, 44, 2, 38, 4, 128, 0} << afterReport([](AdapterState& s) {
               s.AXISY = 300;
               s.AXISX = 550;
               gearAndButtons(s, 4, 128, 0);
           })
        << Kind::None << 0;
    QTest::newRow("gear lines") << Bytes{0, 10, 2, 188, 1, 44, 1, 2, 3}
                                << afterReport([](AdapterState& s) {
                                       s.plotValues.gearUp = 700;
                                       s.plotValues.gearDown = 300;
                                       s.plotChanged = 1;  // the gear lines' bit
                                       gearAndButtons(s, 1, 2, 3);
                                   })
                                << Kind::None << 0;
    QTest::newRow("sequential lines")
        << Bytes{0, 11, 1, 144, 2, 88, 0, 0, 0} << afterReport([](AdapterState& s) {
               s.plotValues.seqDown = 400;
               s.plotValues.seqUp = 600;
               s.plotChanged = 8;  // the sequential lines' bit
               gearAndButtons(s, 0, 0, 0);
           })
        << Kind::None << 0;
    QTest::newRow("left line: bytes 2-3 do not count")
        << Bytes{0, 12, 9, 9, 1, 44, 0, 0, 0} << afterReport([](AdapterState& s) {
               s.plotValues.left = 300;
               s.plotChanged = 2;  // the left line's bit
               gearAndButtons(s, 0, 0, 0);
           })
        << Kind::None << 0;
    QTest::newRow("right line") << Bytes{0, 13, 0, 0, 2, 188, 0, 0, 0}
                                << afterReport([](AdapterState& s) {
                                       s.plotValues.right = 700;
                                       s.plotChanged = 4;  // the right line's bit
                                       gearAndButtons(s, 0, 0, 0);
                                   })
                                << Kind::None << 0;
    QTest::newRow("two-byte values are unsigned")
        << Bytes{0, 15, 255, 255, 128, 0, 0, 0, 0} << afterReport([](AdapterState& s) {
               s.AXISY = 65535;
               s.AXISX = 32768;
               gearAndButtons(s, 0, 0, 0);
           })
        << Kind::None << 0;
    QTest::newRow("identity") << Bytes{0, 1, 0, 7, 0, 3, 8, 0, 0}
                              << afterReport([](AdapterState& s) { gearAndButtons(s, 8, 0, 0); })
                              << Kind::Identity << 0;
    for (const int model : {25, 27, 29})
        QTest::addRow("model %d", model) << Bytes{0, 16, std::uint8_t(model), 0, 0, 0, 0, 5, 0}
                                         << afterReport([model](AdapterState& s) {
                                                s.modelCode = static_cast<std::uint8_t>(model);
                                                gearAndButtons(s, 0, 5, 0);
                                            })
                                         << Kind::Model << model;
    // The byte is kept, so that a program can tell what the adapter holds.
    QTest::newRow("model 26 is no model")
        << Bytes{0, 16, 26, 0, 0, 0, 2, 0, 0} << afterReport([](AdapterState& s) {
               s.modelCode = 26;
               gearAndButtons(s, 2, 0, 0);
           })
        << Kind::None << 0;
    QTest::newRow("type 17 is not a sequential-lines reply")
        << Bytes{0, 17, 1, 144, 2, 88, 3, 64, 1}
        << afterReport([](AdapterState& s) { gearAndButtons(s, 3, 64, 1); }) << Kind::None << 0;
    QTest::newRow("unknown type") << Bytes{0, 200, 1, 2, 3, 4, 6, 7, 9}
                                  << afterReport(
                                         [](AdapterState& s) { gearAndButtons(s, 6, 7, 9); })
                                  << Kind::None << 0;
    QTest::newRow("8 bytes change nothing")
        << Bytes{0, 10, 2, 188, 1, 44, 4, 128} << stateBeforeReport() << Kind::None << 0;
    // Made at its full length: growing a 9-byte vector makes GCC 12 at -O2 and above warn about
    // the empty tail copy (-Warray-bounds), a false report that warnings-as-errors turns fatal.
    Bytes longReport(20, 99);
    std::ranges::copy(Bytes{0, 12, 0, 0, 1, 44, 5, 6, 7}, longReport.begin());
    QTest::newRow("20 bytes: the first 9 count") << longReport << afterReport([](AdapterState& s) {
        s.plotValues.left = 300;
        s.plotChanged = 2;  // the left line's bit
        gearAndButtons(s, 5, 6, 7);
    }) << Kind::None << 0;
}
