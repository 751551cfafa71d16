#include "amp_tolvekVarnok.h"
#include "amp_tolvekVarnok_gui.h"

#include "kwxByteCursor/kwxByteCursor.h"
#include "kwxcGenericNative.h"
#include "kwxLog/kwxLog.h"
#include "kwxDspBase/kwxCrackers.h"
#include "kwxModeling/kwxcGenfilterRun.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

namespace {

constexpr const char* kDefaultCabinet = "Tolvek Collection/Varnok 4x12/mdx-441 (a).ewav";

// Taper constants of the channel pots: a knob at g (0..1) gives c^(2 (1 - g)).
constexpr double kCleanVolumeTaper = 0.2;
constexpr double kUltraTaper = 0.3;
constexpr double kCrunchTaper = 0.15;

// The output control's 0 dB is 32 dB below unity.
constexpr float kOutputOffsetDB = 32.0f;
constexpr float kOutputMinDB = -32.0f;
constexpr float kOutputMaxDB = 32.0f;
constexpr float kDriveMax = 10.0f;

// The feedback editor's range of the loop coefficient: a preset's larger value would run the loop to inf.
constexpr float kFeedbackLimit = 10.0f;
// Components of the Clean channel's bright volume network.
constexpr double kCleanPotOhm = 1470000.0;
constexpr double kCleanCapacitorF = 1.8e-10;
// Fixed level steps of the chain.
constexpr float kVolumeScale = 0.08f;      // into V3B
constexpr double kMergeLevel = 0.035075;   // the channel merge
constexpr float kFeedbackScale = 0.9f;     // loop gain: (0.9 / p) x 4.5 x coefficient
constexpr double kFeedbackFactor = 4.5;
constexpr float kOutputStageScale = 0.25f; // the output stage's current

constexpr int kBass = 0;
constexpr int kMid = 1;
constexpr int kTreble = 2;

bool isOn(std::int32_t word)
{
    return word == KWX_PRESET_TRUE;
}

double clamp01(double v)
{
    return std::min(std::max(v, 0.0), 1.0);
}

// c^(2 (1 - g)) for a knob value 0..10, as exp((1 - g) 2 ln c).
double potTaper(float knob, double c)
{
    const double g = clamp01(static_cast<double>(sanitizeNumber(knob)) / 10.0);
    return std::exp((1.0 - g) * 2.0 * std::log(c));
}

// One stage over a block in place; the voicing filters run their first-order sections.
template <class T, class Step>
void eachSample(T* p, int n, Step step)
{
    for (int i = 0; i < n; ++i)
        p[i] = step(p[i]);
}

// The section's memories stay in registers over the block (p could alias them, so the section's own step would
// reload and store them per sample): the same numbers as processFirstOrder.
template <class T, int N>
void firstOrder(kwxcGenfilter<T, N>& filter, T* p, int n, int c)
{
    kwxcGenfilterFirstOrderRun<T, N> run(filter, c);
    for (int i = 0; i < n; ++i)
        p[i] = run.step(p[i]);
    run.store(filter, c);
}

// The bass, mid or treble word of a tonestack record (const or not).
template <class Record>
auto* toneField(Record& record, int iOffset)
{
    return iOffset == kBass ? &record.fBass : iOffset == kMid ? &record.fMid : &record.fTreble;
}

} // namespace

template <class T, int N>
amp_tolvekVarnok<T, N>::amp_tolvekVarnok(Vo_miscNativeAccess* pEngine) : kwxcModuleCore<T, N>(pEngine)
{
    OnSetPreset(nullptr, 0);
}

template <class T, int N>
void amp_tolvekVarnok<T, N>::getDefaultCabinet(wxString& out)
{
    out = wxString(kDefaultCabinet);
}

template <class T, int N>
kwxModulePanel* amp_tolvekVarnok<T, N>::createGUI(wxWindow* pParent, const wxPoint& position)
{
    if (pParent == nullptr)
        return nullptr; // no window to show it in
    return new amp_tolvekVarnok_gui(pParent, this, this->getEngine(), position);
}

