#include "main_window.h"

#include "simulator/demo_adapter.h"
#include "texts.h"

DemoWindow makeDemoWindow() {
    std::unique_ptr<SimulatedHidAccess> access = makeDemoHidAccess();
    SimulatedAdapter* adapter = &access->adapter();
    auto window = std::make_unique<MyWidget>(std::move(access));
    window->setWindowTitle(window->windowTitle() + QString::fromUtf8(texts::DEMO_TITLE_SUFFIX));
    return {std::move(window), adapter};
}

std::unique_ptr<MyWidget> makeMainWindow(bool demo) {
    if (demo) return makeDemoWindow().window;
    return std::make_unique<MyWidget>();
}
