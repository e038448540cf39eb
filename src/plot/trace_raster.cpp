#include "trace_raster.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace {

// Cells to a word of a level's rows.
constexpr int CELLS_PER_WORD = 64;

// The cells of one level that the span [from, to) of plot values touches, clamped into the grid;
// empty (first > last) when the span lies outside it.
struct CellSpan {
    int first;
    int last;
    bool empty() const { return first > last; }
};

CellSpan cellsUnder(double from, double to, double cellSize, int cellsAcross) {
    const double low = std::min(from, to) / cellSize;
    const double high = std::max(from, to) / cellSize;
    // Clamped before the conversion, so that a far-off value cannot overflow an int.
    const double beyond = cellsAcross + 1.0;
    return {
        std::max(0, static_cast<int>(std::floor(std::clamp(low, -1.0, beyond)))),
        std::min(cellsAcross - 1, static_cast<int>(std::ceil(std::clamp(high, -1.0, beyond))) - 1)};
}

}  // namespace

TraceRaster::TraceRaster() {
    int cellsAcross = static_cast<int>(PLOT_EXTENT) * CELLS_PER_UNIT;
    for (Level& level : levels_) {
        level.cellsAcross = cellsAcross;
        level.cellSize = PLOT_EXTENT / cellsAcross;
        level.wordsPerRow = (cellsAcross + CELLS_PER_WORD - 1) / CELLS_PER_WORD;
        level.cells.assign(static_cast<std::size_t>(cellsAcross) * level.wordsPerRow, 0);
        level.rowHasMarks.assign(static_cast<std::size_t>(cellsAcross), 0);
        cellsAcross /= 2;
    }
}

void TraceRaster::clear() {
    for (Level& level : levels_) {
        std::fill(level.cells.begin(), level.cells.end(), 0);
        std::fill(level.rowHasMarks.begin(), level.rowHasMarks.end(), 0);
    }
}

// Clips the segment to the grid (Liang and Barsky), then walks from cell to cell along it
// (Amanatides and Woo), always into the cell whose boundary the segment crosses first.
void TraceRaster::addSegment(QPointF from, QPointF to) {
    const int cellsAcross = levels_[0].cellsAcross;
    const double x0 = from.x() * CELLS_PER_UNIT;
    const double y0 = from.y() * CELLS_PER_UNIT;
    const double dx = to.x() * CELLS_PER_UNIT - x0;
    const double dy = to.y() * CELLS_PER_UNIT - y0;
    double enter = 0.0;
    double leave = 1.0;
    // Keeps the part of the segment where p * t <= q.
    const auto keep = [&enter, &leave](double p, double q) {
        if (p == 0) return q >= 0;
        const double t = q / p;
        if (p < 0)
            enter = std::max(enter, t);
        else
            leave = std::min(leave, t);
        return enter <= leave;
    };
    if (!keep(-dx, x0) || !keep(dx, cellsAcross - x0) || !keep(-dy, y0) ||
        !keep(dy, cellsAcross - y0))
        return;

    const double ax = x0 + enter * dx;
    const double ay = y0 + enter * dy;
    const auto cellOf = [cellsAcross](double value) {
        return std::clamp(static_cast<int>(std::floor(value)), 0, cellsAcross - 1);
    };
    int column = cellOf(ax);
    int row = cellOf(ay);
    const int lastColumn = cellOf(x0 + leave * dx);
    const int lastRow = cellOf(y0 + leave * dy);
    const double infinity = std::numeric_limits<double>::infinity();
    // How far along the segment (0 to 1) the next column and row boundaries are, and how far
    // apart the boundaries of one axis lie.
    double nextColumnAt = dx > 0 ? (column + 1 - ax) / dx : dx < 0 ? (column - ax) / dx : infinity;
    double nextRowAt = dy > 0 ? (row + 1 - ay) / dy : dy < 0 ? (row - ay) / dy : infinity;
    const double columnStep = dx != 0 ? 1 / std::abs(dx) : infinity;
    const double rowStep = dy != 0 ? 1 / std::abs(dy) : infinity;
    mark(column, row);
    // Each step moves one cell towards the last one, so the walk ends there whatever rounding
    // does to the crossing points.
    while (column != lastColumn || row != lastRow) {
        if (row == lastRow || (column != lastColumn && nextColumnAt < nextRowAt)) {
            column += dx > 0 ? 1 : -1;
            nextColumnAt += columnStep;
        } else {
            row += dy > 0 ? 1 : -1;
            nextRowAt += rowStep;
        }
        mark(column, row);
    }
}

