// One filter block: a biquad and a first-order companion section designed together from one set of settings.
// The biquads are the RBJ audio-EQ-cookbook filters; the clamps, the angular factor 6.283 (not 2 pi) and the
// first-order companions are this system's own. Constants are single-precision values in both instantiations;
// the design runs in double precision and stores its results in T.
#include "kwxcGenfilter.h"

#include <cmath>
#include <limits>

namespace {

constexpr double kAngularFactor = 6.283f;
constexpr double kFrequencyCap = 0.49f;
constexpr double kQFloor = 0.05f;
constexpr double kShelfLow = 0.5f;
constexpr double kShelfHigh = 1.9f;
constexpr double kBandGainLimit = 1000.0f;
constexpr double kLowPassZeroSum = 1.12f;
constexpr double kLowPassZero = 0.12f;

// A level in dB whose linear gain or its inverse leaves the single-precision range (beyond about 768 dB), or
// NaN, counts as 0 dB in both instantiations alike, as a band gain outside +-1000 dB does for A.
bool fitsSinglePrecision(double dB)
{
    static const double limitDB =
        static_cast<double>(8.656f) * std::log(static_cast<double>(std::numeric_limits<float>::max()));
    return std::fabs(dB) <= limitDB;
}
double withinSinglePrecision(double dB)
{
    return fitsSinglePrecision(dB) ? dB : 0.0;
}

double defaultFrequency(int type)
{
    switch (type) {
    case GENFILTER_PEAKING:
        return 600.0;
    case GENFILTER_LOWSHELF:
    case GENFILTER_LOWSHELF_M:
        return 160.0;
    case GENFILTER_HIGHSHELF:
    case GENFILTER_HIGHSHELF_M:
        return 12000.0;
    default:
        return 1000.0;
    }
}

bool isShelfLimited(int type)
{
    return type == GENFILTER_LOWSHELF || type == GENFILTER_HIGHSHELF || type == GENFILTER_LOWSHELF_M ||
           type == GENFILTER_HIGHSHELF_M || type == GENFILTER_LOWPASS_GAIN || type == GENFILTER_HIGHPASS_GAIN;
}

double limitShelf(double v)
{
    if (v >= kShelfHigh)
        v = kShelfHigh;
    if (v < kShelfLow)
        v = kShelfLow;
    return v;
}

// The intermediate values of one design.
struct DesignPoint {
    double fs, f, g, G, A, w, sn, cs, alpha, beta;
};

struct Biquad {
    double b0, b1, b2, a0, a1, a2;
};

struct FirstOrder {
    double pole, c0, c1;
};

// Step 10, biquad part: the cookbook section of each type (a false return: no design for this code).
bool cookbookBiquad(int type, const DesignPoint& d, Biquad& q)
{
    const double A = d.A, cs = d.cs, alpha = d.alpha, bs = d.beta * d.sn;
    switch (type) {
    case GENFILTER_PEAKING:
        q = {1 + alpha * A, -2 * cs, 1 - alpha * A, 1 + alpha / A, -2 * cs, 1 - alpha / A};
        return true;
    case GENFILTER_LOWSHELF:
    case GENFILTER_LOWSHELF_M:
        q = {A * ((A + 1) - (A - 1) * cs + bs), 2 * A * ((A - 1) - (A + 1) * cs), A * ((A + 1) - (A - 1) * cs - bs),
             (A + 1) + (A - 1) * cs + bs, -2 * ((A - 1) + (A + 1) * cs), (A + 1) + (A - 1) * cs - bs};
        return true;
    case GENFILTER_HIGHSHELF:
    case GENFILTER_HIGHSHELF_M:
        q = {A * ((A + 1) + (A - 1) * cs + bs), -2 * A * ((A - 1) + (A + 1) * cs), A * ((A + 1) + (A - 1) * cs - bs),
             (A + 1) - (A - 1) * cs + bs, 2 * ((A - 1) - (A + 1) * cs), (A + 1) - (A - 1) * cs - bs};
        return true;
    case GENFILTER_LOWPASS:
    case GENFILTER_LOWPASS_GAIN:
        q = {(1 - cs) / 2, 1 - cs, (1 - cs) / 2, 1 + alpha, -2 * cs, 1 - alpha};
        return true;
    case GENFILTER_HIGHPASS:
    case GENFILTER_HIGHPASS_GAIN:
        q = {(1 + cs) / 2, -(1 + cs), (1 + cs) / 2, 1 + alpha, -2 * cs, 1 - alpha};
        return true;
    case GENFILTER_NOTCH:
        q = {1, -2 * cs, 1, 1 + alpha, -2 * cs, 1 - alpha};
        return true;
    case GENFILTER_BANDPASS:
        q = {alpha, 0, -alpha, 1 + alpha, -2 * cs, 1 - alpha};
        return true;
    default:
        return false;
    }
}

double cornerPole(double corner, double fs)
{
    return std::exp(-kAngularFactor * corner / fs);
}

// A shelf companion: pole at corner f1, zero at corner f2, scaled to the gain `scale` at DC. With both corners at
// 0 Hz (z = 1) the ratio (1 - p) / |z - 1| is 0/0: the section is then its gain above the corners, highGain.
FirstOrder shelfSection(double f1, double f2, double scale, double highGain, const DesignPoint& d)
{
    const double p = cornerPole(f1, d.fs);
    const double z = cornerPole(f2, d.fs);
    if (!(std::fabs(z - 1) > 0))
        return {0, highGain, 0};
    const double c0 = scale * (1 - p) / std::fabs(z - 1);
    return {p, c0, -c0 * z};
}

// Step 10, first-order part. The identity section of peaking, notch and band pass does not carry G. The
// shelves' multipliers take the band gain itself, within the single-precision range of their gains.
FirstOrder companionSection(int type, const DesignPoint& d)
{
    const double f = d.f, g = withinSinglePrecision(d.g), G = d.G;
    switch (type) {
    case GENFILTER_LOWSHELF:
    case GENFILTER_HIGHSHELF: {
        const double m = kwxDBToGain<double>(type == GENFILTER_LOWSHELF ? -g : g);
        const double f1 = g < 0 ? f * m : f;
        const double f2 = g < 0 ? f : f / m;
        return type == GENFILTER_LOWSHELF ? shelfSection(f1, f2, G / m, G, d) : shelfSection(f1, f2, G, G * m, d);
    }
    case GENFILTER_LOWSHELF_M: {
        const double m = kwxDBToGain<double>(-g / 2);
        return shelfSection(f * m, f / m, G / (m * m), G, d);
    }
    case GENFILTER_HIGHSHELF_M: {
        const double m = kwxDBToGain<double>(g / 2);
        return shelfSection(f * m, f / m, G, G * m * m, d);
    }
    case GENFILTER_LOWPASS:
    case GENFILTER_LOWPASS_GAIN: {
        const double p = std::exp(-d.w);
        const double c0 = G * (1 - p) / kLowPassZeroSum;
        return {p, c0, kLowPassZero * c0};
    }
    case GENFILTER_HIGHPASS:
    case GENFILTER_HIGHPASS_GAIN: {
        const double p = std::exp(-d.w);
        const double c0 = G * (1 + p) / 2;
        return {p, c0, -c0};
    }
    default:
        return {0, 1, 0};
    }
}

} // namespace