template <class T, int N>
void amp_tolvekVarnok<T, N>::OnPrepare()
{
    KWX_TRACE_SCOPE(N == 0 ? "amp_tolvekVarnok<float, 0>::OnPrepare" : "amp_tolvekVarnok<double, 1>::OnPrepare");
    const T fs = processingRate();
    prepareSignalStage(fs);
    prepareSupplyAndStages(fs);
    prepareTonestacksAndTransformer(fs);
    designVoicingFilters(fs);
    prepareFeedbackLoop();
    // The clean network's position is set again by the channel update below.
    m_cleanVolume.setup(fs, T(kCleanPotOhm), T(kCleanCapacitorF), T(1), T(-1), SignalSplitTaper::linear(),
                        SIGNALSPLIT_BRIGHT_VOLUME);
    reapplyControls();
}

template <class T, int N>
void amp_tolvekVarnok<T, N>::prepareSignalStage(T fs)
{
    m_signalIO.setSampleRate(static_cast<float>(fs));
    m_signalIO.setParameters(&m_parameters.signalIO);
    m_diodeGate.prepare(static_cast<float>(fs), &m_parameters.diodeGate);
}

// The supply first: every stage's record takes its direct factor before the stage is designed. The pair is
// linked after both of its stages, whose designs would replace the pair's cathode shelf.
template <class T, int N>
void amp_tolvekVarnok<T, N>::prepareSupplyAndStages(T fs)
{
    VarnokParameters& b = m_parameters;
    m_powerSupply.prepare(fs, &b.powerSupply);
    const float direct = static_cast<float>(m_powerSupply.getDirectFactor());
    for (TubeParameters& tube : b.tubes)
        tube.sagSupplyRatio = direct;
    const float rate = static_cast<float>(fs);
    m_tubeV1A.setParameters(rate, &b.tubes[VARNOK_V1A]);
    m_tubeV1B.setParameters(rate, &b.tubes[VARNOK_V1B]);
    m_tubeV2A.setParameters(rate, &b.tubes[VARNOK_V2A]);
    m_tubeV2B.setParameters(rate, &b.tubes[VARNOK_V2B]);
    m_tubeV3A.setParameters(rate, &b.tubes[VARNOK_V3A]);
    m_tubeV3B.setParameters(rate, &b.tubes[VARNOK_V3B]);
    m_tubeLtpPositive.setParameters(rate, &b.tubes[VARNOK_LTP_POSITIVE]);
    m_tubeLtpNegative.setParameters(rate, &b.tubes[VARNOK_LTP_NEGATIVE]);
    m_tubeLtpPositive.setupLongTailedPair(&m_tubeLtpNegative, T(16000));
    m_tubeOutput.setParameters(rate, &b.tubes[VARNOK_OUTPUT]);
}

template <class T, int N>
void amp_tolvekVarnok<T, N>::prepareTonestacksAndTransformer(T fs)
{
    VarnokParameters& b = m_parameters;
    m_tonestackClean.setup(fs, &b.cleanTonestack);
    m_tonestackCrunch.setup(fs, &b.crunchTonestack);
    m_tonestackUltra.setup(fs, &b.ultraTonestack);
    m_transformer.prepare(fs, &b.transformer, false, static_cast<float>(m_powerSupply.getInfluence()));
}

// Corners in Hz, band gains and output gains in dB; slope and Q 0.5 throughout.
template <class T, int N>
void amp_tolvekVarnok<T, N>::designVoicingFilters(T fs)
{
    const T q = T(0.5);
    m_inputLowPass.setupLP(fs, T(70000), q); // the design caps it at 0.49 fs
    m_inputLowPass.setGainDB(T(-0.4));
    m_cleanShelf1.setupHS(fs, T(8000), T(-1), q);
    m_cleanShelf1.setGainDB(T(-6.5));
    m_cleanShelf2.setupLS(fs, T(80), T(-2), q);
    m_v1aShelf1.setupLS(fs, T(350), T(-4), q);
    m_v1aShelf1.setGainDB(T(0.5));
    m_v1aShelf2.setupLS(fs, T(60), T(6), q);
    m_mergeShelf1.setupLS(fs, T(560), T(1), q);
    m_mergeShelf2.setupLS(fs, T(80), T(-1.5), q);
    m_masterShelf1.setupLS(fs, T(2500), T(-2.5), q);
    m_masterShelf2.setupLS(fs, T(530), T(1.5), q);
    m_leadLowPass.setupLP(fs, T(1700), q);
    m_leadLowPass.setGainDB(T(-7));
    m_v2bInputShelf1.setupLS(fs, T(1150), T(-2.2), q);
    m_v2bInputShelf1.setGainDB(T(-2.8));
    m_v2bInputShelf2.setupLS(fs, T(250), T(0.6), q);
    m_v2bInputHighPass.setupHP(fs, T(18), q);
    m_v2bInputShelf3.setupHS(fs, T(14000), T(4), q);
    m_v2aInputShelf.setupHS(fs, T(6000), T(-4), q);
    m_v2aInputShelf.setGainDB(T(0.8));
    m_v2aOutputShelf1.setupLS(fs, T(2500), T(-4.4), q);
    m_v2aOutputShelf1.setGainDB(T(-4.3));
    m_v2aOutputShelf2.setupHS(fs, T(11000), T(-7), q);
    m_v2aOutputShelf3.setupHS(fs, T(220), T(-5.4), q);
    m_leadToneShelf.setupHS(fs, T(2500), T(2), q);
    m_leadToneShelf.setGainDB(T(-7));
}

