#pragma once
// Every text of the program. Switchable texts have a key with a Polish (_pol) and an English
// (_eng) constant; TextSet holds the current value of each key. Polish is active at start. The
// guided calibration's texts are kept beside its panel (guided_window/guided_texts.h) and switch
// with these.

#include <QString>
#include <QStringList>
#include <array>

#include "guided_window/guided_texts.h"

namespace texts {

inline constexpr const char* str_arrangement_pol = "Model Shiftera Logitech";
inline constexpr const char* str_arrangement_eng = "Logitech shifter model";
inline constexpr const char* str_calibration_pol = "Kalibrowanie";
inline constexpr const char* str_calibration_eng = "Calibration";
inline constexpr const char* str_read_val_pol = "Odczytaj wartości zapisane w urządzeniu";
inline constexpr const char* str_read_val_eng = "Read values stored in device";
inline constexpr const char* str_clear_plot_pol = "Wyczyść wykres";
inline constexpr const char* str_clear_plot_eng = "Clear plot";
inline constexpr const char* str_h_pattern_pol = "Układ H";
inline constexpr const char* str_h_pattern_eng = "H Pattern Gears";
inline constexpr const char* str_sequential_gears_pol = "Hat Switch";
inline constexpr const char* str_sequential_gears_eng = "Hat Switch";
inline constexpr const char* str_seq_LR_pol = "Przyciski";
inline constexpr const char* str_seq_LR_eng = "Buttons";
inline constexpr const char* str_language_pol = "Język";
inline constexpr const char* str_language_eng = "Language";
inline constexpr const char* str_autoCalib_pol =
    "Włącz automatyczną kalibrację \n"
    "(po podłączeniu do USB należy \n"
    "wbić 1 i 6 w celu skalibrowania)";
inline constexpr const char* str_autoCalib_eng =
    "Turn on automatic calibration\n"
    "(after connect device to USB you \n"
    "must shift into 1 gear and then 6 gear)";
// The sequential-lines button keeps its Polish caption in both languages; the English text is
// kept with the others but no switch applies it.
inline constexpr const char* str_seqG25_pol = "Ustaw linie dla sekwencji (tylko G25)";
inline constexpr const char* str_seqG25_eng = "Set lines for sequential Shifter (only G25)";

// The tool tip of a line whose read-back was refused: %1 the value, %2..%3 the line's bounds; and
// of the sequential lines read back as %1 and %2 (down, up).
inline constexpr const char* str_read_back_refused_pol =
    "Urządzenie zwróciło dla tej linii wartość %1, spoza zakresu %2..%3. Linia została na "
    "miejscu; urządzenie przechowuje inną wartość.";
inline constexpr const char* str_read_back_refused_eng =
    "The adapter read back %1 for this line, outside %2..%3. The line stays where it was; the "
    "adapter holds another value.";
inline constexpr const char* str_seq_read_back_refused_pol =
    "Urządzenie zwróciło dla linii sekwencyjnych wartości %1 i %2, które nie mieszczą się między "
    "liniami biegów. Linie zostały na miejscu; urządzenie przechowuje inne wartości.";
inline constexpr const char* str_seq_read_back_refused_eng =
    "The adapter read back %1 and %2 for the sequential lines, which do not fit between the gear "
    "lines. The lines stay where they were; the adapter holds other values.";

inline constexpr std::array<const char*, 5> str_dev_status_pol{
    "Urządzenie nie jest podłączone!", "Urządzenie podłączone!",
    "Wersja oprogramowania shiftera: ", "Dane wysłane do shiftera", "Nie udało się wysłać danych"};
inline constexpr std::array<const char*, 5> str_dev_status_eng{
    "Device not connected!", "Device connected!", "Firmware version: ", "Values sent to device",
    "Could not sent values"};

// Texts that never switch.
inline constexpr const char* WINDOW_TITLE = "Drelvan, Logitech shifter calibration";
// Ends the window title in demo mode, so that nobody takes the simulated adapter for a real one.
inline constexpr const char* DEMO_TITLE_SUFFIX = " (demo)";
inline constexpr const char* STATUS_GROUP_TITLE = "Status";
inline constexpr std::array<const char*, 6> gears_plot_labels{"1", "2", "3", "4", "5", "6/R"};
// A failed write of limit lines, and of the automatic-calibration setting: the same text in both
// languages.
inline constexpr const char* LIMITS_NOT_SENT = "something went wrong :(";
inline constexpr const char* AUTO_CALIBRATION_NOT_SAVED = "Nie udało się zapisać wartości";
inline constexpr std::array<const char*, 4> HAT_ARROWS{"▲", "▼", "◀",
                                                       "▶"};  // up, down, left, right

}  // namespace texts

enum class Language { Polish, English };

// The active text set: the current value of every key.
struct TextSet {
    QString str_arrangement;
    QString str_calibration;
    QString str_read_val;
    QString str_clear_plot;
    QString str_h_pattern;
    QString str_sequential_gears;
    QString str_seq_LR;
    QString str_language;
    QString str_autoCalib;
    QString str_seqG25;
    QStringList str_dev_status;
    QString str_read_back_refused;
    QString str_seq_read_back_refused;
    GuidedTexts guided;

    // Every key in Polish, as at start.
    static TextSet polish();
    // Overwrites the ten switchable keys, the read-back refusals' tool tips and the guided
    // calibration's texts with the chosen language's constants; str_seqG25 is not among them.
    void switchTo(Language language);
};
