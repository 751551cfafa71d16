#include "kwxModeling/kwxcPowerSupply.h"

#include "kwxByteCursor/kwxByteCursor.h"
#include "kwxLog/kwxLog.h"
#include "kwxDspBase/kwxCrackers.h"
#include "kwxModeling/kwxcFilterRecovery.h"
#include "kwxModeling/kwxcTubeParameters.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace {

struct SupplyTemplate {
    const char* name;
    float drainAmount;
    float chargeSpeed;
};

constexpr SupplyTemplate kTemplates[POWERSUPPLY_TEMPLATE_COUNT] = {
    {"Ideal power supply", 0.0f, 1.0f},   {"Tube sagging", 0.025f, 0.0002f}, {"Tube stiff", 0.01f, 0.0002f},
    {"Diode sagging", 0.04f, 0.0008f},    {"Diode stiff", 0.02f, 0.0008f},   {"Transparent", 0.001f, 0.0008f},
};

constexpr float kDefaultCapacitorUF = 15.0f;

} // namespace

const char* getPowerSupplyTemplateName(int templateId)
{
    return (templateId >= 0 && templateId < POWERSUPPLY_TEMPLATE_COUNT) ? kTemplates[templateId].name : nullptr;
}

bool PowerSupplyParameters::readFrom(kwxByteReader& reader)
{
    const std::size_t available = reader.remaining();
    PowerSupplyParameters stored;
    const bool ok = reader.readInt32(stored.templateId) && reader.readInt32(stored.reserved4)
                    && reader.readFloat(stored.drainAmount) && reader.readFloat(stored.chargeSpeed)
                    && reader.readFloat(stored.capacitorSize) && reader.readInt32(stored.influenceSet)
                    && reader.readFloat(stored.influence) && reader.readBytes(stored.reserved, sizeof stored.reserved);
    if (!ok) {
        kwxLog(__FILE__, __LINE__, KWX_LOG_WARNING,
               "Power supply record is short (%u of %u bytes): using the defaults", static_cast<unsigned>(available),
               static_cast<unsigned>(STORED_SIZE));
        *this = PowerSupplyParameters();
        kwxcPowerSupply<float, 0>::loadDefaults(POWERSUPPLY_TUBE_SAGGING, this);
        return false;
    }
    *this = stored;
    return true;
}

bool PowerSupplyParameters::writeTo(kwxByteWriter& writer) const
{
    return writer.writeInt32(templateId) && writer.writeInt32(reserved4) && writer.writeFloat(drainAmount)
           && writer.writeFloat(chargeSpeed) && writer.writeFloat(capacitorSize) && writer.writeInt32(influenceSet)
           && writer.writeFloat(influence) && writer.writeBytes(reserved, sizeof reserved);
}

template <typename T, int N>
void kwxcPowerSupply<T, N>::loadDefaults(int templateId, PowerSupplyParameters* record)
{
    record->templateId = templateId;
    record->reserved4 = 0;
    record->capacitorSize = kDefaultCapacitorUF;
    record->influence = 0.1f;
    record->influenceSet = KWX_PRESET_TRUE;
    if (templateId >= 0 && templateId < POWERSUPPLY_TEMPLATE_COUNT) {
        record->drainAmount = kTemplates[templateId].drainAmount;
        record->chargeSpeed = kTemplates[templateId].chargeSpeed;
    }
}

template <typename T, int N>
bool kwxcPowerSupply<T, N>::isUsableCapacitor(float microfarads)
{
    return std::isfinite(microfarads) && microfarads >= 1.0f;
}

