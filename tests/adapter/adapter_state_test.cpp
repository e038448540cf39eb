// Decoding of input reports into the adapter state.

#include "adapter/adapter_state.h"

#include <QTest>

#include "reply_rows.h"

// Feeds raw reports to applyInputReport and checks the state it leaves and the event it returns.
// Each table row starts from stateBeforeReport(), so an ignored report must give that state back
// with event None. Another test applies two reports to one state to see what carries over.
class AdapterStateTest : public QObject {
    Q_OBJECT
private slots:
    void startValues();
    void appliesReport_data();
    void appliesReport();
    void newerLineValuesReplaceOlderAndFlagStays();
};

void AdapterStateTest::startValues() {
    const AdapterState state;
    QCOMPARE(state.AXISX, 550);
    QCOMPARE(state.AXISY, 650);
    QCOMPARE(state.currentGear, 0);
    QCOMPARE(state.reportBuffer6, 0);
    QCOMPARE(state.reportBuffer7, 0);
    QCOMPARE(state.plotChanged, 0);
}

void AdapterStateTest::appliesReport_data() {
    // Must run first: it sets up the columns that the rows below fill.
    addReplyRows();
    // Cut anywhere before byte 8, a gear-lines or an identity reply changes nothing either.
    const Bytes full{0, 10, 2, 188, 1, 44, 4, 128, 1};
    // Sizes run from 0 to 7: 7 + 1 < 9 holds, 8 + 1 < 9 does not.
    for (std::size_t size = 0; size + 1 < full.size(); ++size)
        QTest::addRow("short report of %zu bytes", size)
            << Bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(size))
            << stateBeforeReport() << ReplyEvent::Kind::None << 0;
    QTest::newRow("short identity")
        << Bytes{0, 1, 0, 7, 0, 3, 0, 0} << stateBeforeReport() << ReplyEvent::Kind::None << 0;
}

void AdapterStateTest::appliesReport() {
    QFETCH(Bytes, report);
    QFETCH(AdapterState, expected);
    QFETCH(ReplyEvent::Kind, event);
    QFETCH(int, model);
    AdapterState state = stateBeforeReport();
    const ReplyEvent result = applyInputReport(report, state);
    // Comparing the whole state also catches a change to a field the report should leave alone.
    QCOMPARE(state, expected);
    QCOMPARE(result.kind, event);
    QCOMPARE(result.model, model);
}

void AdapterStateTest::newerLineValuesReplaceOlderAndFlagStays() {
    AdapterState state;
    applyInputReport(Bytes{0, 10, 2, 188, 1, 44, 0, 0, 0}, state);
    applyInputReport(Bytes{0, 10, 2, 100, 1, 50, 0, 0, 0}, state);
    // High byte first: 2 * 256 + 100 = 612 replaces the earlier 2 * 256 + 188 = 700.
    QCOMPARE(state.plotValues.gearUp, 612);
    QCOMPARE(state.plotValues.gearDown, 306);
    QCOMPARE(state.plotChanged, std::uint8_t(1));  // the gear lines' bit
}

QTEST_GUILESS_MAIN(AdapterStateTest)
#include "adapter_state_test.moc"
