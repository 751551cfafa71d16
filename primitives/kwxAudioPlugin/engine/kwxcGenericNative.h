// The engine: owns the module chain, runs each host buffer through it with gains, meters, fades and the output
// limiter, edits the chain, keeps options, programs and the parameter map. Audio thread: the host entries;
// GUI and host threads: everything else, serialised by the recursive engine lock.
#pragma once

#include "StockParameter.h"
#include "Vo_miscCoreAccess.h"
#include "Vo_miscHostAccess.h"
#include "Vo_miscNativeAccess.h"
#include "kwxModuleCatalogue.h"
#include "kwxcAlignedBuffer.h"
#include "kwxcBufferSet.h"
#include "kwxcDenormalNoise.h"
#include "kwxcOversampleLowpass.h"

#include <wx/thread.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <semaphore>
#include <thread>
#include <vector>

class autoParamMidiMap;
struct kwxProgramChunkView;
struct kwxProgramChunkModuleIn;
class kwxControlCallback;
template <typename T, int N>
class kwxcModuleCore;

// One measured module cost, read from "performance.ini".
struct ModulePerformanceEntry {
    wxString name;
    double monoMicrosPerSample;   // -1.0 when not measured
    double stereoMicrosPerSample; // -1.0 when not measured
};

// The engine's current bank and program. Written under the engine lock; hosts read them on any thread.
struct kwxProgramBank {
    std::atomic<int> iCurrentBank;
    std::atomic<int> iCurrentProgram;
};

template <typename T, int N>
class kwxcControlCallback_GN;

// The program loader's "nothing queued" (no MIDI program number is negative).
constexpr int kwxNoQueuedProgram = -2147483647 - 1;

template <typename T, int N>
class kwxcGenericNative : public Vo_miscNativeAccess {
public:
    using Core = kwxcModuleCore<T, N>;

    explicit kwxcGenericNative(Vo_miscHostAccess* pHost);
    ~kwxcGenericNative() override;
    kwxcGenericNative(const kwxcGenericNative&) = delete;
    kwxcGenericNative& operator=(const kwxcGenericNative&) = delete;

    // ---- engine interface ----
    void postCtor(int iDefaultBank, int iDefaultProgram) override;
    kwxGenericGUI* getGUI() override;
    void detachGUI() override;
    bool takeGainChange() override;
    bool deferModuleWork() override;
    bool waitForWorkerIdle(int iBoundMs) override;

    bool setStockParameterBool(int iStockParameterIndex, bool bValue) override;
    bool setStockParameterInt(int iStockParameterIndex, int iValue) override;
    bool setStockParameterFloat(int iStockParameterIndex, float fValue) override;
    bool getStockParameterBool(int iStockParameterIndex, bool* pbValue) override;
    bool getStockParameterInt(int iStockParameterIndex, int* piValue) override;
    bool getStockParameterFloat(int iStockParameterIndex, float* pfValue) override;

    kwxModulePanel* getChainHeaderPanel() override;
    bool clearPreset() override;
    bool isModuleTweakEnabled() override;
    bool openModuleTweak(kwxModulePanel* pPanel) override;
    kwxControlCallback* getControlCallback() override;

    int getModuleIndex(Vo_miscCoreAccess* pModule) override;
    bool moveModule(int iFrom, int iTo) override;
    void insertModuleLast(int iCatalogueIndex) override;
    void deleteModule(Vo_miscCoreAccess* pModule) override;
    void replaceModule(Vo_miscCoreAccess* pModule, int iCatalogueIndex) override;
    void insertModuleAfter(Vo_miscCoreAccess* pModule, int iCatalogueIndex) override;
    void insertModuleBefore(Vo_miscCoreAccess* pModule, int iCatalogueIndex) override;
    int getModuleCount() override;
    bool prepareProcessing() override;
    bool unprepareProcessing() override;
    void setOutputLimiter(bool bOn) override;
    void setMidiLearnEnabled(bool bOn) override;
    bool isMidiLearnEnabled() override;
    void measureModulePerformance() override;

