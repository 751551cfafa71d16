/*
 * Runs the preamp's stages, mixes in the reverb and sets the output level. A block goes through
 * the head of the chain as a whole where the core allows it, and the rest follows sample by sample
 * in processSample. Controls are stored in m_parameters first, then passed on to the switches, the
 * output gain or the reverb mix. OnPrepare builds the tubes, the reverb, the tone stacks and the
 * filters from that same record and ends by bringing the levels and switches into force.
 */
#include "pre_tolvekEmberlin.h"
#include "pre_tolvekEmberlin_gui.h"

#include "EmberlinControls.h"

#include "kwxcGenericNative.h"
#include "kwxLog/kwxLog.h"

#include <cmath>

namespace {

constexpr unsigned kPreampControls = EMBERLIN_CONTROLS_PREAMP | EMBERLIN_CONTROLS_OUTPUT | EMBERLIN_CONTROLS_REVERB;
constexpr float kOutputOffsetDB = 5.0f;

} // namespace

template <class T, int N>
pre_tolvekEmberlin<T, N>::pre_tolvekEmberlin(Vo_miscNativeAccess* pEngine)
    : EmberlinModuleCore<T, N>(pEngine, emberlinPreampDefaults(), kPreampControls,
                               makeEmberlinFace<pre_tolvekEmberlin_gui>)
{
    // The base class is constructed before m_preamp, so the section is handed over in the body,
    // where it exists.
    this->setSwitchedSection(&m_preamp);
}

template <class T, int N>
pre_tolvekEmberlin<T, N>::~pre_tolvekEmberlin()
{
    // Still null when OnPrepare never ran, which delete accepts.
    delete m_pReverb;
    m_pReverb = nullptr;
}

template <class T, int N>
int pre_tolvekEmberlin<T, N>::OnSetStockParameter(int id, float fValue, int, bool bValue)
{
    // The cases work from the stored record, not from fValue. An effect without a case still
    // counts as handled and returns 1.
    switch (storeEmberlinControl(m_parameters, kPreampControls, id, fValue, bValue)) {
    case EMBERLIN_EFFECT_NONE:
        return 0;
    case EMBERLIN_EFFECT_SWITCHES:
        this->updateSwitches();
        break;
    case EMBERLIN_EFFECT_OUTPUT:
        m_fOutputGain = T(emberlinOutputGain(m_parameters.fOutputDB, kOutputOffsetDB));
        break;
    case EMBERLIN_EFFECT_REVERB:
        // Before the first OnPrepare m_pReverb is null. The mix is then kept in the record, from
        // which prepareEmberlinReverb takes it later.
        applyEmberlinReverbMix(m_pReverb, m_parameters.reverb.mix);
        break;
    default:
        break;
    }
    return 1;
}

template <class T, int N>
void pre_tolvekEmberlin<T, N>::addStagePages(EmberlinTweakPages& p)
{
    p.tube(EMBERLIN_V1A, "Triode (V1A)", &m_preamp.m_tubeV1A);
    p.nextColumn();
    p.gain("Clean Gain");
    p.arrow();
    p.nextColumn();
    p.arrow();
    // The two V1B variants share one column, since they are alternatives at the same point of the
    // chain.
    p.tube(EMBERLIN_V1B_NO_CAP, "Triode (V1B No Cap)", &m_preamp.m_tubeV1BNoCap);
    p.tube(EMBERLIN_V1B_CAP, "Triode (V1B Cap)", &m_preamp.m_tubeV1BCap);
    p.nextColumn();
    p.arrow();
    p.tube(EMBERLIN_V2A, "Triode (V2A)", &m_preamp.m_tubeV2A);
    p.nextColumn();
    p.arrow();
    p.arrow();
    p.nextColumn();
    p.arrow();
    p.tube(EMBERLIN_V2B, "Triode (V2B)", &m_preamp.m_tubeV2B);
    p.nextColumn();
    p.arrow();
    p.gain("Ultra & Crunch Volume");
    p.nextColumn();
    p.arrow();
    // From here on the tubes are this module's own members, not stages of m_preamp.
    p.tube(EMBERLIN_V3A, "Triode (V3A)", &m_tubeV3A);
    p.nextColumn();
    p.picture("tweak_add_2.png", "Channel merge");
    p.nextColumn();
    p.tube(EMBERLIN_V3B, "Triode (V3B)", &m_tubeV3B);
    p.nextColumn();
    p.gain("Master Volume");
    p.nextColumn();
    p.tube(EMBERLIN_OUTPUT_STAGE, "Output stage", &m_tubeOutput);
    p.nextColumn();
}

