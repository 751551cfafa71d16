// Reverb impulse responses from physical models: a tank of two springs (dispersive all-pass chains in
// feedback loops) and a feedback delay network for rooms and plates. Used by the generator's reverbs step.
#pragma once

#include "kwxDatagenMath.h"

#include <cstdint>

struct kwxSpringDesign {
    double roundTripMs;   // the loop's plain delay; the all-pass chain adds its own
    int iAllPassStages;   // dispersion: treble travels slower along the coil
    double allPassCoefficient;
    double rt60Seconds;   // decay time at 1 kHz
    double loopLowPassHz; // the coil's damping of treble
};

struct kwxRoomDesign {
    double rt60Seconds;      // at low and middle frequencies
    double dampingHz;        // one-pole loop low pass: shorter decay above it
    double delaysMs[8];      // the network's eight lines
    double earlyMs[6];       // first reflections
    double lowCutHz;
    double highCutHz;
    std::uint64_t seed;
};

constexpr double KWX_REVERB_PEAK = 0.8;

// A stereo impulse (left, right) of the given length, both channels at equal energy, peak KWX_REVERB_PEAK,
// the last tenth faded.
struct kwxStereoImpulse {
    kwxSignal left;
    kwxSignal right;
};

kwxStereoImpulse kwxSpringTankImpulse(const kwxSpringDesign& left, const kwxSpringDesign& right, double seconds);
kwxStereoImpulse kwxRoomImpulse(const kwxRoomDesign& room, double seconds);

// One spring driven by a band-limited impulse: the transducers pass only 100 Hz to 5 kHz.
kwxSignal kwxSpringResponse(const kwxSpringDesign& spring, int frames);
// Both channels to the energy of their mean, then a common peak level and the faded end.
void kwxFinishStereo(kwxStereoImpulse& impulse);
