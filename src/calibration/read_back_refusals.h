#pragma once
// The lines whose read-back the live view refused: a value outside the line's bounds, or
// sequential values that do not fit between the gear lines. Such a line stays where it was, which
// is not what the adapter holds, so it is drawn dotted with a tool tip that says why, in the
// window's language, until it is next moved or read back and taken. GUI thread only.

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

#include "plot/limit_lines.h"
#include "shifter/line_positions.h"

struct ReadBackRefusal {
    enum class Why {
        OutsideBounds,     // `value` lies outside `low`..`high`, the line's bounds
        SequentialMisfit,  // the sequential lines read back as `low` and `high` (down, up)
    };
    Why why = Why::OutsideBounds;
    std::uint16_t value = 0;
    std::uint16_t low = 0;
    std::uint16_t high = 0;
};

class ReadBackRefusals : public QObject {
    Q_OBJECT
public:
    // How the window words a refusal, in its language of the moment.
    using Describe = std::function<QString(const ReadBackRefusal& refusal)>;

    ReadBackRefusals(const LimitLines& lines, Describe describe, QObject* parent = nullptr);

    void refuse(Line line, const ReadBackRefusal& refusal);
    // The line was read back and taken.
    void take(Line line);
    // The window's language changed: the tool tips say it anew.
    void describeAgain();

    const std::optional<ReadBackRefusal>& refusalOf(Line line) const { return refusals_[line]; }

private:
    void show(Line line);

    LimitLines lines_;
    Describe describe_;
    PerLine<std::optional<ReadBackRefusal>> refusals_{};
};