bool readGenfilterParameters(kwxByteReader& reader, GenfilterParameters& record)
{
    if (reader.remaining() < GENFILTER_PARAMETERS_BYTES) {
        reader.skip(GENFILTER_PARAMETERS_BYTES); // marks the cursor failed
        return false;
    }
    GenfilterParameters read;
    reader.readFloat(read.frequencyHz);
    reader.readFloat(read.bandGainDB);
    reader.readFloat(read.q);
    reader.readFloat(read.outputGainDB);
    reader.readInt32(read.type);
    reader.readBytes(read.reserved, sizeof read.reserved);
    record = read;
    return !reader.failed();
}

bool writeGenfilterParameters(kwxByteWriter& writer, const GenfilterParameters& record)
{
    if (writer.remaining() < GENFILTER_PARAMETERS_BYTES) {
        writer.writeBytes(nullptr, GENFILTER_PARAMETERS_BYTES); // marks the cursor failed
        return false;
    }
    writer.writeFloat(record.frequencyHz);
    writer.writeFloat(record.bandGainDB);
    writer.writeFloat(record.q);
    writer.writeFloat(record.outputGainDB);
    writer.writeInt32(record.type);
    writer.writeBytes(record.reserved, sizeof record.reserved);
    return !writer.failed();
}

template <typename T, int N>
kwxcGenfilter<T, N>::kwxcGenfilter() : kwxcGenfilter(GENFILTER_PEAKING, T(44100))
{
}

template <typename T, int N>
kwxcGenfilter<T, N>::kwxcGenfilter(int type, T sampleRate)
    : m_sampleRate(sampleRate), m_frequency(static_cast<T>(defaultFrequency(type))), m_q(1), m_slope(1),
      m_bandGainDB(0), m_gain(1), m_complementGain(0), m_type(type), m_foPole(0), m_foB0(1), m_foB1(0),
      m_b0(1), m_b1(0), m_b2(0), m_a1(0), m_a2(0)
{
    reset();
    design();
}

