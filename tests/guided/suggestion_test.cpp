// The suggested lines, margins and refusals for shifters laid out by hand: each cluster a box
// whose corners are its extremes, so that every line and margin can be worked out on paper.

#include "guided/suggestion.h"

#include <QtTest>

#include "input_checks/line_checks.h"
#include "result_text.h"
#include "shifter/shifter_models.h"

namespace {

using enum HeldPosition;

struct Box {
    int x0, x1, y0, y1;
};

// A cluster of fewer than 20 samples: its two corners are its extremes.
std::vector<HeldSample> corners(Box box) {
    return {{box.x0, box.y0}, {box.x1, box.y1}};
}

// The same extremes among 40 samples: a 6 by 6 grid over the box, and four strays far outside
// it, two beyond each end of each axis, which the extremes leave out.
std::vector<HeldSample> noisyWithStrays(Box box) {
    std::vector<HeldSample> samples;
    for (int k = 0; k < 36; ++k)
        samples.push_back(
            {box.x0 + (box.x1 - box.x0) * (k % 6) / 5, box.y0 + (box.y1 - box.y0) * (k / 6) / 5});
    const HeldSample low{std::max(0, box.x0 - 290), std::min(1023, box.y1 + 330)};
    const HeldSample high{std::min(1023, box.x1 + 290), std::max(0, box.y0 - 330)};
    samples.insert(samples.end(), {low, low, high, high});
    return samples;
}

// A G27 whose every gear is well apart. Worked out by hand:
//   left line midway between 1st/2nd (x up to 220) and 3rd/4th (x from 490): 355
//   right line midway between 3rd/4th (x up to 520) and 5th/6th/R (x from 800): 660
//   gear-up line half way from neutral (y up to 530) to 1st/3rd/5th (y from 850): 690
//   gear-down line half way from neutral (y from 490) to 2nd/4th/6th/R (y up to 170): 330
const std::array<std::pair<HeldPosition, Box>, 8> CLEAN_BOXES{{
    {Neutral, {480, 520, 490, 530}},
    {Gear1, {190, 210, 860, 880}},
    {Gear2, {200, 220, 140, 160}},
    {Gear3, {490, 510, 870, 890}},
    {Gear4, {500, 520, 130, 150}},
    {Gear5, {800, 820, 850, 870}},
    {Gear6, {810, 830, 150, 170}},
    {Reverse, {820, 840, 140, 160}},
}};

// The adapter's sequential lines, which fit between the clean gear lines.
constexpr LinePositions ADAPTER_LINES{700, 300, 300, 700, 600, 400};

SuggestionInput cleanShifter(std::vector<HeldSample> (*cluster)(Box) = corners) {
    SuggestionInput input;
    input.model = MODEL_G27;
    input.current = ADAPTER_LINES;
    for (const auto& [position, box] : CLEAN_BOXES)
        samplesOf(input.samples, position) = cluster(box);
    return input;
}

SuggestionInput with(SuggestionInput input, HeldPosition position,
                     std::vector<HeldSample> samples) {
    samplesOf(input.samples, position) = std::move(samples);
    return input;
}

// Gear-up, gear-down, left, right, seq-up, seq-down; -1 for a line refused.
using Lines = std::array<int, 6>;
constexpr int REFUSED = -1;
constexpr Lines CLEAN_LINES{690, 330, 355, 660, 600, 400};

struct ExpectedRefusal {
    RefusalKind kind;
    std::vector<HeldPosition> positions;
};
using Refusals = std::vector<ExpectedRefusal>;

Lines linesOf(const Suggestion& suggestion) {
    Lines lines;
    for (std::size_t i = 0; i < LINE_DEFINITIONS.size(); ++i) {
        const Line line = LINE_DEFINITIONS[i].line;
        lines[i] = suggestion.isSuggested(line) ? suggestion.lines[line] : REFUSED;
    }
    return lines;
}

// A layout with a narrow middle column and the outer columns close by; `rightFrom` is where
// 5th, 6th and reverse begin. The rows lie at y 860 and 160, so the gear lines sit at 695 and 325.
SuggestionInput narrowMiddleColumn(int rightFrom) {
    SuggestionInput input = cleanShifter();
    for (HeldPosition gear : {Gear1, Gear2})
        samplesOf(input.samples, gear) = {{480, 200}, {495, 860}};
    for (HeldPosition gear : {Gear3, Gear4})
        samplesOf(input.samples, gear) = {{500, 200}, {502, 860}};
    for (HeldPosition gear : {Gear5, Gear6, Reverse})
        samplesOf(input.samples, gear) = {{rightFrom, 200}, {rightFrom + 10, 860}};
    for (HeldPosition gear : {Gear1, Gear3, Gear5})
        for (HeldSample& sample : samplesOf(input.samples, gear)) sample.y = 860;
    for (HeldPosition gear : {Gear2, Gear4, Gear6, Reverse})
        for (HeldSample& sample : samplesOf(input.samples, gear)) sample.y = 160;
    return input;
}

// The clean shifter with its upper row (1st, 3rd, 5th) and its lower row (2nd, 4th, 6th,
// reverse) moved by so much on y, so that the two rows lie at different distances from neutral.
SuggestionInput rowsMoved(int upperBy, int lowerBy, double engageFraction) {
    SuggestionInput input = cleanShifter();
    input.engageFraction = engageFraction;
    for (HeldPosition gear : {Gear1, Gear3, Gear5})
        for (HeldSample& sample : samplesOf(input.samples, gear)) sample.y += upperBy;
    for (HeldPosition gear : {Gear2, Gear4, Gear6, Reverse})
        for (HeldSample& sample : samplesOf(input.samples, gear)) sample.y += lowerBy;
    return input;
}

}  // namespace

