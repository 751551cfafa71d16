// The Emberlin preamp: the amplifier's two channels and its reverb without the power section, as a rack module to
// combine with other power amps. Created by the engine through the catalogue; hooks run under the engine lock,
// OnProcess on the audio thread.
#pragma once

#include "EmberlinModuleCore.h"
#include "EmberlinPreampSection.h"

#include "kwxModuleCatalogue.h"

#include <vector>

template <class T, int N>
class pre_tolvekEmberlin : public EmberlinModuleCore<T, N> {
public:
    explicit pre_tolvekEmberlin(Vo_miscNativeAccess* pEngine);
    ~pre_tolvekEmberlin() override;

    const char* getModuleName() override { return "pre_tolvekEmberlin"; }
    int getCategory() override { return KWX_CATEGORY_PREAMPS; }
    void OnPrepare() override;
    void OnProcess(kwxcAlignedBuffer<T>* pBuffers, int iFrames, int iChannels) override;
    int OnSetStockParameter(int id, float fValue, int iValue, bool bValue) override;

    // Derived state, for the tweak window and tests.
    const Vo_fftconv<T, N>* reverb() const { return m_pReverb; }
    const EmberlinPreampSection<T, N, T>& preamp() const { return m_preamp; }

private:
    using Core = EmberlinModuleCore<T, N>;
    using Core::m_fOutputGain;
    using Core::m_parameters;
    using Core::m_powerSupply; // prepared for its tweak page; the chain never touches it
    using Core::m_signalIO;

    void addStagePages(EmberlinTweakPages& pages) override;
    void prepareSupplyAndTubes(float fs);
    // One output sample: from the module's input x (kFromInput), or from what the preamp's head made of it.
    template <bool kFromInput>
    T processSample(T x, int c, int channels);

    // blocks with their run state
    Vo_fftconv<T, N>* m_pReverb = nullptr; // owned; created by the first OnPrepare
    EmberlinPreampSection<T, N, T> m_preamp;
    // the power section's stages, prepared for their tweak pages only
    kwxcTube3<T, N> m_tubeV3A;
    kwxcTube3<T, N> m_tubeV3B;
    kwxcTube3<T, N> m_tubeOutput;
};

void pre_tolvekEmberlin_register(std::vector<MODULE_CORE_INFO*>& cores);
