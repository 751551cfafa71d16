// The Emberlin power amp: the amplifier's power section (V3A and V3B in the feedback loop with presence and
// resonance, the push-pull stage on a sagging supply, the output transformer) as a rack module behind any preamp.
// Created by the engine through the catalogue; hooks run under the engine lock, OnProcess on the audio thread.
#pragma once

#include "EmberlinModuleCore.h"
#include "EmberlinPowerSection.h"

#include "kwxModuleCatalogue.h"

#include <vector>

template <class T, int N>
class power_tolvekEmberlin : public EmberlinModuleCore<T, N> {
public:
    explicit power_tolvekEmberlin(Vo_miscNativeAccess* pEngine);
    ~power_tolvekEmberlin() override = default;

    const char* getModuleName() override { return "power_tolvekEmberlin"; }
    int getCategory() override { return KWX_CATEGORY_POWERAMPS; }
    void OnPrepare() override;
    void OnProcess(kwxcAlignedBuffer<T>* pBuffers, int iFrames, int iChannels) override;
    int OnSetStockParameter(int id, float fValue, int iValue, bool bValue) override;

    // Derived state, for the tweak window and tests.
    const EmberlinPowerSection<T, N>& power() const { return m_power; }

private:
    using Core = EmberlinModuleCore<T, N>;
    using Core::m_fOutputGain;
    using Core::m_parameters;
    using Core::m_powerSupply;
    using Core::m_signalIO;

    void addStagePages(EmberlinTweakPages& pages) override;
    void prepareSupplyAndTubes(float fs);
    T processSample(T x, int c);

    // blocks with their run state
    EmberlinPowerSection<T, N> m_power;
};

void power_tolvekEmberlin_register(std::vector<MODULE_CORE_INFO*>& cores);