namespace QTest {
template <>
char* toString(const Lines& lines) {
    QStringList values;
    for (int value : lines) values << QString::number(value);
    return qstrdup(qPrintable(values.join(QStringLiteral(", "))));
}
}  // namespace QTest

Q_DECLARE_METATYPE(SuggestionInput)
Q_DECLARE_METATYPE(Lines)
Q_DECLARE_METATYPE(Refusals)

class SuggestionTest : public QObject {
    Q_OBJECT

private slots:
    void suggestsLinesOrRefuses_data();
    void suggestsLinesOrRefuses();
    void cleanShifterMargins();
    void refusalNamesTheGearsAndTheOverlap();
};

void SuggestionTest::suggestsLinesOrRefuses_data() {
    QTest::addColumn<SuggestionInput>("input");
    QTest::addColumn<Lines>("lines");
    QTest::addColumn<Refusals>("refusals");
    QTest::addColumn<int>("smallestMargin");

    QTest::newRow("clean shifter") << cleanShifter() << CLEAN_LINES << Refusals{} << 135;

    SuggestionInput early = cleanShifter();
    early.engageFraction = 0.25;
    // Gear lines a quarter of the way: 530 + 80, 490 - 80. The adapter's sequential lines no
    // longer fit above 410, so the 200 between the gear lines is divided in three.
    QTest::newRow("engage early") << early << Lines{610, 410, 355, 660, 543, 477} << Refusals{}
                                  << 80;
    SuggestionInput late = cleanShifter();
    late.engageFraction = 0.75;
    // 530 + 240, 490 - 240; 5th (from 850) and 6th (up to 170) keep 80.
    QTest::newRow("engage late") << late << Lines{770, 250, 355, 660, 600, 400} << Refusals{} << 80;

    // Rows at different distances from neutral: each gear line goes by its own row.
    // Lower row 100 nearer, up to y 270 (6th): gear-down half way from 490 to 270, 380; gear-up
    // as clean, 690. The adapter's sequential lines still fit. Neutral and 6th keep 490 - 380 and
    // 380 - 270, 110.
    QTest::newRow("lower row nearer neutral")
        << rowsMoved(0, 100, 0.5) << Lines{690, 380, 355, 660, 600, 400} << Refusals{} << 110;
    // Upper row 120 nearer, from y 730 (5th), engaging a quarter of the way: gear-up 530 + 200/4
    // = 580, gear-down 490 - 320/4 = 410. The adapter's seq-down (400) is below 410 + 10, so the
    // 170 between the gear lines is divided in three: 410 + 56.7 = 467, 410 + 113.3 = 523.
    // Neutral keeps 580 - 530 = 50 from gear-up.
    QTest::newRow("upper row nearer neutral, engage early")
        << rowsMoved(-120, 0, 0.25) << Lines{580, 410, 355, 660, 523, 467} << Refusals{} << 50;

    SuggestionInput g25 = cleanShifter();
    g25.model = MODEL_G25;
    samplesOf(g25.samples, SequentialUp) = corners({495, 505, 640, 660});
    samplesOf(g25.samples, SequentialDown) = corners({495, 505, 360, 380});
    // Half way from neutral (530) to the push (640), and from neutral (490) to the pull (380):
    // 55 either side.
    QTest::newRow("G25 with sequential pushes")
        << g25 << Lines{690, 330, 355, 660, 585, 435} << Refusals{} << 55;
    SuggestionInput g25WithoutPushes = cleanShifter();
    g25WithoutPushes.model = MODEL_G25;
    QTest::newRow("G25 without pushes keeps the adapter's sequential lines")
        << g25WithoutPushes << CLEAN_LINES << Refusals{} << 135;
    samplesOf(g25.samples, SequentialDown).clear();
    QTest::newRow("G25 without the pull down")
        << g25 << Lines{690, 330, 355, 660, 585, REFUSED}
        << Refusals{{RefusalKind::MissingPositions, {SequentialDown}}} << 55;

    // 3rd reaches into the first column: x 210..240 against 1st up to 210 and 2nd up to 220.
    QTest::newRow("columns overlap")
        << with(cleanShifter(), Gear3, corners({210, 240, 870, 890}))
        << Lines{690, 330, REFUSED, 660, 600, 400}
        << Refusals{{RefusalKind::ColumnsOverlap, {Gear1, Gear2, Gear3}}} << 140;
    // A line needs a whole unit strictly between the columns: 2nd reaches 220.
    QTest::newRow("columns touching")
        << with(cleanShifter(), Gear3, corners({221, 240, 870, 890}))
        << Lines{690, 330, REFUSED, 660, 600, 400}
        << Refusals{{RefusalKind::ColumnsOverlap, {Gear2, Gear3}}} << 140;
    QTest::newRow("columns one unit apart")
        << with(cleanShifter(), Gear3, corners({222, 240, 870, 890}))
        << Lines{690, 330, 221, 660, 600, 400} << Refusals{} << 1;
    // A worn potentiometer: 3rd and 4th both reach into neutral's row, so neither gear line has
    // room, nor have the sequential lines between them.
    QTest::newRow("rows overlap") << with(
                                         with(cleanShifter(), Gear3, corners({490, 510, 500, 540})),
                                         Gear4, corners({500, 520, 480, 520}))
                                  << Lines{REFUSED, REFUSED, 355, 660, REFUSED, REFUSED}
                                  << Refusals{{RefusalKind::RowsOverlap, {Neutral, Gear3}},
                                              {RefusalKind::RowsOverlap, {Neutral, Gear4}}}
                                  << 135;
    // Wiring: 1st to the right of 3rd; 3rd now also lies left of 2nd.
    QTest::newRow("columns out of order")
        << with(with(cleanShifter(), Gear1, corners({490, 510, 860, 880})), Gear3,
                corners({190, 210, 870, 890}))
        << Lines{690, 330, REFUSED, 660, 600, 400}
        << Refusals{{RefusalKind::OutOfOrder, {Gear1, Gear2, Gear3}}} << 140;
    QTest::newRow("rows out of order")
        << with(with(cleanShifter(), Gear1, corners({190, 210, 140, 160})), Gear2,
                corners({200, 220, 860, 880}))
        << Lines{REFUSED, REFUSED, 355, 660, REFUSED, REFUSED}
        << Refusals{{RefusalKind::OutOfOrder, {Neutral, Gear1}},
                    {RefusalKind::OutOfOrder, {Neutral, Gear2}}}
        << 135;

    QTest::newRow("missing reverse")
        << with(cleanShifter(), Reverse, {}) << CLEAN_LINES << Refusals{} << 135;
    // Without 5th, 6th and reverse the rows begin at 860 and end at 160: gear lines 695, 325.
    QTest::newRow("missing right column")
        << with(with(with(cleanShifter(), Reverse, {}), Gear5, {}), Gear6, {})
        << Lines{695, 325, 355, REFUSED, 600, 400}
        << Refusals{{RefusalKind::MissingPositions, {Gear5, Gear6, Reverse}}} << 135;
    QTest::newRow("missing neutral")
        << with(cleanShifter(), Neutral, {}) << Lines{REFUSED, REFUSED, 355, 660, REFUSED, REFUSED}
        << Refusals{{RefusalKind::MissingPositions, {Neutral}},
                    {RefusalKind::MissingPositions, {Neutral}}}
        << 135;

    QTest::newRow("noise and strays")
        << cleanShifter(noisyWithStrays) << CLEAN_LINES << Refusals{} << 135;
    // Below 20 samples every one counts: one stray of 3rd at x 215 overlaps 2nd.
    std::vector<HeldSample> thirdWithStray = corners({490, 510, 870, 890});
    thirdWithStray.push_back({215, 880});
    QTest::newRow("a stray in a small cluster counts")
        << with(cleanShifter(), Gear3, thirdWithStray) << Lines{690, 330, REFUSED, 660, 600, 400}
        << Refusals{{RefusalKind::ColumnsOverlap, {Gear2, Gear3}}} << 140;

    // 1st, 3rd and 5th at the top of the travel, neutral up to 1016: the gear-up line's gap,
    // 1017, lies above its highest position, 1014.
    SuggestionInput atTheTop = with(cleanShifter(), Neutral, corners({480, 520, 490, 1016}));
    for (HeldPosition gear : {Gear1, Gear3, Gear5})
        for (HeldSample& sample : samplesOf(atTheTop.samples, gear)) sample.y = 1018;
    QTest::newRow("no room within the bounds")
        << atTheTop << Lines{REFUSED, 330, 355, 660, REFUSED, REFUSED}
        << Refusals{{RefusalKind::NoRoom, {Neutral, Gear1, Gear3, Gear5}}} << 135;

    // Left midway in 496..499 at 498, right midway in 503..510 at 507: one apart too few, so
    // the right line moves up to 508.
    QTest::newRow("narrow middle column pushes the right line up")
        << narrowMiddleColumn(511) << Lines{695, 325, 498, 508, 600, 400} << Refusals{} << 2;
    // The right line's gap, 503..505, cannot be 10 above the left line's lowest, 496.
    QTest::newRow("no room for the vertical lines")
        << narrowMiddleColumn(506) << Lines{695, 325, REFUSED, REFUSED, 600, 400}
        << Refusals{{RefusalKind::NoRoom, {Gear1, Gear2, Gear3, Gear4, Gear5, Gear6, Reverse}}}
        << 165;
}

