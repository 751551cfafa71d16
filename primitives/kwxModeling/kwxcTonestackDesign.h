// Tonestack models: bass, mid and treble positions turned into at most eight analog RC sections,
// a combination mode, band weights and a make-up gain. Called by kwxcTonestack::design (prepare or control thread).
#pragma once

#include <cstdint>

// One analog section: a high-pass RC corner 1/(2 pi r1 c1) and a low-pass RC corner 1/(2 pi r2 c2),
// each absent when its capacitance is 0, and a linear gain. Ohms and farads.
struct TonestackSection {
    float r1;
    float c1;
    float r2;
    float c2;
    float gain;
};

constexpr int TONESTACK_MAX_SECTIONS = 8;
// The band-split weight of what is left below the last section.
constexpr int TONESTACK_REST_WEIGHT = 4;

// Fills a section from corner frequencies; a corner below 1 Hz means the section has no such corner.
void setSectionCorners(float highPassHz, float lowPassHz, float gain, TonestackSection* section);

// What a model builds. bandWeights are only written by the band-split models.
template <typename T>
struct TonestackLayout {
    std::int32_t sectionCount = 0;
    TonestackSection sections[TONESTACK_MAX_SECTIONS] = {};
    T bandWeights[TONESTACK_MAX_SECTIONS] = {};
    bool parallelMode = true;
    T makeUpDB = 0;
};

// Clears the sections and builds model `model` from the positions b, m, t in [0, 1]. loadResistance
// (ohms, 0 or less: the model's own) is read by model 19 only. Returns false, with no section built,
// for an id that names no model.
template <typename T>
bool buildTonestackModel(TonestackLayout<T>& layout, std::int32_t model, T b, T m, T t, T loadResistance);

// The potentiometer network: slope resistor R1, treble/bass/mid pots Rt, Rb, Rm, treble/bass/mid
// capacitors C1, C2, C3, the load on the treble section, and the tapered positions.
template <typename T>
void addPotNetworkSections(TonestackLayout<T>& layout, T R1, T Rt, T Rb, T Rm, T C1, T C2, T C3, T load, T b, T m,
                           T t);
// The second network (no load), with the mid section's own low pass.
template <typename T>
void addAltNetworkSections(TonestackLayout<T>& layout, T R1, T Rt, T Rb, T Rm, T C1, T C2, T C3, T b, T m, T t);
