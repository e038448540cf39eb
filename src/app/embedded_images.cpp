/*
 * Loads the pictures from Qt resources into a function-local static, which later calls return
 * without decoding again.
 */
#include "embedded_images.h"

#include <QFile>

namespace {
QImage decodeRgba(const char* resourcePath) {
    return QImage(QString::fromLatin1(resourcePath)).convertToFormat(QImage::Format_RGBA8888);
}
}  // namespace

const EmbeddedImages& embeddedImages() {
    // Filled by position: the order must follow the struct's fields.
    static const EmbeddedImages images{
        decodeRgba(":/assets/logo.png"),
        decodeRgba(":/assets/flag_pl.png"),
        decodeRgba(":/assets/flag_uk.png"),
        decodeRgba(":/assets/window_icon.png"),
    };
    return images;
}