template <typename T, int N>
void kwxcGenfilter<T, N>::setType(int type)
{
    if (type == m_type)
        return;
    m_type = type;
    design();
}

template <typename T, int N>
void kwxcGenfilter<T, N>::setFrequency(T frequencyHz)
{
    if (frequencyHz == m_frequency)
        return;
    m_frequency = frequencyHz;
    design();
}

template <typename T, int N>
void kwxcGenfilter<T, N>::setQ(T q)
{
    if (q == m_q)
        return;
    m_q = q;
    m_slope = q;
    design();
}

template <typename T, int N>
void kwxcGenfilter<T, N>::setSampleRate(T sampleRate)
{
    if (sampleRate == m_sampleRate)
        return;
    m_sampleRate = sampleRate;
    design();
}

template <typename T, int N>
void kwxcGenfilter<T, N>::setGain(T gain)
{
    if (gain == m_gain)
        return;
    m_gain = gain;
    design();
}

template <typename T, int N>
void kwxcGenfilter<T, N>::setGainDB(T gainDB)
{
    setGain(kwxDBToGain<T>(gainDB));
}

template <typename T, int N>
void kwxcGenfilter<T, N>::setBandGainDB(T bandGainDB)
{
    if (bandGainDB == m_bandGainDB)
        return;
    m_bandGainDB = bandGainDB;
    design();
}

template <typename T, int N>
void kwxcGenfilter<T, N>::setupFromParameters(const GenfilterParameters& record)
{
    if (record.type == GENFILTER_NEUTRAL) {
        setupNeutral(false);
        return;
    }
    m_bandGainDB = sanitizeNumber(record.bandGainDB);
    m_frequency = sanitizeNumber(record.frequencyHz);
    const float outputGainDB = sanitizeNumber(record.outputGainDB);
    m_gain = outputGainDB > 0.0f && !fitsSinglePrecision(outputGainDB) ? T(1) : kwxDBToGain<T>(outputGainDB);
    m_q = sanitizeNumber(record.q);
    m_slope = m_q;
    m_type = record.type;
    design();
}

template <typename T, int N>
void kwxcGenfilter<T, N>::setupFromParameters(const GenfilterParameters* pRecord)
{
    if (pRecord != nullptr)
        setupFromParameters(*pRecord);
}

template <typename T, int N>
void kwxcGenfilter<T, N>::setupNeutral(bool mute)
{
    m_frequency = 1000;
    m_bandGainDB = 0;
    m_gain = mute ? T(0) : T(1);
    m_q = T(0.5f);
    m_slope = T(0.5f);
    m_type = GENFILTER_LOWSHELF;
    m_sampleRate = 44100;
    design();
}

template <typename T, int N>
void kwxcGenfilter<T, N>::setupFixed(int type, T sampleRate, T frequencyHz, T bandGainDB, T qAndSlope)
{
    m_type = type;
    m_sampleRate = sampleRate;
    m_frequency = frequencyHz;
    m_bandGainDB = bandGainDB;
    m_q = qAndSlope;
    m_slope = qAndSlope;
    m_gain = 1;
    design();
}

template <typename T, int N>
void kwxcGenfilter<T, N>::setupEQ(T sampleRate, T frequencyHz, T gainDB, T q)
{
    setupFixed(GENFILTER_PEAKING, sampleRate, frequencyHz, gainDB, q);
}

template <typename T, int N>
void kwxcGenfilter<T, N>::setupLS(T sampleRate, T frequencyHz, T gainDB, T slope)
{
    setupFixed(GENFILTER_LOWSHELF, sampleRate, frequencyHz, gainDB, slope);
}

template <typename T, int N>
void kwxcGenfilter<T, N>::setupHS(T sampleRate, T frequencyHz, T gainDB, T slope)
{
    setupFixed(GENFILTER_HIGHSHELF, sampleRate, frequencyHz, gainDB, slope);
}

template <typename T, int N>
void kwxcGenfilter<T, N>::setupLP(T sampleRate, T frequencyHz, T q)
{
    setupFixed(GENFILTER_LOWPASS, sampleRate, frequencyHz, 0, q);
}

template <typename T, int N>
void kwxcGenfilter<T, N>::setupHP(T sampleRate, T frequencyHz, T q)
{
    setupFixed(GENFILTER_HIGHPASS, sampleRate, frequencyHz, 0, q);
}

