// The common core of every processing module: on switch and channel mode, locked stock-parameter access, prepare
// and unprepare, panel hooks, guard words, module preset records, the processing frame, fade-in ramps and the
// half-band resampling state. The engine calls it on its threads (OnProcess: audio thread, under the engine lock).
#pragma once

#include <atomic>
#include <cstdint>

#include "Vo_miscCoreAccess.h"
#include "Vo_miscNativeAccess.h"
#include "kwxcAlignedBuffer.h"
#include "kwxcHalfbandFilter.h"

// The value every guard word of a module must hold.
constexpr std::uint32_t KWX_GUARD_BYTES = 0xccfdfefau;

template <class T, int N>
class kwxcModuleCore : public Vo_miscCoreAccess {
public:
    explicit kwxcModuleCore(Vo_miscNativeAccess* pEngine);
    ~kwxcModuleCore() override;
    kwxcModuleCore(const kwxcModuleCore&) = delete;
    kwxcModuleCore& operator=(const kwxcModuleCore&) = delete;

    // Vo_miscCoreAccess, base behaviour. getModuleName, getCategory, createGUI, OnSetPreset,
    // getPresetPayloadSize and OnGetPreset are every module's own.
    int getModuleType() override { return KWX_MODULE_TYPE_ORDINARY; }
    bool isActive() override;
    void setEnabled(bool bOn) override;
    int setStockParameterString(int iStockParameterIndex, const char* pText) override;
    int setStockParameterBool(int iStockParameterIndex, bool bValue) override;
    int setStockParameterInt(int iStockParameterIndex, int iValue) override;
    int setStockParameterFloat(int iStockParameterIndex, float fValue) override;
    int getStockParameterString(int iStockParameterIndex, wxString& out) override;
    int getStockParameterBool(int iStockParameterIndex, bool& bOut) override;
    int getStockParameterInt(int iStockParameterIndex, int& iOut) override;
    int getStockParameterFloat(int iStockParameterIndex, float& fOut) override;
    int getPresetSize(int iType) override;
    unsigned char* getPreset(int iType) override;
    int resetPreset() override;
    int setPreset(const void* pData, int iSize, int iType) override;
    void prepare() override;
    void unprepare() override;
    bool isPrepared() override;
    void detachGUI() override;
    int getChannelMode() override;
    void setChannelMode(int iMode) override;
    int buildTweakStages(tweakModuleDialog*) override { return 0; }
    void attachFilterEditor(TweakModuleGenfilter*, int) override {}
    float getProcessingSampleRate() override;
    void doSkipProcessing() override;
    void dontSkipProcessing() override;
    void lockEngine() override;
    void unlockEngine() override;
    void processFloat(float** ppSamples, int iFrames, int iChannels) override;
    void processDouble(double** ppSamples, int iFrames, int iChannels) override;
    void getDefaultCabinet(wxString& out) override;
    bool isCabinetModule() override { return false; }
    void loadDefaultCabinet(const wxString&) override {}
    void reflectGUI() override;
    void applyFadeIn(kwxcAlignedBuffer<float>* pBuffers, int iFrames, int iChannels, bool bInput) override;
    void applyFadeIn(kwxcAlignedBuffer<double>* pBuffers, int iFrames, int iChannels, bool bInput) override;
    void applyDefaultChannelMode() override;
    void OnPrepare() override {}
    void OnUnprepare() override {}
    void OnProcess(kwxcAlignedBuffer<float>*, int, int) override {}
    void OnProcess(kwxcAlignedBuffer<double>*, int, int) override {}
    void OnMerge(kwxcAlignedBuffer<float>*, kwxcAlignedBuffer<float>*, kwxcAlignedBuffer<float>*, int,
                 int) override
    {
    }
    void OnMerge(kwxcAlignedBuffer<double>*, kwxcAlignedBuffer<double>*, kwxcAlignedBuffer<double>*, int,
                 int) override
    {
    }
    void OnMidiMessage(unsigned char, unsigned char, unsigned char) override {}
    bool acceptsOlderPresets() override { return false; }
    bool acceptsPresetSize(int iPayloadSize) override;
    int OnSetStockParameterString(int, const char*) override { return 0; }
    int OnSetStockParameter(int, float, int, bool) override { return 0; }
    int OnGetStockParameterString(int, wxString&) override { return 0; }
    int OnGetStockParameter(int, float&, int&, bool&) override { return 0; }
    int getDefaultChannelMode() override { return KWX_CHANNEL_MODE_STEREO; }

