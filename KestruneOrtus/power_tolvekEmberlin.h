// The Emberlin power amp: the amplifier's power section (V3A and V3B in the feedback loop with presence and
// resonance, the push-pull stage on a sagging supply, the output transformer) as a rack module behind any preamp.
// Created by the engine through the catalogue; hooks run under the engine lock, OnProcess on the audio thread.
#pragma once

#include "EmberlinParameters.h"
#include "EmberlinPowerSection.h"

#include "kwxModuleCatalogue.h"
#include "kwxcModuleCore.h"

#include "kwxModeling/kwxcPowerSupply.h"
#include "kwxModeling/kwxcSignalIO.h"

#include <vector>

template <class T, int N>
class power_tolvekEmberlin : public kwxcModuleCore<T, N> {
public:
    explicit power_tolvekEmberlin(Vo_miscNativeAccess* pEngine);
    ~power_tolvekEmberlin() override = default;

    const char* getModuleName() override { return "power_tolvekEmberlin"; }
    int getCategory() override { return KWX_CATEGORY_POWERAMPS; }
    int buildTweakStages(tweakModuleDialog* pDialog) override;
    void OnPrepare() override;
    // The panel comes with the module panels; until then the module has no face (null, as on a failed allocation).
    kwxModulePanel* createGUI(wxWindow*, const wxPoint&) override { return nullptr; }
    void OnProcess(kwxcAlignedBuffer<T>* pBuffers, int iFrames, int iChannels) override;
    int OnSetPreset(const void* pBlock, int iSize) override;
    int getPresetPayloadSize() override { return static_cast<int>(EmberlinParameters::STORED_SIZE); }
    unsigned char* OnGetPreset() override;
    int OnSetStockParameter(int id, float fValue, int iValue, bool bValue) override;
    int OnGetStockParameter(int id, float& fValue, int& iValue, bool& bValue) override;
    int getDefaultChannelMode() override { return KWX_CHANNEL_MODE_MONO; }

    // Derived state, for the tweak window and tests.
    const EmberlinParameters& parameters() const { return m_parameters; }
    T outputGain() const { return m_fOutputGain; }
    const kwxcPowerSupply<T, N>& powerSupply() const { return m_powerSupply; }
    const EmberlinPowerSection<T, N>& power() const { return m_power; }

private:
    void prepareSupplyAndTubes(float fs);
    T processSample(T x, int c);

    // settings: the preset block, the only state that presets store
    EmberlinParameters m_parameters;
    // derived values
    T m_fOutputGain = 0;
    // blocks with their run state
    kwxcSignalIO<T, N> m_signalIO;
    kwxcPowerSupply<T, N> m_powerSupply;
    EmberlinPowerSection<T, N> m_power;
};

void power_tolvekEmberlin_register(std::vector<MODULE_CORE_INFO*>& cores);
