// A sagging tube-amplifier supply: a per-channel level that the output stage drains and that recharges,
// and three taps following it through slow low passes. Modules prepare it first; the per-sample calls run
// on the audio thread.
#pragma once

#include "kwxDspBase/kwxCrackers.h"
#include "kwxModeling/kwxcGenfilter.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstdint>

class kwxByteReader;
class kwxByteWriter;

// 80 bytes, little-endian: int32 templateId at 0, int32 reserved at 4, float drainAmount at 8, float
// chargeSpeed (per sample at 44100 Hz) at 12, float capacitorSize (uF) at 16, int32 influenceSet (2006:
// influence applies) at 20, float influence at 24, 52 reserved bytes at 28.
struct PowerSupplyParameters {
    std::int32_t templateId = 0;
    std::int32_t reserved4 = 0;
    float drainAmount = 0.0f;
    float chargeSpeed = 0.0f;
    float capacitorSize = 0.0f;
    std::int32_t influenceSet = 0;
    float influence = 0.0f;
    std::uint8_t reserved[52] = {};

    static constexpr std::size_t STORED_SIZE = 80;

    // A short record leaves template 1 ("Tube sagging") and says so in the log.
    bool readFrom(kwxByteReader& reader);
    bool writeTo(kwxByteWriter& writer) const;
};
static_assert(sizeof(PowerSupplyParameters) == PowerSupplyParameters::STORED_SIZE);
static_assert(offsetof(PowerSupplyParameters, capacitorSize) == 16);
static_assert(offsetof(PowerSupplyParameters, influence) == 24);
static_assert(offsetof(PowerSupplyParameters, reserved) == 28);

enum PowerSupplyTemplate : std::int32_t {
    POWERSUPPLY_IDEAL = 0,
    POWERSUPPLY_TUBE_SAGGING = 1,
    POWERSUPPLY_TUBE_STIFF = 2,
    POWERSUPPLY_DIODE_SAGGING = 3,
    POWERSUPPLY_DIODE_STIFF = 4,
    POWERSUPPLY_TRANSPARENT = 5,
};
constexpr int POWERSUPPLY_TEMPLATE_COUNT = 6;
// Editor names of the templates, by id; null outside 0..5.
const char* getPowerSupplyTemplateName(int templateId);

// What the stages and the transformer ask of a supply.
template <typename T>
class Vo_kwxcPowerSupply {
public:
    virtual T getLevel() = 0;
    virtual T getDirectFactor() = 0;
    virtual T getInfluence() = 0;

protected:
    ~Vo_kwxcPowerSupply() = default;
};

template <typename T, int N>
class kwxcPowerSupply : public Vo_kwxcPowerSupply<T> {
public:
    static constexpr int TAP_COUNT = 4; // tap 0 is the level itself

    kwxcPowerSupply() = default;
    virtual ~kwxcPowerSupply() = default;

    // Designs for the rate; repairs a capacitor size that is not a finite number >= 1 to 15 in the caller's
    // record. Level and taps start at 0 on both channels; a filter history that is not finite is cleared.
    void prepare(T sampleRate, PowerSupplyParameters* record);
    static void loadDefaults(int templateId, PowerSupplyParameters* record);
    // After prepare, for chains that start charged: the state long silence leaves, level and every tap full on
    // both channels and nothing left in the drain filters, so a silent chain stays silent.
    void settleCharged();

    // Per sample: taps 0..3 in order, then drain with the stage's current, then recharge.
    T getTap(int tap, int channel);
    void drain(T current, int channel);
    void recharge(int channel);

    T getLevel() override { return m_supply[0][0]; }
    // Both read the stored influence held to 0..1.
    T getDirectFactor() override;
    T getInfluence() override;

    // The level of one channel, for chains that recharge it themselves.
    T supplyLevel(int channel) const { return m_supply[0][channel]; }
    void setSupplyLevel(int channel, T level) { m_supply[0][channel] = level; }
    T drainCoefficient() const { return m_fDrainCoefficient; }
    T rechargeCoefficient() const { return m_fRechargeCoefficient; }
    const kwxcGenfilter<T, N>& tapFilter(int tap) const { return m_tapLowPass[tap]; }
    const PowerSupplyParameters& parameters() const { return m_parameters; }

private:
    static bool isUsableCapacitor(float microfarads);
    T storedInfluence() const;

    // settings
    PowerSupplyParameters m_parameters;
    // derived values
    T m_fDrainCoefficient = 0;    // fraction of the level removed per unit of filtered current
    T m_fRechargeCoefficient = 0; // fraction of the missing charge restored per sample
    // filters with their run state: 15 Hz first-order and 50 Hz biquad low passes of the current drawn,
    // one first-order low pass per tap (entry 0 designed, never run)
    kwxcGenfilter<T, N> m_drainLowPass1;
    kwxcGenfilter<T, N> m_drainLowPass2;
    kwxcGenfilter<T, N> m_tapLowPass[TAP_COUNT];
    // run state: tap values per channel; [0] is the level
    T m_supply[TAP_COUNT][2] = {};
};

// The per-sample steps are defined here so that the chains' sample loops inline them: a call would make the caller
// keep its live values in memory around it.
template <typename T, int N>
inline T kwxcPowerSupply<T, N>::getTap(int tap, int channel)
{
    assert(tap >= 0 && tap < TAP_COUNT && (channel == 0 || channel == 1));
    tap = std::clamp(tap, 0, TAP_COUNT - 1);
    channel = channel & 1;
    if (tap == 0)
        return m_supply[0][channel];
    // Each tap follows the value that the tap before it stored.
    const T y = m_tapLowPass[tap].processFirstOrder(m_supply[tap - 1][channel], channel);
    m_supply[tap][channel] = y;
    return y;
}

template <typename T, int N>
inline void kwxcPowerSupply<T, N>::drain(T current, int channel)
{
    channel = channel & 1;
    const T a = kwxFlushDenormal(std::abs(current));
    const T b = m_drainLowPass1.processFirstOrder(a, channel);
    const T e = m_drainLowPass2.processBiquad(b, channel);
    T level = m_supply[0][channel];
    level = level - e * level * m_fDrainCoefficient;
    if (!(level > T(0))) // NaN too
        level = 0;
    m_supply[0][channel] = std::min(level, T(1));
}

template <typename T, int N>
inline void kwxcPowerSupply<T, N>::recharge(int channel)
{
    channel = channel & 1;
    T level = m_supply[0][channel];
    level = level + (T(1) - level) * m_fRechargeCoefficient;
    level = std::min(level, T(1));
    m_supply[0][channel] = level > T(0) ? level : T(0);
}
