/*
 * Runs a guitar amplifier's signal chain from preamp through reverb mix to power section and keeps
 * its derived state in step with the stored parameter block. OnPrepare builds supply, tubes,
 * filters and reverb for the processing rate, then sends stored settings through the control path,
 * so a preparation and a knob move end in the same state. OnProcess then works per channel, and
 * its samples meet in processSample, where preamp and power section share one supply. OnPrepare
 * has to come before audio, because the reverb does not exist until then.
 */
#include "amp_tolvekEmberlin.h"
#include "amp_tolvekEmberlin_gui.h"

#include "EmberlinControls.h"

#include "kwxcGenericNative.h"
#include "kwxLog/kwxLog.h"

#include <cmath>

namespace {

// The base constructor and storeEmberlinControl both get this mask, so they work from one set of
// control groups.
constexpr unsigned kAmpControls =
    EMBERLIN_CONTROLS_PREAMP | EMBERLIN_CONTROLS_OUTPUT | EMBERLIN_CONTROLS_REVERB | EMBERLIN_CONTROLS_POWER;
constexpr float kOutputOffsetDB = 16.0f;

} // namespace

template <class T, int N>
amp_tolvekEmberlin<T, N>::amp_tolvekEmberlin(Vo_miscNativeAccess* pEngine)
    : EmberlinModuleCore<T, N>(pEngine, emberlinAmpDefaults(), kAmpControls,
                               makeEmberlinFace<amp_tolvekEmberlin_gui>)
{
    // The base constructor runs before m_preamp is constructed, so the section is handed over here
    // in the body.
    this->setSwitchedSection(&m_preamp);
}

template <class T, int N>
amp_tolvekEmberlin<T, N>::~amp_tolvekEmberlin()
{
    // Still null if OnPrepare never ran, which delete accepts.
    delete m_pReverb;
    m_pReverb = nullptr;
}

template <class T, int N>
void amp_tolvekEmberlin<T, N>::getDefaultCabinet(wxString& out)
{
    out = "Tolvek Collection/Emberlin 4x12/sx-57 (b).ewav";
}

// The value goes into the block first; the returned effect then names the derived state to
// refresh. Returns 0 when there is no effect, otherwise 1.
template <class T, int N>
int amp_tolvekEmberlin<T, N>::OnSetStockParameter(int id, float fValue, int, bool bValue)
{
    switch (storeEmberlinControl(m_parameters, kAmpControls, id, fValue, bValue)) {
    case EMBERLIN_EFFECT_NONE:
        return 0;
    case EMBERLIN_EFFECT_SWITCHES:
        this->updateSwitches();
        break;
    case EMBERLIN_EFFECT_OUTPUT:
        m_fOutputGain = T(emberlinOutputGain(m_parameters.fOutputDB, kOutputOffsetDB));
        break;
    case EMBERLIN_EFFECT_REVERB:
        // Before the first OnPrepare the pointer is null; the stored mix is sent again by
        // replayControls once the reverb exists.
        applyEmberlinReverbMix(m_pReverb, m_parameters.reverb.mix);
        break;
    case EMBERLIN_EFFECT_PRESENCE:
        m_power.setPresence(m_parameters.fPresence);
        break;
    case EMBERLIN_EFFECT_RESONANCE:
        m_power.setResonance(m_parameters.fResonance);
        break;
    }
    return 1;
}

// Tube pages take a record index plus the live stage, tonestack pages the address of their record
// in the block. Stages up to V2B belong to m_preamp, those from V3A on to m_power.
template <class T, int N>
void amp_tolvekEmberlin<T, N>::addStagePages(EmberlinTweakPages& p)
{
    EmberlinParameters& b = m_parameters;
    p.tube(EMBERLIN_V1A, "Triode (V1A)", &m_preamp.m_tubeV1A);
    p.nextColumn();
    p.tonestack(&b.cleanTonestack, "Clean tonestack");
    p.arrow();
    p.nextColumn();
    p.gain("Clean Gain");
    p.gain("Lead gain");
    p.nextColumn();
    p.tube(EMBERLIN_V1B_NO_CAP, "Triode (V1B No Cap)", &m_preamp.m_tubeV1BNoCap);
    p.tube(EMBERLIN_V1B_CAP, "Triode (V1B Cap)", &m_preamp.m_tubeV1BCap);
    p.nextColumn();
    p.arrow();
    p.tube(EMBERLIN_V2A, "Triode (V2A)", &m_preamp.m_tubeV2A);
    p.nextColumn();
    p.arrow();
    p.tube(EMBERLIN_V2B, "Triode (V2B)", &m_preamp.m_tubeV2B);
    p.nextColumn();
    p.arrow();
    p.tonestack(&b.leadTonestack, "Tonestack Lead");
    p.nextColumn();
    p.arrow();
    p.gain("Lead gain");
    p.nextColumn();
    p.tube(EMBERLIN_V3A, "Triode (V3A)", &m_power.m_tubeV3A);
    p.nextColumn();
    p.tube(EMBERLIN_V3B, "Triode (V3B)", &m_power.m_tubeV3B);
    p.nextColumn();
    p.tube(EMBERLIN_OUTPUT_STAGE, "Output stage", &m_power.m_tubeOutput);
    p.nextColumn();
}