// The loop gain compensates the pair's and the output stage's gains. The coefficient is limited to the feedback
// editor's range: a preset's huge value would drive the loop to inf.
template <class T, int N>
void amp_tolvekVarnok<T, N>::prepareFeedbackLoop()
{
    const T gOut = m_tubeOutput.getStageGain();
    const T gPos = m_tubeLtpPositive.getStageGain();
    const T gNeg = m_tubeLtpNegative.getStageGain();
    T p = gOut * (gPos + gNeg);
    if (p == T(0))
        p = T(1);
    float coefficient = std::clamp(sanitizeNumber(m_parameters.feedback.coefficient), -kFeedbackLimit,
                                   kFeedbackLimit);
    // With every tube stage of the loop switched off (the stage editor's switch, or a record of an unknown tube
    // type) nothing inside it limits or rolls off: closed at a high coefficient, the loop would oscillate between
    // the ends of the stages' pass-through span, near +68 dB FS. Such a loop stays open.
    if (m_tubeOutput.isBypassed() && m_tubeLtpPositive.isBypassed() && m_tubeLtpNegative.isBypassed()
        && coefficient != 0.0f) {
        KWX_LOG(KWX_LOG_WARNING, "Varnok: every stage of the feedback loop is switched off; the loop is left open");
        coefficient = 0.0f;
    }
    m_fFeedbackGain = T(kFeedbackScale) / p * T(kFeedbackFactor) * T(coefficient);
    m_fFeedbackState[0] = T(0);
    m_fFeedbackState[1] = T(0);
}

// The stored channel, output level and drive through the control hooks, so that a preparation and a turned
// knob lead to the same state. The channel comes from the block alone: none selected gives Crunch (the
// default), several the last of Clean, Crunch, Ultra; the block then holds exactly that one.
template <class T, int N>
void amp_tolvekVarnok<T, N>::reapplyControls()
{
    const VarnokParameters& b = m_parameters;
    int channel = VARNOK_ID_SELECT_CRUNCH;
    if (isOn(b.ultraChannel))
        channel = VARNOK_ID_SELECT_ULTRA;
    else if (isOn(b.crunchChannel))
        channel = VARNOK_ID_SELECT_CRUNCH;
    else if (isOn(b.cleanChannel))
        channel = VARNOK_ID_SELECT_CLEAN;
    this->setStockParameterBool(channel, true);
    this->setStockParameterFloat(VARNOK_ID_AMP_OUTPUT_LEVEL, sanitizeNumber(b.outputLevelDB));
    this->setStockParameterFloat(VARNOK_ID_DRIVE, sanitizeNumber(b.drive));
    updateChannelCoefficients();
}

template <class T, int N>
void amp_tolvekVarnok<T, N>::OnProcess(kwxcAlignedBuffer<T>* pBuffers, int iFrames, int iChannels)
{
    if (pBuffers == nullptr || iFrames <= 0 || iChannels <= 0)
        return;
    const int channels = std::min(iChannels, 2); // every block keeps two channels of history
    for (int c = 0; c < channels; ++c) {
        T* p = pBuffers[c].data();
        if (p == nullptr)
            continue;
        runPreamp(p, iFrames, c);
        runPowerAmp(p, iFrames, c);
    }
}

