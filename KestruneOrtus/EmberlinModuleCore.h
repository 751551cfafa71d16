// What the three Emberlin modules share: the stored block and its preset exchange, stock-parameter reads, the
// signal I/O, the supply, the channel switches, the face, the tweak window's shared pages and the block loop. Base
// of the amplifier, preamp and power amp; hooks under the engine lock.
#pragma once

#include "EmberlinParameters.h"
#include "EmberlinPreampSection.h"

#include "kwxcModuleCore.h"

#include "kwxModeling/kwxcPowerSupply.h"
#include "kwxModeling/kwxcSignalIO.h"

#include <cmath>

// Makes a module's face in the rack (GUI thread, under the engine lock).
using EmberlinFaceMaker = kwxModulePanel* (*)(wxWindow* pParent, Vo_miscCoreAccess* pCore, Vo_miscNativeAccess* pEngine,
                                              const wxPoint& position);

template <class Face>
kwxModulePanel* makeEmberlinFace(wxWindow* pParent, Vo_miscCoreAccess* pCore, Vo_miscNativeAccess* pEngine,
                                 const wxPoint& position)
{
    return new Face(pParent, pCore, pEngine, position);
}

// A module's stage pages in the tweak window, in the columns of its circuit, over the module's block.
struct EmberlinTweakPages {
    tweakModuleDialog& dialog;
    EmberlinParameters& block;

    void arrow() { dialog.addPicturePage("tweak_arrow_right.png", nullptr, -1, -1); }
    void picture(const char* icon, const char* caption) { dialog.addPicturePage(icon, caption, -1, -1); }
    void gain(const char* caption) { picture("tweak_gain.png", caption); }
    void tube(int record, const char* caption, Vo_kwxcTube* pTube)
    {
        dialog.addTubePage(&block.tubes[record], caption, pTube, 0, 0);
    }
    void tonestack(TonestackParameters* pRecord, const char* caption)
    {
        dialog.addTonestackPage(pRecord, caption, 0, -1, -1);
    }
    void nextColumn() { ++dialog.m_iCurrentStage; }
};

template <class T, int N>
class EmberlinModuleCore : public kwxcModuleCore<T, N> {
public:
    // The block starts zeroed, then takes the module's defaults; `controls` are the control groups it answers,
    // `makeFace` its face in the rack.
    EmberlinModuleCore(Vo_miscNativeAccess* pEngine, const EmberlinDefaults& defaults, unsigned controls,
                       EmberlinFaceMaker makeFace);

    // The module's face in the rack; none without a window to show it in.
    kwxModulePanel* createGUI(wxWindow* pParent, const wxPoint& position) override;
    // The module's stage pages, then the supply, transformer, feedback and signal I/O pages of every Emberlin module.
    int buildTweakStages(tweakModuleDialog* pDialog) override;
    int OnSetPreset(const void* pBlock, int iSize) override;
    int getPresetPayloadSize() override { return static_cast<int>(EmberlinParameters::STORED_SIZE); }
    unsigned char* OnGetPreset() override;
    int OnGetStockParameter(int id, float& fValue, int& iValue, bool& bValue) override;
    int getDefaultChannelMode() override { return KWX_CHANNEL_MODE_MONO; }

    // Derived state, for the tweak window and tests.
    const EmberlinParameters& parameters() const { return m_parameters; }
    T outputGain() const { return m_fOutputGain; }
    const kwxcPowerSupply<T, N>& powerSupply() const { return m_powerSupply; }

    // Flags, tapers, the selected channel's tonestack and the lead voicing from the block; nothing without a preamp.
    void updateSwitches();
    // Runs the chain through its per-sample form instead of its block form, which gives the same samples bit for
    // bit: for tests that hold the one against the other. The product never sets it.
    void setPerSampleForm(bool on) { m_bPerSampleForm = on; }

protected:
    // The preamp that the channel switches set up; set once by a module that has one.
    void setSwitchedSection(EmberlinSwitchedSection<T>* pSection) { m_pSwitched = pSection; }
    virtual void addStagePages(EmberlinTweakPages& pages) = 0;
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

    // The module's input through its signal I/O. A sample that is not a number would stay in the loops and the
    // histories until the next preparation: it enters as 0.
    T takeInput(T x, int c) { return m_signalIO.processInput(std::isfinite(x) ? x : T(0), c); }

    // Runs up to two channels a block at a time, split where the chain starts to read what its per-sample loop
    // writes: each channel's block through the input and head(p, n, channel) in place, then tail(y, channel,
    // channels) returns each output sample. With the per-sample form set, whole(x, channel, channels) takes every
    // sample from the module's input instead, giving the same samples bit for bit.
    template <class Head, class Tail, class Whole>
    void processChannelsSplit(kwxcAlignedBuffer<T>* pBuffers, int iFrames, int iChannels, Head head, Tail tail,
                              Whole whole)
    {
        if (m_bPerSampleForm) {
            processChannels(pBuffers, iFrames, iChannels, whole);
            return;
        }
        if (pBuffers == nullptr || iFrames <= 0 || iChannels <= 0)
            return;
        const int channels = iChannels < 2 ? iChannels : 2;
        for (int c = 0; c < channels; ++c) {
            T* p = pBuffers[c].data();
            for (int i = 0; i < iFrames; ++i)
                p[i] = takeInput(p[i], c);
            head(p, iFrames, c);
            for (int i = 0; i < iFrames; ++i)
                p[i] = tail(p[i], c, channels);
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
    EmberlinFaceMaker m_makeFace;
    EmberlinSwitchedSection<T>* m_pSwitched = nullptr; // the module's own preamp, or null
    bool m_bPerSampleForm = false;
};
