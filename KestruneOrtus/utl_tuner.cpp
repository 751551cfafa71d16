// The tuner of the rack: passes the audio through untouched (or silenced) and, while its panel exists, measures
// the pitch of channel 0 against a 96-note table. Created by the catalogue; OnProcess on the audio thread.
#include "utl_tuner.h"
#include "utl_tuner_gui.h"

#include "kwxByteCursor/kwxByteCursor.h"
#include "kwxLog/kwxLog.h"
#include "kwxDspBase/kwxCrackers.h"
#include "kwxDspBase/kwxSampleGuard.h"
#include "kwxModeling/kwxcFilterRecovery.h"
#include "kwxcGenericNative.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <numbers>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

const char* const kSource = "KestruneOrtus/utl_tuner";

constexpr const char* kStepFormats[12] = {"A %d",  "A# %d", "B %d",  "C %d",  "C# %d", "D %d",
                                          "D# %d", "E %d",  "F %d",  "F# %d", "G %d",  "G# %d"};

// The filter chain: a low pass and a high pass shape what is analysed, the band pass follows the fundamental.
constexpr float kLowPassHz = 600.0f;
constexpr float kHighPassHz = 35.0f;
constexpr float kShapingQ = 0.7f;
constexpr float kBandPassQ = 5.0f;
constexpr float kBandPassStartHz = 10.0f; // until the first block analysis moves it
constexpr float kStartFrequencyHz = 80.0f;

// The tracker accepts smoothed frequencies in this range; the band pass moves only above the lower bound.
constexpr double kLowestHz = 35.0;
constexpr double kHighestHz = 800.0;

// A candidate bin must stand this far above the bin at half its index; at most three searches follow the first.
constexpr double kSubOctaveRatio = 16.0;
constexpr int kLastAttempt = 3;

// r^v by repeated squaring, so every entry is a short product of exact powers.
double integerPower(double r, int v)
{
    double result = 1.0;
    while (v > 0) {
        if (v & 1)
            result *= r;
        r *= r;
        v >>= 1;
    }
    return result;
}

// The peak clarity as the getter hands it out: never a denormal or a non-finite value.
template <class T>
T sanitisedClarity(T value)
{
    if (!std::isfinite(value))
        return T(0.5);
    return std::fpclassify(static_cast<float>(value)) == FP_SUBNORMAL || std::fpclassify(value) == FP_SUBNORMAL
               ? T(0)
               : value;
}

} // namespace

bool writeUtlTunerParameters(const UtlTunerParameters& r, std::uint8_t* pBytes, std::size_t size)
{
    if (pBytes == nullptr || size < UtlTunerParameters::STORED_SIZE)
        return false;
    kwxByteWriter w(pBytes, UtlTunerParameters::STORED_SIZE);
    return w.writeDouble(r.referenceA) && w.writeInt32(r.silence) && w.writeBytes(r.reserved, sizeof r.reserved);
}

bool readUtlTunerParameters(const std::uint8_t* pBytes, std::size_t size, UtlTunerParameters* pRecord)
{
    if (pBytes == nullptr || pRecord == nullptr || size < UtlTunerParameters::STORED_SIZE)
        return false;
    kwxByteReader rd(pBytes, UtlTunerParameters::STORED_SIZE);
    UtlTunerParameters r;
    if (!(rd.readDouble(r.referenceA) && rd.readInt32(r.silence) && rd.readBytes(r.reserved, sizeof r.reserved)))
        return false;
    *pRecord = r;
    return true;
}

void buildTunerNoteTable(double referenceA, NoteEntry* pTable)
{
    std::memset(static_cast<void*>(pTable), 0, sizeof(NoteEntry) * UTL_TUNER_NOTE_COUNT);
    const double r = std::pow(2.0, 1.0 / 12.0);
    const double base = referenceA * 0.0625;
    for (int octave = 0; octave < 8; ++octave) {
        for (int step = 0; step < 12; ++step) {
            NoteEntry& e = pTable[12 * octave + step];
            e.frequencyHz = base * integerPower(r, 12 * octave + step);
            std::snprintf(e.name, sizeof e.name, kStepFormats[step], octave);
        }
    }
}

