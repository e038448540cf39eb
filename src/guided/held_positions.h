#pragma once
// The positions a guided calibration asks the user to hold the stick in, and the samples taken
// in each: neutral, the six gears and reverse, and for a shifter with a sequential mode a push
// up and a pull down. Plain data; any thread.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

enum class HeldPosition {
    Neutral,
    Gear1,
    Gear2,
    Gear3,
    Gear4,
    Gear5,
    Gear6,
    Reverse,
    SequentialUp,
    SequentialDown,
};

struct HeldPositionDefinition {
    HeldPosition position;
    const char* key;          // the name in a recording and in the command's output: "3", "seq-up"
    const char* shown;        // the name in a sentence: "3rd", "the push up"
    const char* instruction;  // what the user is asked to do: "Put the stick in 3rd gear"
    bool sequential;          // only a shifter with a sequential mode has it
};

// In the order the positions are asked for.
inline constexpr std::array<HeldPositionDefinition, 10> HELD_POSITIONS{{
    {HeldPosition::Neutral, "neutral", "neutral", "Put the stick in neutral", false},
    {HeldPosition::Gear1, "1", "1st", "Put the stick in 1st gear", false},
    {HeldPosition::Gear2, "2", "2nd", "Put the stick in 2nd gear", false},
    {HeldPosition::Gear3, "3", "3rd", "Put the stick in 3rd gear", false},
    {HeldPosition::Gear4, "4", "4th", "Put the stick in 4th gear", false},
    {HeldPosition::Gear5, "5", "5th", "Put the stick in 5th gear", false},
    {HeldPosition::Gear6, "6", "6th", "Put the stick in 6th gear", false},
    {HeldPosition::Reverse, "R", "reverse", "Put the stick in reverse", false},
    {HeldPosition::SequentialUp, "seq-up", "the push up",
     "Switch to sequential mode and push the stick up", true},
    {HeldPosition::SequentialDown, "seq-down", "the pull down",
     "Switch to sequential mode and pull the stick down", true},
}};

static_assert(
    [] {
        for (std::size_t i = 0; i < HELD_POSITIONS.size(); ++i)
            if (static_cast<std::size_t>(HELD_POSITIONS[i].position) != i) return false;
        return true;
    }(),
    "HELD_POSITIONS is indexed by HeldPosition");

constexpr const HeldPositionDefinition& definitionOf(HeldPosition position) {
    return HELD_POSITIONS[static_cast<std::size_t>(position)];
}

// The positions asked for, in order: every one, but the sequential ones only for a shifter with a
// sequential mode.
inline std::vector<const HeldPositionDefinition*> positionsAskedFor(bool sequential) {
    std::vector<const HeldPositionDefinition*> asked;
    for (const HeldPositionDefinition& position : HELD_POSITIONS)
        if (sequential || !position.sequential) asked.push_back(&position);
    return asked;
}

constexpr std::optional<HeldPosition> findHeldPosition(std::string_view key) {
    for (const HeldPositionDefinition& definition : HELD_POSITIONS)
        if (definition.key == key) return definition.position;
    return std::nullopt;
}

// The highest stick position on each axis, in plot units; the lowest is 0.
inline constexpr int HELD_SAMPLE_MAX = 1023;

// One position report's stick position, in plot units (0..HELD_SAMPLE_MAX on each axis).
struct HeldSample {
    int x = 0;
    int y = 0;
    friend bool operator==(const HeldSample&, const HeldSample&) = default;
};

// The samples of each position, indexed by HeldPosition; an empty list is a position skipped.
using PositionSamples = std::array<std::vector<HeldSample>, HELD_POSITIONS.size()>;

inline std::vector<HeldSample>& samplesOf(PositionSamples& samples, HeldPosition position) {
    return samples[static_cast<std::size_t>(position)];
}
inline const std::vector<HeldSample>& samplesOf(const PositionSamples& samples,
                                                HeldPosition position) {
    return samples[static_cast<std::size_t>(position)];
}
