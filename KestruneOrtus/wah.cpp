// The wah pedal: a resonant filter swept through two tables of precomputed coefficient sets by a pedal position
// that one of four control modes drives. Set on the GUI, host or MIDI thread, processed on the audio thread;
// every entry runs under the engine lock.
#include "wah.h"
#include "wah_gui.h"

#include "kwxAudioPlugin/engine/kwxcGenericNative.h"
#include "kwxByteCursor/kwxByteCursor.h"
#include "kwxLog/kwxLog.h"
#include "kwxDspBase/kwxCrackers.h"
#include "kwxDspBase/kwxSampleGuard.h"
#include "kwxModeling/kwxcFilterRecovery.h"

#include <cmath>
#include <cstring>
#include <new>

namespace {

const char* const kSource = "KestruneOrtus/wah";

// Single-precision constants in both engines.
constexpr float kQScale = 0.9f;           // sharpness 0..10 to Q: s x 0.9 + 1
constexpr float kBandPassQShare = 0.25f;  // the band pass runs a quarter of the Q
constexpr float kWetOutputDB = -3.0f;     // output gain of the low and high pass and the overtone band pass
constexpr float kBpmScale = 0.00001f;     // BPM rate: (amount + 0.1) x 0.00001 per sample at 44100 Hz
constexpr float kBpmOffset = 0.1f;
constexpr float kSmartScale = 0.0001f;    // SMART speed per unit of envelope at 44100 Hz
constexpr float kAmountToPosition = 0.1f; // MIDI amount 0..10 to position 0..1
constexpr float kAutoGain = 4.0f;         // AUTO sensitivity to envelope gain
constexpr float kPercent = 0.01f;
constexpr float kSlewStep = 0.0005f;      // MIDI and AUTO travel per sample, also their dead band
constexpr float kSmartLeak = 0.99999f;    // SMART position leak towards closed, per sample
constexpr float kOvertoneDrive = 15.0f;   // atan(15 y) saturation of the overtone band pass
constexpr float kEnvelopeHz = 10.0f;
constexpr float kEnvelopeQ = 0.5f;
constexpr float kReferenceRate = 44100.0f;
// The overtone and mix controls' ranges (0..10, percent): beyond them a stored block overdrives the output.
constexpr float kMaxOvertones = 10.0f;
constexpr float kMaxMix = 100.0f;
// The sweep ends' ranges (the stock table's filter frequency and sharpness): a stored end far outside them put the
// filters of the sweep outside their stable designs.
constexpr float kFrequencyRange[2] = {10.0f, 22000.0f};
constexpr float kMaxSharpness = 10.0f;

} // namespace

template <class T, int N>
wah<T, N>::wah(Vo_miscNativeAccess* pEngine) : kwxcModuleCore<T, N>(pEngine)
{
    loadDefaults();
}

template <class T, int N>
void wah<T, N>::loadDefaults()
{
    // The reserved bytes stay as they are.
    m_parameters.minFrequencyHz = 200.0f;
    m_parameters.minQ = 1.5f;
    m_parameters.maxFrequencyHz = 1500.0f;
    m_parameters.maxQ = 1.6f;
    m_parameters.controlMode = WAH_MODE_BPM;
    m_parameters.filterType = WAH_FILTER_LOWPASS;
    m_parameters.amountBpm = 2.0f;
    m_parameters.amountMidi = 0.0f;
    m_parameters.amountSmart = 2.0f;
    m_parameters.amountAuto = 7.0f;
    m_parameters.overtones = 0.0f;
    m_parameters.mix = 100.0f;
}

template <class T, int N>
void wah<T, N>::writeBlock(unsigned char* pBytes) const
{
    kwxByteWriter writer(pBytes, WAH_PARAMETERS_BYTES);
    const WahParameters& p = m_parameters;
    writer.writeFloat(p.minFrequencyHz);
    writer.writeFloat(p.minQ);
    writer.writeFloat(p.maxFrequencyHz);
    writer.writeFloat(p.maxQ);
    writer.writeInt32(p.controlMode);
    writer.writeInt32(p.filterType);
    writer.writeFloat(p.amountBpm);
    writer.writeFloat(p.amountMidi);
    writer.writeFloat(p.amountSmart);
    writer.writeFloat(p.amountAuto);
    writer.writeFloat(p.overtones);
    writer.writeFloat(p.mix);
    writer.writeBytes(p.reserved, sizeof p.reserved);
}