int findNearestNote(const NoteEntry* pTable, double s)
{
    int k = 0;
    while (k < UTL_TUNER_NOTE_COUNT && !(s <= pTable[k].frequencyHz))
        ++k;
    if (k == UTL_TUNER_NOTE_COUNT)
        return -1;
    int chosen = k;
    if (k > 0 && !(std::fabs(pTable[k].frequencyHz - s) < std::fabs(pTable[k - 1].frequencyHz - s)))
        chosen = k - 1;
    // A table built from an infinite or huge reference holds no frequency to measure against.
    const double f = pTable[chosen].frequencyHz;
    return std::isfinite(f) && f > 0.0 ? chosen : -1;
}

double centsBetween(double s, double f)
{
    if (s == f)
        return 0.0;
    const double d = 1200.0 * std::log(std::max(s, f) / std::min(s, f)) / std::numbers::ln2;
    return s > f ? d : -d;
}

template <class T, int N>
utl_tuner<T, N>::utl_tuner(Vo_miscNativeAccess* pEngine) : kwxcModuleCore<T, N>(pEngine)
{
    this->pCheckGuardBytes00 = &m_guard0;
    this->pCheckGuardBytes01 = &m_guard1;
    this->pCheckGuardBytes02 = &m_guard2;
    this->pCheckGuardBytes03 = &m_guard3;
    allocateAnalysis();
}

template <class T, int N>
utl_tuner<T, N>::~utl_tuner() = default;

// Everything the analysis needs exists from here on: preparing and processing allocate nothing. Without it the
// module stays safe to run and simply measures nothing.
template <class T, int N>
void utl_tuner<T, N>::allocateAnalysis()
{
    bool bOk = m_analysisBuffer.grow(kBufferCapacity) && m_spectrum.grow(kBufferCapacity);
    if (bOk) {
        try {
            m_pFFT = std::make_unique<FFTReal<T>>(kBlockSize);
        } catch (const std::bad_alloc&) {
            bOk = false;
        }
    }
    if (bOk) {
        m_pWindow.reset(new (std::nothrow) T[kBlockSize]);
        bOk = m_pWindow != nullptr;
    }
    if (!bOk) {
        KWX_LOG(KWX_LOG_ERROR, "utl_tuner: no memory for the pitch analysis; the tuner passes the audio through");
        return;
    }
    // Symmetric Hann: w[0] = w[16383] = 0.
    for (int k = 0; k < kBlockSize; ++k)
        m_pWindow[k] = static_cast<T>(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * k / double(kBlockSize - 1)));
    m_bAnalysisReady = true;
}

template <class T, int N>
void utl_tuner<T, N>::OnPrepare()
{
    kwxScopeTrace scope(kSource, __LINE__,
                        N == 0 ? "utl_tuner<float, 0>::OnPrepare" : "utl_tuner<double, 1>::OnPrepare");
    buildTunerNoteTable(m_params.referenceA, m_noteTable);
    m_iCollected = 0;
    m_coarseFrequency = T(kBandPassStartHz);
    m_sampleClock = 0.0;
    m_lastCrossing = -1.0;
    m_lastBandPassed = T(1);
    m_smoothedFrequency = T(kStartFrequencyHz);
    const T fs = static_cast<T>(this->getProcessingSampleRate());
    m_bandPass.setupBP(fs, m_coarseFrequency, T(kBandPassQ));
    m_lowPass.setupLP(fs, T(kLowPassHz), T(kShapingQ));
    m_highPass.setupHP(fs, T(kHighPassHz), T(kShapingQ));
    // The histories carry over, but not a NaN or infinity that once reached them: it would stay for good.
    for (kwxcGenfilter<T, N>* f : {&m_bandPass, &m_lowPass, &m_highPass})
        kwxClearNonFiniteHistory(*f);
    this->setStockParameterBool(UTL_TUNER_SILENCE, m_params.silence == KWX_ON_FLAG);
}

template <class T, int N>
kwxModulePanel* utl_tuner<T, N>::createGUI(wxWindow* pParent, const wxPoint& position)
{
    if (pParent == nullptr)
        return nullptr; // no window to show it in
    return new utl_tuner_gui(pParent, this, this->getEngine(), position);
}

