#include "kwxReverbModel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

// The two transducers of a tank and their band: 100 Hz to 5 kHz, steep on both sides.
void bandLimitTransducer(kwxSignal& signal)
{
    kwxBiquad::highPass(140.0, 0.5412).run(signal);
    kwxBiquad::highPass(140.0, 1.3066).run(signal);
    kwxBiquad::lowPass(4200.0, 0.5412).run(signal);
    kwxBiquad::lowPass(4200.0, 1.3066).run(signal);
    kwxBiquad::lowPass(5500.0, 0.7071).run(signal);
}

// Loop gain for a decay of 60 dB in rt60 seconds over a loop of loopSamples.
double loopGain(double loopSamples, double rt60)
{
    return std::pow(10.0, -3.0 * loopSamples / (rt60 * kwxDatagenRate));
}

// Group delay at low frequencies of one first-order all-pass, in samples.
double allPassDelay(double a)
{
    return (1.0 - a) / (1.0 + a);
}

} // namespace

kwxSignal kwxSpringResponse(const kwxSpringDesign& spring, int frames)
{
    kwxSignal drive(static_cast<std::size_t>(frames), 0.0);
    drive[0] = 1.0;
    bandLimitTransducer(drive);

    const int delaySamples = static_cast<int>(std::lround(spring.roundTripMs * 1e-3 * kwxDatagenRate));
    kwxDelay line(delaySamples);
    std::vector<kwxAllPass1> chain(static_cast<std::size_t>(spring.iAllPassStages),
                                   kwxAllPass1(spring.allPassCoefficient));
    kwxBiquad damping = kwxBiquad::onePoleLowPass(spring.loopLowPassHz);
    kwxBiquad leak = kwxBiquad::onePoleHighPass(90.0);
    // Small irregularities of the coil scatter part of each wave: a diffusing all-pass whose delay belongs to
    // this spring, so the two springs of a tank echo apart.
    const std::size_t scatterSamples =
        static_cast<std::size_t>(std::max(1L, std::lround(spring.roundTripMs * 0.17e-3 * kwxDatagenRate)));
    std::vector<double> scatterLine(scatterSamples, 0.0);
    std::size_t scatterPos = 0;
    constexpr double kScatter = 0.5;
    const double loop = delaySamples + spring.iAllPassStages * allPassDelay(spring.allPassCoefficient);
    const double gain = loopGain(loop, spring.rt60Seconds);

    kwxSignal out(static_cast<std::size_t>(frames), 0.0);
    double feedback = 0.0;
    for (int i = 0; i < frames; ++i) {
        // The wave enters the coil, travels to the far end and back, and part of it reflects again.
        const double atInput = drive[static_cast<std::size_t>(i)] + gain * feedback;
        double wave = line.step(atInput);
        for (kwxAllPass1& stage : chain)
            wave = stage.step(wave);
        wave = leak.step(damping.step(wave));
        {
            // Schroeder all-pass: w = x + g w(n - D), y = w(n - D) - g w.
            const double delayed = scatterLine[scatterPos];
            const double w = wave + kScatter * delayed;
            scatterLine[scatterPos] = w;
            scatterPos = (scatterPos + 1) % scatterSamples;
            wave = delayed - kScatter * w;
        }
        feedback = wave;
        // The pick-up hears the drive's direct wave through the coil as well as the returning waves.
        out[static_cast<std::size_t>(i)] = 0.35 * drive[static_cast<std::size_t>(i)] + wave;
    }
    bandLimitTransducer(out);
    return out;
}

kwxStereoImpulse kwxSpringTankImpulse(const kwxSpringDesign& left, const kwxSpringDesign& right, double seconds)
{
    const int frames = kwxFrames(seconds);
    kwxStereoImpulse impulse{kwxSpringResponse(left, frames), kwxSpringResponse(right, frames)};
    kwxFinishStereo(impulse);
    return impulse;
}