    // The module's panel, created by createGUI on first request (GUI thread, under the engine lock).
    kwxModulePanel* getGUI(wxWindow* pParent);
    // Lets the panel go (the engine calls it before it removes the module), then checks the guard words.
    void destroyGUI();
    // Logs every corrupt guard word at once and reports them in one message box naming the action.
    void checkGuardBytes(const char* pAction);
    Vo_miscNativeAccess* getEngine() const { return m_pEngine; }

    // Written directly by the panels' debug controls; no behaviour is attached.
    bool m_bDebugFlag = false;
    float m_fDebugAdjust = 1.0f;

protected:
    // The shared OnGetPreset: a new[] copy of getPresetPayloadSize bytes of the module's parameter block.
    unsigned char* copyParameterBlock(const void* pBlock);
    // Half-rate path of a module (2:1 then 1:2), channel c, with the core's carries (see kwxcHalfbandFilter).
    int decimateHalfRate(T* p, int n, int c);
    void interpolateHalfRate(T* b, int m, int n, int c);

    // Guard words: each null or pointing at a word of the module that must hold KWX_GUARD_BYTES.
    std::uint32_t* pCheckGuardBytes00 = nullptr;
    std::uint32_t* pCheckGuardBytes01 = nullptr;
    std::uint32_t* pCheckGuardBytes02 = nullptr;
    std::uint32_t* pCheckGuardBytes03 = nullptr;

    // The panel (not owned); null when none exists. Read from any thread, set on the GUI thread.
    std::atomic<kwxModulePanel*> m_pGUI{nullptr};

private:
    // Records the corrupt words of this check (log lines at once); true when any was found.
    bool findCorruptGuardWords();
    // The message box of a failed check; on the GUI thread it is posted, so it never runs under the lock.
    void reportCorruptGuardWords(const char* pAction);
    void armFadeIns();
    void resetResampling();
    void growWorkBuffers(int iFrames);
    template <class S>
    void runFrame(S** ppSamples, int iFrames, int iChannels);
    void runFadeIn(kwxcAlignedBuffer<T>* pBuffers, int iFrames, int iChannels, bool bInput);
    void enterLock();
    void leaveLock();

    // settings
    Vo_miscNativeAccess* m_pEngine;     // the engine that created the module (not owned)
    std::atomic<bool> m_bEnabled{true}; // stock parameter 114
    std::atomic<int> m_iChannelMode{KWX_CHANNEL_MODE_STEREO};

    // run state
    std::atomic<bool> m_bPrepared{false};
    std::atomic<bool> m_bInputFadeActive{true};
    std::atomic<bool> m_bOutputFadeActive{true};
    T m_tInputFadeGain = 0;
    T m_tOutputFadeGain = 0;
    kwxcHalfbandFilter<T, N> m_interpolator{4, false}; // 1:2
    kwxcHalfbandFilter<T, N> m_decimator{4, false};    // 2:1
    T m_tDecimatorCarry[2] = {0, 0};
    T m_tInterpolatorCarry[2] = {0, 0};
    bool m_bDecimatorPending[2] = {true, true};
    bool m_bInterpolatorPending[2] = {false, false};

    // workspace: the processing frame's channels, grown to the largest block seen
    kwxcAlignedBuffer<T> m_workBuffers[2];
};
