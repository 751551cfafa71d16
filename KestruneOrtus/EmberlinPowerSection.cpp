#include "EmberlinPowerSection.h"

#include "kwxLog/kwxLog.h"

template <typename T, int N>
EmberlinPowerSection<T, N>::EmberlinPowerSection() = default;

template <typename T, int N>
void EmberlinPowerSection<T, N>::prepareTubes(float fs, EmberlinParameters& block)
{
    m_tubeV3A.setParameters(fs, &block.tubes[EMBERLIN_V3A]);
    m_tubeV3B.setParameters(fs, &block.tubes[EMBERLIN_V3B]);
    m_tubeOutput.setParameters(fs, &block.tubes[EMBERLIN_OUTPUT_STAGE]);
}

template <typename T, int N>
void EmberlinPowerSection<T, N>::prepareTransformer(T fs, const EmberlinParameters& block, float influence)
{
    m_transformer.prepare(fs, &block.transformer, false, influence);
}

template <typename T, int N>
void EmberlinPowerSection<T, N>::prepareFeedback(const EmberlinParameters& block)
{
    // The loop gain is normalised by the open-loop gain of the stages inside it; 6.5 dB is the shelf of
    // m_outputStageInputShelf1 within the loop.
    const T q = T(sanitizeNumber(block.fFeedbackNormalisation));
    const T shelfGain = N == 0 ? T(dBToGain(6.5f)) : T(std::exp(6.5 / 8.656));
    const T P = (q + T(1)) * shelfGain * m_tubeV3A.getStageGain() * m_tubeV3B.getStageGain()
                * m_tubeOutput.getStageGain();
    // The mix-down class forms the normaliser through the reciprocal.
    const T normaliser = P == T(0) ? T(8) : (N == 0 ? T(8) / P : T(8) * (T(1) / P));
    // The feedback editor's range; a stored coefficient far outside it drives the loop to infinity.
    T coefficient = std::clamp(T(sanitizeNumber(block.feedback.coefficient)), T(-10), T(10));
    // With every tube stage of the loop switched off (the stage editor's switch, or a record of an unknown tube
    // type) nothing inside it limits or rolls off: closed at a high coefficient, the loop would oscillate between
    // the ends of the stages' pass-through span, +50 dB FS and more. Such a loop stays open.
    if (m_tubeV3A.isBypassed() && m_tubeV3B.isBypassed() && m_tubeOutput.isBypassed() && coefficient != T(0)) {
        KWX_LOG(KWX_LOG_WARNING, "Emberlin: every stage of the feedback loop is switched off; the loop is left open");
        coefficient = 0;
    }
    m_fFeedbackGain = coefficient * normaliser;
    if (!std::isfinite(m_fFeedbackGain))
        m_fFeedbackGain = 0;
    m_fFeedbackState[0] = 0;
    m_fFeedbackState[1] = 0;
}

template <typename T, int N>
void EmberlinPowerSection<T, N>::preparePresence(T fs)
{
    m_presence.setSampleRate(fs);
    m_presence.setComponents(T(1350), T(33000), T(10000), T(2.2e-7f), T(1000000), T(1e-8f));
    m_presence.setPresencePosition(T(0));
    m_presence.setResonancePosition(T(0));
}

template <typename T, int N>
void EmberlinPowerSection<T, N>::prepareFilters(T fs)
{
    m_outputStageInputShelf1.setupHSm(fs, T(15), T(6.5), T(0.5));
    m_outputStageInputShelf2.setupHSm(fs, T(4000), T(-0.4f), T(0.5));
}

template <typename T, int N>
void EmberlinPowerSection<T, N>::setPresence(float knob)
{
    m_presence.setPresencePosition(T(sanitizeNumber(knob)));
    m_presence.update();
}

template <typename T, int N>
void EmberlinPowerSection<T, N>::setResonance(float knob)
{
    m_presence.setResonancePosition(T(sanitizeNumber(knob)));
    m_presence.update();
}

template class EmberlinPowerSection<float, 0>;
template class EmberlinPowerSection<double, 1>;