// Channel 0 feeds the measurement; no channel is changed unless the silence switch is on. Without a panel
// nothing runs at all, the silence switch included.
template <class T, int N>
void utl_tuner<T, N>::OnProcess(kwxcAlignedBuffer<T>* pChannels, int iFrames, int iChannels)
{
    kwxZeroNonFiniteChannels(pChannels, iFrames, iChannels);
    if (this->m_pGUI.load(std::memory_order_relaxed) == nullptr)
        return;
    if (pChannels == nullptr || iFrames < 1)
        return;
    const int channels = std::min(iChannels, 2);
    for (int c = 0; c < channels; ++c) {
        T* p = pChannels[c].data();
        if (p == nullptr)
            continue;
        if (c == 0)
            measureChannel(p, iFrames);
        if (m_bSilence)
            std::fill(p, p + iFrames, T(0));
    }
}

// Per sample: low pass, high pass, collection, band pass, period tracker. The samples run through the chain on
// local copies of the filters, in runs that end where a block analysis falls due; the sample that completes a
// block is band-passed after the analysis, with the centre it sets. The filtered values are never written back.
template <class T, int N>
void utl_tuner<T, N>::measureChannel(const T* x, int iFrames)
{
    if (!m_bAnalysisReady) {
        for (int i = 0; i < iFrames; ++i)
            trackPeriod(m_bandPass.processBiquad(m_highPass.processBiquad(m_lowPass.processBiquad(x[i], 0), 0), 0));
        return;
    }
    while (iFrames > 0) {
        const int n = std::min(iFrames, kBlockSize - m_iCollected);
        const bool bCompletes = m_iCollected + n == kBlockSize;
        const int run = bCompletes ? n - 1 : n;
        runChain(x, m_analysisBuffer.data() + m_iCollected, run);
        m_iCollected += run;
        if (bCompletes) {
            const T y = m_highPass.processBiquad(m_lowPass.processBiquad(x[run], 0), 0);
            m_analysisBuffer[m_iCollected++] = y;
            analyseBlock();
            trackPeriod(m_bandPass.processBiquad(y, 0));
        }
        x += n;
        iFrames -= n;
    }
}

// n samples through the three filters and the tracker; the shaped samples are appended at y.
template <class T, int N>
void utl_tuner<T, N>::runChain(const T* x, T* y, int n)
{
    kwxcGenfilter<T, N> lowPass = m_lowPass;
    kwxcGenfilter<T, N> highPass = m_highPass;
    kwxcGenfilter<T, N> bandPass = m_bandPass;
    T previous = m_lastBandPassed;
    double clock = m_sampleClock;
    for (int i = 0; i < n; ++i) {
        const T shaped = highPass.processBiquad(lowPass.processBiquad(x[i], 0), 0);
        y[i] = shaped;
        const T v = bandPass.processBiquad(shaped, 0);
        if (previous < T(0) && v > T(0))
            registerCrossing(clock, previous, v);
        previous = v;
        clock += 1.0;
    }
    m_lowPass = lowPass;
    m_highPass = highPass;
    m_bandPass = bandPass;
    m_lastBandPassed = previous;
    m_sampleClock = clock;
}

template <class T, int N>
void utl_tuner<T, N>::trackPeriod(T v)
{
    if (m_lastBandPassed < T(0) && v > T(0))
        registerCrossing(m_sampleClock, m_lastBandPassed, v);
    m_lastBandPassed = v;
    m_sampleClock += 1.0;
}

// A rising zero crossing (strictly through 0) between the samples p at clock - 1 and v at clock, placed by
// linear interpolation; the frequency of each period is smoothed, and an accepted value sets note and deviation.
template <class T, int N>
void utl_tuner<T, N>::registerCrossing(double clock, T p, T v)
{
    const double position = clock + double(-p) / (double(v) - double(p));
    if (m_lastCrossing >= 0.0) {
        const double period = std::max(position - m_lastCrossing, 1.0);
        const T raw = static_cast<T>(double(this->getProcessingSampleRate()) / period);
        // The weights are the single-precision 0.1 and 0.9 in both precisions.
        const T s = T(0.1f) * raw + T(0.9f) * m_smoothedFrequency;
        if (double(s) >= kLowestHz && double(s) <= kHighestHz)
            acceptFrequency(s);
    }
    m_lastCrossing = position;
}

