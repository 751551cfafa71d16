// Speaker cabinet impulse responses from a small physical model: the speaker (resonance, cone break-up,
// roll-off), the enclosure (closed box or open back) and the microphone (distance and angle).
// Used by the data-folder generator's impulses step.
#pragma once

#include "kwxDatagenMath.h"

#include <string>

struct kwxSpeakerDesign {
    double resonanceHz; // free-air resonance raised by the enclosure's air spring
    double resonanceQ;
    double breakUpHz[2]; // the two strongest cone break-up modes
    double breakUpDB[2]; // a ring (above 0) or, where the cone's rings move against the voice coil, a dip
    double rollOffHz; // where the cone stops following the voice coil
};

struct kwxEnclosureDesign {
    bool bOpenBack;
    // Closed: standing waves of the box and the rear panel's reflection through the cone.
    double boxModeHz[2];
    double boxModeDB;
    // Open: the inverted rear wave reaching the front around the baffle; closed: the rear panel echo.
    double rearDelayMs;
    double rearGain;
};

struct kwxMicrophoneDesign {
    bool bNear;    // a few centimetres from the grille: proximity effect
    bool bOffAxis; // aimed at the cone's edge: treble loss
    bool bCondenser;
};

struct kwxCabinetDesign {
    std::string name;
    kwxSpeakerDesign speaker;
    kwxEnclosureDesign enclosure;
};

constexpr int KWX_CABINET_FRAMES = 2048;
// Peak level of a finished impulse.
constexpr double KWX_CABINET_PEAK = 0.8;

// The finished impulse: KWX_CABINET_FRAMES samples, the last tenth faded, peak KWX_CABINET_PEAK.
kwxSignal kwxCabinetImpulse(const kwxCabinetDesign& cabinet, const kwxMicrophoneDesign& microphone);

// Steps of the model, in signal order.
void kwxSpeakerResponse(kwxSignal& signal, const kwxSpeakerDesign& speaker);
void kwxEnclosureResponse(kwxSignal& signal, const kwxEnclosureDesign& enclosure);
void kwxMicrophoneResponse(kwxSignal& signal, const kwxMicrophoneDesign& microphone);
void kwxFinishCabinet(kwxSignal& signal);
