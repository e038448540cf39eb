#include <QApplication>
#include <cstdio>
#include <string>

#include "application.h"
#include "command_line.h"
#include "embedded_images.h"
#include "guided_window/guided_panel.h"
#include "main_window.h"
#include "termination_signals.h"
#include "window_placement.h"

namespace {

int printAnswer(const TerminalAnswer& answer) {
    std::fputs(answer.text.toLocal8Bit().constData(), answer.exitCode == 0 ? stdout : stderr);
    return answer.exitCode;
}

}  // namespace

// The program reads its own options here, before the application object exists, and hands Qt its
// name alone, the desktop entry's id: Qt takes the X11 window class from it, and Qt's own options
// (-style, -platform, ...) must not change the tool. A fixed name gives the same class however the
// program was started (a path, a link, a renamed copy).
int main(int argc, char** argv) {
    const CommandLine options = parseCommandLine(programArguments(argc, argv));
    std::fputs(ignoredArgumentsNote(options.ignored).toLocal8Bit().constData(), stderr);
    if (options.answer) return printAnswer(*options.answer);
    embeddedImages();
    std::string programName = DESKTOP_ID;
    char* qtArguments[] = {programName.data(), nullptr};
    int qtArgumentCount = 1;
    QApplication application(qtArgumentCount, qtArguments);
    setUpApplication(application);
    const std::unique_ptr<MyWidget> window = makeMainWindow(options.demo);
    if (options.guided) window->guidedPanel->openOnceTheModelIsKnown();
    closeOnTerminationSignals(*window);
    showMainWindow(*window);
    return QApplication::exec();
}
