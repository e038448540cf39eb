// Sequencing of output reports: gaps, order, failures.

#include "adapter/report_sender.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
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

// A transport that records what it was given and when, and fails the tags it is told to. A send
// returns at once, or, for a slow adapter, `slowMs` later from the event loop.
struct Recorder {
    struct Send {
        int tag;
        qint64 enteredNs;
        qint64 returnedNs = -1;
    };

    void send(const OutputReport& report, std::function<void(bool)> returned) {
        const std::size_t index = sends.size();
        sends.push_back({report[2], clock.nsecsElapsed()});
        const bool sent = !failingTags.contains(report[2]);
        const auto returnNow = [this, index, sent, returned = std::move(returned)] {
            sends[index].returnedNs = clock.nsecsElapsed();
            returned(sent);
        };
        if (slowMs == 0)
            returnNow();
        else
            QTimer::singleShot(slowMs, Qt::PreciseTimer, returnNow);
    }

    bool sendsOverlapped() const {
        for (std::size_t i = 1; i < sends.size(); ++i)
            if (sends[i].enteredNs < sends[i - 1].returnedNs || sends[i - 1].returnedNs < 0)
                return true;
        return false;
    }

    QList<int> tags() const {
        QList<int> result;
        for (const Send& send : sends) result.append(send.tag);
        return result;
    }