// Input to master volume. Nothing here reads the supply or the loop, so the preamp runs stage by stage over
// the block: the same values as sample by sample, with each stage's tables and state at hand. A sample that
// is not a number is taken as silence: kept, it would stay in every history until the next preparation.
template <class T, int N>
void amp_tolvekVarnok<T, N>::runPreamp(T* p, int n, int c)
{
    eachSample(p, n, [&](T x) { return m_signalIO.processInput(std::isfinite(x) ? x : T(0), c); });
    firstOrder(m_inputLowPass, p, n, c);
    eachSample(p, n, [&](T a) { return static_cast<T>(m_tubeV1B.processSample(static_cast<double>(a), 1.0, c)); });
    if (m_bCleanActive)
        runCleanFront(p, n, c);
    else
        runLeadFront(p, n, c);
    m_tubeV1A.processBlock(p, p, n, T(1), c);
    firstOrder(m_v1aShelf1, p, n, c);
    firstOrder(m_v1aShelf2, p, n, c);
    if (!m_bCleanActive)
        runLeadBack(p, n, c);
    eachSample(p, n, [](T a) { return mergeChannels(a); });
    firstOrder(m_mergeShelf1, p, n, c);
    firstOrder(m_mergeShelf2, p, n, c);
    m_tubeV3A.processBlock(p, p, n, T(1), c);
    eachSample(p, n, [&](T a) { return a * m_fDrive; });
    firstOrder(m_masterShelf1, p, n, c);
    firstOrder(m_masterShelf2, p, n, c);
}

// Clean: voicing, tonestack and the bright volume network before V1A; nothing after it.
template <class T, int N>
void amp_tolvekVarnok<T, N>::runCleanFront(T* p, int n, int c)
{
    firstOrder(m_cleanShelf1, p, n, c);
    firstOrder(m_cleanShelf2, p, n, c);
    eachSample(p, n, [&](T a) { return m_tonestackClean.processSample(a, c); });
    eachSample(p, n, [&](T a) { return m_cleanVolume.processSample(a, c); });
}

// Crunch and Ultra: the channel's voicing and gain before V1A.
template <class T, int N>
void amp_tolvekVarnok<T, N>::runLeadFront(T* p, int n, int c)
{
    firstOrder(m_leadLowPass, p, n, c);
    firstOrder(m_channelShape1, p, n, c);
    firstOrder(m_channelShape2, p, n, c);
    firstOrder(m_channelShape3, p, n, c);
    eachSample(p, n, [&](T a) { return a * m_fChannelGain; });
}

// Crunch and Ultra after V1A: V2B, the diode gate, V2A, V3B and the channel's tonestack.
template <class T, int N>
void amp_tolvekVarnok<T, N>::runLeadBack(T* p, int n, int c)
{
    firstOrder(m_v2bInputShelf1, p, n, c);
    firstOrder(m_v2bInputShelf2, p, n, c);
    firstOrder(m_v2bInputHighPass, p, n, c);
    firstOrder(m_v2bInputShelf3, p, n, c);
    oversampledStage(m_tubeV2B, p, n, c);
    eachSample(p, n, [&](T a) { return m_diodeGate.processSample(a, a, c); }); // the signal is its own control
    firstOrder(m_v2aInputShelf, p, n, c);
    oversampledStage(m_tubeV2A, p, n, c);
    firstOrder(m_v2aOutputShelf1, p, n, c);
    firstOrder(m_v2aOutputShelf2, p, n, c);
    firstOrder(m_v2aOutputShelf3, p, n, c);
    eachSample(p, n, [&](T a) { return a * m_fChannelVolume * T(kVolumeScale); });
    oversampledStage(m_tubeV3B, p, n, c);
    kwxcTonestack<T, N>& tonestack = m_bCrunchActive ? m_tonestackCrunch : m_tonestackUltra;
    eachSample(p, n, [&](T a) { return tonestack.processSample(a, c); });
    firstOrder(m_leadToneShelf, p, n, c);
}

