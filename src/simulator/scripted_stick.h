#pragma once
// The demo's shifter: where its stick stands and which of its buttons and hat directions are
// pressed, as a function of the time since the script started. Pure and immutable: any thread.
//
// The stick rests in neutral (middle column, between the bands) for a lead-in, then shifts into
// gear 1, back to neutral, into gear 2, and so on up to 6/R, and starts again at gear 1; a shift
// runs across the neutral band to the gear's column first, then up or down into the gear, and back
// the same way. Every position carries a little noise, the same for the same seed and time. Now and
// then a button is pressed and the hat is pushed.

#include <chrono>
#include <cstdint>

// What the shifter hands the adapter at one moment.
struct StickSample {
    std::uint16_t x = 0;
    std::uint16_t y = 0;
    std::uint8_t buttonsA = 0;  // button byte A, one bit per button
    std::uint8_t buttonsB = 0;  // button byte B: the hat's value
    friend bool operator==(const StickSample&, const StickSample&) = default;
};

class ScriptedStick {
public:
    // The stick visits gears 1 to GEAR_COUNT, in this order.
    static constexpr int GEAR_COUNT = 6;
    // How long one shift takes, from neutral into a gear and back to neutral; and the whole walk
    // through the six gears.
    static constexpr std::chrono::milliseconds SHIFT_TIME{1500};
    static constexpr std::chrono::milliseconds LOOP_TIME = SHIFT_TIME * GEAR_COUNT;
    // How long the stick rests in neutral before its first shift: a program that starts reading
    // within it first sees the stick in neutral, where it goes on from, rather than in some gear.
    static constexpr std::chrono::milliseconds LEAD_IN{2000};
    // The most the noise moves the stick from its path, in plot units on each axis.
    static constexpr int NOISE = 4;
    // Byte B while the hat rests: a value that lights neither an arrow nor a button.
    static constexpr std::uint8_t HAT_AT_REST = 64;

    explicit ScriptedStick(std::uint64_t seed) : seed_(seed) {}

    StickSample at(std::chrono::milliseconds sinceStart) const;

    // Where the stick stands, without noise, in neutral (gear 0) and in gears 1 to 6.
    struct Point {
        double x;
        double y;
    };
    static Point restingPoint(int gear);
    // The stick resting at `point` instead of walking, with the noise of that time and nothing
    // pressed.
    StickSample restingAt(Point point, std::chrono::milliseconds sinceStart) const;

private:
    int noise(std::int64_t step, int axis) const;

    std::uint64_t seed_;
};
