#include <QApplication>

#include "application.h"
#include "embedded_images.h"
#include "my_widget.h"

// The command line is not read and not passed on: the tool has no options, and Qt's own
// (-style, -platform, ...) must not change it either.
int main(int, char**) {
    embeddedImages();
    int noArguments = 0;
    QApplication application(noArguments, nullptr);
    setUpApplication(application);
    MyWidget window;
    window.showMaximized();
    return QApplication::exec();
}