template <class T, int N>
void utl_tuner<T, N>::acceptFrequency(T s)
{
    m_smoothedFrequency = s;
    m_iNoteIndex = findNearestNote(m_noteTable, double(s));
    // Without a note there is nothing to deviate from.
    m_cents = m_iNoteIndex < 0 ? T(0) : static_cast<T>(centsBetween(double(s), m_noteTable[m_iNoteIndex].frequencyHz));
}

// Once per 16384 samples: the fundamental's bin in the weighted spectrum moves the band pass onto it.
template <class T, int N>
void utl_tuner<T, N>::analyseBlock()
{
    windowBlock();
    m_pFFT->do_fft(m_spectrum.data(), m_analysisBuffer.data());
    weighSpectrum();
    const int chosen = findFundamentalBin();
    const double coarseHz = double(chosen) * double(this->getProcessingSampleRate()) / double(kBlockSize);
    m_coarseFrequency = static_cast<T>(coarseHz);
    measureClarity(chosen);
    retuneBandPass(coarseHz);
    m_iCollected = 0;
}

template <class T, int N>
void utl_tuner<T, N>::windowBlock()
{
    T* x = m_analysisBuffer.data();
    const T* w = m_pWindow.get();
    for (int k = 0; k < kBlockSize; ++k)
        x[k] *= w[k];
}

// The transform is out of place, so the collected samples are free: they take the plain magnitudes |X[j]|,
// the spectrum keeps Re X[0] with its sign and takes M[j] = |X[j]| / j, j = 1 .. 8191.
template <class T, int N>
void utl_tuner<T, N>::weighSpectrum()
{
    constexpr int half = kBlockSize / 2;
    T* f = m_spectrum.data();
    T* magnitude = m_analysisBuffer.data();
    magnitude[0] = std::fabs(f[0]);
    int j = 1;
#if defined(__SSE2__)
    // The vector square roots and divisions round as the scalar ones do; the scalar std::sqrt is kept from
    // vectorising by its error reporting.
    if constexpr (std::is_same_v<T, double>) {
        for (; j + 2 <= half; j += 2) {
            const __m128d re = _mm_loadu_pd(f + j);
            const __m128d im = _mm_loadu_pd(f + half + j);
            const __m128d a = _mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(re, re), _mm_mul_pd(im, im)));
            _mm_storeu_pd(magnitude + j, a);
            _mm_storeu_pd(f + j, _mm_div_pd(a, _mm_set_pd(double(j + 1), double(j))));
        }
    } else {
        for (; j + 4 <= half; j += 4) {
            const __m128 re = _mm_loadu_ps(f + j);
            const __m128 im = _mm_loadu_ps(f + half + j);
            const __m128 a = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(re, re), _mm_mul_ps(im, im)));
            _mm_storeu_ps(magnitude + j, a);
            _mm_storeu_ps(f + j, _mm_div_ps(a, _mm_cvtepi32_ps(_mm_set_epi32(j + 3, j + 2, j + 1, j))));
        }
    }
#endif
    for (; j < half; ++j) {
        const T a = std::sqrt(f[j] * f[j] + f[half + j] * f[half + j]);
        magnitude[j] = a;
        f[j] = a / T(j);
    }
}

// The strongest weighted bin, unless the bin at half its index is more than a sixteenth of it: then the search
// goes on below three quarters of the candidate, at most three times, after which the first candidate stands.
template <class T, int N>
int utl_tuner<T, N>::findFundamentalBin() const
{
    int limit = kBlockSize / 2;
    T value = T(0);
    int g = strongestBinBelow(limit, &value);
    const int first = g;
    for (int attempt = 0;; ++attempt) {
        if (passesSubOctaveCheck(g, value))
            return g;
        if (attempt == kLastAttempt)
            return first;
        limit = (3 * g) / 4;
        if (limit > 1) {
            g = strongestBinBelow(limit, &value);
        } else {
            g = 0;
            value = T(0);
        }
    }
}

