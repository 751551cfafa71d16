// The small circuit records the tweak window's pages point at that no processing block defines: the feedback
// coefficient, the cabinet's inner size, the speakers and the microphone. Owned by the module that declares the
// page; read and written in place by the tweak editors on the GUI thread, under the engine lock.
#pragma once

#include <cstdint>

// The negative-feedback loop record of the amplifier blocks: one float, the signed feedback coefficient.
struct FeedbackParameters {
    float coefficient;
};
static_assert(sizeof(FeedbackParameters) == 4, "FeedbackParameters is one stored float");

// Inner dimensions of a loudspeaker cabinet, metres.
struct CabinetBoxParameters {
    float height;
    float width;
    float depth;
};
static_assert(sizeof(CabinetBoxParameters) == 12, "CabinetBoxParameters is three stored floats");

// The speakers of a cabinet. The first three fields are the owning module's; the tweak window and the speaker
// editor read only speakersInCabinet (1, 2 or 4), which also numbers the page picture.
struct SpeakerParameters {
    std::int32_t reserved0;
    std::int32_t reserved4;
    std::int32_t reserved8;
    std::int32_t speakersInCabinet;
};
static_assert(sizeof(SpeakerParameters) == 16, "SpeakerParameters is four stored 32-bit fields");

// The microphone in front of a speaker; model 0..19 also numbers the page picture when micPresent is nonzero.
struct MicrophoneParameters {
    float distance;    // the editor shows distance x 100 / 20 inches
    float position;    // 0 at the cone, 1 at the speaker's edge
    float stereoAngle; // radians between the two virtual microphones in stereo
    std::int32_t micPresent;
    std::int32_t model;
};
static_assert(sizeof(MicrophoneParameters) == 20, "MicrophoneParameters is five stored 32-bit fields");
