// The Emberlin amplifier: a two-channel tube amplifier (clean and lead) with a built-in convolution reverb and one
// power section. Created by the engine through the catalogue; hooks run under the engine lock, OnProcess on the
// audio thread.
#pragma once

#include "EmberlinModuleCore.h"
#include "EmberlinPowerSection.h"
#include "EmberlinPreampSection.h"

#include "kwxModuleCatalogue.h"

#include <vector>

template <class T, int N>
class amp_tolvekEmberlin : public EmberlinModuleCore<T, N> {
public:
    explicit amp_tolvekEmberlin(Vo_miscNativeAccess* pEngine);
    ~amp_tolvekEmberlin() override;

    const char* getModuleName() override { return "amp_tolvekEmberlin"; }
    int getCategory() override { return KWX_CATEGORY_AMPS; }
    void getDefaultCabinet(wxString& out) override;
    void OnPrepare() override;
    void OnProcess(kwxcAlignedBuffer<T>* pBuffers, int iFrames, int iChannels) override;
    int OnSetStockParameter(int id, float fValue, int iValue, bool bValue) override;

    // Derived state, for the tweak window and tests.
    const Vo_fftconv<T, N>* reverb() const { return m_pReverb; }
    const EmberlinPreampSection<T, N, double>& preamp() const { return m_preamp; }
    const EmberlinPowerSection<T, N>& power() const { return m_power; }

private:
    using Core = EmberlinModuleCore<T, N>;
    using Core::m_fOutputGain;
    using Core::m_parameters;
    using Core::m_powerSupply;
    using Core::m_signalIO;

    void addStagePages(EmberlinTweakPages& pages) override;
    void prepareSupplyAndTubes();
    void replayControls();
    // One output sample: from the module's input x (kFromInput), or from what the preamp's head made of it.
    template <bool kFromInput>
    T processSample(T x, int c, int channels);

    // blocks with their run state
    Vo_fftconv<T, N>* m_pReverb = nullptr; // owned; created by the first OnPrepare
    EmberlinPreampSection<T, N, double> m_preamp; // V1A computes in double precision in both classes
    EmberlinPowerSection<T, N> m_power;
};

void amp_tolvekEmberlin_register(std::vector<MODULE_CORE_INFO*>& cores);
