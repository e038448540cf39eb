#pragma once

#include <qcustomplot.h>

// Returns the plot's layer `name`, making it a buffered layer next to the "main" layer when it
// does not exist yet. A buffered layer can be redrawn on its own, without the rest of the plot.
QCPLayer* bufferedLayer(QCustomPlot& plot, const QString& name,
                        QCustomPlot::LayerInsertMode placeNextToMain);