template <typename T, int N>
void kwxcPowerSupply<T, N>::prepare(T sampleRate, PowerSupplyParameters* record)
{
    assert(record != nullptr);
    m_parameters = *record;
    // The copy keeps what was stored; the caller's record is corrected for the editor and the next save.
    if (!isUsableCapacitor(record->capacitorSize))
        record->capacitorSize = kDefaultCapacitorUF;

    // Both rates scale with 44100/fs, so the behaviour in seconds does not depend on the rate.
    m_fRechargeCoefficient = T(sanitizeNumber(m_parameters.chargeSpeed)) * T(44100) / sampleRate;
    m_fDrainCoefficient = m_fRechargeCoefficient * T(sanitizeNumber(m_parameters.drainAmount));
    // From 1 on a recharge fills the supply at once, so 2 changes no result; it keeps an overflowing stored
    // speed from multiplying a full supply's missing charge of 0 by infinity.
    m_fRechargeCoefficient = std::min(m_fRechargeCoefficient, T(2));
    if (m_parameters.templateId == POWERSUPPLY_IDEAL) {
        m_fRechargeCoefficient = 1;
        m_fDrainCoefficient = 0;
    }
    m_drainLowPass1.setupLP(sampleRate, T(15), T(0.5f));
    m_drainLowPass2.setupLP(sampleRate, T(50), T(0.5f));
    // The filters keep their history, but not a NaN left by a broken current: it would hold the level at 0.
    kwxClearNonFiniteHistory(m_drainLowPass1);
    kwxClearNonFiniteHistory(m_drainLowPass2);

    // Taps: 1/(2 pi 10 kOhm C), in single precision.
    const float farads = std::max(sanitizeNumber(record->capacitorSize) * 1e-6f, 1e-12f);
    const float cornerHz = 1.0f / (farads * 62831.85f);
    for (int tap = 0; tap < TAP_COUNT; ++tap) {
        m_supply[tap][0] = 0;
        m_supply[tap][1] = 0;
        m_tapLowPass[tap].setupLP(sampleRate, T(cornerHz), T(0.7f));
        kwxClearNonFiniteHistory(m_tapLowPass[tap]);
    }
}

template <typename T, int N>
void kwxcPowerSupply<T, N>::settleCharged()
{
    for (int c = 0; c < 2; ++c) {
        for (int tap = 0; tap < TAP_COUNT; ++tap) {
            m_supply[tap][c] = 1;
            // The fixed point of the first-order recursion on a steady input of 1 (its gain at DC, 1 for a low pass).
            kwxcGenfilter<T, N>& f = m_tapLowPass[tap];
            f.m_x1[c] = 1;
            f.m_y1[c] = f.m_foPole < T(1) ? (f.m_foB0 + f.m_foB1) / (T(1) - f.m_foPole) : T(1);
        }
        for (kwxcGenfilter<T, N>* filter : {&m_drainLowPass1, &m_drainLowPass2}) {
            filter->m_x1[c] = filter->m_x2[c] = 0;
            filter->m_y1[c] = filter->m_y2[c] = 0;
        }
    }
}

// The stored influence within the editor's 0..1: a large negative one multiplies the transformer's drive as
// the supply sags, far enough to carry the feedback loop to infinity.
template <typename T, int N>
T kwxcPowerSupply<T, N>::storedInfluence() const
{
    return T(std::clamp(sanitizeNumber(m_parameters.influence), 0.0f, 1.0f));
}

template <typename T, int N>
T kwxcPowerSupply<T, N>::getDirectFactor()
{
    if (m_parameters.templateId == POWERSUPPLY_IDEAL)
        return T(1);
    if (m_parameters.influenceSet != KWX_PRESET_TRUE)
        return T(0.75);
    return T(1) - T(0.5) * storedInfluence();
}

template <typename T, int N>
T kwxcPowerSupply<T, N>::getInfluence()
{
    if (m_parameters.templateId == POWERSUPPLY_IDEAL)
        return T(0);
    if (m_parameters.influenceSet != KWX_PRESET_TRUE)
        return T(0.25);
    return storedInfluence();
}

template class kwxcPowerSupply<float, 0>;
template class kwxcPowerSupply<double, 1>;
