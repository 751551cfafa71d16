// The preamp of the Emberlin circuit: V1A, the clean and the lead channel up to their volume, the reverb send and
// the power-amp input filters. The amplifier and the preamp module own one; set up under the engine lock, run on
// the audio thread over blocks up to V1B and per sample from there.
#pragma once

#include "EmberlinParameters.h"
#include "EmberlinStageCall.h"

#include "kwxConvolver/Vo_fftconv.h"

#include "kwxDspBase/kwxCrackers.h"
#include "kwxModeling/kwxcDiodeGate.h"
#include "kwxModeling/kwxcGenfilter.h"
#include "kwxModeling/kwxcSignalSplit.h"
#include "kwxModeling/kwxcTonestack.h"
#include "kwxModeling/kwxcTube3.h"

// The reverb of the amplifier and the preamp at a preparation: keeps the convolver while its size holds, else
// makes a new one, then loads the impulse the record names below kwxInstallationDir + "/reverbs/". Without
// memory for a convolver pReverb stays null (logged) and the owner plays dry.
template <typename T, int N>
void prepareEmberlinReverb(Vo_fftconv<T, N>*& pReverb, float sampleRate, const FFTConvolverParameters& record);

// What the channel switches set up in a preamp, whatever the precision of its first stage: the module core asks it
// again after every switch and preparation.
template <typename T>
class EmberlinSwitchedSection {
public:
    virtual void updateSwitches(const EmberlinParameters& block, T sampleRate) = 0;

protected:
    ~EmberlinSwitchedSection() = default;
};

// TV is the precision of V1A: double in both amplifier classes, the module's own in the preamp module.
template <typename T, int N, typename TV>
class EmberlinPreampSection : public EmberlinSwitchedSection<T> {
public:
    using Filter = kwxcGenfilter<T, N>;
    using V1ATube = kwxcTube3<TV, (sizeof(TV) == sizeof(double) ? 1 : 0)>;

    EmberlinPreampSection();

    // Flags, the selected channel's tonestack, and its volume network or its gain, volume and voicing.
    void updateSwitches(const EmberlinParameters& block, T sampleRate) override;
    // The tube stages V1A .. V2B from their records (the direct factor already written).
    void prepareTubes(float sampleRate, EmberlinParameters& block);
    void prepareDiodeGate(float sampleRate, const EmberlinParameters& block);
    void prepareTonestacks(T sampleRate, const EmberlinParameters& block);
    void prepareVolumeNetwork(T sampleRate);
    // The fixed voicing filters of the preamp and the power-amp input.
    void prepareFilters(T sampleRate);

    // V1A to the channel's volume: the preamp output g for the input s. weight is the supply weight of V1B, V2A
    // and V2B; V1A always runs at the base rate with weight 1.
    template <class Stage>
    T processPreamp(T s, T weight, int c);
    // The same split at V1B, for owners that run the chain a block at a time: processHead takes n inputs s of
    // channel c in place to what V1B reads (V1A and the selected channel's filters, none of which reads the
    // supply), then processFromV1B per sample gives g. For every sample the pair computes what processPreamp
    // does, in the same order, bit for bit.
    void processHead(T* p, int n, int c);
    template <class Stage>
    T processFromV1B(T y, T weight, int c);
    // The send level into the reverb and the mix of the preamp output with the reverb's return.
    static T reverbSend(T g) { return T(static_cast<double>(g) * 0.32 * 0.66); }
    static T reverbMix(T g, T r) { return T(static_cast<double>(r + g) * 0.242875949283); }
    // The two filters at the power-amp input.
    T processPowerInput(T p, int c)
    {
        return m_powerInputLowPass.processFirstOrder(m_powerInputHighPass.processFirstOrder(p, c), c);
    }