template <typename T, int N>
void kwxcGenfilter<T, N>::setupBP(T sampleRate, T frequencyHz, T q)
{
    setupFixed(GENFILTER_BANDPASS, sampleRate, frequencyHz, 0, q);
}

template <typename T, int N>
void kwxcGenfilter<T, N>::setupLSm(T sampleRate, T frequencyHz, T gainDB, T slope)
{
    setupFixed(GENFILTER_LOWSHELF_M, sampleRate, frequencyHz, gainDB, slope);
}

template <typename T, int N>
void kwxcGenfilter<T, N>::setupHSm(T sampleRate, T frequencyHz, T gainDB, T slope)
{
    setupFixed(GENFILTER_HIGHSHELF_M, sampleRate, frequencyHz, gainDB, slope);
}

template <typename T, int N>
void kwxcGenfilter<T, N>::setupLPGain(T sampleRate, T frequencyHz, T gainDB, T q)
{
    setupFixed(GENFILTER_LOWPASS_GAIN, sampleRate, frequencyHz, gainDB, q);
}

template <typename T, int N>
void kwxcGenfilter<T, N>::setupHPGain(T sampleRate, T frequencyHz, T gainDB, T q)
{
    setupFixed(GENFILTER_HIGHPASS_GAIN, sampleRate, frequencyHz, gainDB, q);
}

template <typename T, int N>
void kwxcGenfilter<T, N>::reset()
{
    for (int c = 0; c < 2; ++c) {
        m_y2[c] = 0;
        m_y1[c] = 0;
        m_x2[c] = 0;
        m_x1[c] = 0;
    }
}

// The design procedure: clamps, intermediate values, the type's sections, normalisation with the output gain.
template <typename T, int N>
void kwxcGenfilter<T, N>::design()
{
    // Without a usable sample rate there is nothing to design: settings and coefficients stay as they are, so a
    // later valid rate designs from the settings the owner gave.
    if (!(m_sampleRate > T(0)) || !std::isfinite(static_cast<double>(m_sampleRate)))
        return;
    if (m_q <= static_cast<T>(kQFloor))
        m_q = static_cast<T>(kQFloor);
    m_foB0 = 1;
    m_foB1 = 0;
    m_foPole = 0;
    const double fs = m_sampleRate;
    if (m_frequency >= static_cast<T>(kFrequencyCap * fs))
        m_frequency = static_cast<T>(kFrequencyCap * fs);
    // A negative frequency (a stored record may hold one) would put the poles outside the unit circle: it
    // designs at 0 Hz (stored), where a low pass holds its state (pole 1, no feed-forward).
    if (m_frequency < T(0))
        m_frequency = 0;

    double qd = m_q;
    if (isShelfLimited(m_type)) {
        qd = limitShelf(qd);
        m_slope = static_cast<T>(limitShelf(m_slope));
    }

    DesignPoint d{};
    d.fs = fs;
    d.f = m_frequency;
    d.g = m_bandGainDB;
    d.G = m_gain;
    const double gA = (d.g >= -kBandGainLimit && d.g <= kBandGainLimit) ? d.g : 0.0;
    d.A = std::sqrt(std::pow(10.0, gA / 20.0));
    d.w = kAngularFactor * d.f / fs;
    d.sn = std::sin(d.w);
    d.cs = std::cos(d.w);
    d.alpha = d.sn / (2 * qd);
    const double A = d.A;
    const double radicand = (A * A + 1) / static_cast<double>(m_slope) - (A - 1) * (A - 1);
    d.beta = radicand > 0 ? std::sqrt(radicand) : 0.0;

    Biquad q{};
    if (!cookbookBiquad(m_type, d, q))
        return;
    const FirstOrder fo = companionSection(m_type, d);
    m_foPole = static_cast<T>(fo.pole);
    m_foB0 = static_cast<T>(fo.c0);
    m_foB1 = static_cast<T>(fo.c1);
    if (m_type == GENFILTER_LOWPASS_GAIN || m_type == GENFILTER_HIGHPASS_GAIN)
        m_complementGain = static_cast<T>(kwxDBToGain<double>(withinSinglePrecision(d.g)) * d.G);

    m_b0 = static_cast<T>(q.b0 * d.G / q.a0);
    m_b1 = static_cast<T>(q.b1 * d.G / q.a0);
    m_b2 = static_cast<T>(q.b2 * d.G / q.a0);
    m_a1 = static_cast<T>(q.a1 / q.a0);
    m_a2 = static_cast<T>(q.a2 / q.a0);
}

template class kwxcGenfilter<float, 0>;
template class kwxcGenfilter<double, 1>;
