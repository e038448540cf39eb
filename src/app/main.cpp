#include <QApplication>
#include <cstdio>

#include "application.h"
#include "command_line.h"
#include "embedded_images.h"
#include "main_window.h"
#include "window_placement.h"

namespace {

int printAnswer(const TerminalAnswer& answer) {
    std::fputs(answer.text.toLocal8Bit().constData(), answer.exitCode == 0 ? stdout : stderr);
    return answer.exitCode;
}

}  // namespace

// The program reads its own options here, before the application object exists, and hands Qt an
// empty argument list: Qt's options (-style, -platform, ...) must not change the tool.
int main(int argc, char** argv) {
    const CommandLine options = parseCommandLine(programArguments(argc, argv));
    std::fputs(ignoredArgumentsNote(options.ignored).toLocal8Bit().constData(), stderr);
    if (options.answer) return printAnswer(*options.answer);
    embeddedImages();
    int noArguments = 0;
    QApplication application(noArguments, nullptr);
    setUpApplication(application);
    const std::unique_ptr<MyWidget> window = makeMainWindow(options.demo);
    showMainWindow(*window);
    return QApplication::exec();
}