// Phase inverter to output, sample by sample: the pair takes the feedback the previous sample left, and the
// output stage plays from the supply level at the start of the sample.
template <class T, int N>
void amp_tolvekVarnok<T, N>::runPowerAmp(T* p, int n, int c)
{
    for (int i = 0; i < n; ++i) {
        const T R = m_powerSupply.getTap(0, c);
        T positive = 0, negative = 0;
        m_tubeLtpPositive.processLongTailedPair(p[i], m_fFeedbackState[c], &positive, &negative, T(1), c);
        const T y = m_tubeOutput.processPushPull(positive, negative, R, c) * T(kOutputStageScale);
        m_powerSupply.drain(y, c);
        rechargeSupply(c);
        T z = m_transformer.processSample(y, c, R, &m_fFeedbackState[c]);
        scaleFeedback(c);
        z = m_signalIO.processOutput(z, c);
        // The output factor would turn the last normal values of a decaying tail into subnormal ones.
        p[i] = kwxFlushDenormal(z * m_fOutputGain);
    }
}

// The double engine flushes the stage's input first, so decaying signals end in exact zeros.
template <class T, int N>
void amp_tolvekVarnok<T, N>::oversampledStage(kwxcTube3<T, N>& stage, T* p, int n, int c)
{
    if constexpr (std::is_same_v<T, double>)
        eachSample(p, n, [](T a) { return kwxFlushDenormal(a); });
    stage.processBlockOversampled(p, p, n, T(1), c);
}

// The merge level is applied in double precision in both engines.
template <class T, int N>
T amp_tolvekVarnok<T, N>::mergeChannels(T a)
{
    return static_cast<T>(static_cast<double>(a) * kMergeLevel);
}

template <class T, int N>
void amp_tolvekVarnok<T, N>::rechargeSupply(int c)
{
    const T level = m_powerSupply.supplyLevel(c);
    const T recharged = level + (T(1) - level) * m_powerSupply.rechargeCoefficient();
    m_powerSupply.setSupplyLevel(c, std::clamp(recharged, T(0), T(1)));
}

// The transformer's primary signal becomes the next sample's feedback; a value that is not finite is dropped.
template <class T, int N>
void amp_tolvekVarnok<T, N>::scaleFeedback(int c)
{
    const T b = m_fFeedbackState[c] * m_fFeedbackGain;
    m_fFeedbackState[c] = std::isfinite(b) ? b : T(0);
}

// A payload is laid over the block's current image, so a short one replaces only its leading bytes.
template <class T, int N>
int amp_tolvekVarnok<T, N>::OnSetPreset(const void* pBlock, int iSize)
{
    if (pBlock == nullptr) {
        m_parameters.loadDefaults();
        return 1;
    }
    const std::size_t uCopy = std::min<std::size_t>(static_cast<std::size_t>(std::max(iSize, 0)),
                                                    VarnokParameters::STORED_SIZE);
    unsigned char image[VarnokParameters::STORED_SIZE];
    kwxByteWriter writer(image, sizeof image);
    m_parameters.writeTo(writer);
    if (uCopy > 0)
        std::memcpy(image, pBlock, uCopy);
    kwxByteReader reader(image, sizeof image);
    m_parameters.readFrom(reader);
    return 1;
}

template <class T, int N>
unsigned char* amp_tolvekVarnok<T, N>::OnGetPreset()
{
    auto* pCopy = new (std::nothrow) unsigned char[VarnokParameters::STORED_SIZE];
    if (pCopy != nullptr) {
        kwxByteWriter writer(pCopy, VarnokParameters::STORED_SIZE);
        m_parameters.writeTo(writer);
    }
    return pCopy;
}

template <class T, int N>
int amp_tolvekVarnok<T, N>::OnSetStockParameter(int iStockParameterIndex, float fValue, int, bool bValue)
{
    switch (iStockParameterIndex) {
    case VARNOK_ID_SELECT_ULTRA:
    case VARNOK_ID_SELECT_CRUNCH:
    case VARNOK_ID_SELECT_CLEAN:
        return selectChannel(iStockParameterIndex, bValue);
    case VARNOK_ID_BASS:
    case VARNOK_ID_AMP_BASS:
        return setToneControl(kBass, fValue);
    case VARNOK_ID_MID:
    case VARNOK_ID_AMP_MID:
        return setToneControl(kMid, fValue);
    case VARNOK_ID_TREBLE:
    case VARNOK_ID_AMP_TREBLE:
        return setToneControl(kTreble, fValue);
    case VARNOK_ID_GAIN:
        return setChannelGain(fValue);
    case VARNOK_ID_VOLUME:
        return setChannelVolume(fValue);
    case VARNOK_ID_DRIVE:
        return setDrive(fValue);
    case VARNOK_ID_OUTPUT_LEVEL:
    case VARNOK_ID_AMP_OUTPUT_LEVEL:
        return setOutputLevel(fValue);
    default:
        return 0;
    }
}

