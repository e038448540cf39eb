#pragma once
// The adapter of demo mode: one simulated adapter, plugged in, whose shifter walks the scripted
// path (or goes where the window's guided calibration asks, demo_stick.h) and which reports the
// stick's position a hundred times a second. Made on any thread; the
// access layer it comes in is then used like any other (one thread).

#include <chrono>
#include <memory>

#include "demo_stick.h"
#include "simulated_adapter.h"

inline constexpr std::chrono::milliseconds DEMO_REPORT_INTERVAL{10};

// What the demo's adapter has stored: the model G27 and the lines a careful user sets for the
// scripted shifter. The vertical lines lie midway between its columns, the gear lines halfway
// from neutral to its rows and the sequential lines halfway from neutral to the gear lines.
StoredValues demoStoredValues();

struct DemoAdapter {
    std::unique_ptr<SimulatedHidAccess> access;
    DemoStick stick;
};

// The position stream runs from here on; its reports reach whoever reads the adapter.
DemoAdapter makeDemoAdapter();
