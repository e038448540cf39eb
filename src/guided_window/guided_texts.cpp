/*
 * Holds the window's calibration texts in Polish and English and builds a complete GuidedTexts for
 * either language. Single texts go through TEXT_KEYS, which ties a member of GuidedTexts to its
 * two constants, so one loop in inLanguage() can fill them all. The lists are filled separately:
 * the refusals from tables here in both languages, the other lists from tables here for Polish and
 * from HELD_POSITIONS and LINE_DEFINITIONS for English. A set is built anew on each call and
 * returned by value; the tables are constant, so no state is shared and no order of calls is
 * needed.
 */
#include "guided_texts.h"

namespace {

// clang-format off
constexpr const char* str_guided_pol = "Kalibracja z prowadzeniem";
constexpr const char* str_guided_eng = "Guided calibration";
// Adjacent literals are joined with nothing between them, so a piece that ends in mid-sentence
// needs its own trailing space: without it "pozycję" and "i" would run together here.
constexpr const char* str_guided_hint_pol =
    "Przytrzymaj drążek w każdej pozycji, o którą prosi okno: gdy opuści poprzednią pozycję "
    "i się uspokoi, pobierane są jego próbki.";
constexpr const char* str_guided_hint_eng =
    "Hold the stick in each position as asked: once it has left the previous position and "
    "settled, its samples are taken.";
// The markers are for QString::arg, which replaces the lowest number still present. Both languages
// therefore need the same set of markers, though a translation may place them in another order.
// With 3 and 10 this gives "Pozycja 3 z 10".
constexpr const char* str_guided_step_pol = "Pozycja %1 z %2";
constexpr const char* str_guided_step_eng = "Position %1 of %2";

// The order must follow the values of HeldPosition, because the English texts are stored in the
// same member at the position's value: index 0 is neutral, 7 is reverse, 8 and 9 are the
// sequential pushes and pulls. An entry too many does not compile, but one too few does: the gap
// is a null pointer, which ends up as an empty text.
constexpr std::array<const char*, HELD_POSITIONS.size()> str_guided_instructions_pol{
    "Ustaw drążek na luzie i przytrzymaj go tam",
    "Wrzuć 1. bieg i przytrzymaj tam drążek",
    "Wrzuć 2. bieg i przytrzymaj tam drążek",
    "Wrzuć 3. bieg i przytrzymaj tam drążek",
    "Wrzuć 4. bieg i przytrzymaj tam drążek",
    "Wrzuć 5. bieg i przytrzymaj tam drążek",
    "Wrzuć 6. bieg i przytrzymaj tam drążek",
    "Wrzuć wsteczny i przytrzymaj tam drążek",
    "Przełącz na tryb sekwencyjny, pchnij drążek w górę i przytrzymaj go tam",
    "Przełącz na tryb sekwencyjny, pociągnij drążek w dół i przytrzymaj go tam",
};
// Same order as the instructions. The names are put inside other sentences through a marker, so
// they are lower case and in the nominative.
constexpr std::array<const char*, HELD_POSITIONS.size()> str_guided_positions_pol{
    "luz", "1. bieg", "2. bieg", "3. bieg", "4. bieg", "5. bieg", "6. bieg", "wsteczny",
    "pchnięcie w górę", "pociągnięcie w dół",
};
// In the order of indexOf(Line), which places the English names. The adjectives are feminine to
// agree with "linia" in the smallest-margin text.
constexpr std::array<const char*, LINE_COUNT> str_guided_lines_pol{
    "górna", "dolna", "lewa", "prawa", "sekw. górna", "sekw. dolna",
};

// The parentheses let the position's name stay in the nominative; straight after the verb Polish
// would need another case of it.
constexpr const char* str_guided_leaving_pol = "Czekam, aż drążek opuści poprzednią pozycję (%1)";
constexpr const char* str_guided_leaving_eng = "Waiting for the stick to leave %1";
constexpr const char* str_guided_settling_pol = "Czekam, aż drążek się uspokoi";
constexpr const char* str_guided_settling_eng = "Waiting for the stick to settle";
constexpr const char* str_guided_taking_pol = "Pobieram próbki";
constexpr const char* str_guided_taking_eng = "Taking samples";
constexpr const char* str_guided_done_pol = "Gotowe";
constexpr const char* str_guided_done_eng = "Done";
// Putting the number after "próbek:" keeps one form correct for any count, where Polish would
// otherwise need "próbka", "próbki" or "próbek". For example: "2. bieg: gotowe, próbek: 40".
constexpr const char* str_guided_taken_pol = "%1: gotowe, próbek: %2";
constexpr const char* str_guided_taken_eng = "%1: done, %2 samples";
constexpr const char* str_guided_skipped_pol = "%1: pominięta";
constexpr const char* str_guided_skipped_eng = "%1: skipped";

// The key names in the button labels are plain text and bind nothing, so a changed shortcut needs
// the labels changed in both languages too.
constexpr const char* str_guided_skip_pol = "Pomiń (Enter)";
constexpr const char* str_guided_skip_eng = "Skip (Enter)";
constexpr const char* str_guided_here_pol = "Drążek już tam jest";
constexpr const char* str_guided_here_eng = "The stick is already there";
constexpr const char* str_guided_cancel_pol = "Anuluj (Esc)";
constexpr const char* str_guided_cancel_eng = "Cancel (Esc)";
constexpr const char* str_guided_close_pol = "Zamknij (Esc)";
constexpr const char* str_guided_close_eng = "Close (Esc)";
constexpr const char* str_guided_start_pol = "Zacznij od nowa";
constexpr const char* str_guided_start_eng = "Start again";
constexpr const char* str_guided_apply_pol = "Zastosuj";
constexpr const char* str_guided_apply_eng = "Apply";
constexpr const char* str_guided_restore_pol = "Przywróć poprzednie";
constexpr const char* str_guided_restore_eng = "Restore previous";
constexpr const char* str_guided_save_pol = "Zapisz nagranie";
constexpr const char* str_guided_save_eng = "Save recording";
constexpr const char* str_guided_open_pol = "Otwórz nagranie";
constexpr const char* str_guided_open_eng = "Open recording";

constexpr const char* str_guided_legend_pol =
    "Linie przerywane: proponowane; ciągłe: zapisane w urządzeniu.";
constexpr const char* str_guided_legend_eng =
    "Dashed lines: suggested; solid lines: stored in the adapter.";
constexpr const char* str_guided_margins_pol =
    "Marginesy: jak daleko skrajne próbki każdej pozycji są od linii, które ją wyznaczają";
constexpr const char* str_guided_margins_eng =
    "Margins: how far each position's outermost samples stay from the lines that decide it";
// For example, "Najmniejszy margines: 40 (2. bieg, linia dolna)" for a margin of 40 between second
// gear and the lower line.
constexpr const char* str_guided_smallest_pol = "Najmniejszy margines: %1 (%2, linia %3)";
constexpr const char* str_guided_smallest_eng = "Smallest margin: %1 (%2 to %3)";
constexpr const char* str_guided_no_suggestion_pol = "Brak propozycji dla linii %1: %2";
constexpr const char* str_guided_no_suggestion_eng = "No suggestion for %1: %2";
// By RefusalKind.
constexpr std::array<const char*, REFUSAL_KIND_COUNT> str_guided_refusals_pol{
    "brak próbek: %1",
    "pozycje poza kolejnością układu H: %1",
    "kolumny się nakładają: %1",
    "rzędy się nakładają: %1",
    "za mało miejsca na linie między: %1",
};
// Must list the same cases in the same order as the Polish table, since one RefusalKind indexes
// either: index 2 is overlapping columns in both. A new kind needs REFUSAL_KIND_COUNT raised and a
// row in each table; a row forgotten in one of them still compiles and shows as an empty reason.
constexpr std::array<const char*, REFUSAL_KIND_COUNT> str_guided_refusals_eng{
    "no samples of %1",
    "not in an H pattern's order: %1",
    "columns overlap: %1",
    "rows overlap: %1",
    "no room for the lines between %1",
};
constexpr const char* str_guided_nothing_written_pol = "Nic nie zostanie zapisane.";
constexpr const char* str_guided_nothing_written_eng = "Nothing can be written.";

constexpr const char* str_guided_not_connected_pol = "Urządzenie nie jest podłączone.";
constexpr const char* str_guided_not_connected_eng = "No adapter is connected.";
constexpr const char* str_guided_no_model_pol =
    "Urządzenie nie podało modelu shiftera: najpierw go wybierz.";
constexpr const char* str_guided_no_model_eng =
    "The adapter holds no shifter model: choose it first.";
// This text and the three after it state that nothing was written, so they are true only for a
// capture that ended before any write began.
constexpr const char* str_guided_unplugged_pol = "Urządzenie zostało odłączone; nic nie zapisano.";
constexpr const char* str_guided_unplugged_eng = "The adapter was unplugged; nothing was written.";
constexpr const char* str_guided_no_reports_pol =
    "Urządzenie nie przysłało położenia drążka przez %1 s; nic nie zapisano.";
constexpr const char* str_guided_no_reports_eng =
    "The adapter sent no position reports for %1 s; nothing was written.";
// Three arguments, and the two positions are easily swapped: %1 is the one the stick stayed in, %3
// the one it was asked to go to, with the seconds between them.
constexpr const char* str_guided_never_left_pol =
    "Drążek został w poprzedniej pozycji (%1) przez %2 s, zamiast przejść do następnej (%3); "
    "nic nie zapisano.";
constexpr const char* str_guided_never_left_eng =
    "The stick stayed in %1 for %2 s instead of going to %3; nothing was written.";
constexpr const char* str_guided_timed_out_pol =
    "Drążek nie uspokoił się w pozycji (%1) w ciągu %2 s; nic nie zapisano.";
constexpr const char* str_guided_timed_out_eng =
    "The stick did not settle in %1 within %2 s; nothing was written.";
constexpr const char* str_guided_other_model_pol =
    "Nagranie zrobiono dla %1, a urządzenie jest ustawione na %2: nic nie zostanie zapisane.";
constexpr const char* str_guided_other_model_eng =
    "The recording was made with a %1; the adapter is set to %2: nothing can be written.";
constexpr const char* str_guided_writing_pol =
    "Zapisuję linie w urządzeniu i odczytuję je z powrotem…";
constexpr const char* str_guided_writing_eng =
    "Writing the lines to the adapter and reading them back…";
constexpr const char* str_guided_written_pol =
    "Zapisano proponowane linie w urządzeniu i sprawdzono je.";
constexpr const char* str_guided_written_eng =
    "Wrote the suggested lines to the adapter and verified them.";
constexpr const char* str_guided_restoring_pol = "Przywracam wartości sprzed zapisu…";
constexpr const char* str_guided_restoring_eng = "Restoring the values from before the write…";
constexpr const char* str_guided_restored_pol =
    "Przywrócono wartości sprzed zapisu i sprawdzono je.";
constexpr const char* str_guided_restored_eng =
    "Restored the values from before the write and verified them.";
// Has no marker, unlike the recording failures below: the reason has to be added after the colon,
// as arg() would find nothing to replace.
constexpr const char* str_guided_write_failed_pol = "Zapis się nie powiódł:";
constexpr const char* str_guided_write_failed_eng = "The write failed:";
constexpr const char* str_guided_from_recording_pol = "Próbki z nagrania %1";
constexpr const char* str_guided_from_recording_eng = "Samples from the recording %1";
constexpr const char* str_guided_recording_kept_pol = "Zapisano nagranie w %1";
constexpr const char* str_guided_recording_kept_eng = "Kept the samples in %1";
constexpr const char* str_guided_recording_not_kept_pol = "Nie udało się zapisać nagrania: %1";
constexpr const char* str_guided_recording_not_kept_eng = "The recording could not be kept: %1";
constexpr const char* str_guided_recording_not_read_pol = "Nie udało się odczytać nagrania: %1";
constexpr const char* str_guided_recording_not_read_eng = "The recording could not be read: %1";
// clang-format on

// Each key's member and its two constants, named alike.
#define GUIDED_TEXT(key)                        \
    GuidedTextKey {                             \
        &GuidedTexts::key, key##_pol, key##_eng \
    }

// GUIDED_TEXT(str_guided_skip) becomes the member pointer &GuidedTexts::str_guided_skip with
// str_guided_skip_pol and str_guided_skip_eng, so a missing constant or member stops the build. A
// missing row does not: that member would stay empty in both languages. A new single text thus
// needs a member, two constants and a row here.
constexpr GuidedTextKey TEXT_KEYS[]{
    GUIDED_TEXT(str_guided),
    GUIDED_TEXT(str_guided_hint),
    GUIDED_TEXT(str_guided_step),
    GUIDED_TEXT(str_guided_leaving),
    GUIDED_TEXT(str_guided_settling),
    GUIDED_TEXT(str_guided_taking),
    GUIDED_TEXT(str_guided_done),
    GUIDED_TEXT(str_guided_taken),
    GUIDED_TEXT(str_guided_skipped),
    GUIDED_TEXT(str_guided_skip),
    GUIDED_TEXT(str_guided_here),
    GUIDED_TEXT(str_guided_cancel),
    GUIDED_TEXT(str_guided_close),
    GUIDED_TEXT(str_guided_start),
    GUIDED_TEXT(str_guided_apply),
    GUIDED_TEXT(str_guided_restore),
    GUIDED_TEXT(str_guided_save),
    GUIDED_TEXT(str_guided_open),
    GUIDED_TEXT(str_guided_legend),
    GUIDED_TEXT(str_guided_margins),
    GUIDED_TEXT(str_guided_smallest),
    GUIDED_TEXT(str_guided_no_suggestion),
    GUIDED_TEXT(str_guided_nothing_written),
    GUIDED_TEXT(str_guided_not_connected),
    GUIDED_TEXT(str_guided_no_model),
    GUIDED_TEXT(str_guided_unplugged),
    GUIDED_TEXT(str_guided_no_reports),
    GUIDED_TEXT(str_guided_never_left),
    GUIDED_TEXT(str_guided_timed_out),
    GUIDED_TEXT(str_guided_other_model),
    GUIDED_TEXT(str_guided_writing),
    GUIDED_TEXT(str_guided_written),
    GUIDED_TEXT(str_guided_restoring),
    GUIDED_TEXT(str_guided_restored),
    GUIDED_TEXT(str_guided_write_failed),
    GUIDED_TEXT(str_guided_from_recording),
    GUIDED_TEXT(str_guided_recording_kept),
    GUIDED_TEXT(str_guided_recording_not_kept),
    GUIDED_TEXT(str_guided_recording_not_read),
};

#undef GUIDED_TEXT

// The plot's labels do not switch: they are short for both languages.
constexpr std::array<const char*, HELD_POSITIONS.size()> PLOT_LABELS{
    "N", "1", "2", "3", "4", "5", "6", "R", "S+", "S-",
};

// N is deduced from the table, so a table whose length differs from the member it is assigned to
// does not compile. The decoding has to be UTF-8: read as Latin-1, each Polish letter such as "ą"
// would turn into two wrong characters.
template <std::size_t N>
std::array<QString, N> fromUtf8(const std::array<const char*, N>& texts) {
    std::array<QString, N> converted;
    for (std::size_t i = 0; i < N; ++i) converted[i] = QString::fromUtf8(texts[i]);
    return converted;
}

// Starts from empty strings and fills each member once, so a member that no step below reaches
// stays empty instead of keeping a text of the other language.
GuidedTexts inLanguage(bool polish) {
    GuidedTexts texts;
    for (const GuidedTextKey& entry : TEXT_KEYS)
        texts.*entry.key = QString::fromUtf8(polish ? entry.polish : entry.english);
    // Both languages have their refusals in this file, so they are set before the Polish branch
    // returns.
    texts.str_guided_refusals =
        fromUtf8(polish ? str_guided_refusals_pol : str_guided_refusals_eng);
    if (polish) {
        texts.str_guided_instructions = fromUtf8(str_guided_instructions_pol);
        texts.str_guided_positions = fromUtf8(str_guided_positions_pol);
        texts.str_guided_lines = fromUtf8(str_guided_lines_pol);
        // Returning here keeps the loops below from overwriting the Polish lists with English
        // words.
        return texts;
    }
    // The English words are the command line's, from the tables it prints them from.
    for (const HeldPositionDefinition& definition : HELD_POSITIONS) {
        // The index comes from the position's value, not from its place in HELD_POSITIONS, so that
        // table's order does not matter here. The values must run from 0 to size - 1, as
        // operator[] does not check them.
        const auto index = static_cast<std::size_t>(definition.position);
        // The table's instruction must read on naturally into the added words, so it cannot end in
        // a full stop. QLatin1String takes one byte per character, so the table has to stay within
        // ASCII or Latin-1.
        texts.str_guided_instructions[index] =
            QLatin1String(definition.instruction) + QStringLiteral(" and hold it there");
        texts.str_guided_positions[index] = QLatin1String(definition.shown);
    }
    // A line without a definition would keep an empty name; no fallback fills it.
    for (const LineDefinition& definition : LINE_DEFINITIONS)
        texts.str_guided_lines[indexOf(definition.line)] = QLatin1String(definition.name);
    return texts;
}

}  // namespace

// The span points into a constant array of static storage, so it stays valid for the whole run and
// callers may keep it.
std::span<const GuidedTextKey> guidedTextKeys() {
    return TEXT_KEYS;
}

// Returns a new set. GuidedPanel holds a reference to its texts, so a switch of language has to
// assign the result to that same object and then call refreshStrings().
GuidedTexts GuidedTexts::polish() {
    return inLanguage(true);
}

GuidedTexts GuidedTexts::english() {
    return inLanguage(false);
}

// The position's value is the index, so PLOT_LABELS must keep HeldPosition's order: value 0 gives
// "N", 7 gives "R", 9 gives "S-". The index is not checked, so the position must be one of the
// listed ones.
QString plotLabelOf(HeldPosition position) {
    return QLatin1String(PLOT_LABELS[static_cast<std::size_t>(position)]);
}