// The lowest index 1 <= j < limit with the largest weighted magnitude; 0 with value 0 when none is above 0.
template <class T, int N>
int utl_tuner<T, N>::strongestBinBelow(int limit, T* pValue) const
{
    const T* m = m_spectrum.data();
    int g = 0;
    T best = T(0);
    for (int j = 1; j < limit; ++j) {
        if (m[j] > best) {
            best = m[j];
            g = j;
        }
    }
    *pValue = best;
    return g;
}

// Entry 0 of the weighted spectrum is the signed DC term.
template <class T, int N>
bool utl_tuner<T, N>::passesSubOctaveCheck(int g, T value) const
{
    return value > T(kSubOctaveRatio) * m_spectrum[g / 2];
}

// ln(A / B + 1) of the plain magnitudes at the chosen bin and at half its index.
template <class T, int N>
void utl_tuner<T, N>::measureClarity(int chosen)
{
    const T a = m_analysisBuffer[chosen];
    const T b = m_analysisBuffer[chosen / 2];
    m_peakClarity = a > T(0) && b > T(0) ? static_cast<T>(std::log(double(a) / double(b) + 1.0)) : T(0);
}

// Only a coarse frequency above 35 Hz moves the band pass; the filter keeps its state.
template <class T, int N>
void utl_tuner<T, N>::retuneBandPass(double coarseHz)
{
    if (coarseHz > kLowestHz)
        m_bandPass.setFrequency(static_cast<T>(coarseHz));
}

template <class T, int N>
void utl_tuner<T, N>::loadDefaults()
{
    m_params.referenceA = 440.0;
    m_params.silence = 0;
}

// Payloads up to four bytes longer than the block are taken; the module reads its own 44 bytes of them.
template <class T, int N>
bool utl_tuner<T, N>::acceptsPresetSize(int iPayloadSize)
{
    return iPayloadSize <= static_cast<int>(UtlTunerParameters::STORED_SIZE) + 4;
}

template <class T, int N>
int utl_tuner<T, N>::OnSetStockParameter(int id, float fValue, int iValue, bool bValue)
{
    switch (id) {
    case UTL_TUNER_SILENCE: setSilence(bValue); return 1;
    case UTL_TUNER_NOISE: return 1;
    case UTL_TUNER_REFERENCE_A:
        m_params.referenceA = double(fValue);
        buildTunerNoteTable(m_params.referenceA, m_noteTable);
        return 1;
    case UTL_TUNER_NAME_INDEX: m_iNameIndex = iValue; return 1;
    default: return 0;
    }
}

template <class T, int N>
int utl_tuner<T, N>::OnGetStockParameter(int id, float& fValue, int& iValue, bool& bValue)
{
    switch (id) {
    case UTL_TUNER_SILENCE: bValue = m_params.silence == KWX_ON_FLAG; return 1;
    case UTL_TUNER_NOISE: bValue = false; return 1;
    case UTL_TUNER_REFERENCE_A: fValue = static_cast<float>(m_params.referenceA); return 1;
    case UTL_TUNER_CENTS: fValue = static_cast<float>(m_cents); return 1;
    case UTL_TUNER_NOTE_INDEX: iValue = m_iNoteIndex; return 1;
    case UTL_TUNER_CLARITY:
        m_peakClarity = sanitisedClarity(m_peakClarity);
        fValue = static_cast<float>(m_peakClarity);
        return 1;
    default: return 0;
    }
}

// One name per index set through id 251: the query consumes the index.
template <class T, int N>
int utl_tuner<T, N>::OnGetStockParameterString(int id, wxString& out)
{
    if (id != UTL_TUNER_NOTE_NAME)
        return 0;
    out.clear();
    if (m_iNameIndex >= 0 && m_iNameIndex < UTL_TUNER_NOTE_COUNT)
        out = wxString::FromAscii(m_noteTable[m_iNameIndex].name);
    m_iNameIndex = -1;
    return 1;
}

template <class T, int N>
void utl_tuner<T, N>::setSilence(bool bOn)
{
    m_params.silence = bOn ? KWX_ON_FLAG : 0;
    m_bSilence = bOn;
}

template class utl_tuner<float, 0>;
template class utl_tuner<double, 1>;

void utl_tuner_register(std::vector<MODULE_CORE_INFO*>& cores)
{
    REGISTER_CORE(cores, "utl_tuner", utl_tuner, KWX_CATEGORY_TOOLS);
}
