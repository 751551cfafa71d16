// The overdrive stomp box: a driven, high-passed signal limited by a diode curve and added to the input, then a
// fixed low pass, tone, bass and mid filters, dry/wet mix and volume. Created by the catalogue; audio thread.
#include "ped_screamer.h"
#include "ped_screamer_gui.h"

#include "kwxByteCursor/kwxByteCursor.h"
#include "kwxLog/kwxLog.h"
#include "kwxDspBase/kwxCrackers.h"
#include "kwxDspBase/kwxSampleGuard.h"
#include "kwxModeling/kwxcFilterRecovery.h"
#include "kwxcGenericNative.h"

#include <algorithm>
#include <cmath>

namespace {

const char* const kSource = "KestruneOrtus/ped_screamer";

constexpr float kFeedbackHighPassHz = 720.484f;
constexpr float kClipLowPassHz = 723.431f;
constexpr float kBassShelfHz = 190.0f;
constexpr float kMidPeakHz = 450.0f;
constexpr float kVolumeOffsetDB = 16.0f; // fixed cut, plus a quarter dB per unit of drive
constexpr float kDryFactor = 10.0f;      // the dry path's gain in the mix
// The controls' ranges (stock table and face), held where a stored value is turned into a gain.
constexpr float kDriveMax = 10.0f;
constexpr float kVolumeRangeDB = 32.0f;
constexpr float kMixMax = 100.0f;
constexpr float kShelfRangeDB = 8.0f; // the bass and mid knobs' 0..10

// The tone shelf's breakpoints, from p = 1 down to p = 0.
struct ToneBreakpoint {
    double position, frequencyHz, bandGainDB;
};
constexpr ToneBreakpoint kToneTable[] = {{1.0, 3200, 14},  {0.95, 700, 5},    {0.9, 387, 3},   {0.8, 224, 1.4},
                                         {0.65, 80, 0.25}, {0.5, 36, 0},      {0.35, 80, -0.25}, {0.2, 224, -1.4},
                                         {0.1, 387, -3},   {0.05, 700, -5},   {0.0, 3200, -14}};
constexpr int kToneCount = sizeof kToneTable / sizeof kToneTable[0];

// Knob 0..10 against the shelves' dB: 0 gives -8, 10 gives +8.
float knobToDB(float knob)
{
    return knob * 1.6f - 8.0f;
}
float dBToKnob(float dB)
{
    return (dB + 8.0f) / 1.6f;
}

} // namespace

bool writePedScreamerParameters(const PedScreamerParameters& r, std::uint8_t* pBytes, std::size_t size)
{
    if (pBytes == nullptr || size < PedScreamerParameters::STORED_SIZE)
        return false;
    kwxByteWriter w(pBytes, PedScreamerParameters::STORED_SIZE);
    return w.writeFloat(r.drive) && w.writeFloat(r.tone) && w.writeFloat(r.volumeDB) && w.writeInt32(r.germanium)
           && w.writeFloat(r.mix) && w.writeFloat(r.bassDB) && w.writeFloat(r.midDB)
           && w.writeBytes(r.reserved, sizeof r.reserved);
}

bool readPedScreamerParameters(const std::uint8_t* pBytes, std::size_t size, PedScreamerParameters* pRecord)
{
    if (pBytes == nullptr || pRecord == nullptr || size < PedScreamerParameters::STORED_SIZE)
        return false;
    kwxByteReader rd(pBytes, PedScreamerParameters::STORED_SIZE);
    PedScreamerParameters r;
    if (!(rd.readFloat(r.drive) && rd.readFloat(r.tone) && rd.readFloat(r.volumeDB) && rd.readInt32(r.germanium)
          && rd.readFloat(r.mix) && rd.readFloat(r.bassDB) && rd.readFloat(r.midDB)
          && rd.readBytes(r.reserved, sizeof r.reserved)))
        return false;
    *pRecord = r;
    return true;
}