template <class T, int N>
int amp_tolvekVarnok<T, N>::OnGetStockParameter(int iStockParameterIndex, float& fValue, int&, bool& bValue)
{
    VarnokParameters& b = m_parameters;
    switch (iStockParameterIndex) {
    case VARNOK_ID_SELECT_ULTRA:
        bValue = isOn(b.ultraChannel);
        return 1;
    case VARNOK_ID_SELECT_CRUNCH:
        bValue = isOn(b.crunchChannel);
        return 1;
    case VARNOK_ID_SELECT_CLEAN:
        bValue = isOn(b.cleanChannel);
        return 1;
    case VARNOK_ID_BASS:
    case VARNOK_ID_AMP_BASS:
        readToneControl(kBass, fValue);
        return 1;
    case VARNOK_ID_MID:
    case VARNOK_ID_AMP_MID:
        readToneControl(kMid, fValue);
        return 1;
    case VARNOK_ID_TREBLE:
    case VARNOK_ID_AMP_TREBLE:
        readToneControl(kTreble, fValue);
        return 1;
    case VARNOK_ID_GAIN:
        // The last selected channel in the order Clean, Crunch, Ultra wins; none leaves the caller's value.
        for (auto [sw, gain] : {std::pair{b.cleanChannel, b.cleanGain}, std::pair{b.crunchChannel, b.crunchGain},
                                std::pair{b.ultraChannel, b.ultraGain}})
            if (isOn(sw))
                fValue = sanitizeNumber(gain);
        return 1;
    case VARNOK_ID_VOLUME:
        if (isOn(b.crunchChannel))
            fValue = sanitizeNumber(b.crunchVolume);
        if (isOn(b.ultraChannel))
            fValue = sanitizeNumber(b.ultraVolume);
        return 1;
    case VARNOK_ID_DRIVE:
        fValue = sanitizeNumber(b.drive);
        return 1;
    case VARNOK_ID_OUTPUT_LEVEL:
    case VARNOK_ID_AMP_OUTPUT_LEVEL:
        fValue = sanitizeNumber(b.outputLevelDB);
        return 1;
    default:
        return 0;
    }
}

// Only a selection changes the channel: the panel sends true, and a false from automation or MIDI would
// otherwise leave no channel selected (the chain would run Ultra while the controls set Crunch).
template <class T, int N>
int amp_tolvekVarnok<T, N>::selectChannel(int iStockParameterIndex, bool bSelect)
{
    if (!bSelect)
        return 1;
    VarnokParameters& b = m_parameters;
    b.ultraChannel = iStockParameterIndex == VARNOK_ID_SELECT_ULTRA ? KWX_PRESET_TRUE : 0;
    b.crunchChannel = iStockParameterIndex == VARNOK_ID_SELECT_CRUNCH ? KWX_PRESET_TRUE : 0;
    b.cleanChannel = iStockParameterIndex == VARNOK_ID_SELECT_CLEAN ? KWX_PRESET_TRUE : 0;
    m_bCleanActive = isOn(b.cleanChannel);
    m_bCrunchActive = isOn(b.crunchChannel);
    updateChannelCoefficients();
    return 1;
}

template <class T, int N>
int amp_tolvekVarnok<T, N>::setToneControl(int iOffset, float fValue)
{
    VarnokParameters& b = m_parameters;
    if (isOn(b.cleanChannel))
        *toneField(b.cleanTonestack, iOffset) = fValue;
    if (isOn(b.crunchChannel))
        *toneField(b.crunchTonestack, iOffset) = fValue;
    if (isOn(b.ultraChannel))
        *toneField(b.ultraTonestack, iOffset) = fValue;
    updateChannelCoefficients();
    return 1;
}

template <class T, int N>
bool amp_tolvekVarnok<T, N>::readToneControl(int iOffset, float& fValue) const
{
    const VarnokParameters& b = m_parameters;
    bool bFound = false;
    for (auto [sw, pRecord] : {std::pair{b.cleanChannel, &b.cleanTonestack},
                               std::pair{b.crunchChannel, &b.crunchTonestack},
                               std::pair{b.ultraChannel, &b.ultraTonestack}}) {
        if (isOn(sw)) {
            fValue = sanitizeNumber(*toneField(*pRecord, iOffset));
            bFound = true;
        }
    }
    return bFound;
}

