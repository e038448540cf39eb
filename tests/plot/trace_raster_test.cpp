// The plot-space raster behind the trace: a segment marks every cell it passes through and no
// more than a walk from cell to cell needs, the part off the plot marks nothing, and each coarser
// level is the union of the cells below it.

#include "plot/trace_raster.h"

#include <QtTest>
#include <cmath>
#include <numbers>

namespace {

constexpr QRgb LIT = qRgb(210, 0, 0);
constexpr double CELL = 1.0 / TraceRaster::CELLS_PER_UNIT;

// A picture of the cells in [0, size) x [0, size) plot units with `unitsPerPixel` across each
// pixel, row 0 at the top, as the trace lays a picture over plot space.
QImage paintedCells(const TraceRaster& raster, double size, double unitsPerPixel) {
    const int pixels = static_cast<int>(std::lround(size / unitsPerPixel));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    raster.paint(image, {0.0, unitsPerPixel, size, -unitsPerPixel}, LIT);
    return image;
}

bool litAt(const QImage& image, int column, int row) {
    return reinterpret_cast<const QRgb*>(image.constScanLine(image.height() - 1 - row))[column] ==
           LIT;
}

double distanceToSegment(QPointF point, QPointF a, QPointF b) {
    const QPointF ab = b - a;
    const double t =
        std::clamp(QPointF::dotProduct(point - a, ab) / QPointF::dotProduct(ab, ab), 0.0, 1.0);
    const QPointF nearest = a + t * ab;
    return std::hypot(point.x() - nearest.x(), point.y() - nearest.y());
}

}  // namespace

class TraceRasterTest : public QObject {
    Q_OBJECT
private slots:
    void segmentMarksTheCellsItCrosses_data();
    void segmentMarksTheCellsItCrosses();
    void coarserLevelsHoldTheUnionOfTheFiner();
    void clearEmptiesEveryLevel();
};

void TraceRasterTest::segmentMarksTheCellsItCrosses_data() {
    QTest::addColumn<QPointF>("from");
    QTest::addColumn<QPointF>("to");
    QTest::addColumn<int>("cellsOnThePlot");  // -1: not counted
    QTest::newRow("horizontal") << QPointF(100, 100) << QPointF(200, 100) << 201;
    QTest::newRow("vertical, downwards") << QPointF(40, 300) << QPointF(40, 290) << 21;
    // Through the corners of the cells: a walk takes one side cell at every corner.
    QTest::newRow("diagonal") << QPointF(10, 10) << QPointF(20, 20) << 41;
    QTest::newRow("steep") << QPointF(300, 10) << QPointF(301, 1000) << -1;
    QTest::newRow("shallow, leftwards") << QPointF(1000, 501) << QPointF(3, 500) << -1;
    QTest::newRow("corner to corner of the plot") << QPointF(0, 0) << QPointF(1024, 1024) << 4095;
    QTest::newRow("leaving the plot") << QPointF(1000, 600) << QPointF(2000, 700) << -1;
    QTest::newRow("off the plot") << QPointF(1100, 0) << QPointF(2000, 50) << 0;
}

void TraceRasterTest::segmentMarksTheCellsItCrosses() {
    QFETCH(QPointF, from);
    QFETCH(QPointF, to);
    QFETCH(int, cellsOnThePlot);
    TraceRaster raster;
    raster.addSegment(from, to);
    const QImage cells = paintedCells(raster, TraceRaster::PLOT_EXTENT, CELL);

    // Every point of the segment on the plot lies in a marked cell.
    const double length = std::hypot(to.x() - from.x(), to.y() - from.y());
    const int samples = static_cast<int>(length / CELL * 16) + 1;
    for (int i = 0; i <= samples; ++i) {
        const QPointF point = from + (to - from) * (static_cast<double>(i) / samples);
        const int column = static_cast<int>(std::floor(point.x() / CELL));
        const int row = static_cast<int>(std::floor(point.y() / CELL));
        if (column < 0 || row < 0 || column >= cells.width() || row >= cells.height()) continue;
        QVERIFY2(litAt(cells, column, row),
                 qPrintable(QStringLiteral("(%1, %2) not marked").arg(point.x()).arg(point.y())));
    }
    // Every marked cell touches the segment.
    int marked = 0;
    for (int row = 0; row < cells.height(); ++row) {
        for (int column = 0; column < cells.width(); ++column) {
            if (!litAt(cells, column, row)) continue;
            ++marked;
            const QPointF centre((column + 0.5) * CELL, (row + 0.5) * CELL);
            QVERIFY(distanceToSegment(centre, from, to) <= CELL / std::numbers::sqrt2 + 1e-9);
        }
    }
    if (cellsOnThePlot >= 0) QCOMPARE(marked, cellsOnThePlot);
}

void TraceRasterTest::coarserLevelsHoldTheUnionOfTheFiner() {
    TraceRaster raster;
    raster.addSegment({10, 10}, {90, 37});
    raster.addSegment({90, 37}, {91, 120});
    raster.addSegment({500, 500}, {20, 110});
    const double size = 128;
    const QImage fine = paintedCells(raster, size, CELL);
    for (const double unitsPerPixel : {1.0, 4.0, 16.0}) {
        const QImage coarse = paintedCells(raster, size, unitsPerPixel);
        const int block = static_cast<int>(unitsPerPixel / CELL);
        for (int row = 0; row < coarse.height(); ++row) {
            for (int column = 0; column < coarse.width(); ++column) {
                bool anyFine = false;
                for (int y = 0; y < block; ++y)
                    for (int x = 0; x < block; ++x)
                        anyFine = anyFine || litAt(fine, column * block + x, row * block + y);
                QCOMPARE(litAt(coarse, column, row), anyFine);
            }
        }
    }
}

void TraceRasterTest::clearEmptiesEveryLevel() {
    TraceRaster raster;
    raster.addSegment({1, 1}, {1023, 1023});
    raster.clear();
    for (const double unitsPerPixel : {CELL, 4.0, 1024.0}) {
        const QImage cells = paintedCells(raster, TraceRaster::PLOT_EXTENT, unitsPerPixel);
        for (int row = 0; row < cells.height(); ++row)
            for (int column = 0; column < cells.width(); ++column)
                QVERIFY(!litAt(cells, column, row));
    }
}

QTEST_MAIN(TraceRasterTest)
#include "trace_raster_test.moc"
