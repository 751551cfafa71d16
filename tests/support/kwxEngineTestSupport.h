// Test engine, test modules and fakes for the engine tests: a product-less engine with a catalogue of test
// modules (identity, fixed gain, call counters, channel probes, a merge module), a fake editor and panel.
// Tests only; the audio-thread tests drive process from one thread.
#pragma once

#include "StockParameter.h"
#include "kwxGenericGUI.h"
#include "kwxModuleCatalogue.h"
#include "kwxModulePanel.h"
#include "kwxTestSupport.h"
#include "kwxcGenericNative.h"
#include "kwxcModuleCore.h"
#include "kwxmmFileHandling/kwxInstallation.h"

#include <array>
#include <atomic>
#include <utility>
#include <type_traits>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

// Counts of test module objects alive and made, across every test module.
inline std::atomic<int>& kwxTestModulesAlive()
{
    static std::atomic<int> count{0};
    return count;
}

// What a test module does and records. Settings are read by the module at construction.
struct kwxTestModuleSpec {
    std::string name = "test_identity";
    int category = KWX_CATEGORY_TOOLS;
    int channelMode = KWX_CHANNEL_MODE_STEREO;
    int type = KWX_MODULE_TYPE_ORDINARY;
    double gain = 1.0;              // every processed sample is multiplied by it
    std::set<int> answeredIds;      // stock ids the module answers (by any getter)
    wxString defaultCabinet;        // what getDefaultCabinet reports
};

// Shared record of what modules saw (test thread reads it after processing).
struct kwxTestProbe {
    std::atomic<int> processCalls{0};
    std::atomic<int> prepareCalls{0};
    std::atomic<int> unprepareCalls{0};
    std::atomic<int> midiCalls{0};
    int lastChannels = 0;
    int lastFrames = 0;
    std::vector<double> lastIn0; // first samples of channel 0 and 1 as the module received them
    std::vector<double> lastIn1;
    std::vector<std::string> order; // names in processing / prepare order
};

template <class T, int N>
class kwxTestModule : public kwxcModuleCore<T, N> {
public:
    kwxTestModule(Vo_miscNativeAccess* pEngine, const kwxTestModuleSpec& spec, kwxTestProbe* pProbe)
        : kwxcModuleCore<T, N>(pEngine), m_spec(spec), m_pProbe(pProbe)
    {
        ++kwxTestModulesAlive();
    }
    ~kwxTestModule() override { --kwxTestModulesAlive(); }

    const char* getModuleName() override { return m_spec.name.c_str(); }
    int getCategory() override { return m_spec.category; }
    int getModuleType() override { return m_spec.type; }
    int getDefaultChannelMode() override { return m_spec.channelMode; }
    kwxModulePanel* createGUI(wxWindow*, const wxPoint&) override { return nullptr; }
    int OnSetPreset(const void*, int) override { return 1; }
    int getPresetPayloadSize() override { return 4; }
    unsigned char* OnGetPreset() override { return this->copyParameterBlock(m_block); }
    void getDefaultCabinet(wxString& out) override { out = m_spec.defaultCabinet; }
    void OnPrepare() override
    {
        if (m_pProbe) {
            ++m_pProbe->prepareCalls;
            m_pProbe->order.push_back("prepare " + m_spec.name);
        }
    }
    void OnUnprepare() override
    {
        if (m_pProbe)
            ++m_pProbe->unprepareCalls;
    }
    void OnMidiMessage(unsigned char, unsigned char, unsigned char) override
    {
        if (m_pProbe)
            ++m_pProbe->midiCalls;
    }
    int OnSetStockParameter(int id, float f, int, bool b) override
    {
        if (!m_spec.answeredIds.count(id))
            return 0;
        m_fValues[id % 512] = f;
        m_bValues[id % 512] = b;
        return 1;
    }
    int OnGetStockParameter(int id, float& f, int& i, bool& b) override
    {
        if (!m_spec.answeredIds.count(id))
            return 0;
        f = m_fValues[id % 512];
        i = static_cast<int>(f);
        b = m_bValues[id % 512];
        return 1;
    }
    void OnProcess(kwxcAlignedBuffer<T>* pChannels, int iFrames, int iChannels) override
    {
        if (m_pProbe) {
            ++m_pProbe->processCalls;
            m_pProbe->lastChannels = iChannels;
            m_pProbe->lastFrames = iFrames;
            m_pProbe->order.push_back(m_spec.name);
            m_pProbe->lastIn0.assign(pChannels[0].data(), pChannels[0].data() + std::min(iFrames, 8));
            if (iChannels == 2)
                m_pProbe->lastIn1.assign(pChannels[1].data(), pChannels[1].data() + std::min(iFrames, 8));
        }
        for (int c = 0; c < iChannels; ++c)
            for (int i = 0; i < iFrames; ++i)
                pChannels[c][i] = static_cast<T>(pChannels[c][i] * m_spec.gain);
    }
    // Merge: out = A + 0.5 x B (a fixed, known law).
    void OnMerge(kwxcAlignedBuffer<T>* pA, kwxcAlignedBuffer<T>* pB, kwxcAlignedBuffer<T>* pOut, int iFrames,
                 int iChannels) override
    {
        for (int c = 0; c < iChannels; ++c)
            for (int i = 0; i < iFrames; ++i)
                pOut[c][i] = pA[c][i] + T(0.5) * pB[c][i];
    }

