// What the three Emberlin modules share: the stored block and its preset exchange, stock-parameter reads, the
// signal I/O, the supply and the block loop. Base of the amplifier, preamp and power amp; hooks under the engine lock.
#pragma once

#include "EmberlinParameters.h"

#include "kwxcModuleCore.h"

#include "kwxModeling/kwxcPowerSupply.h"
#include "kwxModeling/kwxcSignalIO.h"

template <class T, int N>
class EmberlinModuleCore : public kwxcModuleCore<T, N> {
public:
    // The block starts zeroed, then takes the module's defaults; `controls` are the control groups it answers.
    EmberlinModuleCore(Vo_miscNativeAccess* pEngine, const EmberlinDefaults& defaults, unsigned controls);

    int OnSetPreset(const void* pBlock, int iSize) override;
    int getPresetPayloadSize() override { return static_cast<int>(EmberlinParameters::STORED_SIZE); }
    unsigned char* OnGetPreset() override;
    int OnGetStockParameter(int id, float& fValue, int& iValue, bool& bValue) override;
    int getDefaultChannelMode() override { return KWX_CHANNEL_MODE_MONO; }

    // Derived state, for the tweak window and tests.
    const EmberlinParameters& parameters() const { return m_parameters; }
    T outputGain() const { return m_fOutputGain; }
    const kwxcPowerSupply<T, N>& powerSupply() const { return m_powerSupply; }

protected:
    void prepareSignalIO(float fs);
    // Gives tube records [first, last] the supply's direct factor, which a saved preset carries.
    void applySupplyDirectFactor(int first, int last);

    // Runs up to two channels sample by sample: step(x, channel, channels) returns the output sample.
    template <class Step>
    void processChannels(kwxcAlignedBuffer<T>* pBuffers, int iFrames, int iChannels, Step step)
    {
        if (pBuffers == nullptr || iFrames <= 0 || iChannels <= 0)
            return;
        const int channels = iChannels < 2 ? iChannels : 2;
        for (int c = 0; c < channels; ++c) {
            T* p = pBuffers[c].data();
            for (int i = 0; i < iFrames; ++i)
                p[i] = step(p[i], c, channels);
        }
    }

    // settings: the preset block, the only state that presets store
    EmberlinParameters m_parameters;
    // derived values
    T m_fOutputGain = 0;
    // blocks with their run state
    kwxcSignalIO<T, N> m_signalIO;
    kwxcPowerSupply<T, N> m_powerSupply;

private:
    const EmberlinDefaults& m_defaults;
    unsigned m_uControls;
};
