#pragma once
// What the user is told when a write to the adapter stops part-way: which values reached the
// adapter, which may have (the report being sent when it stopped), which did not, that the
// adapter may now hold a mix of old and new values, and the one command that restores what it
// held before. Pure functions; any thread.

#include <QString>
#include <QStringList>
#include <cstddef>

// How far a write got.
struct WriteProgress {
    QStringList reports;      // what each report writes, in the order they go out
    std::size_t reached = 0;  // the first `reached` reports went out
    bool inDoubt = false;     // the report after them was being sent
};

// The lines of the report, each ending in a newline. `wayBack` is the command that restores the
// values from before, or empty when none was kept.
QString partialWriteReport(const QString& adapterPath, const WriteProgress& progress,
                           const QString& why, const QString& wayBack);

// "the adapter may now hold a mix of old and new values", with the way back when there is one.
QString mixAndWayBack(const QString& wayBack);