    float m_fValues[512] = {};
    bool m_bValues[512] = {};

private:
    kwxTestModuleSpec m_spec;
    kwxTestProbe* m_pProbe;
    unsigned char m_block[4] = {};
};

// The test catalogue: specs by index, and the probe every module of a spec writes to.
struct kwxTestCatalogue {
    std::vector<kwxTestModuleSpec> specs;
    std::vector<kwxTestProbe*> probes;
};

inline kwxTestCatalogue*& kwxCurrentTestCatalogue()
{
    static kwxTestCatalogue* pCatalogue = nullptr;
    return pCatalogue;
}

// A recording editor: counts refresh requests and queued events, hands out a fake chain header.
class kwxFakePanel : public kwxModulePanel {
public:
    kwxFakePanel() : kwxModulePanel(nullptr, nullptr, nullptr, wxPoint(0, 0)) {}
    void reflectGUI(bool) override { ++reflects; }
    void doEnableDisableAllControls() override { ++enables; }
    void destroyFromModule() override {}
    std::atomic<int> reflects{0};
    std::atomic<int> enables{0};
};

class kwxFakeGUI : public kwxGenericGUI {
public:
    void refreshModuleConfiguration(bool) override { ++refreshes; }
    void OnRefreshGUI() override { ++repaints; }
    void showCpuLoad(float f) override { lastCpu = f; }
    void freezeDisplay() override { ++freezes; }
    kwxModulePanel* getChainHeaderPanel() override { return &header; }
    // Queued events stay in the handler's queue; tests count them by id.
    void QueueEvent(wxEvent* event) override
    {
        if (auto* pCommand = dynamic_cast<wxCommandEvent*>(event)) {
            eventIds.push_back(pCommand->GetId());
            eventStrings.push_back(pCommand->GetString());
            eventClientData.push_back(pCommand->GetClientData());
        }
        delete event;
    }
    std::atomic<int> refreshes{0};
    int repaints = 0;
    int freezes = 0;
    float lastCpu = 0.0f;
    kwxFakePanel header;
    std::vector<int> eventIds;
    std::vector<wxString> eventStrings;
    std::vector<void*> eventClientData;
};

// A recording host.
class kwxFakeHost : public Vo_miscHostAccess {
public:
    void setParameterAutomatedBool(int, bool) override {}
    void setParameterAutomatedInt(int, int, int, int) override {}
    void setParameterAutomatedFloat(int, float, float, float) override {}
    wxString getHostName() override { return "Test Host"; }
    void beginEdit(int) override {}
    void endEdit(int) override {}
};

template <class T, int N>
class kwxTestEngine : public kwxcGenericNative<T, N> {
public:
    using Base = kwxcGenericNative<T, N>;
    explicit kwxTestEngine(Vo_miscHostAccess* pHost = nullptr) : Base(pHost) {}

    // Product slots and hooks.
    std::int32_t* getEditorSize(std::int32_t* pSize) override
    {
        pSize[0] = 750;
        pSize[1] = 128;
        return pSize;
    }
    wxString getLibraryCredits() override { return "libraries"; }
    wxString getThanksCredits() override { return "thanks"; }
    wxString getUserGuideFile() override { return "userguide.pdf"; }
    void OnOpenAbout(wxWindow*) override {}
    wxString getProgramKeyPrefix() override { return "Kortusprogram"; }
    kwxGenericGUI* OnCreateGUI(wxWindow*) override
    {
        ++createGUICalls;
        if (bMakeGUI)
            this->m_pGUI = &fakeGUI;
        return this->m_pGUI;
    }
    void OnDestroyGUI() override { this->m_pGUI = nullptr; }
    void OnRefreshGUI() override {}
    const char* getPresetChunkId() override { return "KS2a"; }
    bool isPresetChunkIdAccepted(const char* p) override { return p && std::strncmp(p, "KS2a", 4) == 0; }
    void LoadModuleCoreCategories() override { kwxAppendModuleCategories(this->m_categories); }
    void LoadModuleCoreList() override
    {
        kwxTestCatalogue* pCatalogue = kwxCurrentTestCatalogue();
        if (pCatalogue == nullptr)
            return;
        for (std::size_t i = 0; i < pCatalogue->specs.size(); ++i)
            this->m_catalogue.push_back(makeEntry(i));
    }

    // Loads the current test catalogue without the rest of postCtor.
    void loadTestCatalogue()
    {
        LoadModuleCoreCategories();
        LoadModuleCoreList();
    }
    // An editor for the engine (the fake).
    void attachFakeGUI() { this->m_pGUI = &fakeGUI; }

