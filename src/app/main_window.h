#pragma once
// Which adapter the program's window talks to: the real one through hidapi, or in demo mode the
// simulated adapter built into the program. GUI thread, once the application object exists.

#include <memory>

#include "my_widget.h"

class SimulatedAdapter;

// The demo mode's window and the simulated adapter behind it, which lives as long as the window.
struct DemoWindow {
    std::unique_ptr<MyWidget> window;
    SimulatedAdapter* adapter = nullptr;
};

// The unchanged window over the demo adapter, its title marked so that nobody takes it for a
// real adapter.
DemoWindow makeDemoWindow();

std::unique_ptr<MyWidget> makeMainWindow(bool demo);
