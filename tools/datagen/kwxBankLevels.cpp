/*
 * Builds a synthetic guitar phrase, plays it through a caller's process function and turns the
 * measured levels into one output trim. Each phrase starts from the same seed, so phrases made for
 * different peaks are one waveform at different scales and their measurements can be compared. The
 * trim expects three measurements of the same program, made with phrases peaking at -12, -6 and 0
 * dB FS.
 */
#include "kwxBankLevels.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace {

constexpr double kRate = 48000.0;
constexpr int kBlock = 256;
// Headroom kept below the peak limits: another phrase, picked harder in places, peaks a little higher.
constexpr double kPeakMargin = 0.5;

// One plucked string (Karplus-Strong: a burst of noise circulating in a loop of one period, averaged each
// round) added into out from start for length samples.
void addPluck(std::vector<double>& out, std::size_t start, std::size_t length, double hz, double strength,
              std::mt19937& random)
{
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    // One period rounded to whole samples: 440 Hz gives 48000 / 440 = 109.09, so 109.
    std::vector<double> loop(static_cast<std::size_t>(std::lround(kRate / hz)));
    for (double& s : loop)
        s = strength * noise(random);
    std::size_t head = 0;
    const std::size_t end = std::min(out.size(), start + length);
    for (std::size_t i = start; i < end; ++i) {
        const std::size_t next = (head + 1) % loop.size();
        out[i] += loop[head];
        // The weights sum to 0.9976, so even the slowest component fades a little each round,
        // while averaging neighbours takes the treble away faster.
        loop[head] = 0.4988 * (loop[head] + loop[next]);
        head = next;
    }
}

void strum(std::vector<double>& out, std::size_t start, const double (&hz)[6], double strength,
           std::mt19937& random)
{
    // Strings enter 480 samples apart, so the sixth starts 2400 samples after the first and rings
    // that much longer.
    for (int n = 0; n < 6; ++n)
        addPluck(out, start + static_cast<std::size_t>(n * 0.010 * kRate), static_cast<std::size_t>(1.5 * kRate),
                 hz[n], strength, random);
}

double toDb(double v)
{
    // The floor turns silence into -600 dB instead of minus infinity.
    return 20.0 * std::log10(std::max(v, 1e-30));
}

} // namespace

std::vector<float> kwxBankPhrase(double peakDb)
{
    // E2 A2 D3 G3 B3 E4 A4 single notes of 0.35 s, then an open E chord and an A chord.
    const double notes[7] = {82.41, 110.0, 146.83, 196.0, 246.94, 329.63, 440.0};
    const double chordE[6] = {82.41, 123.47, 164.81, 207.65, 246.94, 329.63};
    const double chordA[6] = {110.0, 164.81, 220.0, 277.18, 329.63, 440.0};
    std::mt19937 random(5);
    const std::size_t note = static_cast<std::size_t>(0.35 * kRate);
    std::vector<double> x(KWX_BANK_PHRASE_PLAYED_FRAMES + static_cast<std::size_t>(kRate), 0.0);
    for (std::size_t n = 0; n < 7; ++n)
        addPluck(x, n * note, note, notes[n], 1.0, random);
    strum(x, 7 * note, chordE, 0.6, random);
    strum(x, 7 * note + static_cast<std::size_t>(1.5 * kRate), chordA, 0.6, random);
    // The last string ends at 117600 + 72000 + 2400 + 72000 = 264000, exactly the played length;
    // what follows must stay silent for the tails.
    std::fill(x.begin() + static_cast<std::ptrdiff_t>(KWX_BANK_PHRASE_PLAYED_FRAMES), x.end(), 0.0);
    double largest = 0.0;
    for (double v : x)
        largest = std::max(largest, std::fabs(v));
    const double scale = std::pow(10.0, peakDb / 20.0) / largest;
    std::vector<float> signal(x.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        signal[i] = static_cast<float>(x[i] * scale);
    return signal;
}

kwxBankPlayed kwxBankMeasure(const std::function<void(float**, float**, int)>& process, const std::vector<float>& in,
                             std::size_t playedFrames)
{
    // A copy, because process takes writable pointers; both input channels share it.
    std::vector<float> input(in), left(in.size()), right(in.size());
    const int frames = static_cast<int>(in.size());
    for (int at = 0; at < frames; at += kBlock) {
        float* inputs[2] = {input.data() + at, input.data() + at};
        float* outputs[2] = {left.data() + at, right.data() + at};
        // The last block may be shorter: 312000 frames make 1218 blocks of 256 and one of 192.
        process(inputs, outputs, std::min(kBlock, frames - at));
    }
    kwxBankPlayed played;
    double power = 0.0, peak = 0.0;
    for (const std::vector<float>* channel : {&left, &right})
        for (std::size_t i = 0; i < channel->size(); ++i) {
            const double v = (*channel)[i];
            // std::max keeps the old peak when v is NaN, so the peak alone would not reveal it.
            played.bFinite = played.bFinite && std::isfinite(v);
            peak = std::max(peak, std::fabs(v));
            if (i < playedFrames)
                power += v * v;
        }
    // The 2 counts both channels; the lower bound of 1 avoids 0 / 0 when nothing was played.
    played.rmsDb = toDb(std::sqrt(power / (2.0 * static_cast<double>(std::max<std::size_t>(playedFrames, 1)))));
    played.peakDb = toDb(peak);
    return played;
}

double kwxBankOutputTrimDb(const kwxBankPlayed& normal, const kwxBankPlayed& hot, const kwxBankPlayed& full)
{
    // The tightest limit wins: an RMS of -20 allows +2, a hot peak of -5 allows +1.5 and a full
    // peak of -0.73 allows +0.23, so 0.23 is taken.
    const double trim = std::min({KWX_BANK_TARGET_RMS_DB - normal.rmsDb,
                                  KWX_BANK_HOT_PEAK_DB - kPeakMargin - hot.peakDb,
                                  KWX_BANK_FULL_PEAK_DB - kPeakMargin - full.peakDb});
    // Rounding down, also below zero, never exceeds a limit: 0.23 becomes 0.2 and -1.23 becomes
    // -1.3.
    return std::floor(trim * 10.0) / 10.0;
}
