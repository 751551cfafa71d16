// One filter block: a biquad and a first-order companion section designed together from one set of settings,
// with sample state for two channels. Owned by modules and circuit blocks; set up under the engine lock,
// stepped per sample on the audio thread (an owner runs one of the two sections per block, never both).
#pragma once

#include "kwxByteCursor/kwxByteCursor.h"
#include "kwxCrackers.h"

#include <cstdint>

// Filter type codes, as stored in GenfilterParameters::type.
enum GenfilterType : std::int32_t {
    GENFILTER_NEUTRAL = 0,       // record value only: set up as a unity pass
    GENFILTER_PEAKING = 1,       // bell at the frequency with band gain and Q
    GENFILTER_LOWSHELF = 2,      // shelf below the frequency
    GENFILTER_HIGHSHELF = 3,     // shelf above the frequency
    GENFILTER_LOWPASS = 4,       // second-order low pass; one-pole low pass with a zero at -0.12
    GENFILTER_HIGHPASS = 5,      // second-order high pass; one-pole high pass
    GENFILTER_NOTCH = 6,
    GENFILTER_BANDPASS = 7,      // constant 0 dB peak
    GENFILTER_LOWSHELF_M = 8,    // low shelf, first-order corners symmetric around the frequency
    GENFILTER_HIGHSHELF_M = 9,   // high shelf, first-order corners symmetric around the frequency
    GENFILTER_LOWPASS_GAIN = 10, // low pass, plus the complement gain K for processComplement
    GENFILTER_HIGHPASS_GAIN = 11 // high pass, plus the complement gain K for processComplement
};

// The settings of one filter as module presets store them: 36 bytes, single precision in both engines.
// Offsets: 0 frequencyHz, 4 bandGainDB, 8 q (also the shelf slope), 12 outputGainDB, 16 type, 20 reserved[16].
struct GenfilterParameters {
    float frequencyHz = 0.0f;
    float bandGainDB = 0.0f;
    float q = 0.0f;
    float outputGainDB = 0.0f;
    std::int32_t type = GENFILTER_NEUTRAL;
    std::uint8_t reserved[16] = {}; // carried unchanged, read by nobody
};
static_assert(sizeof(GenfilterParameters) == 36, "GenfilterParameters is a 36-byte stored record");
constexpr std::size_t GENFILTER_PARAMETERS_BYTES = 36;

// Field-by-field reading and writing of the record inside stored presets. A short read leaves the record
// unchanged and answers false (the cursor is marked failed).
bool readGenfilterParameters(kwxByteReader& reader, GenfilterParameters& record);
bool writeGenfilterParameters(kwxByteWriter& writer, const GenfilterParameters& record);

template <typename T, int N>
class kwxcGenfilter {
public:
    kwxcGenfilter();
    kwxcGenfilter(int type, T sampleRate);
    kwxcGenfilter(const kwxcGenfilter&) = default;
    kwxcGenfilter& operator=(const kwxcGenfilter&) = default;
    virtual ~kwxcGenfilter() = default;

    // Setters: an unchanged value returns at once; a changed one is stored and the block is designed again.
    // None touches the sample state.
    void setType(int type);
    void setFrequency(T frequencyHz);
    void setQ(T q); // Q and shelf slope together
    void setSampleRate(T sampleRate);
    void setGain(T gain);
    void setGainDB(T gainDB);
    void setBandGainDB(T bandGainDB);

    // Set-ups from a stored record (sanitised; type 0 gives setupNeutral(false)) or to a unity pass / silence.
    void setupFromParameters(const GenfilterParameters& record);
    void setupFromParameters(const GenfilterParameters* pRecord); // null is ignored
    void setupNeutral(bool mute);

    // Fixed set-ups: store the settings given, output gain 1, and design even when nothing changed.
    void setupEQ(T sampleRate, T frequencyHz, T gainDB, T q);
    void setupLS(T sampleRate, T frequencyHz, T gainDB, T slope);
    void setupHS(T sampleRate, T frequencyHz, T gainDB, T slope);
    void setupLP(T sampleRate, T frequencyHz, T q = T(0.5f));
    void setupHP(T sampleRate, T frequencyHz, T q = T(0.5f));
    void setupBP(T sampleRate, T frequencyHz, T q);
    void setupLSm(T sampleRate, T frequencyHz, T gainDB, T slope = T(0.5f));
    void setupHSm(T sampleRate, T frequencyHz, T gainDB, T slope = T(0.5f));
    void setupLPGain(T sampleRate, T frequencyHz, T gainDB, T q);
    void setupHPGain(T sampleRate, T frequencyHz, T gainDB, T q);

    // Per-sample steps for channel 0 or 1.
    T processBiquad(T x, int channel);
    T processSample(T x, int channel) { return processBiquad(x, channel); } // the same biquad step
    T processFirstOrder(T x, int channel);
    T processComplement(T x, int channel);
    void reset();

    // Settings (owners read them directly, for example to fill an editor).
    T m_sampleRate;
    T m_frequency;      // after a design within [0, 0.49 x m_sampleRate]
    T m_q;              // after a design never below 0.05
    T m_slope;          // shelf slope; after a shelf design within [0.5, 1.9]
    T m_bandGainDB;
    T m_gain;           // linear output gain, folded into the numerators
    T m_complementGain; // K of types 10 and 11
    std::int32_t m_type;

    // Derived values: first-order section (c0 + c1 z^-1) / (1 - p z^-1) and the normalised biquad.
    T m_foPole;
    T m_foB0;
    T m_foB1;
    T m_b0, m_b1, m_b2;
    T m_a1, m_a2;

    // Run state per channel; the first-order section shares x1 and y1 with the biquad.
    T m_y2[2];
    T m_y1[2];
    T m_x2[2];
    T m_x1[2];

private:
    void design();
    void setupFixed(int type, T sampleRate, T frequencyHz, T bandGainDB, T qAndSlope);
};

template <typename T, int N>
inline T kwxcGenfilter<T, N>::processBiquad(T x, int c)
{
    // The feed-forward and feedback terms of each delay are paired, so that a section whose numerator equals
    // its denominator returns its input bit for bit.
    T y = m_b0 * x + (m_b1 * m_x1[c] - m_a1 * m_y1[c]) + (m_b2 * m_x2[c] - m_a2 * m_y2[c]);
    y = kwxFlushDenormal(y);
    m_x2[c] = m_x1[c];
    m_x1[c] = x;
    m_y2[c] = m_y1[c];
    m_y1[c] = y;
    return y;
}

template <typename T, int N>
inline T kwxcGenfilter<T, N>::processFirstOrder(T x, int c)
{
    // Paired like the biquad: a section whose pole and zero coincide returns its input bit for bit.
    T y = m_foB0 * x + (m_foB1 * m_x1[c] + m_foPole * m_y1[c]);
    y = kwxFlushDenormal(y);
    m_y1[c] = y;
    m_x1[c] = x;
    return y;
}

template <typename T, int N>
inline T kwxcGenfilter<T, N>::processComplement(T x, int c)
{
    const T f = processFirstOrder(x, c);
    return f + m_complementGain * (x - f);
}
