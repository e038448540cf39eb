/*
 * Lays out rows in two passes, since no cell can be padded before the widest one in its column is
 * known.
 */
#include "text_table.h"

#include <algorithm>

QString alignedColumns(const std::vector<QStringList>& rows, qsizetype indent) {
    std::vector<qsizetype> widths;
    for (const QStringList& row : rows) {
        // Grows to the longest row seen so far; shorter rows leave the further columns' widths
        // alone.
        if (widths.size() < static_cast<std::size_t>(row.size())) widths.resize(row.size(), 0);
        for (qsizetype column = 0; column < row.size(); ++column)
            widths[column] = std::max(widths[column], row[column].size());
    }
    QString text;
    for (const QStringList& row : rows) {
        QString line(indent, u' ');
        // A row's last cell is not padded, though its length still counts towards its column's
        // width.
        for (qsizetype column = 0; column < row.size(); ++column)
            line += column + 1 < row.size() ? row[column].leftJustified(widths[column] + 2)
                                            : row[column];
        // Empty cells at the end of a row leave no padding behind.
        while (line.endsWith(u' ')) line.chop(1);
        text += line + u'\n';
    }
    return text;
}
