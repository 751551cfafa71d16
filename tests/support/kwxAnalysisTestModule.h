// A module core over the closed-form test processing, on a test engine that records the skip calls: each call
// of the processing hook is recorded with its frames, channels, whether the engine lock was held and the skip
// counter. Tests of the analysis dialogs measure it; GUI or test thread (the hook: under the engine lock).
#pragma once

#include "kwxClosedFormProcessor.h"
#include "kwxFakeEngine.h"
#include "kwxModuleCatalogue.h"
#include "kwxcModuleCore.h"

#include <vector>

struct kwxAnalysisTestCall {
    int iFrames;
    int iChannels;
    bool bLockHeld;
    int iSkipCounter;
};

template <class T, int N>
class kwxAnalysisTestModule : public kwxcModuleCore<T, N> {
public:
    explicit kwxAnalysisTestModule(kwxFakeEngine* pEngine, const kwxClosedFormSettings& settings = {})
        : kwxcModuleCore<T, N>(pEngine), m_pFakeEngine(pEngine), m_processor(settings)
    {
    }

    const char* getModuleName() override { return "analysis_test"; }
    int getCategory() override { return KWX_CATEGORY_TOOLS; }
    kwxModulePanel* createGUI(wxWindow*, const wxPoint&) override { return nullptr; }
    int OnSetPreset(const void*, int) override { return 1; }
    int getPresetPayloadSize() override { return 4; }
    unsigned char* OnGetPreset() override { return this->copyParameterBlock(m_block); }

    void OnPrepare() override
    {
        ++m_iPrepares;
        m_processor.prepare(this->getProcessingSampleRate());
    }
    void OnUnprepare() override
    {
        ++m_iUnprepares;
        m_processor.unprepare();
    }
    void OnProcess(kwxcAlignedBuffer<T>* pChannels, int iFrames, int iChannels) override
    {
        m_calls.push_back({iFrames, iChannels, m_pFakeEngine->isLockHeld(), m_pFakeEngine->m_iSkipCounter});
        T* channels[2] = {pChannels[0].data(), iChannels > 1 ? pChannels[1].data() : nullptr};
        m_processor.process(channels, iFrames, iChannels);
    }

    void setSettings(const kwxClosedFormSettings& settings) { m_processor.setSettings(settings); }
    const kwxClosedFormSettings& settings() const { return m_processor.settings(); }

    std::vector<kwxAnalysisTestCall> m_calls;
    int m_iPrepares = 0;
    int m_iUnprepares = 0;

private:
    kwxFakeEngine* m_pFakeEngine;
    kwxClosedFormProcessor<T> m_processor;
    unsigned char m_block[4] = {};
};