// p = 0.5 +- 0.5 ln(1 + 2000 |d|) / ln 1001 with d = tone / 10 - 0.5: fast away from the centre.
double pedScreamerTonePosition(float tone)
{
    const double d = double(sanitizeNumber(tone)) * 0.1 - 0.5;
    const double s = d > 0 ? 1.0 : -1.0;
    return 0.5 + s * 0.5 * std::log(1.0 + 1000.0 * 2.0 * std::fabs(d)) / std::log(1001.0);
}

void pedScreamerToneShelf(double p, double* pFrequencyHz, double* pBandGainDB)
{
    if (!(p < 1.0)) {
        *pFrequencyHz = kToneTable[0].frequencyHz;
        *pBandGainDB = kToneTable[0].bandGainDB;
        return;
    }
    if (p <= 0.0) {
        *pFrequencyHz = kToneTable[kToneCount - 1].frequencyHz;
        *pBandGainDB = kToneTable[kToneCount - 1].bandGainDB;
        return;
    }
    int k = 1;
    while (k < kToneCount - 1 && kToneTable[k].position > p)
        ++k;
    const ToneBreakpoint& lo = kToneTable[k];
    const ToneBreakpoint& hi = kToneTable[k - 1];
    const double f = (p - lo.position) / (hi.position - lo.position);
    *pFrequencyHz = lo.frequencyHz + f * (hi.frequencyHz - lo.frequencyHz);
    *pBandGainDB = lo.bandGainDB + f * (hi.bandGainDB - lo.bandGainDB);
}

template <class T, int N>
ped_screamer<T, N>::ped_screamer(Vo_miscNativeAccess* pEngine) : kwxcModuleCore<T, N>(pEngine)
{
    loadDefaults();
    this->pCheckGuardBytes00 = &m_guard0;
    this->pCheckGuardBytes01 = &m_guard1;
    this->pCheckGuardBytes02 = &m_guard2;
    this->pCheckGuardBytes03 = &m_guard3;
}

template <class T, int N>
ped_screamer<T, N>::~ped_screamer()
{
    this->checkGuardBytes("ctor");
}

template <class T, int N>
std::uint32_t& ped_screamer<T, N>::guardWord(int i)
{
    switch (i & 3) {
    case 0: return m_guard0;
    case 1: return m_guard1;
    case 2: return m_guard2;
    default: return m_guard3;
    }
}

// Writes the seven settings; the reserved bytes keep what they hold.
template <class T, int N>
void ped_screamer<T, N>::loadDefaults()
{
    m_parameters.drive = 2.0f;
    m_parameters.tone = 5.0f;
    m_parameters.volumeDB = 0.0f;
    m_parameters.germanium = 0;
    m_parameters.mix = 100.0f;
    m_parameters.bassDB = 0.0f;
    m_parameters.midDB = 0.0f;
}

template <class T, int N>
void ped_screamer<T, N>::OnPrepare()
{
    kwxScopeTrace scope(kSource, __LINE__,
                        N == 0 ? "ped_screamer<float, 0>::OnPrepare" : "ped_screamer<double, 1>::OnPrepare");
    DiodeParameters diode;
    kwxcDiode<T, N>::loadDefaults(m_parameters.germanium == KWX_ON_FLAG ? DIODE_GERMANIUM : DIODE_SILICON, &diode);
    m_diode.setup(diode);
    this->setStockParameterFloat(PED_SCREAMER_DRIVE_SET, sanitizeNumber(m_parameters.drive));
    m_feedbackHighPass.setupHP(T(this->getProcessingSampleRate()), T(kFeedbackHighPassHz), T(0.5f));
    m_clipLowPass.setupLP(T(this->getProcessingSampleRate()), T(kClipLowPassHz), T(0.5f));
    m_toneFilter.setSampleRate(T(this->getProcessingSampleRate()));
    m_toneFilter.setType(GENFILTER_HIGHSHELF);
    m_bassShelf.setupLS(T(this->getProcessingSampleRate()), T(kBassShelfHz), T(0), T(0.5f));
    m_midPeak.setupEQ(T(this->getProcessingSampleRate()), T(kMidPeakHz), T(0), T(0.5f));
    this->setStockParameterFloat(PED_SCREAMER_TONE_SET, sanitizeNumber(m_parameters.tone));
    this->setStockParameterFloat(PED_SCREAMER_MIX_SET, sanitizeNumber(m_parameters.mix));
    this->setStockParameterFloat(PED_SCREAMER_BASS_DB, sanitizeNumber(m_parameters.bassDB));
    this->setStockParameterFloat(PED_SCREAMER_MID_DB, sanitizeNumber(m_parameters.midDB));
    // The histories carry over, but not a NaN or infinity that once reached them: it would stay for good.
    for (kwxcGenfilter<T, N>* f : {&m_feedbackHighPass, &m_clipLowPass, &m_toneFilter, &m_bassShelf, &m_midPeak})
        kwxClearNonFiniteHistory(*f);
}

