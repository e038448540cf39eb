#pragma once
// The shifter models the adapter knows: the one table that the model buttons, the model reply
// and the command line read. Plain data; any thread.

#include <array>
#include <cstdint>
#include <string_view>

// What the adapter's model setting and its model reply carry for each model.
inline constexpr std::uint8_t MODEL_G25 = 25;
inline constexpr std::uint8_t MODEL_G27 = 27;
inline constexpr std::uint8_t MODEL_G29 = 29;

struct ShifterModel {
    std::uint8_t code;  // one of the MODEL_ codes above
    const char* name;   // the model button's caption
    bool hasSequentialLines;
};

inline constexpr std::array<ShifterModel, 3> SHIFTER_MODELS{{
    {MODEL_G25, "G25", true},
    {MODEL_G27, "G27", false},
    {MODEL_G29, "G29", false},
}};

// The model with this code, or null for a code the adapter does not use.
constexpr const ShifterModel* findShifterModel(int code) {
    for (const ShifterModel& model : SHIFTER_MODELS)
        if (model.code == code) return &model;
    return nullptr;
}

// The model with this name, in any case ("g27", "G27"), or null.
constexpr const ShifterModel* findShifterModel(std::string_view name) {
    const auto lower = [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    for (const ShifterModel& model : SHIFTER_MODELS) {
        const std::string_view modelName = model.name;
        bool same = modelName.size() == name.size();
        for (std::size_t i = 0; same && i < name.size(); ++i)
            same = lower(modelName[i]) == lower(name[i]);
        if (same) return &model;
    }
    return nullptr;
}
