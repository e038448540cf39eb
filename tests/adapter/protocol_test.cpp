// Output report bytes, as the adapter must receive them.

#include "adapter/protocol.h"

#include <QTest>

#include "adapter/line_reports.h"
#include "report_text.h"
#include "shifter/shifter_models.h"

using namespace protocol;

// Checks output reports byte by byte, with no device or sender involved. Qt Test runs each test
// method once per row of the table that its _data method fills. One table covers how a position
// splits into two bytes; the other compares whole reports as text, so a changed command byte, line
// order or zero byte fails too.
class ProtocolTest : public QObject {
    Q_OBJECT
private slots:
    void encodesLinePositionAsIntegerPartHighByteFirst_data();
    void encodesLinePositionAsIntegerPartHighByteFirst();
    void buildsReports_data();
    void buildsReports();
};

void ProtocolTest::encodesLinePositionAsIntegerPartHighByteFirst_data() {
    QTest::addColumn<double>("position");
    QTest::addColumn<int>("high");
    QTest::addColumn<int>("low");
    QTest::newRow("fraction dropped") << 300.7 << 1 << 44;
    QTest::newRow("highest line position") << 1014.0 << 3 << 246;
    QTest::newRow("lowest line position") << 1.0 << 0 << 1;
    // Rounding up to 256 would carry into the high byte and give 1 and 0.
    QTest::newRow("just below a high-byte step") << 255.9 << 0 << 255;
    QTest::newRow("high-byte step") << 256.0 << 1 << 0;
}

void ProtocolTest::encodesLinePositionAsIntegerPartHighByteFirst() {
    QFETCH(double, position);
    QFETCH(int, high);
    QFETCH(int, low);
    // The left line's position sits in bytes 4 and 5: 300.7 is stored as 300, which is 1 * 256 +
    // 44.
    const OutputReport report = lineWrite(reportOf(Line::Left), {.left = storedPosition(position)});
    QCOMPARE(report[4], high);
    QCOMPARE(report[5], low);
}

void ProtocolTest::buildsReports_data() {
    QTest::addColumn<QString>("report");
    QTest::addColumn<QString>("expected");
    const auto row = [](const char* name, const OutputReport& report, const char* expected) {
        QTest::newRow(name) << reportText(report) << QString::fromLatin1(expected);
    };
    const auto lines = [](Line line, const LinePositions& positions) {
        return lineWrite(reportOf(line), positions);
    };
    // Naming one gear line still sends both positions: 700 goes out as 2 188, then 300 as 1 44.
    row("gear lines: up first", lines(Line::GearDown, {.gearUp = 700, .gearDown = 300}),
        "0 10 2 188 1 44");
    row("sequential lines: down first", lines(Line::SeqUp, {.seqUp = 600, .seqDown = 400}),
        "0 17 1 144 2 88");
    // A vertical line travels alone, in the last two bytes, with bytes 2 and 3 zero.
    row("right vertical line", lines(Line::Right, {.right = 700}), "0 13 0 0 2 188");
    row("left vertical line", lines(Line::Left, {.left = 300}), "0 12 0 0 1 44");
    row("identity request", readRequest(SELECT_IDENTITY), "0 1 1 0 0 0");
    row("maintenance mode", maintenanceModeReport(), "0 16 0 0 0 0");
    // The setting goes in byte 2 and its value in byte 3.
    row("automatic calibration on", writeSetting(SETTING_AUTO_CALIBRATION, 1), "0 2 8 1 0 0");
    row("G27 model write", writeSetting(SETTING_SHIFTER_MODEL, MODEL_G27), "0 2 16 27 0 0");
    row("model read", readRequest(SELECT_MODEL), "0 1 0 4 0 0");
}

void ProtocolTest::buildsReports() {
    QFETCH(QString, report);
    QFETCH(QString, expected);
    QCOMPARE(report, expected);
}

QTEST_GUILESS_MAIN(ProtocolTest)
#include "protocol_test.moc"
