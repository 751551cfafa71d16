// The factory programs' levels by measurement: a plucked guitar phrase played through a program at several
// pickup levels, and the output trim that sets its loudness within the headroom. Run by the bank step on the
// generator's one thread.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

// The played part of the phrase, 5.5 s at 48000 Hz.
constexpr std::size_t KWX_BANK_PHRASE_PLAYED_FRAMES = 264000;

// A DI signal at 48000 Hz: single notes E2 to A4, each damped as the next is picked, then two chords strummed
// and left to ring, then a second of silence for the tails; largest magnitude 10^(peakDb/20).
std::vector<float> kwxBankPhrase(double peakDb);

// What a program played from a DI signal: the RMS over the played part and the peak over the whole run, both
// output channels, in dB FS; finite false when any sample was not.
struct kwxBankPlayed {
    double rmsDb = -1000.0;
    double peakDb = -1000.0;
    bool bFinite = true;
};

// Plays in (mono, on both inputs) in 256-frame blocks through process(inputs, outputs, frames) and measures
// the first playedFrames samples' RMS and the whole run's peak.
kwxBankPlayed kwxBankMeasure(const std::function<void(float**, float**, int)>& process, const std::vector<float>& in,
                             std::size_t playedFrames);

// The loudness a program is set to at a -12 dB FS DI peak, and the peaks it must stay under at a -6 dB FS
// DI peak (a hot humbucker) and a full-scale DI.
constexpr double KWX_BANK_TARGET_RMS_DB = -18.0;
constexpr double KWX_BANK_HOT_PEAK_DB = -3.0;
constexpr double KWX_BANK_FULL_PEAK_DB = 0.0;

// The output trim in dB, in 0.1 dB steps, from the program measured at a 0 dB trim: the trim that puts the
// -12 dB FS phrase at the target RMS, lowered where the hotter phrases would pass their peak limits (with a
// margin for other playing than the measured phrase).
double kwxBankOutputTrimDb(const kwxBankPlayed& normal, const kwxBankPlayed& hot, const kwxBankPlayed& full);
