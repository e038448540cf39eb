#pragma once
// The six gear labels of the calibration plot. Each stands in the middle of its gear zone, as
// the limit lines' integer parts mark it out, with the plot's outer edges taken at 0 and 1024.
// GUI thread only.

#include <array>
#include <cstdint>
#include <initializer_list>

#include "limit_lines.h"

class QCPItemText;

enum GearLabelId : int { TEXT1, TEXT2, TEXT3, TEXT4, TEXT5, TEXT6, GEAR_LABEL_COUNT };

// A set of labels, one bit per GearLabelId.
using GearLabelSet = std::uint8_t;

constexpr GearLabelSet labelSet(std::initializer_list<GearLabelId> ids) {
    GearLabelSet set = 0;
    for (GearLabelId id : ids) set |= static_cast<GearLabelSet>(1U << id);
    return set;
}

inline constexpr GearLabelSet ALL_GEAR_LABELS =
    labelSet({TEXT1, TEXT2, TEXT3, TEXT4, TEXT5, TEXT6});

class GearLabels {
public:
    // Adds the labels to the plot in the order text1..text6 and gives them their first places.
    GearLabels(PlotArea* plot, const LimitLines& lines,
               const std::array<const char*, GEAR_LABEL_COUNT>& texts);

    QCPItemText* text(GearLabelId id) const { return texts_[id]; }
    // Places the named labels again from the lines' current positions.
    void reposition(GearLabelSet labels);

private:
    PlotArea* plot_;
    LimitLines lines_;
    std::array<QCPItemText*, GEAR_LABEL_COUNT> texts_{};
};
