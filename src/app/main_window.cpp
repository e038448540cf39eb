/*
 * Builds the window over either HID access and, for the demo, ties the simulated stick to the
 * guided calibration's signals.
 */
#include "main_window.h"

#include "guided_window/guided_panel.h"
#include "simulator/demo_adapter.h"
#include "texts.h"

DemoWindow makeDemoWindow() {
    DemoAdapter demo = makeDemoAdapter();
    // Taken before the move empties demo.access; the adapter itself stays put, so the pointer
    // remains valid.
    SimulatedAdapter* adapter = &demo.access->adapter();
    auto window = std::make_unique<MyWidget>(std::move(demo.access));
    window->setWindowTitle(window->windowTitle() + QString::fromUtf8(texts::DEMO_TITLE_SUFFIX));
    // The demo's stick goes where the guided calibration asks, so that anyone can try it.
    GuidedCalibration& guided = window->guidedPanel->flow();
    // The window is the connection's context, so the connection ends with it at the latest.
    QObject::connect(&guided, &GuidedCalibration::positionAsked, window.get(),
                     [stick = demo.stick](HeldPosition position) mutable { stick.hold(position); });
    QObject::connect(&guided, &GuidedCalibration::captureEnded, window.get(),
                     [stick = demo.stick]() mutable { stick.walk(); });
    return {std::move(window), adapter};
}

std::unique_ptr<MyWidget> makeMainWindow(bool demo) {
    if (demo) return makeDemoWindow().window;
    return std::make_unique<MyWidget>();
}
