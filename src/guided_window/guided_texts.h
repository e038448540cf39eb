#pragma once
// The texts of the window's guided calibration, in the program's two languages: each key has a
// Polish (_pol) and an English (_eng) constant in guided_texts.cpp, and GuidedTexts holds the
// current value of each. They switch with the window's other texts (app/texts.h). The English
// instructions and position names are the ones shifterctl calibrate prints. Texts with %1..%3
// take their arguments in that order.

#include <QString>
#include <array>
#include <span>

#include "guided/held_positions.h"
#include "guided/suggestion.h"
#include "shifter/line_positions.h"

inline constexpr std::size_t REFUSAL_KIND_COUNT = 5;

struct GuidedTexts {
    QString str_guided;  // the right column's button and the panel's title
    QString str_guided_hint;
    QString str_guided_step;  // "Position %1 of %2"
    // By HeldPosition: what the user is asked to do, and the position's name.
    std::array<QString, HELD_POSITIONS.size()> str_guided_instructions;
    std::array<QString, HELD_POSITIONS.size()> str_guided_positions;
    // By Line.
    std::array<QString, LINE_COUNT> str_guided_lines;

    // The signs of how a position is going.
    QString str_guided_leaving;  // %1: the previous position
    QString str_guided_settling;
    QString str_guided_taking;
    QString str_guided_done;
    // How each position ended: %1 the position, %2 the number of samples.
    QString str_guided_taken;
    QString str_guided_skipped;

    // Buttons.
    QString str_guided_skip;
    QString str_guided_here;
    QString str_guided_cancel;
    QString str_guided_close;
    QString str_guided_start;
    QString str_guided_apply;
    QString str_guided_restore;
    QString str_guided_save;
    QString str_guided_open;

    // The result.
    QString str_guided_legend;
    QString str_guided_margins;
    QString str_guided_smallest;       // %1 the margin, %2 the position, %3 the line
    QString str_guided_no_suggestion;  // %1 the lines, %2 why
    std::array<QString, REFUSAL_KIND_COUNT>
        str_guided_refusals;  // by RefusalKind; %1 the positions
    QString str_guided_nothing_written;

    // Why the flow cannot go on, and what a write did.
    QString str_guided_not_connected;
    QString str_guided_no_model;
    QString str_guided_unplugged;
    QString str_guided_no_reports;   // %1 seconds
    QString str_guided_never_left;   // %1 the previous position, %2 seconds, %3 the position asked
    QString str_guided_timed_out;    // %1 the position, %2 seconds
    QString str_guided_other_model;  // %1 the recording's model, %2 the adapter's
    QString str_guided_writing;
    QString str_guided_written;
    QString str_guided_restoring;
    QString str_guided_restored;
    QString str_guided_write_failed;
    QString str_guided_from_recording;      // %1 the file
    QString str_guided_recording_kept;      // %1 the file
    QString str_guided_recording_not_kept;  // %1 why
    QString str_guided_recording_not_read;  // %1 why

    static GuidedTexts polish();
    static GuidedTexts english();
};

// A key that is one text, with its two constants.
struct GuidedTextKey {
    QString GuidedTexts::*key;
    const char* polish;
    const char* english;
};
// Every such key; the lists (instructions, positions, lines, refusals) are not among them.
std::span<const GuidedTextKey> guidedTextKeys();

// What a position is called on the plot, beside its cluster, in both languages: "N", "1", "R".
QString plotLabelOf(HeldPosition position);