void SuggestionTest::suggestsLinesOrRefuses() {
    QFETCH(SuggestionInput, input);
    QFETCH(Lines, lines);
    QFETCH(Refusals, refusals);
    QFETCH(int, smallestMargin);

    const Suggestion suggestion = suggestLines(input);

    QCOMPARE(linesOf(suggestion), lines);
    QCOMPARE(suggestion.refusals.size(), refusals.size());
    for (std::size_t i = 0; i < refusals.size(); ++i) {
        QCOMPARE(suggestion.refusals[i].kind, refusals[i].kind);
        QCOMPARE(suggestion.refusals[i].positions, refusals[i].positions);
    }
    QCOMPARE(suggestion.smallestMargin().value_or(-1), smallestMargin);
    // Every line is either suggested or named by a refusal.
    for (const LineDefinition& line : LINE_DEFINITIONS) {
        bool refused = false;
        for (const Refusal& refusal : suggestion.refusals)
            refused = refused || std::ranges::find(refusal.lines, line.line) != refusal.lines.end();
        QVERIFY2(suggestion.isSuggested(line.line) != refused, line.name);
        if (suggestion.isSuggested(line.line))
            QCOMPARE(problemText(checkBounds(line, suggestion.lines[line.line])), QString());
    }
    if (suggestion.refusals.empty()) QCOMPARE(refusedValues(suggestion.lines), QStringList());
}

