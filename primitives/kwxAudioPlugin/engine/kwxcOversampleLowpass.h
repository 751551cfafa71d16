// The mix-down engine's 4x resampling filter: two cascaded 8-pole Butterworth low-pass sections per channel
// (corner at the host's Nyquist frequency), plus the interpolation and decimation steps around it.
// Owned by the double engine; run only on the audio thread inside its host entries.
#pragma once

class kwxcOversampleLowpass {
public:
    static constexpr int kChannels = 2;
    static constexpr int kHistory = 9;

    kwxcOversampleLowpass();

    // Passes n samples of one channel through both sections, in place.
    void filterBlock(int channel, double* samples, int n);
    // Both channels at once (the same results as two filterBlock calls; the two channels share vector lanes).
    void filterBlockPair(double* channel0, double* channel1, int n);
    // One sample through both sections.
    double step(int channel, double v);

private:
    // run state per channel, oldest first, zero at construction and never reset afterwards: the last eight
    // inputs of the first section, its last eight outputs (the second section's inputs) and the second
    // section's last eight outputs. Each section scales the sum of its weighted inputs by the reciprocal of
    // the input scale. A block copies the histories into locals, so inside it they live in registers.
    double m_dInput[kChannels][kHistory - 1];
    double m_dMiddle[kChannels][kHistory - 1];
    double m_dOutput[kChannels][kHistory - 1];
};

// Spreads frames host samples at the start of b over 4 x frames positions and fills the three between each
// pair by linear interpolation from previous (the last host sample of the last block), which it updates.
// b must hold 4 x frames samples; frames below 1 changes nothing.
void kwxcInterpolate4x(double* b, int frames, double& previous);

// Replaces each group of four samples by its mean, packing frames results at the start of b.
void kwxcDecimate4x(double* b, int frames);
