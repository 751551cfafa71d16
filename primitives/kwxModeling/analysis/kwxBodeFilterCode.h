// The Bode presenter's three correction filters: their design from the filter pages' settings, and the source
// lines that set up the same filters elsewhere. Headless; the presenter calls it on the GUI thread at every update.
#pragma once

#include "kwxAnalysisSettings.h"
#include "kwxModeling/kwxcGenfilter.h"

#include <string>

// The type index of a filter page (the position in its type choice). The second-order types are offered
// by filter 2 only.
enum kwxBodeFilterType : int {
    BODE_FILTER_NONE = 0,
    BODE_FILTER_LOWPASS = 1,
    BODE_FILTER_HIGHPASS = 2,
    BODE_FILTER_LOWSHELF_M = 3,
    BODE_FILTER_HIGHSHELF_M = 4,
    BODE_FILTER_EQ = 5,
    BODE_FILTER_LOWPASS_2ND = 6,
};

inline constexpr int kwxBodeFilterSlots = 3;
// The Q of the first-order passes and the slope of the shelves that the presenter designs (and the target
// code's defaults, so the printed lines leave it out).
inline constexpr double kwxBodeFirstOrderQ = 0.5;

using kwxBodeFilter = kwxcGenfilter<double, 1>;

// The band gain of slot (0 to 2) and the total gain, each the 32-bit sum of its two sliders (dB).
float kwxBodeBandGainDB(const BodePresenterSettings& settings, int slot);
float kwxBodeTotalGainDB(const BodePresenterSettings& settings);

// Each slot a unity pass with cleared memories, then designed from its type at sampleRate; slot 0 then takes
// the total gain whatever its type.
void kwxDesignBodeFilters(const BodePresenterSettings& settings, double sampleRate,
                          kwxBodeFilter (&slots)[kwxBodeFilterSlots]);

// The set-up lines of FILTER1 to FILTER3 for the chosen types (filter 1's gain line after its own), each
// ending in "\n"; the numbers in the C locale whatever the process's locale.
std::string kwxBodeFilterCode(const BodePresenterSettings& settings);
// "Total gain: -3.000dB", in the C locale.
std::string kwxBodeTotalGainLabel(const BodePresenterSettings& settings);
