#pragma once
// Samples taken where the user held the stick, shown on the calibration plot as small labelled
// clusters of dots: one cluster per held position, its label beside its top right corner. They
// lie on the items' layer, under the marker and the limit lines, and belong to the plot, which
// may go first when the window closes. GUI thread only.

#include <QPointF>
#include <QString>
#include <vector>

class PlotArea;
class QCPGraph;
class QCPItemText;

class SampleClusters {
public:
    explicit SampleClusters(PlotArea* plot);
    SampleClusters(const SampleClusters&) = delete;
    SampleClusters& operator=(const SampleClusters&) = delete;

    // Adds one cluster of `samples`, in plot units, labelled `label`.
    void add(const QString& label, const std::vector<QPointF>& samples);
    // Takes every cluster off the plot.
    void clear();
    int count() const { return static_cast<int>(clusters_.size()); }

private:
    struct Cluster {
        QCPGraph* dots;
        QCPItemText* label;
    };

    PlotArea* plot_;
    std::vector<Cluster> clusters_;
};
