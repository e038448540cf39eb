/*
 * Sets the program's name and desktop id, then the look that all its widgets share: style, window
 * icon and palette.
 */
#include "application.h"

#include <QApplication>
#include <QIcon>

#include "dark_palette.h"

void setUpApplication(QApplication& application) {
    QApplication::setApplicationName(QLatin1String(DESKTOP_ID));
    QApplication::setDesktopFileName(QLatin1String(DESKTOP_ID));
    application.setStyle(QStringLiteral("Fusion"));
    application.setWindowIcon(QIcon(QStringLiteral("DV2.ico")));
    application.setPalette(makeDarkPalette());
}