template <class T, int N>
void wah<T, N>::readBlock(const unsigned char* pBytes)
{
    kwxByteReader reader(pBytes, WAH_PARAMETERS_BYTES);
    WahParameters& p = m_parameters;
    reader.readFloat(p.minFrequencyHz);
    reader.readFloat(p.minQ);
    reader.readFloat(p.maxFrequencyHz);
    reader.readFloat(p.maxQ);
    reader.readInt32(p.controlMode);
    reader.readInt32(p.filterType);
    reader.readFloat(p.amountBpm);
    reader.readFloat(p.amountMidi);
    reader.readFloat(p.amountSmart);
    reader.readFloat(p.amountAuto);
    reader.readFloat(p.overtones);
    reader.readFloat(p.mix);
    reader.readBytes(p.reserved, sizeof p.reserved);
}

template <class T, int N>
void wah<T, N>::OnPrepare()
{
    kwxScopeTrace scope(kSource, __LINE__, N == 0 ? "wah<float, 0>::OnPrepare" : "wah<double, 1>::OnPrepare");
    // Through the locked setters, so a preparation and a setter call leave the same state; the mode entry resets
    // the positions and applies the current mode's amount.
    this->setStockParameterFloat(KWX_STOCK_WAH_OVERTONES, sanitizeNumber(m_parameters.overtones));
    this->setStockParameterInt(KWX_STOCK_WAH_MODE, m_parameters.controlMode);
    this->setStockParameterFloat(KWX_STOCK_WAH_HOST_MIX, sanitizeNumber(m_parameters.mix));
    m_envelopeFilter.setupLP(processingRate(), T(kEnvelopeHz), T(kEnvelopeQ));
    rebuildSweepTable();
    // The run state carries over, but not a NaN or infinity that once reached it: it would stay for good.
    for (kwxcGenfilter<T, N>* f : {&m_mainFilter, &m_overtoneFilter, &m_envelopeFilter})
        kwxClearNonFiniteHistory(*f);
    kwxClearNonFinite(m_pedalPosition, 2);
}

template <class T, int N>
kwxModulePanel* wah<T, N>::createGUI(wxWindow* pParent, const wxPoint& position)
{
    if (pParent == nullptr)
        return nullptr; // no window to show it in
    return new wah_gui(pParent, this, this->getEngine(), position);
}

template <class T, int N>
int wah<T, N>::OnSetPreset(const void* pBlock, int iSize)
{
    if (pBlock == nullptr) {
        loadDefaults();
        return 1;
    }
    // Overlay at most the block's own size on the current image, then read it back field by field.
    unsigned char image[WAH_PARAMETERS_BYTES];
    writeBlock(image);
    const int iCopied = iSize < 0 ? 0 : (iSize > WAH_PARAMETERS_BYTES ? WAH_PARAMETERS_BYTES : iSize);
    std::memcpy(image, pBlock, static_cast<std::size_t>(iCopied));
    readBlock(image);
    return 1;
}

template <class T, int N>
unsigned char* wah<T, N>::OnGetPreset()
{
    unsigned char* pCopy = new (std::nothrow) unsigned char[WAH_PARAMETERS_BYTES];
    if (pCopy != nullptr)
        writeBlock(pCopy);
    return pCopy;
}

template <class T, int N>
T wah<T, N>::processingRate()
{
    return static_cast<T>(this->getProcessingSampleRate());
}

template <class T, int N>
float* wah<T, N>::currentAmount()
{
    switch (m_parameters.controlMode) {
    case WAH_MODE_BPM:
        return &m_parameters.amountBpm;
    case WAH_MODE_MIDI:
        return &m_parameters.amountMidi;
    case WAH_MODE_SMART:
        return &m_parameters.amountSmart;
    case WAH_MODE_AUTO:
        return &m_parameters.amountAuto;
    default:
        return nullptr;
    }
}

