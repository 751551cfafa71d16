// The FFT convolver as its owners see it: the impulse record stored in their presets, and the interface.
// Owners (the Emberlin modules) call it under the engine lock: loading from prepare, processing on the audio thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class kwxByteReader;
class kwxByteWriter;

// The true value of the record's flags.
constexpr std::int32_t kFFTConvolverFlagOn = 2006;

// The impulse record, 336 bytes, kept inside the owners' preset blocks and stored with programs and banks:
//   0   char[256] fileName      NUL-terminated 8-bit text inside the field
//   256 int32     relativePath  2006: fileName is relative to the folder given to loadImpulse
//   260 int32     halfRate      2006: the impulse is prepared for, and convolution runs at, half the rate
//   264 float     mix           0 .. 10
//   268 byte[68]  reserved      carried along, never interpreted
struct FFTConvolverParameters {
    char fileName[256];
    std::int32_t relativePath;
    std::int32_t halfRate;
    float mix;
    std::uint8_t reserved[68];
};
static_assert(sizeof(FFTConvolverParameters) == 336);
static_assert(offsetof(FFTConvolverParameters, relativePath) == 256);
static_assert(offsetof(FFTConvolverParameters, halfRate) == 260);
static_assert(offsetof(FFTConvolverParameters, mix) == 264);
static_assert(offsetof(FFTConvolverParameters, reserved) == 268);

constexpr std::size_t kFFTConvolverParametersBytes = 336;

// Field by field through the preset cursors. A short read leaves the record unchanged and answers false.
bool readFFTConvolverParameters(kwxByteReader& reader, FFTConvolverParameters& params);
bool writeFFTConvolverParameters(kwxByteWriter& writer, const FFTConvolverParameters& params);

template <typename T, int N>
class Vo_fftconv {
public:
    virtual ~Vo_fftconv() = default;

    // Whole buffers, in place: wet gain x convolved + dry gain x input, per channel.
    virtual void processBlock(T** buffers, int frames, int channels) = 0;
    // One sample of one channel in, the wet sample out (the owner adds it to its own signal).
    virtual T processSample(T x, int channel, int channels) = 0;
    // Reads the impulse file named by params (relative to folder when relativePath is 2006) and prepares it
    // for sampleRate (halved when halfRate is 2006). Not real-time work. folder ends with its separator
    // (owners pass kwxInstallationDir + "/reverbs/"), UTF-8 like every path of the support library.
    virtual void loadImpulse(float sampleRate, const FFTConvolverParameters* params, const std::string& folder) = 0;
    // mix on the record's scale 0 .. 10: wet gain 0.1 x mix, dry gain 1 - 0.1 x mix.
    virtual void setMix(float mix) = 0;
    // Silences the running convolution and restarts the fade-in; the impulse stays.
    virtual void reset() = 0;

    int log2Size = 7;    // log2 of the FFT size; set by the implementation
    bool active = false; // written by the owner only: processSample returns 0 while false
};