    void doSkipProcessing(bool bFast, bool bNoDelay) override;
    void dontSkipProcessing() override;

    const std::vector<MODULE_CORE_INFO*>& getModuleCoreList() override;
    const std::vector<MODULE_CORE_CATEGORY*>& getModuleCoreCategories() override;
    int getModuleTypeAt(int iChainIndex) override;
    int getModuleCoreCategory(const wxString& name) override;
    wxCriticalSection* getCriticalSection() override;
    void setParameterMidiMapping(int iModule, int iStockParameterIndex, int iStatus, int iData) override;
    bool openMidiMap(wxWindow* pParent, int iModule, int iStockParameterIndex) override;
    wxString getFullName() override;

    float getInputLevelDb() override;
    float getInputLevelAfterGainDb() override;
    float getOutputLevelDb() override;
    float getLimitLampLevel() override;
    bool isBankManagementEnabled() override;
    void readOptions() override;

    bool setCurrentBank(int iBankID) override;
    bool loadProgram(int iPresetID) override;
    int savePresetToBank(const wxString& bankName, int iBankID, const wxString& presetName, int iPresetID) override;
    bool deleteProgram(bool bOnlyClear) override;
    int getCurrentBank() override;
    int getCurrentProgramId() override;
    bool exportBank() override;
    bool importBank() override;
    bool exportProgram(const wxString& extension) override;
    int importProgram(const wxString& extension) override;
    void deleteCurrentBank(int iUnused) override;
    int newBank() override;

    void resetInputPeak() override;
    void setInputAutoLevel(bool bOn) override;
    void resetOutputPeak() override;
    void setOutputAutoLevel(bool bOn) override;
    bool isOutputLimiterOn() override;

    void getProgramName(char* pText) override;
    wxString getProgramNameString() override;
    void setProgramName(const char* pText) override;
    void setProgramNameString(const wxString& text) override;

    kwxTextFile* openOptions(bool bForWrite) override;
    void closeOptions(kwxTextFile* pFile) override;
    void setOption(const wxString& key, bool bValue) override;
    void setOptionBool(kwxTextFile* pFile, const wxString& key, bool bValue) override;
    bool getOption(const wxString& key, bool bDefault) override;
    bool getOptionBool(kwxTextFile* pFile, const wxString& key, bool bDefault) override;
    void setOptionString(kwxTextFile* pFile, const wxString& key, const wxString& value) override;
    void setOptionInt(kwxTextFile* pFile, const wxString& key, int iValue) override;
    wxString getOptionString(kwxTextFile* pFile, const wxString& key, const wxString& defaultValue) override;
    int getOptionInt(kwxTextFile* pFile, const wxString& key, int iDefault) override;

    kwxGenericGUI* createGUI(wxWindow* pParent) override;
    kwxModulePanel* getModuleGUI(int iChainIndex, wxWindow* pParent) override;
    int getUnitHeight() override;

    bool hasModuleParameterMap() override;
    kwxParamMap& getParamMap() override;
    wxString getParamMapEntryName(const kwxParamMap& map, kwxParamMapPosition position) override;
    bool getParamMapEntryMidi(const kwxParamMap& map, kwxParamMapPosition position, std::int32_t* piStatus,
                              std::int32_t* piData) override;
    wxString getChainRowName(const kwxParamMap& rows, kwxParamMapPosition position) override;
    int getChainRowIndex(const kwxParamMap& rows, kwxParamMapPosition position) override;

    void processInterleaved(float* pSamples, int iFrames, int iChannels) override;
    void process(float** ppInputs, float** ppOutputs, int iFrames) override;
    int getIOChannelCount() override;
    const char* getVendorString() override;
    const char* getEffectName() override;

