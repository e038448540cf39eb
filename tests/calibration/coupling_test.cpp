// The coupling of the limit lines: every case starts from the start state, moves lines through
// the positioning operation (as a drag step or the live view does) and checks where all six
// lines, the pending flags and the gear labels end up.

#include <QtTest>

#include "calibration_plot.h"

namespace {

// One step of a case, passed straight to setPosition, so `to` may be fractional or outside the
// line's range, as 689.5 and -50 are.
struct Move {
    Line line;
    double to;
};

struct LabelAt {
    GearLabelId label;
    QPointF at;
};

// Order of the position lists below.
constexpr std::array<Line, LINE_COUNT> ALL_LINES{Line::Left,     Line::Right, Line::GearUp,
                                                 Line::GearDown, Line::SeqUp, Line::SeqDown};

// Expected places of the labels above the gear-up line. Each x is the middle of its column less 5:
// with left at 300 and right at 700 on a 1024-wide scale, 300/2 - 5 = 145, (300+700)/2 - 5 = 495
// and (700+1024)/2 - 5 = 857, the defaults. y is the middle of the row plus 15, so gear-up at 700
// gives (700+1024)/2 + 15 = 877.
QList<LabelAt> upperLabelsAtY(double y, double x1 = 145, double x3 = 495, double x5 = 857) {
    return {{TEXT1, {x1, y}}, {TEXT3, {x3, y}}, {TEXT5, {x5, y}}};
}

// The row below the gear-down line shares the columns' x values; its y is half the line's position
// plus 15, so 300 gives 165.
QList<LabelAt> lowerLabelsAtY(double y, double x2 = 145, double x4 = 495, double x6 = 857) {
    return {{TEXT2, {x2, y}}, {TEXT4, {x4, y}}, {TEXT6, {x6, y}}};
}

const QList<LabelAt> START_LABELS = upperLabelsAtY(877) + lowerLabelsAtY(165);

}  // namespace

// Lets lists of these types travel through addColumn and QFETCH; the macro has to stand outside
// any namespace.
Q_DECLARE_METATYPE(Move)
Q_DECLARE_METATYPE(LabelAt)

class CouplingTest : public QObject {
    Q_OBJECT
private slots:
    void construction();
    void moves_data();
    void moves();
};

void CouplingTest::construction() {
    CalibrationPlot calibration;
    const LimitLines& lines = calibration.lines;
    for (LimitLine* line :
         {lines[Line::Left], lines[Line::Right], lines[Line::GearUp], lines[Line::GearDown]})
        QVERIFY(line->visible());
    for (LimitLine* line : {lines[Line::SeqUp], lines[Line::SeqDown]}) {
        QVERIFY(!line->visible());
        // The hidden lines span from left to right as fractions of 1024: 300/1024 here and
        // 700/1024 below.
        QCOMPARE(line->spanFrom(), 0.29296875);
        QCOMPARE(line->spanTo(), 0.68359375);
    }
    // The span was taken once, at construction.
    lines[Line::Left]->setPosition(100);
    QCOMPARE(lines[Line::SeqUp]->spanFrom(), 0.29296875);

    const QStringList texts{"1", "2", "3", "4", "5", "6/R"};
    // The id also indexes `texts`, so this relies on TEXT1 being 0 and the ids following gear
    // order.
    for (int id = TEXT1; id < GEAR_LABEL_COUNT; ++id) {
        const QCPItemText* label = calibration.labels.text(GearLabelId(id));
        QCOMPARE(label->text(), texts[id]);
        QCOMPARE(label->font().pixelSize(), 50);
        QVERIFY(label->font().bold());
    }
}

