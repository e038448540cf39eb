// How the virtual adapter on uhid frames its reports: the output reports it takes, with and
// without the report-id byte in front, and the input reports it hands the kernel.

#include <QtTest>

#include "simulator/uhid_adapter.h"

using Bytes = std::vector<std::uint8_t>;

// Qt Test calls each _data slot before the slot of the same name and then runs that one once per
// row, so column names and types here must match the QFETCH lines there.
class UhidReportsTest : public QObject {
    Q_OBJECT
private slots:
    void outputReportTakenWithOrWithoutItsIdByte_data();
    void outputReportTakenWithOrWithoutItsIdByte();
    void inputReportLosesItsIdByteAndFillsTheDescriptorsSize_data();
    void inputReportLosesItsIdByteAndFillsTheDescriptorsSize();
};

void UhidReportsTest::outputReportTakenWithOrWithoutItsIdByte_data() {
    QTest::addColumn<Bytes>("received");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<Bytes>("report");  // report-id byte first

    const Bytes gearLines{0, 10, 2, 188, 1, 44};
    QTest::newRow("report-id byte in front, as hidraw passes it") << gearLines << true << gearLines;
    // Five bytes are expected to come back as six, with the 0 put in front again, so both framings
    // give the same report.
    QTest::newRow("without it, as a USB stack passes it")
        << Bytes{10, 2, 188, 1, 44} << true << gearLines;
    // The length is that of a full report, so only the leading 1 in place of 0 can cause the
    // refusal.
    QTest::newRow("six bytes of another report id")
        << Bytes{1, 10, 2, 188, 1, 44} << false << Bytes{};
    QTest::newRow("too short") << Bytes{10, 2, 188, 1} << false << Bytes{};
    QTest::newRow("too long") << Bytes{0, 10, 2, 188, 1, 44, 0} << false << Bytes{};
    QTest::newRow("empty") << Bytes{} << false << Bytes{};
}

void UhidReportsTest::outputReportTakenWithOrWithoutItsIdByte() {
    QFETCH(Bytes, received);
    QFETCH(bool, taken);
    QFETCH(Bytes, report);

    const std::optional<protocol::OutputReport> result = outputReportFromUhid(received);
    QCOMPARE(result.has_value(), taken);
    // QCOMPARE leaves the slot when it fails, so the result is dereferenced only once it is known
    // to hold a report.
    if (taken) QCOMPARE(Bytes(result->begin(), result->end()), report);
}

void UhidReportsTest::inputReportLosesItsIdByteAndFillsTheDescriptorsSize_data() {
    QTest::addColumn<Bytes>("report");  // report-id byte first, as the model builds it
    QTest::addColumn<int>("size");
    QTest::addColumn<Bytes>("sent");

    const Bytes identity{0, 1, 0, 7, 0, 3, 4, 128, 64};
    const Bytes withoutId(identity.begin() + 1, identity.end());
    QTest::newRow("8 bytes") << identity << 8 << withoutId;
    Bytes padded = withoutId;
    padded.resize(64, 0);
    QTest::newRow("64 bytes, the rest zero") << identity << 64 << padded;
    // The size counts what is left after the id byte has gone: four bytes give 1, 0, 7, 0 and not
    // 0, 1, 0, 7.
    QTest::newRow("a longer report is cut") << identity << 4 << Bytes{1, 0, 7, 0};
}

void UhidReportsTest::inputReportLosesItsIdByteAndFillsTheDescriptorsSize() {
    QFETCH(Bytes, report);
    QFETCH(int, size);
    QFETCH(Bytes, sent);

    QCOMPARE(uhidInputReport(report, static_cast<std::size_t>(size)), sent);
}

QTEST_GUILESS_MAIN(UhidReportsTest)
#include "uhid_reports_test.moc"