template <class T, int N>
int amp_tolvekVarnok<T, N>::setChannelGain(float fValue)
{
    VarnokParameters& b = m_parameters;
    if (isOn(b.cleanChannel))
        b.cleanGain = fValue;
    if (isOn(b.crunchChannel))
        b.crunchGain = fValue;
    if (isOn(b.ultraChannel))
        b.ultraGain = fValue;
    updateChannelCoefficients();
    return 1;
}

// Clean has no volume control: its value is not stored, yet the coefficients are brought up to date.
template <class T, int N>
int amp_tolvekVarnok<T, N>::setChannelVolume(float fValue)
{
    VarnokParameters& b = m_parameters;
    if (isOn(b.crunchChannel))
        b.crunchVolume = fValue;
    if (isOn(b.ultraChannel))
        b.ultraVolume = fValue;
    updateChannelCoefficients();
    return 1;
}

// The block keeps the value as sent; the factor uses it limited to the control's range.
template <class T, int N>
int amp_tolvekVarnok<T, N>::setDrive(float fValue)
{
    m_parameters.drive = fValue;
    m_fDrive = static_cast<T>(std::clamp(sanitizeNumber(fValue), 0.0f, kDriveMax)) / T(10);
    return 1;
}

// The block keeps the value as sent; the factor uses it limited to -32..32 dB (a preset's 1e30 would give an
// infinite gain). The system's silence value still mutes.
template <class T, int N>
int amp_tolvekVarnok<T, N>::setOutputLevel(float fValue)
{
    m_parameters.outputLevelDB = fValue;
    const float dB = sanitizeNumber(fValue);
    if (dB == KWX_SILENCE_DB) {
        m_fOutputGain = T(0);
        return 1;
    }
    m_fOutputGain = kwxDBToGain<T>(static_cast<T>(std::clamp(dB, kOutputMinDB, kOutputMaxDB)) - T(kOutputOffsetDB));
    return 1;
}

template <class T, int N>
void amp_tolvekVarnok<T, N>::updateChannelCoefficients()
{
    if (m_bCleanActive)
        updateCleanChannel();
    else if (isOn(m_parameters.ultraChannel))
        updateUltraChannel();
    else
        updateCrunchChannel(); // also when no channel is selected
}

template <class T, int N>
T amp_tolvekVarnok<T, N>::processingRate()
{
    return static_cast<T>(this->getProcessingSampleRate());
}

// The controls of the record, sanitised, into the tonestack's working copy; one design for the three.
template <class T, int N>
void amp_tolvekVarnok<T, N>::updateTonestack(kwxcTonestack<T, N>& tonestack, const TonestackParameters& record)
{
    TonestackParameters& working = tonestack.parameters();
    working.fBass = sanitizeNumber(record.fBass);
    working.fMid = sanitizeNumber(record.fMid);
    working.fTreble = sanitizeNumber(record.fTreble);
    tonestack.design();
}

// Clean: its tonestack and the volume network's position (0.04 at gain 0 .. 1 at gain 10); nothing else.
template <class T, int N>
void amp_tolvekVarnok<T, N>::updateCleanChannel()
{
    updateTonestack(m_tonestackClean, m_parameters.cleanTonestack);
    m_fCleanVolumePosition = static_cast<T>(potTaper(m_parameters.cleanGain, kCleanVolumeTaper));
    m_cleanVolume.setPosition(m_fCleanVolumePosition);
}

template <class T, int N>
void amp_tolvekVarnok<T, N>::updateUltraChannel()
{
    m_fChannelGain = static_cast<T>(potTaper(m_parameters.ultraGain, kUltraTaper));
    m_channelShape1.setupLS(processingRate(), T(500), T(-3), T(0.5));
    m_channelShape1.setGainDB(T(-2.7));
    m_channelShape2.setupLS(processingRate(), T(150), T(-2), T(0.5));
    m_channelShape3.setupHP(processingRate(), T(25), T(0.5));
    updateTonestack(m_tonestackUltra, m_parameters.ultraTonestack);
    m_fChannelVolume = static_cast<T>(potTaper(m_parameters.ultraVolume, kUltraTaper));
}