// The derived value of the current mode's amount.
template <class T, int N>
void wah<T, N>::applyAmount()
{
    const T rateRatio = T(kReferenceRate) / processingRate();
    switch (m_parameters.controlMode) {
    case WAH_MODE_BPM:
        m_bpmStep = (T(sanitizeNumber(m_parameters.amountBpm)) + T(kBpmOffset)) * T(kBpmScale) * rateRatio;
        break;
    case WAH_MODE_MIDI:
        m_midiTarget = T(sanitizeNumber(m_parameters.amountMidi)) * T(kAmountToPosition);
        break;
    case WAH_MODE_SMART:
        m_smartSpeed = T(sanitizeNumber(m_parameters.amountSmart)) * (rateRatio * T(kSmartScale));
        break;
    case WAH_MODE_AUTO:
        m_autoGain = T(sanitizeNumber(m_parameters.amountAuto)) * T(kAutoGain);
        break;
    default:
        break;
    }
}

// A new control mode: the positions restart as the mode wants them, then its amount is applied.
template <class T, int N>
void wah<T, N>::enterMode()
{
    float fAmount = 0.0f;
    switch (m_parameters.controlMode) {
    case WAH_MODE_BPM:
    case WAH_MODE_SMART:
        fAmount = sanitizeNumber(m_parameters.controlMode == WAH_MODE_BPM ? m_parameters.amountBpm
                                                                          : m_parameters.amountSmart);
        for (int c = 0; c < 2; ++c) {
            m_pedalPosition[c] = 0;
            m_sweepDirection[c] = 1;
        }
        break;
    case WAH_MODE_MIDI:
        fAmount = sanitizeNumber(m_parameters.amountMidi);
        m_pedalPosition[0] = m_pedalPosition[1] = T(fAmount) * T(kAmountToPosition);
        break;
    case WAH_MODE_AUTO:
        fAmount = sanitizeNumber(m_parameters.amountAuto);
        m_pedalPosition[0] = m_pedalPosition[1] = 0;
        break;
    default:
        return;
    }
    this->setStockParameterFloat(KWX_STOCK_WAH_AMOUNT, fAmount);
}

template <class T, int N>
void wah<T, N>::setMix(float fMix)
{
    m_parameters.mix = fMix;
    const T wet = T(kwxBoundStored(fMix, 0.0f, kMaxMix)) * T(kPercent);
    m_wetGain = wet;
    m_dryGain = T(1) - wet;
}

template <class T, int N>
int wah<T, N>::OnSetStockParameter(int iStockParameterIndex, float fValue, int iValue, bool)
{
    switch (iStockParameterIndex) {
    case KWX_STOCK_WAH_MIN_FREQUENCY:
        m_parameters.minFrequencyHz = fValue;
        m_bSweepTableStale = true;
        return 1;
    case KWX_STOCK_WAH_MIN_Q:
        m_parameters.minQ = fValue;
        m_bSweepTableStale = true;
        return 1;
    case KWX_STOCK_WAH_FILTER_TYPE:
        m_parameters.filterType = iValue;
        m_bSweepTableStale = true;
        return 1;
    case KWX_STOCK_WAH_MAX_FREQUENCY:
        m_parameters.maxFrequencyHz = fValue;
        m_bSweepTableStale = true;
        return 1;
    case KWX_STOCK_WAH_MAX_Q:
        m_parameters.maxQ = fValue;
        m_bSweepTableStale = true;
        return 1;
    case KWX_STOCK_WAH_OVERTONES:
        m_parameters.overtones = fValue;
        m_overtoneAmount = T(kwxBoundStored(fValue, 0.0f, kMaxOvertones)) * T(kAmountToPosition);
        return 1;
    case KWX_STOCK_WAH_MIX:
    case KWX_STOCK_WAH_HOST_MIX:
        setMix(fValue);
        return 1;
    case KWX_STOCK_WAH_MODE:
        m_parameters.controlMode = iValue;
        enterMode();
        return 1;
    case KWX_STOCK_WAH_AMOUNT:
    case KWX_STOCK_WAH_POSITION:
        if (float* pAmount = currentAmount()) {
            *pAmount = fValue;
            applyAmount();
        }
        return 1;
    default:
        return 0;
    }
}

