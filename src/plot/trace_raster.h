#pragma once
// Where the trace has passed, in plot space: a square grid of cells half a plot unit wide over
// plot values 0..1024 on both axes, with coarser levels above it (each cell the union of the
// four below it, up to one cell for the whole plot). A segment marks every cell it passes
// through, so a picture painted from the cells leaves out no place the stick visited, at any
// view; and painting one costs time in proportion to the picture, whatever the length of the
// history. Its size is fixed: 0.7 MB for all levels, a bit per cell.
//
// GUI thread only, like the trace that owns it.

#include <QImage>
#include <QPointF>
#include <array>
#include <cstdint>
#include <vector>

// How the pixels of an image lie over plot space: the plot values at the image's left and top
// edges, and the plot units from one pixel to the next, across and down (negative when values
// fall downwards, as Y does on the plot).
struct PixelGrid {
    double xAtLeft;
    double xPerPixel;
    double yAtTop;
    double yPerPixel;
};

class TraceRaster {
public:
    static constexpr double PLOT_EXTENT = 1024.0;
    static constexpr int CELLS_PER_UNIT = 2;
    static constexpr int LEVEL_COUNT = 12;  // 2048, 1024, ... 1 cells across

    TraceRaster();

    // Marks the cells the straight segment between two plot points passes through; the part of
    // it outside 0..1024 marks nothing.
    void addSegment(QPointF from, QPointF to);
    void clear();

    // Sets to `colour` every pixel of `image` whose area holds a marked cell, at the finest level
    // whose cells are no larger than a pixel (the finest level of all when zoomed further in, so
    // that a cell then covers a few pixels). Other pixels are left as they are.
    void paint(QImage& image, const PixelGrid& grid, QRgb colour) const;

private:
    struct Level {
        int cellsAcross = 0;
        double cellSize = 0;  // in plot units
        int wordsPerRow = 0;
        // Row by row, 64 cells to a word, the first cell in the lowest bit.
        std::vector<std::uint64_t> cells;
        std::vector<std::uint8_t> rowHasMarks;
    };

    void mark(int column, int row);
    int levelFor(const PixelGrid& grid) const;

    std::array<Level, LEVEL_COUNT> levels_;
};