    // Views of the engine state for tests.
    using Base::growWorkBuffers;
    using Base::m_bForceMono;
    using Base::m_iChannels;
    using Base::m_inputGainDb;
    using Base::m_inputGainLinear;
    using Base::m_inputLevel;
    using Base::m_inputLevelAfterGain;
    using Base::m_inputPeak;
    using Base::m_limitLampLevel;
    using Base::m_limiterGain;
    using Base::m_meterDecay;
    using Base::m_noiseTable;
    using Base::m_outputGainDb;
    using Base::m_outputGainLinear;
    using Base::m_outputLevel;
    using Base::m_outputPeak;
    using Base::m_paramMap;
    using Base::m_iUnitHeightOption;
    using Base::m_bAutomation;
    using Base::m_workBuffers;
    using Base::m_chain;
    using Base::m_bFadeOutRequested;
    using Base::m_bFadeInRequested;

    // Fills the work buffers with a block and runs processBlock directly (the lock is taken inside).
    void runBlock(const std::vector<T>& ch0, const std::vector<T>& ch1, int channels)
    {
        const int frames = static_cast<int>(ch0.size());
        for (auto& buffer : this->m_workBuffers)
            buffer.grow(frames);
        std::copy(ch0.begin(), ch0.end(), this->m_workBuffers[0].data());
        if (!ch1.empty())
            std::copy(ch1.begin(), ch1.end(), this->m_workBuffers[1].data());
        this->m_iChannels = channels;
        this->processBlock(frames);
    }
    std::vector<T> output(int channel, int frames) const
    {
        const T* p = this->m_workBuffers[channel].data();
        return std::vector<T>(p, p + frames);
    }

    bool bMakeGUI = true;
    int createGUICalls = 0;
    kwxFakeGUI fakeGUI;

private:
    static MODULE_CORE_INFO* makeEntry(std::size_t index);
};

// Catalogue allocators by index: entry I builds a test module from spec I of the current test catalogue.
template <class ET, int EN>
Vo_miscCoreAccess* kwxMakeTestModule(Vo_miscNativeAccess* pEngine, int index)
{
    kwxTestCatalogue* pCatalogue = kwxCurrentTestCatalogue();
    if (pCatalogue == nullptr || index < 0 || index >= static_cast<int>(pCatalogue->specs.size()))
        return nullptr;
    kwxTestProbe* pProbe = index < static_cast<int>(pCatalogue->probes.size()) ? pCatalogue->probes[index] : nullptr;
    return new kwxTestModule<ET, EN>(pEngine, pCatalogue->specs[index], pProbe);
}

template <int I>
Vo_miscCoreAccess* kwxTestAllocateFloat(kwxcGenericNative<float, 0>* pEngine)
{
    return kwxMakeTestModule<float, 0>(pEngine, I);
}
template <int I>
Vo_miscCoreAccess* kwxTestAllocateDouble(kwxcGenericNative<double, 1>* pEngine)
{
    return kwxMakeTestModule<double, 1>(pEngine, I);
}

constexpr int kwxTestCatalogueCapacity = 16;

template <std::size_t... I>
constexpr std::array<kwxFloatModuleAllocator, sizeof...(I)> kwxTestFloatAllocators(std::index_sequence<I...>)
{
    return {&kwxTestAllocateFloat<I>...};
}
template <std::size_t... I>
constexpr std::array<kwxDoubleModuleAllocator, sizeof...(I)> kwxTestDoubleAllocators(std::index_sequence<I...>)
{
    return {&kwxTestAllocateDouble<I>...};
}

template <class T, int N>
MODULE_CORE_INFO* kwxTestEngine<T, N>::makeEntry(std::size_t index)
{
    static const auto floats = kwxTestFloatAllocators(std::make_index_sequence<kwxTestCatalogueCapacity>());
    static const auto doubles = kwxTestDoubleAllocators(std::make_index_sequence<kwxTestCatalogueCapacity>());
    const kwxTestModuleSpec& spec = kwxCurrentTestCatalogue()->specs[index];
    const bool bRoom = index < static_cast<std::size_t>(kwxTestCatalogueCapacity);
    return new MODULE_CORE_INFO{wxString(spec.name), spec.category, bRoom ? floats[index] : nullptr,
                                bRoom ? doubles[index] : nullptr, true};
}

// A temporary data folder that kwxDataDir points at while the fixture lives.
class kwxDataDirScope {
public:
    kwxDataDirScope() : m_saved(kwxDataDir) { kwxDataDir = m_dir.path().string(); }
    ~kwxDataDirScope() { kwxDataDir = m_saved; }
    std::string file(const std::string& name) const { return m_dir.file(name); }
    const kwxTempDir& dir() const { return m_dir; }

private:
    kwxTempDir m_dir;
    std::string m_saved;
};

// A temporary installation folder that kwxInstallationDir points at while the fixture lives (the modules that
// read files below it, such as reverb impulses, find them there).
class kwxInstallationDirScope {
public:
    kwxInstallationDirScope() : m_saved(kwxInstallationDir) { kwxInstallationDir = m_dir.path().string(); }
    ~kwxInstallationDirScope() { kwxInstallationDir = m_saved; }
    std::string file(const std::string& name) const { return m_dir.file(name); }
    const kwxTempDir& dir() const { return m_dir; }

private:
    kwxTempDir m_dir;
    std::string m_saved;
};