template <class T, int N>
int wah<T, N>::OnGetStockParameter(int iStockParameterIndex, float& fValue, int& iValue, bool&)
{
    switch (iStockParameterIndex) {
    case KWX_STOCK_WAH_MIN_FREQUENCY:
        fValue = sanitizeNumber(m_parameters.minFrequencyHz);
        return 1;
    case KWX_STOCK_WAH_MIN_Q:
        fValue = sanitizeNumber(m_parameters.minQ);
        return 1;
    case KWX_STOCK_WAH_FILTER_TYPE:
        iValue = m_parameters.filterType;
        return 1;
    case KWX_STOCK_WAH_MAX_FREQUENCY:
        fValue = sanitizeNumber(m_parameters.maxFrequencyHz);
        return 1;
    case KWX_STOCK_WAH_MAX_Q:
        fValue = sanitizeNumber(m_parameters.maxQ);
        return 1;
    case KWX_STOCK_WAH_OVERTONES:
        fValue = sanitizeNumber(m_parameters.overtones);
        return 1;
    case KWX_STOCK_WAH_MIX:
    case KWX_STOCK_WAH_HOST_MIX:
        fValue = sanitizeNumber(m_parameters.mix);
        return 1;
    case KWX_STOCK_WAH_MODE:
        iValue = m_parameters.controlMode;
        return 1;
    case KWX_STOCK_WAH_AMOUNT:
    case KWX_STOCK_WAH_POSITION:
        // Another mode value leaves the caller's value as it was.
        if (const float* pAmount = currentAmount())
            fValue = sanitizeNumber(*pAmount);
        return 1;
    default:
        return 0;
    }
}

template <class T, int N>
void wah<T, N>::rebuildSweepTable()
{
    const float fLo = kwxBoundStored(m_parameters.minFrequencyHz, kFrequencyRange[0], kFrequencyRange[1]);
    const float fHi = kwxBoundStored(m_parameters.maxFrequencyHz, kFrequencyRange[0], kFrequencyRange[1]);
    const bool bBandPass = m_parameters.filterType == WAH_FILTER_BANDPASS;
    const float fQShare = bBandPass ? kBandPassQShare : 1.0f;
    const float q0 = (kwxBoundStored(m_parameters.minQ, 0.0f, kMaxSharpness) * kQScale + 1.0f) * fQShare;
    const float q1 = (kwxBoundStored(m_parameters.maxQ, 0.0f, kMaxSharpness) * kQScale + 1.0f) * fQShare;

    GenfilterParameters mainRecord;
    mainRecord.frequencyHz = fLo;
    mainRecord.q = q0;
    mainRecord.outputGainDB = bBandPass ? 0.0f : kWetOutputDB;
    switch (m_parameters.filterType) {
    case WAH_FILTER_LOWPASS:
        mainRecord.type = GENFILTER_LOWPASS;
        break;
    case WAH_FILTER_BANDPASS:
        mainRecord.type = GENFILTER_BANDPASS;
        break;
    case WAH_FILTER_HIGHPASS:
        mainRecord.type = GENFILTER_HIGHPASS;
        break;
    default:
        mainRecord.type = GENFILTER_NEUTRAL;
        break;
    }
    GenfilterParameters overtoneRecord;
    overtoneRecord.frequencyHz = 2.0f * fLo;
    overtoneRecord.q = q0;
    overtoneRecord.outputGainDB = kWetOutputDB;
    overtoneRecord.type = GENFILTER_BANDPASS;

    // The records advance by repeated addition in their own 32-bit floats, so entry m lies at fLo + m df.
    const float df = (fHi - fLo) / static_cast<float>(WAH_SWEEP_STEPS);
    const float dq = (q1 - q0) / static_cast<float>(WAH_SWEEP_STEPS);
    const T fs = processingRate();
    for (int m = 0; m < WAH_SWEEP_STEPS; ++m) {
        m_mainFilter.m_sampleRate = fs;
        m_overtoneFilter.m_sampleRate = fs;
        m_mainFilter.setupFromParameters(mainRecord);
        m_overtoneFilter.setupFromParameters(overtoneRecord);
        m_mainTable[m] = {m_mainFilter.m_b0, m_mainFilter.m_b1, m_mainFilter.m_b2, m_mainFilter.m_a1,
                          m_mainFilter.m_a2};
        m_overtoneTable[m] = {m_overtoneFilter.m_b0, m_overtoneFilter.m_b1, m_overtoneFilter.m_b2,
                              m_overtoneFilter.m_a1, m_overtoneFilter.m_a2};
        mainRecord.frequencyHz = sanitizeNumber(mainRecord.frequencyHz) + df;
        mainRecord.q = sanitizeNumber(mainRecord.q) + dq;
        overtoneRecord.frequencyHz = sanitizeNumber(overtoneRecord.frequencyHz) + 2.0f * df;
        overtoneRecord.q = sanitizeNumber(overtoneRecord.q) + dq;
    }
    m_bSweepTableStale = false;
}