// Eight delay lines mixed by a Householder matrix; each line's gain and low pass set the decay per frequency.
kwxStereoImpulse kwxRoomImpulse(const kwxRoomDesign& room, double seconds)
{
    constexpr int kLines = 8;
    const int frames = kwxFrames(seconds);
    std::vector<kwxDelay> lines;
    std::array<double, kLines> gains{};
    std::vector<kwxBiquad> damping;
    for (int k = 0; k < kLines; ++k) {
        const int length = static_cast<int>(std::lround(room.delaysMs[k] * 1e-3 * kwxDatagenRate));
        lines.emplace_back(length);
        gains[static_cast<std::size_t>(k)] = loopGain(length, room.rt60Seconds);
        damping.push_back(kwxBiquad::onePoleLowPass(room.dampingHz));
    }
    kwxNoise noise(room.seed);
    std::array<double, kLines> inputGains{};
    std::array<double, kLines> leftTaps{};
    std::array<double, kLines> rightTaps{};
    for (int k = 0; k < kLines; ++k) {
        inputGains[static_cast<std::size_t>(k)] = noise.uniform() < 0.0 ? -1.0 : 1.0;
        leftTaps[static_cast<std::size_t>(k)] = noise.uniform();
        rightTaps[static_cast<std::size_t>(k)] = noise.uniform();
    }

    kwxStereoImpulse impulse{kwxSignal(static_cast<std::size_t>(frames), 0.0),
                             kwxSignal(static_cast<std::size_t>(frames), 0.0)};
    std::array<double, kLines> outputs{};
    for (int i = 0; i < frames; ++i) {
        const double x = i == 0 ? 1.0 : 0.0;
        double sum = 0.0;
        for (int k = 0; k < kLines; ++k)
            sum += outputs[static_cast<std::size_t>(k)];
        double left = 0.0, right = 0.0;
        for (int k = 0; k < kLines; ++k) {
            const std::size_t j = static_cast<std::size_t>(k);
            // Householder reflection: each line gets its own output less a quarter of the sum.
            const double mixed = outputs[j] - (2.0 / kLines) * sum;
            const double in = inputGains[j] * x + mixed;
            outputs[j] = damping[j].step(gains[j] * lines[j].step(in));
            left += leftTaps[j] * outputs[j];
            right += rightTaps[j] * outputs[j];
        }
        impulse.left[static_cast<std::size_t>(i)] = left;
        impulse.right[static_cast<std::size_t>(i)] = right;
    }
    // First reflections from the nearest walls, alternating between the ears.
    for (int r = 0; r < 6; ++r) {
        const double delay = room.earlyMs[r] * 1e-3 * kwxDatagenRate;
        const double gain = 0.9 / (1.0 + r * 0.5);
        kwxSignal tap(1, 1.0);
        kwxAddDelayed((r % 2 == 0) ? impulse.left : impulse.right, tap, delay, gain);
        kwxAddDelayed((r % 2 == 0) ? impulse.right : impulse.left, tap, delay * 1.13, gain * 0.6);
    }
    for (kwxSignal* channel : {&impulse.left, &impulse.right}) {
        kwxBiquad::highPass(room.lowCutHz, 0.7071).run(*channel);
        kwxBiquad::lowPass(room.highCutHz, 0.7071).run(*channel);
    }
    kwxFinishStereo(impulse);
    return impulse;
}

void kwxFinishStereo(kwxStereoImpulse& impulse)
{
    const double left = kwxEnergy(impulse.left);
    const double right = kwxEnergy(impulse.right);
    if (left > 0.0 && right > 0.0) {
        const double mean = 0.5 * (left + right);
        kwxScale(impulse.left, std::sqrt(mean / left));
        kwxScale(impulse.right, std::sqrt(mean / right));
    }
    kwxFadeOutTail(impulse.left, 0.1);
    kwxFadeOutTail(impulse.right, 0.1);
    const double peak = std::max(kwxPeak(impulse.left), kwxPeak(impulse.right));
    if (peak > 0.0) {
        kwxScale(impulse.left, KWX_REVERB_PEAK / peak);
        kwxScale(impulse.right, KWX_REVERB_PEAK / peak);
    }
}
