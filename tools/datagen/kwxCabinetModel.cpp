#include "kwxCabinetModel.h"

#include <cmath>

kwxSignal kwxCabinetImpulse(const kwxCabinetDesign& cabinet, const kwxMicrophoneDesign& microphone)
{
    kwxSignal signal(KWX_CABINET_FRAMES, 0.0);
    signal[0] = 1.0;
    kwxSpeakerResponse(signal, cabinet.speaker);
    kwxEnclosureResponse(signal, cabinet.enclosure);
    kwxMicrophoneResponse(signal, microphone);
    kwxFinishCabinet(signal);
    return signal;
}

// The cone as a resonant second-order high pass (mass and suspension), two break-up modes (a ring where the
// cone's rings move with the voice coil, or a dip where they move against it) and a steep low pass where the
// cone stops moving as one piece.
void kwxSpeakerResponse(kwxSignal& signal, const kwxSpeakerDesign& speaker)
{
    kwxBiquad::highPass(speaker.resonanceHz, speaker.resonanceQ).run(signal);
    kwxBiquad::peak(speaker.breakUpHz[0], 2.2, speaker.breakUpDB[0]).run(signal);
    kwxBiquad::peak(speaker.breakUpHz[1], 3.0, speaker.breakUpDB[1]).run(signal);
    // Sixth order: a fourth-order Butterworth pair and a further section a little higher.
    kwxBiquad::lowPass(speaker.rollOffHz, 0.5412).run(signal);
    kwxBiquad::lowPass(speaker.rollOffHz, 1.3066).run(signal);
    kwxBiquad::lowPass(speaker.rollOffHz * 1.3, 0.7071).run(signal);
    // Bending waves run slower across the cone than the voice coil's push at its centre: the bass leaves
    // the cone a little after the treble. An all-pass chain moves it without changing the response.
    for (int stage = 0; stage < 12; ++stage) {
        kwxAllPass1 dispersion(-0.7);
        for (double& x : signal)
            x = dispersion.step(x);
    }
}

void kwxEnclosureResponse(kwxSignal& signal, const kwxEnclosureDesign& enclosure)
{
    const double delay = enclosure.rearDelayMs * 1e-3 * kwxDatagenRate;
    // Standing waves of a closed box, or the lightly damped panels of an open one.
    const double q = enclosure.bOpenBack ? 9.0 : 4.0;
    kwxBiquad::peak(enclosure.boxModeHz[0], q, enclosure.boxModeDB).run(signal);
    kwxBiquad::peak(enclosure.boxModeHz[1], q * 1.25, enclosure.boxModeDB * 0.6).run(signal);
    kwxSignal rear = signal;
    if (enclosure.bOpenBack) {
        // Only long waves bend around the baffle; they arrive inverted and cancel the lowest notes.
        kwxBiquad::onePoleLowPass(300.0).run(rear);
        kwxAddDelayed(signal, rear, delay, -enclosure.rearGain);
        return;
    }
    // The rear panel's reflection passes back through the cone, losing its treble.
    kwxBiquad::lowPass(900.0, 0.7071).run(rear);
    kwxAddDelayed(signal, rear, delay, enclosure.rearGain);
}

void kwxMicrophoneResponse(kwxSignal& signal, const kwxMicrophoneDesign& microphone)
{
    if (microphone.bNear) {
        // Proximity effect of a pressure-gradient capsule close to the source.
        kwxBiquad::lowShelf(160.0, 0.8, 3.0).run(signal);
    } else {
        // A metre away the floor reflection arrives about 3 ms late, softened by the floor.
        kwxSignal floor = signal;
        kwxBiquad::lowPass(2500.0, 0.7071).run(floor);
        kwxAddDelayed(signal, floor, 3.1e-3 * kwxDatagenRate, 0.35);
        kwxBiquad::lowShelf(180.0, 0.8, -1.0).run(signal);
    }
    if (microphone.bOffAxis) {
        // Aimed at the cone's edge: the waves of the centre and of the rim arrive apart and cancel in the upper
        // mids, where a capsule on the axis hears the cone's bite.
        kwxBiquad::peak(4500.0, 2.0, -15.0).run(signal);
    }
    if (microphone.bCondenser) {
        // A metre away the capsule hears the speakers' power response: a 12-inch cone beams its upper mids
        // along its axis, so they fall; the flat capsule still opens the air above them.
        kwxBiquad::highShelf(2500.0, 0.7, -3.5).run(signal);
        kwxBiquad::highShelf(9000.0, 0.7, 3.0).run(signal);
    } else {
        kwxBiquad::peak(5500.0, 1.4, 4.0).run(signal); // a dynamic capsule's presence lift
    }
}

void kwxFinishCabinet(kwxSignal& signal)
{
    kwxFadeOutTail(signal, 0.1);
    const double peak = kwxPeak(signal);
    if (peak > 0.0)
        kwxScale(signal, KWX_CABINET_PEAK / peak);
}
