#include <QApplication>
#include <QIcon>

#include "dark_palette.h"
#include "embedded_images.h"
#include "my_widget.h"

// The command line is not read and not passed on: the tool has no options, and Qt's own
// (-style, -platform, ...) must not change it either.
int main(int, char**) {
    embeddedImages();
    int argc = 0;
    QApplication application(argc, nullptr);
    QApplication::setStyle(QStringLiteral("Fusion"));
    QApplication::setWindowIcon(QIcon(QStringLiteral("DV2.ico")));
    QApplication::setPalette(makeDarkPalette());
    MyWidget window;
    window.showMaximized();
    return QApplication::exec();
}
