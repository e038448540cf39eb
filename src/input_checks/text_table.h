#pragma once
// Rows of text in lined-up columns, as the help and the commands print them. Pure; any thread.

#include <QString>
#include <QStringList>
#include <vector>

// Each row on a line of its own after `indent`, every column but the last padded to its widest
// cell and two spaces, without spaces at the end; a row may have fewer cells than the others.
QString alignedColumns(const std::vector<QStringList>& rows, qsizetype indent = 0);
