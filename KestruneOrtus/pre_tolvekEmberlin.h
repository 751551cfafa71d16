// The Emberlin preamp: the amplifier's two channels and its reverb without the power section, as a rack module to
// combine with other power amps. Created by the engine through the catalogue; hooks run under the engine lock,
// OnProcess on the audio thread.
#pragma once

#include "EmberlinParameters.h"
#include "EmberlinPreampSection.h"

#include "kwxModuleCatalogue.h"
#include "kwxcModuleCore.h"

#include "kwxModeling/kwxcPowerSupply.h"
#include "kwxModeling/kwxcSignalIO.h"

#include <vector>

template <class T, int N>
class pre_tolvekEmberlin : public kwxcModuleCore<T, N> {
public:
    explicit pre_tolvekEmberlin(Vo_miscNativeAccess* pEngine);
    ~pre_tolvekEmberlin() override;

    const char* getModuleName() override { return "pre_tolvekEmberlin"; }
    int getCategory() override { return KWX_CATEGORY_PREAMPS; }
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

    // Flags, tapers, the selected channel's tonestack and the lead voicing from the block.
    void updateSwitches();

    // Derived state, for the tweak window and tests.
    const EmberlinParameters& parameters() const { return m_parameters; }
    T outputGain() const { return m_fOutputGain; }
    const Vo_fftconv<T, N>* reverb() const { return m_pReverb; }
    const kwxcPowerSupply<T, N>& powerSupply() const { return m_powerSupply; }
    const EmberlinPreampSection<T, N, T>& preamp() const { return m_preamp; }

private:
    void prepareSupplyAndTubes(float fs);
    T processSample(T x, int c, int channels);

    // settings: the preset block, the only state that presets store
    EmberlinParameters m_parameters;
    // derived values
    T m_fOutputGain = 0;
    // blocks with their run state
    kwxcSignalIO<T, N> m_signalIO;
    Vo_fftconv<T, N>* m_pReverb = nullptr; // owned; created by the first OnPrepare
    kwxcPowerSupply<T, N> m_powerSupply;   // prepared for its tweak page; the chain never touches it
    EmberlinPreampSection<T, N, T> m_preamp;
    // the power section's stages, prepared for their tweak pages only
    kwxcTube3<T, N> m_tubeV3A;
    kwxcTube3<T, N> m_tubeV3B;
    kwxcTube3<T, N> m_tubeOutput;
};

void pre_tolvekEmberlin_register(std::vector<MODULE_CORE_INFO*>& cores);