template <class T, int N>
void amp_tolvekEmberlin<T, N>::OnPrepare()
{
    kwxScopeTrace trace(__FILE__, __LINE__,
                        N == 0 ? "amp_tolvekEmberlin<float, 0>::OnPrepare" : "amp_tolvekEmberlin<double, 1>::OnPrepare");
    this->prepareSignalIO(this->getProcessingSampleRate());
    prepareSupplyAndTubes();
    // Reads the supply's influence, so it has to follow prepareSupplyAndTubes.
    m_power.prepareTransformer(T(this->getProcessingSampleRate()), m_parameters,
                               static_cast<float>(m_powerSupply.getInfluence()));
    prepareEmberlinReverb<T, N>(m_pReverb, this->getProcessingSampleRate(), m_parameters.reverb);
    m_preamp.prepareTonestacks(T(this->getProcessingSampleRate()), m_parameters);
    m_power.prepareFeedback(m_parameters);
    m_power.preparePresence(T(this->getProcessingSampleRate()));
    m_preamp.prepareVolumeNetwork(T(this->getProcessingSampleRate()));
    m_preamp.prepareFilters(T(this->getProcessingSampleRate()));
    m_power.prepareFilters(T(this->getProcessingSampleRate()));
    // Comes after the reverb and power section are prepared, since the replayed values are applied
    // to those objects.
    replayControls();
    this->updateSwitches();
}

// The order matters: the direct factor comes from the prepared supply, and the tube stages are
// prepared from records that must already carry it.
template <class T, int N>
void amp_tolvekEmberlin<T, N>::prepareSupplyAndTubes()
{
    m_powerSupply.prepare(T(this->getProcessingSampleRate()), &m_parameters.powerSupply);
    m_preamp.prepareDiodeGate(this->getProcessingSampleRate(), m_parameters);
    // Every stage's second table follows the supply's direct factor.
    this->applySupplyDirectFactor(EMBERLIN_V1A, EMBERLIN_OUTPUT_STAGE);
    m_preamp.prepareTubes(this->getProcessingSampleRate(), m_parameters);
    m_power.prepareTubes(this->getProcessingSampleRate(), m_parameters);
}

template <class T, int N>
void amp_tolvekEmberlin<T, N>::replayControls()
{
    const EmberlinParameters& b = m_parameters;
    this->setStockParameterFloat(EMBERLIN_ID_POWERAMP_OUTPUT_LEVEL, sanitizeNumber(b.fOutputDB));
    // The block holds the mix at a tenth of the control's scale: a stored 0.35 is sent as 3.5.
    this->setStockParameterFloat(EMBERLIN_ID_REVERB, sanitizeNumber(b.reverb.mix) * 10.0f);
    this->setStockParameterFloat(EMBERLIN_ID_PRESENCE, sanitizeNumber(b.fPresence));
    this->setStockParameterFloat(EMBERLIN_ID_RESONANCE, sanitizeNumber(b.fResonance));
}

template <class T, int N>
void amp_tolvekEmberlin<T, N>::OnProcess(kwxcAlignedBuffer<T>* pBuffers, int iFrames, int iChannels)
{
    // The supply taps that V1B and the stages after it read follow the output stage's drain sample by sample;
    // what comes before V1B reads none of them and runs over the block first.
    this->processChannelsSplit(
        pBuffers, iFrames, iChannels, [this](T* p, int n, int c) { m_preamp.processHead(p, n, c); },
        [this](T y, int c, int channels) { return processSample<false>(y, c, channels); },
        [this](T x, int c, int channels) { return processSample<true>(x, c, channels); });
}

// With kFromInput false, takeInput is skipped and the preamp resumes at V1B, so x must already
// have passed through processHead. Both forms share everything after the preamp.
template <class T, int N>
template <bool kFromInput>
T amp_tolvekEmberlin<T, N>::processSample(T x, int c, int channels)
{
    T s = x;
    if constexpr (kFromInput)
        s = this->takeInput(x, c);
    // Taps are read before the power section receives the supply, so this sample plays from the
    // levels that earlier samples left. Each is read once and kept, because reading can advance
    // it.
    const T L0 = m_powerSupply.getTap(0, c);
    m_powerSupply.getTap(1, c); // advances tap 1, which feeds tap 2
    const T L2 = m_powerSupply.getTap(2, c);
    const T L3 = m_powerSupply.getTap(3, c);
    T g;
    if constexpr (kFromInput)
        g = m_preamp.template processPreamp<EmberlinOversampledStage>(s, L3, c);
    else
        g = m_preamp.template processFromV1B<EmberlinOversampledStage>(s, L3, c);
    // Without a reverb the wet part is zero, and the dry signal still passes through reverbMix.
    const T r = m_pReverb != nullptr ? m_pReverb->processSample(m_preamp.reverbSend(g), c, channels) : T(0);
    const T t = m_preamp.processPowerInput(m_preamp.reverbMix(g, r), c);
    // The result is flushed before output processing and again after the gain, since that last
    // product can turn subnormal: in float, 2e-38 is normal, but times 0.1 it is not.
    const T u = m_power.template process<EmberlinOversampledStage>(t, L3, L2, L0, m_powerSupply, c);
    // The output level can carry a tiny tail below the normal range; the host gets no denormals.
    return kwxFlushDenormal(T(m_signalIO.processOutput(kwxFlushDenormal(u), c) * m_fOutputGain));
}

// The member definitions live in this source file, so other sources can link only against these
// two instantiations.
template class amp_tolvekEmberlin<float, 0>;
template class amp_tolvekEmberlin<double, 1>;

// Name and category repeat what getModuleName and getCategory return, so change them together.
void amp_tolvekEmberlin_register(std::vector<MODULE_CORE_INFO*>& cores)
{
    REGISTER_CORE(cores, "amp_tolvekEmberlin", amp_tolvekEmberlin, KWX_CATEGORY_AMPS);
}
