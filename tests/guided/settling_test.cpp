// The settling rule against a stick fed report by report: a resting stick is taken, a stick that
// moves on either axis is not, samples taken while the stick moves are dropped, and a stick still
// resting where the previous position was taken waits until it leaves or the user confirms.

#include "guided/settling.h"

#include <QTest>
#include <optional>

using namespace std::chrono_literals;
using Phase = SettlingWatch::Phase;

Q_DECLARE_METATYPE(Phase)

namespace {

constexpr SettlingRule RULE{10, 150ms, 250ms, 2000ms};
constexpr std::chrono::milliseconds REPORT_EVERY = 5ms;

// From `from` on the stick rests at (x, y), or moves from there by (dx, dy) each report.
struct Stretch {
    int from = 0;
    int x = 0;
    int y = 0;
    int dx = 0;
    int dy = 0;
};
using Path = QList<Stretch>;

// A resting stick's jitter: within ±3 on each axis.
int jitter(std::int64_t ms, int axis) {
    return static_cast<int>((ms * (axis + 3) / 5) % 7) - 3;
}

HeldSample stickAt(const Path& path, std::chrono::milliseconds at) {
    Stretch now = path.front();
    for (const Stretch& stretch : path)
        if (stretch.from <= at.count()) now = stretch;
    const auto reports = static_cast<int>((at.count() - now.from) / REPORT_EVERY.count());
    return {now.x + now.dx * reports + jitter(at.count(), 0),
            now.y + now.dy * reports + jitter(at.count(), 1)};
}

const SampleSpan AT_NEUTRAL{497, 503, 497, 503};

}  // namespace

class SettlingTest : public QObject {
    Q_OBJECT
private slots:
    void takesTheStickOnlyWhereItRests_data();
    void takesTheStickOnlyWhereItRests();
};

void SettlingTest::takesTheStickOnlyWhereItRests_data() {
    QTest::addColumn<Path>("path");
    QTest::addColumn<std::optional<SampleSpan>>("previous");
    QTest::addColumn<int>("confirmAt");  // ms; -1: never
    QTest::addColumn<Phase>("ends");
    QTest::addColumn<HeldSample>("takenAt");  // every sample taken within ±3 of it

    const std::optional<SampleSpan> none;
    QTest::newRow("resting") << Path{{0, 500, 500}} << none << -1 << Phase::Done
                             << HeldSample{500, 500};
    QTest::newRow("sliding along x")
        << Path{{0, 100, 500, 1, 0}} << none << -1 << Phase::TimedOut << HeldSample{};
    QTest::newRow("sliding along y")
        << Path{{0, 500, 100, 0, 1}} << none << -1 << Phase::TimedOut << HeldSample{};
    QTest::newRow("rests after sliding") << Path{{0, 100, 100, 1, 1}, {400, 700, 300}} << none << -1
                                         << Phase::Done << HeldSample{700, 300};
    // Settled at 150 ms; the samples taken from then on span two places.
    QTest::newRow("moves along x while taken") << Path{{0, 500, 500}, {250, 540, 500}} << none << -1
                                               << Phase::Done << HeldSample{540, 500};
    QTest::newRow("moves along y while taken") << Path{{0, 500, 500}, {250, 500, 540}} << none << -1
                                               << Phase::Done << HeldSample{500, 540};
    QTest::newRow("still where the previous was taken")
        << Path{{0, 500, 500}} << std::optional(AT_NEUTRAL) << -1 << Phase::TimedOut
        << HeldSample{};
    QTest::newRow("leaves the previous position along y")
        << Path{{0, 500, 500}, {600, 500, 800}} << std::optional(AT_NEUTRAL) << -1 << Phase::Done
        << HeldSample{500, 800};
    QTest::newRow("leaves and comes back")
        << Path{{0, 500, 500}, {600, 400, 500}, {650, 500, 500}} << std::optional(AT_NEUTRAL) << -1
        << Phase::Done << HeldSample{500, 500};
    QTest::newRow("confirmed where the previous was taken")
        << Path{{0, 500, 500}} << std::optional(AT_NEUTRAL) << 600 << Phase::Done
        << HeldSample{500, 500};
}

void SettlingTest::takesTheStickOnlyWhereItRests() {
    QFETCH(Path, path);
    QFETCH(std::optional<SampleSpan>, previous);
    QFETCH(int, confirmAt);
    QFETCH(Phase, ends);
    QFETCH(HeldSample, takenAt);
    SettlingWatch watch(RULE, previous);

    Phase phase = watch.phase();
    for (std::chrono::milliseconds at{0}; phase != Phase::Done && phase != Phase::TimedOut;
         at += REPORT_EVERY) {
        if (at.count() == confirmAt) watch.confirmItIsThere();
        phase = watch.add(at, stickAt(path, at));
        QVERIFY(at <= RULE.timeout);
    }

    QCOMPARE(phase, ends);
    if (ends == Phase::TimedOut) return;
    // A take time of reports, every one of them where the stick rested.
    QCOMPARE(watch.taken().size(), std::size_t(RULE.takeTime / REPORT_EVERY));
    for (const HeldSample& sample : watch.taken())
        QVERIFY2(std::abs(sample.x - takenAt.x) <= 3 && std::abs(sample.y - takenAt.y) <= 3,
                 qPrintable(QStringLiteral("taken at %1, %2").arg(sample.x).arg(sample.y)));
}

QTEST_GUILESS_MAIN(SettlingTest)
#include "settling_test.moc"