    // Derived state, for the tweak pages and for tests.
    bool isCleanChannel() const { return m_bCleanChannel; }
    bool isBright() const { return m_bBright; }
    bool isGainBoost() const { return m_bGainBoost; }
    T cleanVolume() const { return m_fCleanVolume; }
    T leadGain() const { return m_fLeadGain; }
    T leadVolume() const { return m_fLeadVolume; }
    const kwxcTonestack<T, N>& cleanTonestack() const { return m_cleanTonestack; }
    const kwxcTonestack<T, N>& leadTonestack() const { return m_leadTonestack; }
    const kwxcSignalSplit<T, N>& signalSplit() const { return m_signalSplit; }
    const Filter& leadVoicing(int i) const { return i == 0 ? m_leadVoicing1 : (i == 1 ? m_leadVoicing2 : m_leadVoicing3); }
    const Filter& leadPostV1BShelf3() const { return m_leadPostV1BShelf3; }
    const Filter& leadPreGainLowPass() const { return m_leadPreGainLowPass; }
    const Filter& leadPreGainHighPass() const { return m_leadPreGainHighPass; }
    const Filter& cleanPostToneShelf3() const { return m_cleanPostToneShelf3; }

    // stages (the tweak pages edit their records)
    V1ATube m_tubeV1A;
    kwxcTube3<T, N> m_tubeV1BNoCap;
    kwxcTube3<T, N> m_tubeV1BCap;
    kwxcTube3<T, N> m_tubeV2A;
    kwxcTube3<T, N> m_tubeV2B;

private:
    void updateCleanChannel(const EmberlinParameters& block);
    void updateLeadChannel(const EmberlinParameters& block, T sampleRate);
    void designLeadVoicing(bool volumeBoost, T sampleRate);
    T processClean(T v, int c);
    T processLead(T v, int c);
    // processHead's steps over m <= kHeadChunk samples: V1A, then the clean or the lead channel's filters.
    void runV1A(T* p, int m, int c);
    void runCleanHead(T* p, int m, int c);
    void runLeadHead(T* p, int m, int c);
    static constexpr int kHeadChunk = 256; // samples per pass of processHead
    template <class Stage>
    T processLeadSecondHalf(T z, T weight, int c);

    // derived values: switch flags, tapers and ratios (updateSwitches)
    bool m_bCleanChannel = false;
    bool m_bBright = false;
    bool m_bGainBoost = false;
    T m_fCleanVolume = 0;
    T m_fLeadGain = 0;
    T m_fLeadVolume = 0;

    // filters and networks with their run state; only the first-order sections of the filters run
    Filter m_cleanPreToneShelf{1, T(44100)};
    Filter m_cleanOutputShelf{1, T(44100)};
    Filter m_leadPreGainShelf1{1, T(44100)};
    Filter m_leadPreGainShelf2{1, T(44100)};
    Filter m_leadPostV1BShelf1{1, T(44100)};
    Filter m_leadPostV1BShelf2{1, T(44100)};
    Filter m_leadPostV2BShelf1{1, T(44100)};
    Filter m_powerInputHighPass{1, T(44100)};
    Filter m_powerInputLowPass{1, T(44100)};
    Filter m_leadPreGainHighPass{1, T(44100)};
    Filter m_leadPreGainLowPass{1, T(44100)};
    Filter m_leadPostV1BShelf3{1, T(44100)};
    Filter m_leadPostV1BHighPass{1, T(44100)};
    Filter m_cleanPostToneShelf1{1, T(44100)};
    Filter m_leadPreGainShelf3{1, T(44100)};
    Filter m_leadPostV1BShelf4{1, T(44100)};
    Filter m_leadPostV2BShelf2{1, T(44100)};
    Filter m_cathodeCapInputFilter{1, T(44100)}; // never designed: its first-order section passes the signal
    Filter m_cathodeCapShelf{1, T(44100)};
    Filter m_cleanPostToneShelf2{1, T(44100)};
    Filter m_cleanPostToneShelf3{1, T(44100)};
    Filter m_leadVoicing1{1, T(44100)};
    Filter m_leadVoicing2{1, T(44100)};
    Filter m_leadVoicing3{1, T(44100)};
    Filter m_leadPreV2BShelf{1, T(44100)};
    kwxcTonestack<T, N> m_cleanTonestack;
    kwxcSignalSplit<T, N> m_signalSplit;
    kwxcTonestack<T, N> m_leadTonestack;
    kwxcDiodeGate<T, N> m_diodeGate;

