// Test aid of the tweak window and its part editors: a module owning one record and one block of every kind a
// page can show, declaring a page of each, with its signal routed through one chosen block and its preparations
// counted. Made by a test beside an engine; GUI thread, OnProcess under the engine lock. Tests only.
#pragma once

#include "kwxAudioPlugin/engine/kwxModuleCatalogue.h"
#include "kwxAudioPlugin/rack/kwxPlaceholderPanel.h"
#include "kwxAudioPlugin/engine/kwxcModuleCore.h"
#include "kwxModeling/kwxcGenfilter.h"
#include "kwxModeling/kwxcPowerSupply.h"
#include "kwxModeling/kwxcSignalIO.h"
#include "kwxModeling/kwxcTonestack.h"
#include "kwxModeling/kwxcTransformer.h"
#include "kwxModeling/kwxcTube3.h"
#include "kwxModeling/kwxcTubeParameters.h"
#include "kwxModeling/tweak/tweakModuleDialog.h"

#include <atomic>
#include <functional>

template <class T, int N>
class kwxTweakTestModule : public kwxcModuleCore<T, N> {
public:
    // The block the signal goes through (Through: unchanged).
    enum class Route { Through, Tube, Tonestack, Filter, Level, SignalIO, Supply, Transformer };

    explicit kwxTweakTestModule(Vo_miscNativeAccess* pEngine) : kwxcModuleCore<T, N>(pEngine)
    {
        tubeStage.loadDefaults(1, &tube);
        TonestackParameters::loadDefaults(&tonestack, 9); // positions 5 / 5 / 5
        kwxcPowerSupply<T, N>::loadDefaults(1, &supply);
        kwxcTransformer<T, N>::loadDefaults(5, &transformer); // the matching every module resets to
        kwxcSignalIO<T, N>::loadDefaults(&signalIO);
    }

    const char* getModuleName() override { return "tweak_test"; }
    int getCategory() override { return KWX_CATEGORY_EFFECTS; }
    kwxModulePanel* createGUI(wxWindow* pParent, const wxPoint& position) override
    {
        return pParent != nullptr ? kwxCreatePlaceholderPanel(pParent, this, this->getEngine(), position) : nullptr;
    }
    int OnSetPreset(const void*, int) override { return 1; }
    int getPresetPayloadSize() override { return 0; }
    unsigned char* OnGetPreset() override { return new unsigned char[1]{0}; }

    // The pages: a column per part, the top-row parts after the analyses. With advanceOnly set the module only
    // advances the stage that many times and declares nothing.
    int buildTweakStages(tweakModuleDialog* pDialog) override
    {
        tweakModuleDialog& d = *pDialog;
        if (advanceOnly > 0) {
            d.m_iCurrentStage += advanceOnly;
            return 1;
        }
        d.addTubePage(&tube, "Test stage", &tubeStage, 0, 0);
        ++d.m_iCurrentStage;
        d.addTonestackPage(&tonestack, "Test tonestack", 0, -1, -1);
        ++d.m_iCurrentStage;
        d.addGenfilterPage(&filter, &filterBlock, 1, "Test filter", 0);
        ++d.m_iCurrentStage;
        d.addLevelPage(&levelDB, gains, reciprocalGains, 2, "Test level");
        ++d.m_iCurrentStage;
        d.addCabinetBoxPage(&cabinet, "Test cabinet", 0, -1, -1);
        d.addSpeakersPage(&speakers, &speakerType, "Test speakers", 0, -1, -1);
        d.addMicrophonePage(&microphone, 0, -1, -1);
        ++d.m_iCurrentStage;
        d.addPowerSupplyPage(&supply, &supplyBlock);
        d.addTransformerPage(&transformer);
        d.addFeedbackPage(&feedback);
        d.addSignalIOPage(&signalIO, &signalBlock);
        return 1;
    }

    void OnUnprepare() override
    {
        ++unprepares;
        bUnprepared.store(true);
        if (onUnprepare)
            onUnprepare();
    }

    void OnPrepare() override
    {
        bUnprepared.store(false);
        ++prepares;
        const float fs = this->getProcessingSampleRate();
        tubeStage.setParameters(fs, &tube);
        tonestackBlock.setup(T(fs), &tonestack);
        supplyBlock.prepare(T(fs), &supply);
        signalBlock.setSampleRate(fs);
        signalBlock.setParameters(&signalIO);
        filterBlock.setSampleRate(T(fs));
        transformerBlock.prepare(T(fs), &transformer, false, 0.0f);
    }

    void OnProcess(kwxcAlignedBuffer<T>* pBuffers, int iFrames, int iChannels) override
    {
        ++blocks;
        if (bUnprepared.load())
            ++blocksUnprepared;
        for (int c = 0; c < iChannels; ++c) {
            T* p = pBuffers[c].data();
            for (int i = 0; i < iFrames; ++i)
                p[i] = processSample(p[i], c);
        }
    }

    // Records, as a module owns them in its parameter block.
    TubeParameters tube;
    TonestackParameters tonestack;
    GenfilterParameters filter;
    PowerSupplyParameters supply;
    TransformerParameters transformer;
    FeedbackParameters feedback{1.0f};
    SignalIOParameters signalIO;
    T levelDB = 0;
    T gains[2] = {1, 1};
    T reciprocalGains[2] = {1, 1};
    CabinetBoxParameters cabinet{0.5f, 0.5f, 0.25f};
    SpeakerParameters speakers{0, 0, 0, 2};
    int speakerType = 0;
    MicrophoneParameters microphone{};

    // The live blocks of those parts.
    kwxcTube3<T, N> tubeStage;
    kwxcTonestack<T, N> tonestackBlock;
    kwxcGenfilter<T, N> filterBlock;
    kwxcPowerSupply<T, N> supplyBlock;
    kwxcSignalIO<T, N> signalBlock;
    kwxcTransformer<T, N> transformerBlock;

    Route route = Route::Through;
    int advanceOnly = 0;
    std::atomic<int> prepares{0};
    std::atomic<int> unprepares{0};
    // Blocks processed, and those that came between an unprepare and the next prepare.
    std::atomic<int> blocks{0};
    std::atomic<int> blocksUnprepared{0};
    std::atomic<bool> bUnprepared{false};
    // Runs inside OnUnprepare (engine lock held).
    std::function<void()> onUnprepare;

private:
    T processSample(T x, int c)
    {
        switch (route) {
        case Route::Tube:
            return tubeStage.processSample(x, T(1), c);
        case Route::Tonestack:
            return tonestackBlock.processSample(x, c);
        case Route::Filter:
            return filterBlock.processSample(x, c);
        case Route::Level:
            return x * gains[c < 2 ? c : 1];
        case Route::SignalIO:
            return signalBlock.processOutput(signalBlock.processInput(x, c), c);
        case Route::Supply: {
            const T y = supplyBlock.supplyLevel(c) * x;
            supplyBlock.drain(T(0.25) * x, c);
            supplyBlock.recharge(c);
            return y;
        }
        case Route::Transformer:
            return transformerBlock.processSample(x, c, T(1), nullptr);
        case Route::Through:
            break;
        }
        return x;
    }
};
