// Sequencing of output reports: gaps, order, failures.

#include "adapter/report_sender.h"

#include <QElapsedTimer>
#include <QTest>
#include <vector>

using namespace protocol;

namespace {
// Each report carries a tag in byte 2, so that a test can tell its reports apart.
OutputReport tagged(int tag) {
    return makeReport(CMD_READ, static_cast<std::uint8_t>(tag));
}

SequenceStep step(int tag, bool gapBefore) {
    return {gapBefore, [tag] { return tagged(tag); }, {}};
}

// The first report right away, every later one a report gap after the one before.
Sequence gapped(std::initializer_list<int> tags) {
    Sequence sequence;
    for (const int tag : tags) sequence.steps.push_back(step(tag, !sequence.steps.empty()));
    return sequence;
}

// A transport that records what it was given and when, and fails the tags it is told to.
struct Recorder {
    struct Send {
        int tag;
        qint64 enteredNs;
        qint64 returnedNs;
    };

    bool send(const OutputReport& report) {
        const qint64 entered = clock.nsecsElapsed();
        // A slow write: the gap must count from its return, not from its start.
        while (clock.nsecsElapsed() - entered < busyNs) {
        }
        sends.push_back({report[2], entered, clock.nsecsElapsed()});
        return !failingTags.contains(report[2]);
    }

    QList<int> tags() const {
        QList<int> result;
        for (const Send& send : sends) result.append(send.tag);
        return result;
    }

    QElapsedTimer clock;
    qint64 busyNs = 0;
    QList<int> failingTags;
    std::vector<Send> sends;
};
}  // namespace

class ReportSenderTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void runsFirstStepsBeforeRunReturns();
    void spacesGappedStepsFromPreviousSendsReturn();
    void runsSequencesInOrderWithoutInterleaving();
    void endsSequenceAtFirstFailedSend_data();
    void endsSequenceAtFirstFailedSend();
    void stepDecidesWhetherToGoOn();

private:
    Recorder recorder_;
    ReportSender sender_{[this](const OutputReport& report) { return recorder_.send(report); }};
};

void ReportSenderTest::init() {
    QTRY_VERIFY(!sender_.isBusy());
    recorder_ = Recorder{};
    recorder_.clock.start();
}

void ReportSenderTest::runsFirstStepsBeforeRunReturns() {
    Sequence sequence = gapped({1, 3});
    sequence.steps.insert(sequence.steps.begin() + 1, step(2, false));
    sender_.run(std::move(sequence));
    QCOMPARE(recorder_.tags(), QList<int>({1, 2}));
    QVERIFY(sender_.isBusy());
    QTRY_COMPARE(recorder_.tags(), QList<int>({1, 2, 3}));
}

void ReportSenderTest::spacesGappedStepsFromPreviousSendsReturn() {
    recorder_.busyNs = 50'000'000;
    sender_.run(gapped({1, 2, 3, 4}));
    QTRY_COMPARE(recorder_.tags(), QList<int>({1, 2, 3, 4}));
    for (std::size_t i = 1; i < recorder_.sends.size(); ++i)
        QVERIFY2(recorder_.sends[i].enteredNs - recorder_.sends[i - 1].returnedNs >=
                     ReportSender::REPORT_GAP_MS * 1'000'000LL,
                 qPrintable(QStringLiteral("report %1 came early").arg(i)));
}

void ReportSenderTest::runsSequencesInOrderWithoutInterleaving() {
    Sequence first = gapped({1, 2, 3});
    // Asked for from inside a running step: waits behind everything queued before it.
    first.steps[1].onSent = [this](bool) {
        sender_.sendOne(tagged(9));
        return true;
    };
    sender_.run(std::move(first));
    sender_.run(gapped({4, 5}));
    bool keptAliveSent = false;
    sender_.sendOne(tagged(6), [&](bool sent) { keptAliveSent = sent; });
    QCOMPARE(recorder_.tags(), QList<int>({1}));
    QTRY_VERIFY(!sender_.isBusy());
    QCOMPARE(recorder_.tags(), QList<int>({1, 2, 3, 4, 5, 6, 9}));
    QVERIFY(keptAliveSent);
}

void ReportSenderTest::endsSequenceAtFirstFailedSend_data() {
    QTest::addColumn<int>("failingTag");
    QTest::addColumn<QList<int>>("expectedTags");
    QTest::newRow("first") << 1 << QList<int>{1, 10};
    QTest::newRow("third") << 3 << QList<int>{1, 2, 3, 10};
    QTest::newRow("last") << 4 << QList<int>{1, 2, 3, 4, 10};
    QTest::newRow("none") << 0 << QList<int>{1, 2, 3, 4, 10};
}

void ReportSenderTest::endsSequenceAtFirstFailedSend() {
    QFETCH(int, failingTag);
    QFETCH(QList<int>, expectedTags);
    recorder_.failingTags = {failingTag};
    int finished = 0;
    Sequence sequence = gapped({1, 2, 3, 4});
    sequence.onFinished = [&] { ++finished; };
    sender_.run(std::move(sequence));
    // A sequence that fails at once ends at once, without waiting for anything.
    QCOMPARE(finished == 1, failingTag == 1);
    sender_.sendOne(tagged(10));
    QTRY_VERIFY(!sender_.isBusy());
    QCOMPARE(recorder_.tags(), expectedTags);
    QCOMPARE(finished, 1);
}

void ReportSenderTest::stepDecidesWhetherToGoOn() {
    recorder_.failingTags = {1};
    Sequence sequence = gapped({1, 2, 3});
    sequence.steps[0].onSent = [](bool) { return true; };
    sequence.steps[1].onSent = [](bool sent) { return !sent; };
    sender_.run(std::move(sequence));
    QTRY_VERIFY(!sender_.isBusy());
    QCOMPARE(recorder_.tags(), QList<int>({1, 2}));
}

QTEST_GUILESS_MAIN(ReportSenderTest)
#include "report_sender_test.moc"
