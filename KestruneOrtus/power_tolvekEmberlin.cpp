/*
 * Runs the amplifier's power section on its own: each input sample is scaled, sent through m_power
 * together with the supply's tap voltages, and leaves through the signal IO and the output gain.
 * The control values and the tube and supply records share m_parameters, which the preparation,
 * the controls and the tweak pages all work on. A control is stored there first, and only the part
 * it affects is then updated. Preparation has a fixed order, because later steps read what the
 * supply and the tube records hold by then.
 */
#include "power_tolvekEmberlin.h"
#include "power_tolvekEmberlin_gui.h"

#include "EmberlinControls.h"

#include "kwxcGenericNative.h"
#include "kwxLog/kwxLog.h"

#include <cmath>

namespace {

constexpr unsigned kPowerControls = EMBERLIN_CONTROLS_OUTPUT | EMBERLIN_CONTROLS_POWER;
// Goes to emberlinOutputGain beside the stored level. The preamp module passes 5 dB there, so the
// same knob value is turned into a gain with another offset in each module.
constexpr float kOutputOffsetDB = 16.0f;

} // namespace

template <class T, int N>
power_tolvekEmberlin<T, N>::power_tolvekEmberlin(Vo_miscNativeAccess* pEngine)
    : EmberlinModuleCore<T, N>(pEngine, emberlinPowerAmpDefaults(), kPowerControls,
                               makeEmberlinFace<power_tolvekEmberlin_gui>)
{
}

// Returns 0 only when the store reports no effect for the id. An effect without a case of its own
// still returns 1, because the value has been stored.
template <class T, int N>
int power_tolvekEmberlin<T, N>::OnSetStockParameter(int id, float fValue, int, bool bValue)
{
    // The store comes first: the cases below read the value back from m_parameters instead of
    // using fValue.
    switch (storeEmberlinControl(m_parameters, kPowerControls, id, fValue, bValue)) {
    case EMBERLIN_EFFECT_NONE:
        return 0;
    case EMBERLIN_EFFECT_OUTPUT:
        m_fOutputGain = T(emberlinOutputGain(m_parameters.fOutputDB, kOutputOffsetDB));
        break;
    case EMBERLIN_EFFECT_PRESENCE:
        m_power.setPresence(m_parameters.fPresence);
        break;
    case EMBERLIN_EFFECT_RESONANCE:
        m_power.setResonance(m_parameters.fResonance);
        break;
    default:
        break;
    }
    return 1;
}

template <class T, int N>
void power_tolvekEmberlin<T, N>::addStagePages(EmberlinTweakPages& p)
{
    p.tube(EMBERLIN_V3A, "Triode (V3A)", &m_power.m_tubeV3A);
    p.nextColumn();
    p.tube(EMBERLIN_V3B, "Triode (V3B)", &m_power.m_tubeV3B);
    p.nextColumn();
    p.gain("Master Volume");
    p.nextColumn();
    p.tube(EMBERLIN_OUTPUT_STAGE, "Output stage", &m_power.m_tubeOutput);
    p.nextColumn();
}

template <class T, int N>
void power_tolvekEmberlin<T, N>::OnPrepare()
{
    kwxScopeTrace trace(__FILE__, __LINE__,
                        N == 0 ? "power_tolvekEmberlin<float, 0>::OnPrepare"
                               : "power_tolvekEmberlin<double, 1>::OnPrepare");
    const float fs = this->getProcessingSampleRate();
    this->prepareSignalIO(fs);
    prepareSupplyAndTubes(fs);
    // The transformer takes the supply's influence, so the supply has to be prepared before this
    // call.
    m_power.prepareTransformer(T(this->getProcessingSampleRate()), m_parameters,
                               static_cast<float>(m_powerSupply.getInfluence()));
    m_power.prepareFeedback(m_parameters);
    m_power.preparePresence(T(this->getProcessingSampleRate()));
    m_power.prepareFilters(T(this->getProcessingSampleRate()));
    this->setStockParameterFloat(EMBERLIN_ID_POWERAMP_OUTPUT_LEVEL, sanitizeNumber(m_parameters.fOutputDB));
    this->setStockParameterFloat(EMBERLIN_ID_PRESENCE, sanitizeNumber(m_parameters.fPresence));
    this->setStockParameterFloat(EMBERLIN_ID_RESONANCE, sanitizeNumber(m_parameters.fResonance));
}

template <class T, int N>
void power_tolvekEmberlin<T, N>::prepareSupplyAndTubes(float fs)
{
    m_powerSupply.prepare(T(this->getProcessingSampleRate()), &m_parameters.powerSupply);
    // Charged, as silence leaves it: a supply charging from empty moves the stages' resting levels, and a silent
    // input would thump after every preparation.
    m_powerSupply.settleCharged();
    // Only the power section's records: the preamp records travel in the block untouched.
    this->applySupplyDirectFactor(EMBERLIN_V3A, EMBERLIN_OUTPUT_STAGE);
    // The tubes are set up from the same records, so the supply factor has to be applied before
    // this.
    m_power.prepareTubes(fs, m_parameters);
}

template <class T, int N>
void power_tolvekEmberlin<T, N>::OnProcess(kwxcAlignedBuffer<T>* pBuffers, int iFrames, int iChannels)
{
    this->processChannels(pBuffers, iFrames, iChannels, [this](T x, int c, int) { return processSample(x, c); });
}

template <class T, int N>
T power_tolvekEmberlin<T, N>::processSample(T x, int c)
{
    // Reading a tap also advances it, so each of the four is read exactly once per sample and in
    // ascending order, even where the value is dropped.
    const T s = this->takeInput(x, c);
    const T L0 = m_powerSupply.getTap(0, c);
    m_powerSupply.getTap(1, c); // advances tap 1, which feeds tap 2
    const T L2 = m_powerSupply.getTap(2, c);
    m_powerSupply.getTap(3, c); // tap 3 runs on as in the amplifier
    // The product is formed in double and rounded once to T: an input of 0.5 becomes 0.087685.
    const T input = T(static_cast<double>(s) * 0.17537);
    // Tap 2 goes in ahead of tap 0. Both have type T, so swapping them would compile without a
    // warning.
    const T u = m_power.template process<EmberlinBaseRateStage>(input, T(1), L2, L0, m_powerSupply, c);
    return kwxFlushDenormal(T(m_signalIO.processOutput(kwxFlushDenormal(u), c) * m_fOutputGain));
}

// The member bodies live in this source file, so other sources can link only against these two
// instances.
template class power_tolvekEmberlin<float, 0>;
template class power_tolvekEmberlin<double, 1>;

void power_tolvekEmberlin_register(std::vector<MODULE_CORE_INFO*>& cores)
{
    REGISTER_CORE(cores, "power_tolvekEmberlin", power_tolvekEmberlin, KWX_CATEGORY_POWERAMPS);
}