    int getAutomatableParameterCount() override;
    float getSampleRate() override;
    float getProcessingSampleRate() override;
    // A rate that is not finite (or whose processing rate is not) is refused, another outside [kLowestSampleRate,
    // kHighestSampleRate] runs at the nearer end, 0 or below takes the default at the next prepare; each such
    // rate is logged once.
    void setExternalSampleRate(float fRate) override;
    // The host rates the engine is built and tested for (the mix-down engine runs at four times them).
    static constexpr float kLowestSampleRate = 8000.0f;
    static constexpr float kHighestSampleRate = 384000.0f;
    void setMaxBlockSize(int iFrames) override;
    void setChannels(int iChannels) override;
    bool acceptsBankChunks() override;

    StockParameter* getAutomatableParameter(int iAutoParameterIndex) override;
    bool sendAutomationInt(int iStockParameterIndex, int iValue) override;
    bool sendAutomationBool(int iStockParameterIndex, bool bValue) override;
    bool sendAutomationFloat(int iStockParameterIndex, float fValue) override;
    float getHostAutomationFloat_0_1_Now(int iAutoParameterIndex) override;
    float getHostAutomationFloat_Now(int iAutoParameterIndex) override;
    bool setHostAutomationFloat_0_1_Now(int iAutoParameterIndex, float fValue) override;
    bool setHostAutomationFloat_Now(int iAutoParameterIndex, float fValue) override;
    void beginParameterEdit() override;
    void endParameterEdit() override;

    bool setPreset(const char* pData, int iSize, bool bFromBank) override;
    bool getPreset(char** ppData, int* piSize) override;
    bool setBank(const char* pData, int iSize) override;
    bool getBank(char** ppData, int* piSize) override;
    std::int64_t startPresetTimer() override;
    bool testPresetTimerTooClose(int iMilliseconds) override;
    int getPresetsInBank() override;
    const char* getPresetName(int iIndex) override;
    int getCurrentProgram() override;
    bool receiveMidiMessage(unsigned char status, unsigned char data1, unsigned char data2) override;

    void OnStartStream() override;
    void OnStopStream() override;
    void showCpuLoad(float fPercent) override;
    bool isOversampling() override;
    Vo_miscCoreAccess* findModuleInChain(const char* pName) override;
    int findModuleCore(const char* pName) override;
    void addCustomMenus(wxMenuBar* pMenuBar) override;
    void OnCustomMenu(int iId) override;
    kwxPresetManager* getPresetManager() override;
    void requestFade(bool bFadeIn) override;
    void removeModuleCore(const char* pName) override;

    // ---- engine hooks (the product classes override them) ----
    virtual void OnPostCtor();
    virtual kwxGenericGUI* OnCreateGUI(wxWindow* pParent) = 0;
    virtual void OnDestroyGUI() = 0;
    virtual void OnRefreshGUI() = 0;
    // Runs the chain over one block of the work buffers; the host entries call it under the engine lock.
    virtual void processBlock(int iFrames);
    virtual bool OnSetPreset(const void* pData, int iSize, bool bFromBank);
    virtual bool OnGetPreset(void** ppData, int* piSize, bool bSkip);
    virtual void OnBankChanged();
    virtual void OnProgramLoaded();
    virtual wxString getAutomatableParameterName(int iAutoParameterIndex);
    virtual bool OnHasModuleParameterMap();
    virtual bool OnPrepareProcessing();
    virtual bool OnUnprepareProcessing();
    virtual const char* getPresetChunkId() = 0;
    virtual bool isPresetChunkIdAccepted(const char* pData) = 0;
    virtual bool OnMidiMessage(unsigned char status, unsigned char data1, unsigned char data2);
    virtual void LoadModuleCoreCategories() = 0;
    virtual void LoadModuleCoreList() = 0;