template <class T, int N>
kwxModulePanel* ped_screamer<T, N>::createGUI(wxWindow* pParent, const wxPoint& position)
{
    if (pParent == nullptr)
        return nullptr; // no window to show it in
    return new ped_screamer_gui(pParent, this, this->getEngine(), position);
}

// The diode curve is odd: the table holds its positive half. A t of 0 takes the positive branch.
template <class T, int N>
T ped_screamer<T, N>::clip(T t) const
{
    return t >= T(0) ? m_diode.lookup(t) : -m_diode.lookup(-t);
}

template <class T, int N>
void ped_screamer<T, N>::OnProcess(kwxcAlignedBuffer<T>* pChannels, int iFrames, int iChannels)
{
    if (pChannels == nullptr || iFrames < 1)
        return;
    const int channels = std::min(iChannels, 2);
    for (int c = 0; c < channels; ++c) {
        T* p = pChannels[c].data();
        if (p == nullptr)
            continue;
        kwxZeroNonFinite(p, iFrames);
        for (int i = 0; i < iFrames; ++i) {
            const T x = p[i];
            const T t = m_feedbackHighPass.processFirstOrder(m_driveGain * x, c);
            const T s = x + clip(t); // the undriven input plus the limited voltage
            const T h = m_clipLowPass.processFirstOrder(s, c);
            const T n = m_toneFilter.processFirstOrder(h, c);
            const T v = m_bassShelf.processFirstOrder(n, c);
            const T e = m_midPeak.processBiquad(v, c);
            // Flushed as well: the filters hold no denormal, but their tail times a small gain can be one.
            p[i] = kwxFlushDenormal((x * m_dryGain * T(kDryFactor) + e * m_wetGain) * m_outputGain);
        }
    }
}

template <class T, int N>
int ped_screamer<T, N>::OnSetStockParameter(int id, float fValue, int, bool bValue)
{
    switch (id) {
    case PED_SCREAMER_DRIVE_SET:
    case PED_SCREAMER_DRIVE: setDrive(fValue); return 1;
    case PED_SCREAMER_TONE_SET:
    case PED_SCREAMER_TONE: setTone(fValue); return 1;
    case PED_SCREAMER_VOLUME_SET:
    case PED_SCREAMER_VOLUME: setVolume(fValue); return 1;
    case PED_SCREAMER_GERMANIUM: setGermanium(bValue); return 1;
    case PED_SCREAMER_MIX_SET:
    case PED_SCREAMER_MIX: setMix(fValue); return 1;
    case PED_SCREAMER_BASS_DB: setBassDB(fValue); return 1;
    case PED_SCREAMER_BASS: setBassDB(knobToDB(fValue)); return 1;
    case PED_SCREAMER_MID_DB: setMidDB(fValue); return 1;
    case PED_SCREAMER_MID: setMidDB(knobToDB(fValue)); return 1;
    default: return 0;
    }
}

