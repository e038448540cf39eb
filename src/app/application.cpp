#include "application.h"

#include <QApplication>
#include <QIcon>

#include "dark_palette.h"

void setUpApplication(QApplication& application) {
    application.setStyle(QStringLiteral("Fusion"));
    application.setWindowIcon(QIcon(QStringLiteral("DV2.ico")));
    application.setPalette(makeDarkPalette());
}