    // ---- engine operations outside the interface ----
    // Module creation by catalogue index (under the engine lock) or by name (program loading; no cabinet).
    Vo_miscCoreAccess* createNewModule(int iCatalogueIndex, bool bLoadDefaultCabinet);
    Vo_miscCoreAccess* createNewModule(const char* pName);
    void deleteCurrentModules(kwxParamMap& map, std::vector<Vo_miscCoreAccess*>& chain);
    // Parameter-map upkeep; called with the engine lock held (or during construction).
    void makeParameterMappable(kwxParamMap& map, std::vector<Vo_miscCoreAccess*>& chain, int iModule, int iId,
                               int iStatus, int iData1);
    void mapModuleParameters(kwxParamMap& map, std::vector<Vo_miscCoreAccess*>& chain, int iPosition);
    void clearParamMap(kwxParamMap& map, std::vector<Vo_miscCoreAccess*>& chain, int iModule);
    void verifyParamMap(kwxParamMap& map, std::vector<Vo_miscCoreAccess*>& chain);
    // Whether the owner of a map row (a chain position, or the engine for -1) answers a stock id by its kind.
    bool answersStockParameter(std::vector<Vo_miscCoreAccess*>& chain, int iModule, int iId);
    // Appends the id to the host's automatable list (the product's stock-table builder calls it).
    void makeParameterAutomatable(int iStockParameterIndex);
    // Sets a gain in dB and its factor under the engine lock; notifyGUI posts a chain header refresh.
    void setGain(float fDb, bool bIsInput, bool bNotifyGUI);
    // Mix-down engine: host block <-> 4x block in place on the work buffers.
    int upsample4x(int iFrames);
    int downsample4x(int iFrames);

    // Read-only views for the product classes and tests.
    const std::vector<Vo_miscCoreAccess*>& chain() const { return m_chain; }
    const std::vector<ModulePerformanceEntry>& performanceTable() const { return modulePerformanceTable; }
    StockParameter* stockParameters() { return m_stockParameters; }
    int getChannels() const { return m_iChannels; }
    // Ends the program loader thread once the load it runs (if any) is done; queued changes are dropped. The
    // owner calls it before deleting the engine (deleteEngines does), since a load calls the product's hooks; the
    // engine's destructor calls it again for an idle loader.
    void stopProgramLoader();
    int getSkipCounter() const { return m_iSkipCounter.load(std::memory_order_relaxed); }
    // Test seam: called on the audio thread after a block found the skip counter at 0 and before it takes the
    // engine lock (null: none). Set while no block runs.
    using BlockLockHook = void (*)(void* pContext);
    void setBeforeBlockLockHook(BlockLockHook pHook, void* pContext)
    {
        m_pBeforeBlockLock = pHook;
        m_pBeforeBlockLockContext = pContext;
    }

protected:
    // Whether a refused or moved host rate differs from the last one logged (engine lock held).
    bool isNewOddRate(float fRate);
    // Host entry steps (audio thread).
    bool growWorkBuffers(int iFrames);
    // The work and split buffers made as long as the announced longest block; under the engine lock.
    void sizeBuffersForMaxBlock();
    void recordCriticalThread();
    void logChunkSize(int n);
    void silenceSuspendedBlock();
    void applyResumeFade(int n);
    void applyRequestedFades(int n);
    void addDenormalNoise(int n);
    bool runBlockLocked(int n);
    bool runUnsuspendedBlock(int n);
    void applyOutputRamp(int n);
    // The stream's start: the chain runs the start-up ramps through on silence (engine lock held).
    void settleBeforeStream();
    void processWorkBuffers(int iFrames);
    // Block processing steps (engine lock held).
    void stepInputAutoLevel(int iFrames);
    T applyInputGain(int iFrames);
    void runChain(int iFrames);
    void processModule(Vo_miscCoreAccess* pModule, kwxcBufferSet<T>& set, int iFrames);
    void mergeSplitSets(Vo_miscCoreAccess* pModule, int iFrames, bool* pbEntered);
    void enterSplit(kwxcBufferSet<T>& split, int iFrames);
    void stepOutputAutoLevel(int iFrames);
    void stepAutoLevel(const std::atomic<bool>& bOn, std::atomic<T>& peakHold, T& gainDb, T& gainLinear,
                       int iFrames);
    void resetMetersAfterRefusedBlock();
    void reflectChainHeader();
    // Chain editing internals (engine lock held).
    void insertModuleCore(Vo_miscCoreAccess* pCore, std::vector<Vo_miscCoreAccess*>& chain, int iPosition,
                          kwxParamMap& map);
    void insertSplitHeads(std::vector<Vo_miscCoreAccess*>& chain, int iPosition, kwxParamMap& map);
    void removeChainModule(std::vector<Vo_miscCoreAccess*>& chain, int& iPosition, kwxParamMap& map);
    void destroyModule(Vo_miscCoreAccess* pModule);
    void requestEditorRefresh();
    bool isChainPosition(int iPosition) const;
    void postDefaultCabinetRequest(Vo_miscCoreAccess* pCore);
    // Start-up.
    void startSessionLogIfAsked();
    void fillNoiseTable(int n);
    void loadModulePerformance();
    void estimateProgramLoad();
    // Module cost measurement: the processor's registry texts ("Error", "", "Win32" when unknown), and the
    // time of one module's processing of the test signal in microseconds per frame.
    void getProcessorDescription(wxString* pName, wxString* pIdentifier, wxString* pExtra);
    double timeModule(Vo_miscCoreAccess* pModule, int iChannels);
    void documentModule(int iCatalogueIndex);
    // Loads the program kept aside before a measurement and frees it.
    void restoreUserProgram(char* pProgram, int iSize);
    // Host automation steps (kwxcGenericNativeAutomation.cpp).
    bool isAutomationOn() const;
    const StockParameter* automatableEntryToSend(int iStockParameterIndex, bool& bResult);
    void logAutomationSend(const StockParameter& p, float fValue, float fMin, float fMax);
    bool setHostAutomation(int iAutoParameterIndex, float fValue, bool bNormalised);
    // Program chunk steps (kwxcGenericNativeChunk.cpp; engine lock held).
    void clearRack();
    bool buildChainFromChunk(const kwxProgramChunkView& view);
    void applyModuleRecord(Vo_miscCoreAccess* pModule, const kwxProgramChunkModuleIn& record, int iVersion,
                           int iNumber);
    void rebuildParamMapUnmapped();
    // Programs (kwxcGenericNativePrograms.cpp): every load runs on the thread that asks for it, under the engine
    // lock; the editor only hears the posted rebuild request.
    // A program change that must not load where it arrives (the audio thread, any thread but the GUI thread):
    // the number is left for the loader thread, which is woken; nothing is allocated, read or waited for.
    bool isProgramLoadDeferred() const;
    void queueProgramChange(int iPresetID);
    void runProgramLoader();
    void runDeferredModuleWork();
    void markLoaderIdle();
    bool loadChunk(const char* pData, int iSize, bool bFromBank);
    // The host service programLoaded, after a program load or a chunk restore has finished.
    void tellHostProgramLoaded();
    // The id of the current bank's program whose stored bytes equal the chunk (the current program looked at
    // first), -1 when none does. Reads the bank: not under the engine lock.
    int findStoredProgram(const char* pData, int iSize);