    // workspace: one pass of processHead through V1A, in V1A's precision
    TV m_v1aSamples[kHeadChunk] = {};
};

template <typename T, int N, typename TV>
template <class Stage>
T EmberlinPreampSection<T, N, TV>::processPreamp(T s, T weight, int c)
{
    const T v = T(m_tubeV1A.processSample(TV(s * T(0.95f)), TV(1), c));
    if (m_bCleanChannel)
        return processFromV1B<Stage>(processClean(v, c), weight, c);
    T y = processLead(v, c);
    if (m_bGainBoost)
        y = m_cathodeCapInputFilter.processFirstOrder(y, c);
    return processFromV1B<Stage>(y, weight, c);
}

template <typename T, int N, typename TV>
template <class Stage>
T EmberlinPreampSection<T, N, TV>::processFromV1B(T y, T weight, int c)
{
    if (m_bCleanChannel) {
        const T z = Stage::run(m_tubeV1BNoCap, y, weight, c);
        const T shelf = m_cleanOutputShelf.processFirstOrder(z, c);
        return T(static_cast<double>(T(static_cast<double>(shelf) * 0.8550150000000001)) * 0.69095179032);
    }
    T z;
    if (m_bGainBoost)
        z = m_cathodeCapShelf.processFirstOrder(Stage::run(m_tubeV1BCap, y, weight, c), c);
    else
        z = Stage::run(m_tubeV1BNoCap, y, weight, c);
    return processLeadSecondHalf<Stage>(z, weight, c);
}

template <typename T, int N, typename TV>
T EmberlinPreampSection<T, N, TV>::processClean(T v, int c)
{
    T y = m_cleanPreToneShelf.processFirstOrder(v, c);
    y = m_cleanTonestack.processSample(T(static_cast<double>(y) * 0.465), c);
    y = m_cleanPostToneShelf1.processFirstOrder(y, c);
    y = m_cleanPostToneShelf2.processFirstOrder(y, c);
    y = m_cleanPostToneShelf3.processFirstOrder(y, c);
    y = m_bBright ? m_signalSplit.processSample(y, c) : y * m_fCleanVolume;
    return y * T(4);
}

template <typename T, int N, typename TV>
T EmberlinPreampSection<T, N, TV>::processLead(T v, int c)
{
    T y = m_leadPreGainShelf1.processFirstOrder(v, c);
    y = m_leadPreGainShelf2.processFirstOrder(y, c);
    y = m_leadPreGainShelf3.processFirstOrder(y, c);
    y = m_leadPreGainHighPass.processFirstOrder(y, c);
    y = m_leadPreGainLowPass.processFirstOrder(y, c);
    return y * m_fLeadGain;
}

template <typename T, int N, typename TV>
template <class Stage>
T EmberlinPreampSection<T, N, TV>::processLeadSecondHalf(T z, T weight, int c)
{
    T w = m_leadPostV1BHighPass.processFirstOrder(z, c);
    w = m_leadPostV1BShelf1.processFirstOrder(w, c);
    w = m_leadPostV1BShelf2.processFirstOrder(w, c);
    w = m_leadPostV1BShelf3.processFirstOrder(w, c);
    w = m_leadPostV1BShelf4.processFirstOrder(w, c);
    w = Stage::run(m_tubeV2A, w, weight, c);
    w = m_diodeGate.processSample(w, w, c);
    w = m_leadPreV2BShelf.processFirstOrder(w, c);
    w = Stage::run(m_tubeV2B, w, weight, c);
    w = m_leadPostV2BShelf1.processFirstOrder(w, c);
    w = m_leadPostV2BShelf2.processFirstOrder(w, c);
    w = m_leadTonestack.processSample(w, c);
    w = m_leadVoicing1.processFirstOrder(w, c);
    w = m_leadVoicing2.processFirstOrder(w, c);
    w = m_leadVoicing3.processFirstOrder(w, c);
    return w * m_fLeadVolume * T(0.66f);
}