// Flag values add up per line: gear-down 1, sequential-down 2, sequential-up 4, gear-up 8, left
// 64, right 128. A line that moves without coming within 10 of its neighbour sets none, which is
// why some moved lines leave 0.
void CouplingTest::moves_data() {
    QTest::addColumn<QList<Move>>("moves");
    QTest::addColumn<QList<double>>("positions");  // in the order of ALL_LINES
    QTest::addColumn<int>("flags");
    QTest::addColumn<QList<LabelAt>>("labels");

    const QList<double> start{300, 700, 700, 300, 600, 400};

    QTest::newRow("start") << QList<Move>{} << start << 0 << START_LABELS;

    // Vertical pair.
    QTest::newRow("left to 695 pushes right")
        << QList<Move>{{Line::Left, 695}} << QList<double>{695, 705, 700, 300, 600, 400} << 192
        << QList<LabelAt>{{TEXT1, {342.5, 877}}, {TEXT2, {342.5, 165}}, {TEXT3, {695, 877}},
                          {TEXT4, {695, 165}},   {TEXT5, {859.5, 877}}, {TEXT6, {859.5, 165}}};
    QTest::newRow("left to 690: gap exactly 10, right stays, flag still set")
        << QList<Move>{{Line::Left, 690}} << QList<double>{690, 700, 700, 300, 600, 400} << 64
        << upperLabelsAtY(877, 340, 690);
    // The gap is 10.5, so nothing is flagged, yet the labels still follow: 689/2 - 5 = 339.5, with
    // the half dropped.
    QTest::newRow("left to 689.5: no push, labels from the integer part")
        << QList<Move>{{Line::Left, 689.5}} << QList<double>{689.5, 700, 700, 300, 600, 400} << 0
        << upperLabelsAtY(877, 339.5, 689.5);
    // The gap of 9.5 triggers a push although the integer parts, 690 and 700, are exactly 10
    // apart.
    QTest::newRow("left to 690.5: compared as real numbers")
        << QList<Move>{{Line::Left, 690.5}} << QList<double>{690.5, 700.5, 700, 300, 600, 400}
        << 192 << upperLabelsAtY(877, 340, 690);
    QTest::newRow("left to 300.7 moves no label")
        << QList<Move>{{Line::Left, 300.7}} << QList<double>{300.7, 700, 700, 300, 600, 400} << 0
        << START_LABELS;
    QTest::newRow("left to its top bound 1004")
        << QList<Move>{{Line::Left, 1004}} << QList<double>{1004, 1014, 700, 300, 600, 400} << 192
        << upperLabelsAtY(877, 497, 1004, 1014);
    QTest::newRow("left beyond its top bound")
        << QList<Move>{{Line::Left, 1500}} << QList<double>{1004, 1014, 700, 300, 600, 400} << 192
        << upperLabelsAtY(877, 497, 1004, 1014);
    // Pushes are not undone and flags stay set when the dragged line retreats, so both lines
    // remain pending.
    QTest::newRow("left to 695 and back to 300: right stays pushed")
        << QList<Move>{{Line::Left, 695}, {Line::Left, 300}}
        << QList<double>{300, 705, 700, 300, 600, 400} << 192
        << upperLabelsAtY(877, 145, 497.5, 859.5);
    QTest::newRow("right to 305 pushes left")
        << QList<Move>{{Line::Right, 305}} << QList<double>{295, 305, 700, 300, 600, 400} << 192
        << upperLabelsAtY(877, 142.5, 295, 659.5);
    // Left would need to be 0, but its lowest position is 1; that change of left then pushes right
    // to 11.
    QTest::newRow("right to 10 in one step: left clamped to 1 pushes right back to 11")
        << QList<Move>{{Line::Right, 10}} << QList<double>{1, 11, 700, 300, 600, 400} << 192
        << upperLabelsAtY(877, -4.5, 1, 512.5) + lowerLabelsAtY(165, -4.5, 1, 512.5);
    // Left already stands at 1, so the second step does not change it and nothing pushes right
    // back: the gap stays at 9.
    QTest::newRow("right to 10, next step of the same drag: gap 9")
        << QList<Move>{{Line::Right, 10}, {Line::Right, 10}}
        << QList<double>{1, 10, 700, 300, 600, 400} << 192 << upperLabelsAtY(877, -4.5, 0.5, 512);
    // Left's own move to 1 ends far from right and sets no flag, and the later push cannot move
    // it, so 64 stays clear.
    QTest::newRow("right to 10 with left already at 1: only flag 128")
        << QList<Move>{{Line::Left, 1}, {Line::Right, 10}}
        << QList<double>{1, 10, 700, 300, 600, 400} << 128 << upperLabelsAtY(877, -4.5, 0.5, 512);

    // Horizontal chain; the sequential lines are hidden and take part all the same.
    QTest::newRow("gear-down to 590 pushes both hidden sequential lines")
        << QList<Move>{{Line::GearDown, 590}} << QList<double>{300, 700, 700, 590, 610, 600} << 7
        << upperLabelsAtY(877) + lowerLabelsAtY(310);
    // The push stops at the first line with room: sequential-up lands on 585, far above
    // sequential-down at 400, so only 8 + 4 are set.
    QTest::newRow("gear-up to 595 pushes sequential-up")
        << QList<Move>{{Line::GearUp, 595}} << QList<double>{300, 700, 595, 300, 585, 400} << 12
        << upperLabelsAtY(824.5) + lowerLabelsAtY(165);
    QTest::newRow("gear-down to its top bound 984")
        << QList<Move>{{Line::GearDown, 984}} << QList<double>{300, 700, 1014, 984, 1004, 994} << 15
        << upperLabelsAtY(1034) + lowerLabelsAtY(507);
    QTest::newRow("gear-down beyond its top bound")
        << QList<Move>{{Line::GearDown, 1023}} << QList<double>{300, 700, 1014, 984, 1004, 994}
        << 15 << upperLabelsAtY(1034) + lowerLabelsAtY(507);
    // The push runs down through 20 and 10 to gear-down, which stops at 1 instead of 0; the
    // correction then runs back up as 11, 21 and 31.
    QTest::newRow("gear-up to 30 in one step ends at 31")
        << QList<Move>{{Line::GearUp, 30}} << QList<double>{300, 700, 31, 1, 21, 11} << 15
        << upperLabelsAtY(542.5) + lowerLabelsAtY(15.5);
    QTest::newRow("gear-up below its bound in one step ends at 31")
        << QList<Move>{{Line::GearUp, -50}} << QList<double>{300, 700, 31, 1, 21, 11} << 15
        << upperLabelsAtY(542.5) + lowerLabelsAtY(15.5);
    // Gear-down is already at 1 and does not change, so no correction comes back and the last gap
    // is 9.
    QTest::newRow("gear-up to 30, next step of the same drag")
        << QList<Move>{{Line::GearUp, 30}, {Line::GearUp, 30}}
        << QList<double>{300, 700, 30, 1, 20, 10} << 15
        << upperLabelsAtY(542) + lowerLabelsAtY(15.5);
    QTest::newRow("sequential-down to 10: gear-down clamped to 1 pushes it back to 11")
        << QList<Move>{{Line::SeqDown, 10}} << QList<double>{300, 700, 700, 1, 600, 11} << 3
        << upperLabelsAtY(877) + lowerLabelsAtY(15.5);
    QTest::newRow("sequential-up to 695 pushes gear-up")
        << QList<Move>{{Line::SeqUp, 695}} << QList<double>{300, 700, 705, 300, 695, 400} << 12
        << upperLabelsAtY(879.5) + lowerLabelsAtY(165);

    // Moves by program, as the live view makes them with read-back values.
    QTest::newRow("program: gear-up to 350, then gear-down to 100")
        << QList<Move>{{Line::GearUp, 350}, {Line::GearDown, 100}}
        << QList<double>{300, 700, 350, 100, 340, 330} << 14
        << upperLabelsAtY(702) + lowerLabelsAtY(65);
    // The first move leaves a gap of 300 and sets nothing; the second pushes left to 395, so both
    // flags come from it.
    QTest::newRow("program: left to 400, then right to 405")
        << QList<Move>{{Line::Left, 400}, {Line::Right, 405}}
        << QList<double>{395, 405, 700, 300, 600, 400} << 192
        << upperLabelsAtY(877, 192.5, 395, 709.5);
}

// Each row gets a fresh plot, but the moves within a row share it, so positions and flags carry
// over from one move to the next.
void CouplingTest::moves() {
    QFETCH(QList<Move>, moves);
    QFETCH(QList<double>, positions);
    QFETCH(int, flags);
    QFETCH(QList<LabelAt>, labels);

    CalibrationPlot calibration;
    // The handlers connected by CalibrationPlot run within this call, pushes included, so the
    // checks below need no event loop.
    for (const Move& move : moves) calibration.lines[move.line]->setPosition(move.to);

    QList<double> actual;
    for (Line line : ALL_LINES) actual.append(calibration.lines[line]->position());
    QCOMPARE(actual, positions);
    QCOMPARE(int(calibration.pending.flags()), flags);
    // Checks just the labels the row lists; a row that gives only upper labels says nothing about
    // the lower ones.
    for (const LabelAt& expected : labels)
        QCOMPARE(calibration.labels.text(expected.label)->position->coords(), expected.at);
}

QTEST_MAIN(CouplingTest)
#include "coupling_test.moc"