// A marked cell has all its coarser cells marked, so the climb stops at the first one that is.
void TraceRaster::mark(int column, int row) {
    for (Level& level : levels_) {
        std::uint64_t& word =
            level
                .cells[static_cast<std::size_t>(row) * level.wordsPerRow + column / CELLS_PER_WORD];
        const std::uint64_t cell = std::uint64_t{1} << (column % CELLS_PER_WORD);
        if ((word & cell) != 0) return;
        word |= cell;
        level.rowHasMarks[static_cast<std::size_t>(row)] = 1;
        column /= 2;
        row /= 2;
    }
}

int TraceRaster::levelFor(const PixelGrid& grid) const {
    const double pixel = std::min(std::abs(grid.xPerPixel), std::abs(grid.yPerPixel));
    int chosen = 0;
    for (int level = 1; level < LEVEL_COUNT; ++level)
        if (levels_[level].cellSize <= pixel) chosen = level;
    return chosen;
}

// Row by row: the union of the grid rows under a pixel row first, then for each marked cell of
// that union the pixels over it. A pixel is coloured when a marked cell lies under it; the
// cells are visited rather than the pixels, since a trace marks few cells of a row.
void TraceRaster::paint(QImage& image, const PixelGrid& grid, QRgb colour) const {
    const Level& level = levels_[levelFor(grid)];
    const int width = image.width();
    int firstColumn = level.cellsAcross;
    int lastColumn = -1;
    // The pixels over each grid column, as first and last pixel; the spans of pixels along a
    // row follow each other, so each column's pixels are a run.
    std::vector<CellSpan> pixelsOver(static_cast<std::size_t>(level.cellsAcross),
                                     CellSpan{width, -1});
    for (int x = 0; x < width; ++x) {
        const double left = grid.xAtLeft + x * grid.xPerPixel;
        const CellSpan span =
            cellsUnder(left, left + grid.xPerPixel, level.cellSize, level.cellsAcross);
        if (span.empty()) continue;
        firstColumn = std::min(firstColumn, span.first);
        lastColumn = std::max(lastColumn, span.last);
        for (int column = span.first; column <= span.last; ++column) {
            CellSpan& pixels = pixelsOver[static_cast<std::size_t>(column)];
            pixels.first = std::min(pixels.first, x);
            pixels.last = std::max(pixels.last, x);
        }
    }
    if (firstColumn > lastColumn) return;

    // The union is taken a word at a time, from the word of the first column to that of the
    // last; the cells of those words beyond the columns are passed over.
    const int firstWord = firstColumn / CELLS_PER_WORD;
    const int lastWord = lastColumn / CELLS_PER_WORD;
    std::vector<std::uint64_t> rowUnion(static_cast<std::size_t>(lastWord - firstWord + 1));
    for (int y = 0; y < image.height(); ++y) {
        const double top = grid.yAtTop + y * grid.yPerPixel;
        const CellSpan rows =
            cellsUnder(top, top + grid.yPerPixel, level.cellSize, level.cellsAcross);
        std::fill(rowUnion.begin(), rowUnion.end(), 0);
        bool anyMarked = false;
        for (int row = rows.first; row <= rows.last; ++row) {
            if (level.rowHasMarks[static_cast<std::size_t>(row)] == 0) continue;
            anyMarked = true;
            const std::uint64_t* words =
                &level.cells[static_cast<std::size_t>(row) * level.wordsPerRow + firstWord];
            for (std::size_t w = 0; w < rowUnion.size(); ++w) rowUnion[w] |= words[w];
        }
        if (!anyMarked) continue;
        auto* pixels = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (std::size_t w = 0; w < rowUnion.size(); ++w) {
            for (std::uint64_t marked = rowUnion[w]; marked != 0; marked &= marked - 1) {
                const int column =
                    (firstWord + static_cast<int>(w)) * CELLS_PER_WORD + std::countr_zero(marked);
                if (column < firstColumn || column > lastColumn) continue;
                const CellSpan& run = pixelsOver[static_cast<std::size_t>(column)];
                for (int x = run.first; x <= run.last; ++x) pixels[x] = colour;
            }
        }
    }
}
