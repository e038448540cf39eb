/*
 * Fills a TextSet with one language's constants. switchTo replaces the status table, walks
 * SWITCHED_KEYS and then takes the guided texts; polish() builds the start set through that same
 * path.
 */
#include "texts.h"

using namespace texts;

namespace {

struct SwitchedKey {
    // A pointer to member, so one constant table serves any TextSet. A row left out while the
    // array size stays would leave this null, and switchTo would write through it.
    QString TextSet::*key;
    const char* polish;
    const char* english;
};

// The keys a language switch writes, besides the status table.
constexpr std::array<SwitchedKey, 11> SWITCHED_KEYS{{
    {&TextSet::str_calibration, str_calibration_pol, str_calibration_eng},
    {&TextSet::str_read_val, str_read_val_pol, str_read_val_eng},
    {&TextSet::str_clear_plot, str_clear_plot_pol, str_clear_plot_eng},
    {&TextSet::str_h_pattern, str_h_pattern_pol, str_h_pattern_eng},
    {&TextSet::str_sequential_gears, str_sequential_gears_pol, str_sequential_gears_eng},
    {&TextSet::str_seq_LR, str_seq_LR_pol, str_seq_LR_eng},
    {&TextSet::str_language, str_language_pol, str_language_eng},
    {&TextSet::str_arrangement, str_arrangement_pol, str_arrangement_eng},
    {&TextSet::str_autoCalib, str_autoCalib_pol, str_autoCalib_eng},
    {&TextSet::str_read_back_refused, str_read_back_refused_pol, str_read_back_refused_eng},
    {&TextSet::str_seq_read_back_refused, str_seq_read_back_refused_pol,
     str_seq_read_back_refused_eng},
}};

QStringList statusTable(const std::array<const char*, 5>& entries) {
    QStringList table;
    for (const char* entry : entries) table << QString::fromUtf8(entry);
    return table;
}

}  // namespace

TextSet TextSet::polish() {
    TextSet set;
    // switchTo does not fill this key, so without this line it would stay empty.
    set.str_seqG25 = QString::fromUtf8(str_seqG25_pol);
    set.switchTo(Language::Polish);
    return set;
}

void TextSet::switchTo(Language language) {
    const bool polish = language == Language::Polish;
    // Both tables keep the same order, so an entry number survives the switch: entry 1 is
    // "Urządzenie podłączone!" or "Device connected!".
    str_dev_status = statusTable(polish ? str_dev_status_pol : str_dev_status_eng);
    for (const SwitchedKey& entry : SWITCHED_KEYS)
        this->*entry.key = QString::fromUtf8(polish ? entry.polish : entry.english);
    guided = polish ? GuidedTexts::polish() : GuidedTexts::english();
}
