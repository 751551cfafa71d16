// Conversion of interleaved sample frames between stored sample formats through 32-bit float, with
// first-order error feedback into the 8- and 16-bit formats. Used by the wave file reader, on its thread.
#pragma once

#include <vector>

// Stored sample formats; odd codes are little-endian, the following even code the same byte-reversed
// (codes 1 and 2 are the two 8-bit formats).
enum kwxSampleFormat : int {
    KWX_SAMPLE_UINT8 = 1,
    KWX_SAMPLE_INT8 = 2,
    KWX_SAMPLE_INT16 = 3,
    KWX_SAMPLE_INT16_SWAPPED = 4,
    KWX_SAMPLE_INT20 = 5, // 20 bits at the top of 3 bytes
    KWX_SAMPLE_INT20_SWAPPED = 6,
    KWX_SAMPLE_INT22 = 7, // 22 bits at the top of 3 bytes
    KWX_SAMPLE_INT22_SWAPPED = 8,
    KWX_SAMPLE_INT24 = 9,
    KWX_SAMPLE_INT24_SWAPPED = 10,
    KWX_SAMPLE_INT32 = 11,
    KWX_SAMPLE_INT32_SWAPPED = 12,
    KWX_SAMPLE_FLOAT32 = 13,
    KWX_SAMPLE_FLOAT32_SWAPPED = 14,
    KWX_SAMPLE_FLOAT32_2P23 = 15, // full scale 2^23
    KWX_SAMPLE_FLOAT32_2P23_SWAPPED = 16,
    KWX_SAMPLE_FLOAT32_32767 = 17, // full scale 32767
    KWX_SAMPLE_FLOAT32_32767_SWAPPED = 18,
    KWX_SAMPLE_FLOAT64 = 19,
    KWX_SAMPLE_FLOAT64_SWAPPED = 20,
};

class kwxDitherSamples {
public:
    kwxDitherSamples(int sourceFormat, int destFormat);
    virtual ~kwxDitherSamples();

    // frames x channels interleaved samples from the source format into the destination format, in blocks
    // of 128 frames; false when a format code is unknown (blocks already written stay written).
    bool convert(const void* source, void* dest, int frames, int channels);

    // Scales each half-wave (between sign changes) of one channel whose peak reaches 1.0 down to a peak of
    // 1.0; false (nothing changed) when no sample exceeds 1.0 in magnitude.
    static bool limitHalfWaves(float* samples, int frames, int stride);

    bool toFloat(const void* raw, float* out, int frames, int channels) const;
    bool fromFloat(const float* in, void* raw, int frames, int channels);
    static void swapBytes(void* data, int format, int frames, int channels);
    static int bytesPerSample(int format);

    kwxDitherSamples(const kwxDitherSamples&) = delete;
    kwxDitherSamples& operator=(const kwxDitherSamples&) = delete;

private:
    void feedBackError(const float* in, unsigned char* raw, int frames, int channels, float offset, float scale,
                       float lower, float upper);

    // settings
    int m_iSourceFormat;
    int m_iDestFormat;
    // run state: the quantisation error carried to the next sample of each channel (8- and 16-bit output)
    std::vector<float> m_errorMemory;
};