void SuggestionTest::cleanShifterMargins() {
    const Suggestion suggestion = suggestLines(cleanShifter());
    std::vector<std::tuple<HeldPosition, QString, int>> margins;
    for (const Margin& margin : suggestion.margins)
        margins.emplace_back(margin.position, QLatin1String(definitionOf(margin.line).name),
                             margin.distance);
    const auto m = [](HeldPosition position, const char* line, int distance) {
        return std::tuple{position, QString::fromLatin1(line), distance};
    };
    const std::vector<std::tuple<HeldPosition, QString, int>> expected{
        m(Neutral, "gear-up", 160),   m(Neutral, "gear-down", 160),                          //
        m(Gear1, "gear-up", 170),     m(Gear1, "left", 145),                                 //
        m(Gear2, "gear-down", 170),   m(Gear2, "left", 135),                                 //
        m(Gear3, "gear-up", 180),     m(Gear3, "left", 135),        m(Gear3, "right", 150),  //
        m(Gear4, "gear-down", 180),   m(Gear4, "left", 145),        m(Gear4, "right", 140),  //
        m(Gear5, "gear-up", 160),     m(Gear5, "right", 140),                                //
        m(Gear6, "gear-down", 160),   m(Gear6, "right", 150),                                //
        m(Reverse, "gear-down", 170), m(Reverse, "right", 160),
    };
    QCOMPARE(margins, expected);
}

void SuggestionTest::refusalNamesTheGearsAndTheOverlap() {
    const Suggestion overlap =
        suggestLines(with(cleanShifter(), Gear3, corners({215, 240, 870, 890})));
    QCOMPARE(overlap.refusals.size(), 1u);
    QCOMPARE(
        overlap.refusals[0].reason,
        QStringLiteral("line \"left\": columns overlap: 2nd (x up to 220) and 3rd (x from 215)"));
    QCOMPARE(overlap.refusals[0].lines, std::vector<Line>{Line::Left});

    const Suggestion wiring =
        suggestLines(with(cleanShifter(), Gear1, corners({590, 610, 860, 880})));
    QCOMPARE(wiring.refusals.size(), 1u);
    QCOMPARE(wiring.refusals[0].reason,
             QStringLiteral("line \"left\": not in an H pattern's order: 1st (centre x 600) is "
                            "not left of 3rd (centre x 500); 1st (centre x 600) is not left of "
                            "4th (centre x 510)"));
}

QTEST_GUILESS_MAIN(SuggestionTest)
#include "suggestion_test.moc"