template <class T, int N>
void wah<T, N>::refreshSweepTable()
{
    if (m_bSweepTableStale)
        rebuildSweepTable();
}

// The table entry of a position: clamped in floating point before the conversion, so a negative, huge or
// not-a-number position gives a defined index.
template <class T, int N>
int wah<T, N>::tableIndex(T position)
{
    const T a = T(WAH_SWEEP_STEPS) * position;
    if (!(a > T(0)))
        return 0;
    if (a >= T(WAH_SWEEP_STEPS - 1))
        return WAH_SWEEP_STEPS - 1;
    return static_cast<int>(a);
}

// One biquad step with a table entry on a designer's history (the designer's own pairing of the terms, so a
// neutral entry passes its input bit for bit).
template <class T, int N>
T wah<T, N>::runStep(const WahSweepStep<T>& s, kwxcGenfilter<T, N>& h, T x, int c)
{
    T y = s.b0 * x + (s.b1 * h.m_x1[c] - s.a1 * h.m_y1[c]) + (s.b2 * h.m_x2[c] - s.a2 * h.m_y2[c]);
    y = kwxFlushDenormal(y);
    h.m_x2[c] = h.m_x1[c];
    h.m_x1[c] = x;
    h.m_y2[c] = h.m_y1[c];
    h.m_y1[c] = y;
    return y;
}

// Moves channel c's pedal for one input sample by the control mode; answers the new position.
template <class T, int N>
T wah<T, N>::stepPosition(T x, int c, int iMode)
{
    T& position = m_pedalPosition[c];
    T& direction = m_sweepDirection[c];
    const T step = T(kSlewStep);
    switch (iMode) {
    case WAH_MODE_BPM: {
        T f = position + m_bpmStep * direction;
        if (!(f > T(0))) {
            direction = 1;
            f = 0;
        } else if (f >= T(1)) {
            direction = -1;
            f = 1;
        }
        position = f;
        return f;
    }
    case WAH_MODE_SMART: {
        const T e = m_envelopeFilter.processFirstOrder(std::fabs(x), c);
        T f = position + e * m_smartSpeed * direction;
        if (!(f > T(0))) {
            direction = 1;
            f = 0;
        } else if (f >= T(1)) {
            direction = -1;
            f = 1;
        }
        position = f * T(kSmartLeak);
        return position;
    }
    case WAH_MODE_AUTO:
    case WAH_MODE_MIDI: {
        T target = m_midiTarget;
        if (iMode == WAH_MODE_AUTO) {
            const T level = std::fabs(x);
            const T e = m_envelopeFilter.processBiquad(level, c);
            target = m_autoGain * (e > level ? e : level);
        }
        if (position + step < target)
            position += step;
        else if (position - step > target)
            position -= step;
        return position;
    }
    default:
        return position;
    }
}

template <class T, int N>
void wah<T, N>::OnProcess(kwxcAlignedBuffer<T>* pBuffers, int iFrames, int iChannels)
{
    const int iMode = m_parameters.controlMode;
    if (iMode < WAH_MODE_BPM || iMode > WAH_MODE_AUTO)
        return; // an unknown mode leaves every sample as it is
    refreshSweepTable();
    const int iUsed = iChannels < 2 ? iChannels : 2;
    const bool bOvertones = m_overtoneAmount != T(0);
    for (int c = 0; c < iUsed; ++c) {
        T* p = pBuffers[c].data();
        kwxZeroNonFinite(p, iFrames);
        for (int i = 0; i < iFrames; ++i) {
            const T x = p[i];
            const int k = tableIndex(stepPosition(x, c, iMode));
            const T yA = runStep(m_mainTable[k], m_mainFilter, x, c);
            T o = 0;
            if (bOvertones)
                o = std::atan(T(kOvertoneDrive) * runStep(m_overtoneTable[k], m_overtoneFilter, x, c));
            p[i] = m_dryGain * x + m_wetGain * (yA + m_overtoneAmount * o);
        }
    }
}

template class wah<float, 0>;
template class wah<double, 1>;

void wah_register(std::vector<MODULE_CORE_INFO*>& cores)
{
    REGISTER_CORE(cores, "wah", wah, KWX_CATEGORY_STOMP_BOXES);
}
