/*
 * Finds or creates a layer by name, so callers share it; placeNextToMain counts only when it is
 * created.
 */
#include "plot_layers.h"

QCPLayer* bufferedLayer(QCustomPlot& plot, const QString& name,
                        QCustomPlot::LayerInsertMode placeNextToMain) {
    if (QCPLayer* existing = plot.layer(name)) return existing;
    plot.addLayer(name, plot.layer(QStringLiteral("main")), placeNextToMain);
    QCPLayer* layer = plot.layer(name);
    layer->setMode(QCPLayer::lmBuffered);
    return layer;
}