    QElapsedTimer clock;
    int slowMs = 0;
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
    void appendedPartKeepsItsEndAndItsSteps_data();
    void appendedPartKeepsItsEndAndItsSteps();
    void slowSendsKeepOrderAndNeverOverlap();
    void newerRequestReplacesOneThatHasNotBegun_data();
    void newerRequestReplacesOneThatHasNotBegun();
    void droppedRequestsEndUnsentAndWritesStay();
    void closingDownFinishesTheWritesOnly_data();
    void closingDownFinishesTheWritesOnly();
    void abandoningTellsEveryStepNotSent();

private:
    Recorder recorder_;
    ReportSender sender_{[this](const OutputReport& report, std::function<void(bool)> returned) {
        recorder_.send(report, std::move(returned));
    }};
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

// Each send takes 50 ms to return, on the event loop: the next report waits for the return and
// then for a whole gap.
void ReportSenderTest::spacesGappedStepsFromPreviousSendsReturn() {
    recorder_.slowMs = 50;
    sender_.run(gapped({1, 2, 3, 4}));
    QCOMPARE(recorder_.tags(), QList<int>({1}));
    QTRY_COMPARE(recorder_.tags(), QList<int>({1, 2, 3, 4}));
    QTRY_VERIFY(!sender_.isBusy());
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

void ReportSenderTest::appendedPartKeepsItsEndAndItsSteps_data() {
    QTest::addColumn<QList<int>>("failingTags");
    QTest::addColumn<QStringList>("heard");
    QTest::newRow("whole") << QList<int>{}
                           << QStringList{"out 0", "sent 0", "out 1", "sent 1",    "part's own",
                                          "out 2", "sent 2", "end",   "part's end"};
    QTest::newRow("ended before the part")
        << QList<int>{2}
        << QStringList{"out 0", "sent 0", "out 1", "failed 1", "end", "part's end"};
}

// What the sender says of each step, and the part's own callbacks, come in the order they happen;
// the whole sequence's end is followed by the part's, however it ended.
void ReportSenderTest::appendedPartKeepsItsEndAndItsSteps() {
    QFETCH(QList<int>, failingTags);
    QFETCH(QStringList, heard);
    recorder_.failingTags = failingTags;
    QStringList log;
    Sequence sequence = gapped({1, 2});
    sequence.onFinished = [&] { log << "end"; };
    Sequence part = gapped({3});
    part.steps[0].gapBefore = true;
    part.steps[0].goingOut = [&] { log << "part's own"; };
    part.onFinished = [&] { log << "part's end"; };
    sequence.append(std::move(part));
    SequenceId running = 0;
    QObject listening;
    connect(&sender_, &ReportSender::stepGoingOut, &listening, [&](SequenceId id, int step) {
        if (id == running) log << QStringLiteral("out %1").arg(step);
    });
    connect(&sender_, &ReportSender::stepReturned, &listening,
            [&](SequenceId id, int step, bool sent) {
                if (id == running)
                    log << QStringLiteral("%1 %2").arg(sent ? "sent" : "failed").arg(step);
            });
    // A report just sent makes the sequence's first step wait for its gap, after run() has said
    // the sequence's id.
    sender_.sendOne(tagged(9));
    sequence.steps[0].gapBefore = true;
    running = sender_.run(std::move(sequence));
    QTRY_VERIFY(!sender_.isBusy());
    QCOMPARE(log, heard);
}

// Reports asked for while a slow send is out wait for its return: one at a time, in order.
void ReportSenderTest::slowSendsKeepOrderAndNeverOverlap() {
    recorder_.slowMs = 30;
    sender_.run(gapped({1, 2}));
    Sequence backToBack{{step(3, false), step(4, false)}, {}};
    sender_.run(std::move(backToBack));
    sender_.sendOne(tagged(5));
    QTRY_VERIFY(!sender_.isBusy());
    QCOMPARE(recorder_.tags(), QList<int>({1, 2, 3, 4, 5}));
    QVERIFY(!recorder_.sendsOverlapped());
}

Sequence request(SequenceKind kind, std::initializer_list<int> tags, int& finished) {
    Sequence sequence = gapped(tags);
    sequence.kind = kind;
    sequence.onFinished = [&finished] { ++finished; };
    return sequence;
}

void ReportSenderTest::newerRequestReplacesOneThatHasNotBegun_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QList<int>>("expectedTags");
    // The running read-back 1-2 is not touched; of the two waiting behind it, the newer stays.
    QTest::newRow("read-back") << int(SequenceKind::ReadBack) << QList<int>{1, 2, 5, 6, 7};
    QTest::newRow("identity request")
        << int(SequenceKind::IdentityRequest) << QList<int>{1, 2, 5, 6, 7};
    QTest::newRow("keep-alive") << int(SequenceKind::KeepAlive) << QList<int>{1, 2, 5, 6, 7};
    // Writes are the user's: every one goes out.
    QTest::newRow("write") << int(SequenceKind::Write) << QList<int>{1, 2, 3, 4, 5, 6, 7};
}

void ReportSenderTest::newerRequestReplacesOneThatHasNotBegun() {
    QFETCH(int, kind);
    QFETCH(QList<int>, expectedTags);
    int finished = 0;
    sender_.run(request(SequenceKind(kind), {1, 2}, finished));
    sender_.run(request(SequenceKind(kind), {3, 4}, finished));
    sender_.run(request(SequenceKind(kind), {5, 6}, finished));
    sender_.sendOne(tagged(7));
    QTRY_VERIFY(!sender_.isBusy());
    QCOMPARE(recorder_.tags(), expectedTags);
    QCOMPARE(finished, 3);
}

// A new connection asks afresh: the requests of the one before go, sent or not; a write waiting
// among them stays.
void ReportSenderTest::droppedRequestsEndUnsentAndWritesStay() {
    int finished = 0;
    sender_.run(request(SequenceKind::ReadBack, {1, 2, 3}, finished));
    sender_.run(request(SequenceKind::Write, {4}, finished));
    sender_.run(request(SequenceKind::KeepAlive, {5}, finished));
    QCOMPARE(recorder_.tags(), QList<int>({1}));
    sender_.dropRequests();
    // The write, next in line, goes out at once.
    QCOMPARE(recorder_.tags(), QList<int>({1, 4}));
    QVERIFY(!sender_.isBusy());
    QCOMPARE(finished, 3);
}

void ReportSenderTest::closingDownFinishesTheWritesOnly_data() {
    QTest::addColumn<int>("runningKind");
    QTest::addColumn<QList<int>>("expectedTags");
    QTest::newRow("write running") << int(SequenceKind::Write) << QList<int>{1, 2, 3};
    QTest::newRow("read-back running") << int(SequenceKind::ReadBack) << QList<int>{1, 3};
}

// Closing while the first report of a gapped pair is out: a write sends its second report after
// the gap, a read-back ends with the report in flight; the write queued behind either goes out
// too, the keep-alive does not, nor anything asked for after the close.
void ReportSenderTest::closingDownFinishesTheWritesOnly() {
    QFETCH(int, runningKind);
    QFETCH(QList<int>, expectedTags);
    recorder_.slowMs = 30;
    int finished = 0;
    ReportSender closing([this](const OutputReport& report, std::function<void(bool)> returned) {
        recorder_.send(report, std::move(returned));
    });
    closing.run(request(SequenceKind(runningKind), {1, 2}, finished));
    closing.run(request(SequenceKind::Write, {3}, finished));
    closing.run(request(SequenceKind::KeepAlive, {5}, finished));
    closing.closeDown();
    closing.sendOne(tagged(4));
    QTRY_VERIFY(!closing.isBusy());
    QCOMPARE(recorder_.tags(), expectedTags);
    QCOMPARE(finished, 3);
}

// Time is up while the first report of a write is in flight: its second report and the write
// behind it are told they are abandoned and end; the report in flight still returns.
void ReportSenderTest::abandoningTellsEveryStepNotSent() {
    recorder_.slowMs = 30;
    int finished = 0;
    ReportSender closing([this](const OutputReport& report, std::function<void(bool)> returned) {
        recorder_.send(report, std::move(returned));
    });
    QList<int> abandoned;
    const auto writeOf = [&](std::initializer_list<int> tags) {
        Sequence sequence = request(SequenceKind::Write, tags, finished);
        for (std::size_t step = 0; step < sequence.steps.size(); ++step)
            sequence.steps[step].abandoned = [&abandoned, tag = *(tags.begin() + step)] {
                abandoned << tag;
            };
        return sequence;
    };
    closing.run(writeOf({1, 2}));
    closing.run(writeOf({3}));
    closing.closeDown();
    closing.abandon();
    QCOMPARE(abandoned, (QList<int>{2, 3}));
    QCOMPARE(finished, 1);
    QTRY_VERIFY(!closing.isBusy());
    QCOMPARE(recorder_.tags(), QList<int>{1});
    QCOMPARE(finished, 2);
}

QTEST_GUILESS_MAIN(ReportSenderTest)
#include "report_sender_test.moc"