    // ---- processing path ----
    kwxcBufferSet<T> m_mainBuffers;
    kwxcBufferSet<T> m_splitBuffersA;
    kwxcBufferSet<T> m_splitBuffersB;
    std::int64_t m_presetTimerStart;
    Vo_miscHostAccess* m_pHost; // not owned
    bool m_bAutomation;
    wxString m_installationDir;
    kwxcAlignedBuffer<T> m_workBuffers[2];
    kwxcOversampleLowpass m_upsampleFilter;
    kwxcOversampleLowpass m_downsampleFilter;
    std::atomic<std::uint32_t> m_iCriticalThreadId;
    kwxcControlCallback_GN<T, N>* m_pControlCallback; // owned
    kwxPresetManager* m_pPresetManager;               // shared; released, never deleted
    std::vector<Vo_miscCoreAccess*> m_chain;          // owned modules, position 0 processed first
    std::vector<ModulePerformanceEntry> modulePerformanceTable;
    // Written by every host entry on the audio thread and read by prepare on host threads.
    std::atomic<int> m_iChannels;
    // Written by the host's rate change under the engine lock; read by processing and by any thread.
    std::atomic<float> m_fSampleRate;
    // Under the engine lock: the bits of the last host rate that was refused or moved into range, logged once.
    std::uint32_t m_iLastOddRateBits = 0;
    int m_iChunkSize;
    std::atomic<int> m_iMaxBlockFrames{0};     // announced by the host; 0 before
    bool m_bLongerBlockLogged = false;         // audio thread: a block past the announced size was logged
    std::atomic<int> m_iSkipCounter;
    BlockLockHook m_pBeforeBlockLock = nullptr;
    void* m_pBeforeBlockLockContext = nullptr;
    std::atomic<T> m_resumeGain;
    std::atomic<T> m_outputRamp;
    bool m_bSettling = false; // under the engine lock: settleBeforeStream runs the chain, silence gate off
    std::atomic<bool> m_bFadeOutRequested;
    std::atomic<bool> m_bFadeInRequested;
    kwxcAlignedBuffer<T> m_noiseTable;
    std::vector<unsigned char> m_presetChunk;
    StockParameter m_stockParameters[KWX_STOCK_PARAMETERS];
    std::vector<int> m_automatableIds;
    wxCriticalSection m_lock;
    kwxGenericGUI* m_pGUI;
    double m_upsamplePrevious[2];
    // The program name as a bounded UTF-8 copy under a small lock of its own: hosts read it on their threads
    // while a program load writes it on another.
    mutable std::mutex m_programNameLock;
    char m_szProgramName[kwxProgramNameCapacity] = {};
    char m_szPresetName[128] = {}; // getPresetName's answer, valid until the next call on this engine
    kwxProgramBank m_programBank;
    autoParamMidiMap* m_pMidiMap;
    std::atomic<bool> m_bFastResume;
    std::atomic<bool> m_bNoDelayResume;
    bool m_bForceMono;
    // ---- levels (meters and switches are read and written by the GUI without the lock) ----
    std::atomic<T> m_limitLampLevel;
    T m_limiterGain;
    T m_meterDecay;
    int m_iMeterDecayFrames;
    std::atomic<T> m_inputLevel;
    std::atomic<T> m_inputLevelAfterGain;
    T m_inputGainDb;
    T m_inputGainLinear;
    std::atomic<T> m_outputLevel;
    T m_outputGainDb;
    T m_outputGainLinear;
    std::atomic<bool> m_bInputAutoLevel;
    std::atomic<bool> m_bOutputAutoLevel;
    std::atomic<T> m_inputPeak;
    std::atomic<T> m_outputPeak;
    // Raised by block processing when an auto-level moved a gain; taken by the chain header's meter tick.
    std::atomic<bool> m_bGainChanged;
    T m_silenceThreshold;
    // ---- options and editor ----
    int m_iUnitHeightOption;
    int m_iUnitHeight;
    kwxParamMap m_paramMap;
    std::vector<MODULE_CORE_CATEGORY*> m_categories; // owned entries
    std::vector<MODULE_CORE_INFO*> m_catalogue;      // owned entries
    bool m_bTweakOpen;
    std::atomic<bool> m_bOutputLimiter;
    int m_iCurrentAutomatableParameter;
    bool m_bMidiLearn;
    // The engine's own pseudo-random source for the anti-denormal noise.
    kwxcDenormalNoise m_noiseSource;
    // ---- the program loader: MIDI program changes from the audio thread are loaded on this thread ----
    std::atomic<int> m_iQueuedProgram;
    std::atomic<bool> m_bModuleWorkQueued{false}; // a module asked for runDeferredWork
    // Whether the loader is between its wake and the end of what it found queued (under m_loaderIdleLock, which
    // waitForWorkerIdle waits on).
    bool m_bLoaderBusy = false;
    std::mutex m_loaderIdleLock;
    std::condition_variable m_loaderIdle;
    std::atomic<bool> m_bLoaderStopping;
    std::counting_semaphore<> m_loaderWake;
    std::thread m_programLoader;
};

// The engine's answer to the skinned controls' gestures: button down opens, button up closes an edit.
template <typename T, int N>
class kwxcControlCallback_GN;