template <class T, int N>
int ped_screamer<T, N>::OnGetStockParameter(int id, float& fValue, int&, bool& bValue)
{
    const PedScreamerParameters& p = m_parameters;
    switch (id) {
    case PED_SCREAMER_DRIVE_SET:
    case PED_SCREAMER_DRIVE: fValue = sanitizeNumber(p.drive); return 1;
    case PED_SCREAMER_TONE_SET:
    case PED_SCREAMER_TONE: fValue = sanitizeNumber(p.tone); return 1;
    case PED_SCREAMER_VOLUME_SET:
    case PED_SCREAMER_VOLUME: fValue = sanitizeNumber(p.volumeDB); return 1;
    case PED_SCREAMER_GERMANIUM: bValue = p.germanium == KWX_ON_FLAG; return 1;
    case PED_SCREAMER_MIX_SET:
    case PED_SCREAMER_MIX: fValue = sanitizeNumber(p.mix); return 1;
    case PED_SCREAMER_BASS_DB: fValue = sanitizeNumber(p.bassDB); return 1;
    case PED_SCREAMER_BASS: fValue = dBToKnob(sanitizeNumber(p.bassDB)); return 1;
    case PED_SCREAMER_MID_DB: fValue = sanitizeNumber(p.midDB); return 1;
    case PED_SCREAMER_MID: fValue = dBToKnob(sanitizeNumber(p.midDB)); return 1;
    default: return 0;
    }
}

template <class T, int N>
void ped_screamer<T, N>::setDrive(float fValue)
{
    m_parameters.drive = fValue;
    m_driveGain = (T(kwxBoundStored(fValue, 0.0f, kDriveMax)) + T(1)) * T(10);
    // The volume compensates the drive: re-applied with every drive change.
    this->setStockParameterFloat(PED_SCREAMER_VOLUME_SET, sanitizeNumber(m_parameters.volumeDB));
}

template <class T, int N>
void ped_screamer<T, N>::setTone(float fValue)
{
    m_parameters.tone = fValue;
    double frequencyHz = 0, bandGainDB = 0;
    pedScreamerToneShelf(pedScreamerTonePosition(fValue), &frequencyHz, &bandGainDB);
    m_toneFilter.setFrequency(T(frequencyHz));
    m_toneFilter.setBandGainDB(T(bandGainDB));
}

template <class T, int N>
void ped_screamer<T, N>::setVolume(float fValue)
{
    m_parameters.volumeDB = fValue;
    // The level of silence gives 0; any other volume is held to the stock range.
    if (sanitizeNumber(fValue) == KWX_SILENCE_DB) {
        m_outputGain = 0;
        return;
    }
    const float dB = kwxBoundStored(fValue, -kVolumeRangeDB, kVolumeRangeDB) - kVolumeOffsetDB
                     - 0.25f * kwxBoundStored(m_parameters.drive, 0.0f, kDriveMax);
    m_outputGain = kwxDBToGain<T>(T(dB));
}

// Builds the table at once, prepared or not; after the first build it refills the same memory.
template <class T, int N>
void ped_screamer<T, N>::setGermanium(bool bOn)
{
    m_parameters.germanium = bOn ? KWX_ON_FLAG : 0;
    DiodeParameters diode;
    kwxcDiode<T, N>::loadDefaults(bOn ? DIODE_GERMANIUM : DIODE_SILICON, &diode);
    m_diode.setup(diode);
}

template <class T, int N>
void ped_screamer<T, N>::setMix(float fValue)
{
    m_parameters.mix = fValue;
    m_wetGain = T(kwxBoundStored(fValue, 0.0f, kMixMax)) * T(0.01);
    m_dryGain = T(1) - m_wetGain;
}

template <class T, int N>
void ped_screamer<T, N>::setBassDB(float fValue)
{
    m_parameters.bassDB = fValue;
    m_bassShelf.setBandGainDB(T(kwxBoundStored(fValue, -kShelfRangeDB, kShelfRangeDB)));
}

template <class T, int N>
void ped_screamer<T, N>::setMidDB(float fValue)
{
    m_parameters.midDB = fValue;
    m_midPeak.setBandGainDB(T(kwxBoundStored(fValue, -kShelfRangeDB, kShelfRangeDB)));
}

template class ped_screamer<float, 0>;
template class ped_screamer<double, 1>;

void ped_screamer_register(std::vector<MODULE_CORE_INFO*>& cores)
{
    REGISTER_CORE(cores, "ped_screamer", ped_screamer, KWX_CATEGORY_STOMP_BOXES);
}