template <class T, int N>
void pre_tolvekEmberlin<T, N>::OnPrepare()
{
    kwxScopeTrace trace(__FILE__, __LINE__,
                        N == 0 ? "pre_tolvekEmberlin<float, 0>::OnPrepare" : "pre_tolvekEmberlin<double, 1>::OnPrepare");
    const float fs = this->getProcessingSampleRate();
    this->prepareSignalIO(fs);
    prepareSupplyAndTubes(fs);
    prepareEmberlinReverb<T, N>(m_pReverb, this->getProcessingSampleRate(), m_parameters.reverb);
    m_preamp.prepareTonestacks(T(this->getProcessingSampleRate()), m_parameters);
    m_preamp.prepareVolumeNetwork(T(this->getProcessingSampleRate()));
    m_preamp.prepareFilters(T(this->getProcessingSampleRate()));
    this->setStockParameterFloat(EMBERLIN_ID_POWERAMP_OUTPUT_LEVEL, sanitizeNumber(m_parameters.fOutputDB));
    // The record holds the mix at a tenth of the control's scale, so a stored 0.3 is sent as 3.
    this->setStockParameterFloat(EMBERLIN_ID_REVERB, sanitizeNumber(m_parameters.reverb.mix) * 10.0f);
    // Comes last, once the tone stacks, the volume network and the filters it may switch between
    // have been prepared.
    this->updateSwitches();
}

template <class T, int N>
void pre_tolvekEmberlin<T, N>::prepareSupplyAndTubes(float fs)
{
    m_powerSupply.prepare(T(this->getProcessingSampleRate()), &m_parameters.powerSupply);
    m_preamp.prepareDiodeGate(this->getProcessingSampleRate(), m_parameters);
    // The range starts at V1A, because this module prepares tubes from the first stage to the
    // output stage. The factor has to be applied before the calls below take the records.
    this->applySupplyDirectFactor(EMBERLIN_V1A, EMBERLIN_OUTPUT_STAGE);
    m_preamp.prepareTubes(fs, m_parameters);
    m_tubeV3A.setParameters(this->getProcessingSampleRate(), &m_parameters.tubes[EMBERLIN_V3A]);
    m_tubeV3B.setParameters(this->getProcessingSampleRate(), &m_parameters.tubes[EMBERLIN_V3B]);
    m_tubeOutput.setParameters(this->getProcessingSampleRate(), &m_parameters.tubes[EMBERLIN_OUTPUT_STAGE]);
}

// The two per-sample callbacks are not interchangeable. The first continues from what processHead
// left in the block; the second starts from raw input and does the head's work itself, so giving
// it a processed block would run the head twice.
template <class T, int N>
void pre_tolvekEmberlin<T, N>::OnProcess(kwxcAlignedBuffer<T>* pBuffers, int iFrames, int iChannels)
{
    // As in the amplifier: the head of the chain over the block, then V1B on sample by sample.
    this->processChannelsSplit(
        pBuffers, iFrames, iChannels, [this](T* p, int n, int c) { m_preamp.processHead(p, n, c); },
        [this](T y, int c, int channels) { return processSample<false>(y, c, channels); },
        [this](T x, int c, int channels) { return processSample<true>(x, c, channels); });
}

template <class T, int N>
template <bool kFromInput>
T pre_tolvekEmberlin<T, N>::processSample(T x, int c, int channels)
{
    // Without a power section the stages run at the base rate on a steady supply.
    T g;
    // Settled at compile time, so the loop carries no branch. Only this path calls takeInput.
    if constexpr (kFromInput)
        g = m_preamp.template processPreamp<EmberlinBaseRateStage>(this->takeInput(x, c), T(1), c);
    else
        g = m_preamp.template processFromV1B<EmberlinBaseRateStage>(x, T(1), c);
    // Without a reverb the return is 0, and reverbMix gets the dry signal alone.
    const T r = m_pReverb != nullptr ? m_pReverb->processSample(m_preamp.reverbSend(g), c, channels) : T(0);
    // The reverb is mixed in ahead of this step, so dry and reverberated sound both pass through
    // it.
    const T t = m_preamp.processPowerInput(m_preamp.reverbMix(g, r), c);
    // Flushed twice: before the signal IO, and again after the gain, which can push a small value
    // into the denormal range.
    return kwxFlushDenormal(T(m_signalIO.processOutput(kwxFlushDenormal(t), c) * m_fOutputGain));
}

template class pre_tolvekEmberlin<float, 0>;
template class pre_tolvekEmberlin<double, 1>;

void pre_tolvekEmberlin_register(std::vector<MODULE_CORE_INFO*>& cores)
{
    REGISTER_CORE(cores, "pre_tolvekEmberlin", pre_tolvekEmberlin, KWX_CATEGORY_PREAMPS);
}