template <class T, int N>
void amp_tolvekVarnok<T, N>::updateCrunchChannel()
{
    m_fChannelGain = static_cast<T>(potTaper(m_parameters.crunchGain, kCrunchTaper));
    m_channelShape1.setupHP(processingRate(), T(380), T(0.5));
    m_channelShape1.setGainDB(T(-0.75));
    m_channelShape2.setupHS(processingRate(), T(1000), T(-1.4), T(0.5));
    m_channelShape3.setupHS(processingRate(), T(370), T(-0.7), T(0.5));
    updateTonestack(m_tonestackCrunch, m_parameters.crunchTonestack);
    m_fChannelVolume = static_cast<T>(potTaper(m_parameters.crunchVolume, kCrunchTaper));
}

// The pages in signal-flow order, one counted column per stage group; the dialog places the part pages.
template <class T, int N>
int amp_tolvekVarnok<T, N>::buildTweakStages(tweakModuleDialog* pDialog)
{
    tweakModuleDialog& d = *pDialog;
    VarnokParameters& b = m_parameters;
    const wxString arrow("tweak_arrow_right.png");
    const wxString gain("tweak_gain.png");
    auto tube = [&](TubeParameters& record, const char* caption, Vo_kwxcTube* pStage) {
        d.addTubePage(&record, caption, pStage, 0, 0);
    };
    auto tonestack = [&](TonestackParameters& record, const char* caption) {
        d.addTonestackPage(&record, caption, 0, -1, -1);
    };
    auto picture = [&](const wxString& file, const char* caption) { d.addPicturePage(file, caption, -1, -1); };
    auto nextColumn = [&] { ++d.m_iCurrentStage; };

    tube(b.tubes[VARNOK_V1B], "Triode (V1B)", &m_tubeV1B);
    nextColumn();
    tonestack(b.cleanTonestack, "Tonestack Clean");
    picture(arrow, "");
    nextColumn();
    picture(gain, "Clean Gain");
    picture(gain, "Crunch & Lead Gain");
    nextColumn();
    tube(b.tubes[VARNOK_V1A], "Triode (V1A)", &m_tubeV1A);
    nextColumn();
    picture(arrow, "");
    tube(b.tubes[VARNOK_V2B], "Triode (V2B)", &m_tubeV2B);
    nextColumn();
    picture(arrow, "");
    picture(arrow, "");
    nextColumn();
    picture(arrow, "");
    tube(b.tubes[VARNOK_V2A], "Triode (V2A)", &m_tubeV2A);
    nextColumn();
    picture(arrow, "");
    tonestack(b.ultraTonestack, "Tonestack Lead");
    nextColumn();
    picture(arrow, "");
    tonestack(b.crunchTonestack, "Tonestack Crunch");
    nextColumn();
    picture(arrow, "");
    picture(gain, "Lead & Crunch Volume");
    nextColumn();
    picture(arrow, "");
    tube(b.tubes[VARNOK_V3B], "Triode (V3B)", &m_tubeV3B);
    nextColumn();
    picture(wxString("tweak_add_2.png"), "Channel merge");
    nextColumn();
    picture(arrow, "");
    tube(b.tubes[VARNOK_V3A], "Triode (V3A)", &m_tubeV3A);
    nextColumn();
    picture(gain, "Master Volume");
    nextColumn();
    tube(b.tubes[VARNOK_LTP_POSITIVE], "LTP (Positive input)", &m_tubeLtpPositive);
    tube(b.tubes[VARNOK_LTP_NEGATIVE], "LTP (Negative input)", &m_tubeLtpNegative);
    nextColumn();
    tube(b.tubes[VARNOK_OUTPUT], "Output stage", &m_tubeOutput);
    nextColumn();

    d.addPowerSupplyPage(&b.powerSupply, &m_powerSupply);
    d.addTransformerPage(&b.transformer);
    d.addFeedbackPage(&b.feedback);
    d.addSignalIOPage(&b.signalIO, &m_signalIO);
    return 1;
}

template class amp_tolvekVarnok<float, 0>;
template class amp_tolvekVarnok<double, 1>;

void amp_tolvekVarnok_register(std::vector<MODULE_CORE_INFO*>& cores)
{
    REGISTER_CORE(cores, "amp_tolvekVarnok", amp_tolvekVarnok, KWX_CATEGORY_AMPS);
}
