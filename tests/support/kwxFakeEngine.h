// A test engine: implements every engine operation with neutral answers and records what the module core asks of it
// (skip calls, whether the engine lock was held at each, the processing rate). Tests only; one thread at a time.
#pragma once

#include "Vo_miscNativeAccess.h"
#include "kwxLockProbe.h"

#include <wx/thread.h>

#include <atomic>
#include <thread>
#include <vector>

// The two skip operations move one shared counter up and down and append a SkipCall each time, so
// a test drives the core first and reads the history afterwards. The lock flag in each entry is
// probed on m_lock, the same object getCriticalSection hands out, so locking done through the
// engine shows up in the record. The processing rate is the other live value, written by
// setExternalSampleRate and returned by both rate getters. Nearly everything else keeps no state:
// setters drop their arguments, and getters answer with constants, the caller's own default or
// members that nothing here fills.
class kwxFakeEngine : public Vo_miscNativeAccess {
public:
    // One recorded skip call: which call, the counter after it, and whether the lock was held by anybody.
    struct SkipCall {
        // True for an entry from doSkipProcessing, which raises the counter, and false for one
        // from dontSkipProcessing, which lowers it.
        bool bRaise;
        // This flag and the next are copied from the arguments of doSkipProcessing. Lowering takes
        // no arguments and stores false for both, so they carry meaning only when bRaise is true.
        bool bFast;
        bool bNoDelay;
        int iCounter;
        bool bLockHeld;
    };

    // Public, so a test can set the rate directly or let the code under test do it through
    // setExternalSampleRate.
    float m_fProcessingRate = 44100.0f;
    // Starts at 0 and returns there once raises and lowers balance. It is not clamped, so a lower
    // that comes before its raise is recorded as -1 and an imbalance stays visible.
    int m_iSkipCounter = 0;
    // Entries stay in call order and are never cleared here, so a test that checks one phase
    // clears the list or remembers its size beforehand.
    std::vector<SkipCall> m_skipCalls;
    wxCriticalSection m_lock;

    // True when the engine lock is held (by any thread): a second thread fails to take it.
    bool isLockHeld() { return kwxLockTakenElsewhere(&m_lock); }

    void postCtor(int, int) override {}
    std::int32_t* getEditorSize(std::int32_t* pSize) override
    {
        // The caller supplies room for two values, width then height, and gets its own pointer
        // back; nothing is allocated.
        pSize[0] = 750;
        pSize[1] = 128;
        return pSize;
    }
    kwxGenericGUI* getGUI() override { return nullptr; }
    void detachGUI() override {}
    bool setStockParameterBool(int, bool) override { return false; }
    bool setStockParameterInt(int, int) override { return false; }
    bool setStockParameterFloat(int, float) override { return false; }
    // A false return leaves the output untouched, here and in the int and float forms, so a caller
    // has to check the result before it reads the value.
    bool getStockParameterBool(int, bool*) override { return false; }
    bool getStockParameterInt(int, int*) override { return false; }
    bool getStockParameterFloat(int, float*) override { return false; }
    kwxModulePanel* getChainHeaderPanel() override { return nullptr; }
    bool clearPreset() override { return true; }
    bool isModuleTweakEnabled() override { return false; }
    bool openModuleTweak(kwxModulePanel*) override { return false; }
    kwxControlCallback* getControlCallback() override { return nullptr; }
    // A null module answers -2 and any other pointer -1, so a test can tell "no module given" from
    // "not in the chain". No valid index is ever returned, in line with getModuleCount answering
    // 0.
    int getModuleIndex(Vo_miscCoreAccess* pModule) override { return pModule ? -1 : -2; }
    bool moveModule(int, int) override { return false; }
    void insertModuleLast(int) override {}
    void deleteModule(Vo_miscCoreAccess*) override {}
    void replaceModule(Vo_miscCoreAccess*, int) override {}
    void insertModuleAfter(Vo_miscCoreAccess*, int) override {}
    void insertModuleBefore(Vo_miscCoreAccess*, int) override {}
    int getModuleCount() override { return 0; }
    bool prepareProcessing() override { return true; }
    bool unprepareProcessing() override { return true; }
    void setOutputLimiter(bool) override {}
    void setMidiLearnEnabled(bool) override {}
    bool isMidiLearnEnabled() override { return true; }
    void measureModulePerformance() override {}
    wxString getLibraryCredits() override { return wxString(); }
    wxString getThanksCredits() override { return wxString(); }
    void doSkipProcessing(bool bFast, bool bNoDelay) override
    {
        ++m_iSkipCounter;
        // The counter is raised first, so the entry holds the new value: two raises and one lower
        // starting from 0 record 1, 2, 1. The lock is probed during the call itself, because the
        // caller may release it right after returning.
        m_skipCalls.push_back({true, bFast, bNoDelay, m_iSkipCounter, isLockHeld()});
    }
    void dontSkipProcessing() override
    {
        --m_iSkipCounter;
        m_skipCalls.push_back({false, false, false, m_iSkipCounter, isLockHeld()});
    }
    // Returned by reference, so the vectors have to be members that outlive the call. Both stay
    // empty, and a loop over the module types does nothing.
    const std::vector<MODULE_CORE_INFO*>& getModuleCoreList() override { return m_cores; }
    const std::vector<MODULE_CORE_CATEGORY*>& getModuleCoreCategories() override { return m_categories; }
    int getModuleTypeAt(int) override { return -1; }
    int getModuleCoreCategory(const wxString&) override { return -1; }
    // The address of the very lock that isLockHeld probes. Handing out another one would make
    // every recorded bLockHeld meaningless.
    wxCriticalSection* getCriticalSection() override { return &m_lock; }
    void setParameterMidiMapping(int, int, int, int) override {}
    bool openMidiMap(wxWindow*, int, int) override { return true; }
    wxString getFullName() override { return wxString("Test engine"); }
    float getInputLevelDb() override { return 0.0f; }
    float getInputLevelAfterGainDb() override { return 0.0f; }
    float getOutputLevelDb() override { return 0.0f; }
    float getLimitLampLevel() override { return 0.0f; }
    bool isBankManagementEnabled() override { return true; }
    wxString getUserGuideFile() override { return wxString(); }
    void OnOpenAbout(wxWindow*) override {}
    void readOptions() override {}
    bool setCurrentBank(int) override { return false; }
    // Reports success without changing anything: getCurrentProgramId and getCurrentProgram still
    // answer -1 afterwards.
    bool loadProgram(int) override { return true; }
    int savePresetToBank(const wxString&, int, const wxString&, int) override { return -1; }
    bool deleteProgram(bool) override { return false; }
    int getCurrentBank() override { return -1; }
    int getCurrentProgramId() override { return -1; }
    bool exportBank() override { return false; }
    bool importBank() override { return false; }
    bool exportProgram(const wxString&) override { return false; }
    int importProgram(const wxString&) override { return -1; }
    void deleteCurrentBank(int) override {}
    int newBank() override { return -1; }
    wxString getProgramKeyPrefix() override { return wxString(); }
    void resetInputPeak() override {}
    void setInputAutoLevel(bool) override {}
    void resetOutputPeak() override {}
    void setOutputAutoLevel(bool) override {}
    bool isOutputLimiterOn() override { return false; }
    // Writes only the terminator, so the buffer needs room for at least one character and the
    // result reads as an empty name.
    void getProgramName(char* pText) override { pText[0] = '\0'; }
    wxString getProgramNameString() override { return wxString(); }
    void setProgramName(const char*) override {}
    void setProgramNameString(const wxString&) override {}
    // No options file is ever opened. The getters and setters that take a file pointer ignore it,
    // so passing this null on to them works.
    kwxTextFile* openOptions(bool) override { return nullptr; }
    void closeOptions(kwxTextFile*) override {}
    void setOption(const wxString&, bool) override {}
    void setOptionBool(kwxTextFile*, const wxString&, bool) override {}
    // Option setters store nothing, so reads give back the caller's default even after a set. Code
    // under test therefore runs with its built-in defaults, independent of the machine's
    // configuration.
    bool getOption(const wxString&, bool bDefault) override { return bDefault; }
    bool getOptionBool(kwxTextFile*, const wxString&, bool bDefault) override { return bDefault; }
    void setOptionString(kwxTextFile*, const wxString&, const wxString&) override {}
    void setOptionInt(kwxTextFile*, const wxString&, int) override {}
    wxString getOptionString(kwxTextFile*, const wxString&, const wxString& defaultValue) override
    {
        return defaultValue;
    }
    int getOptionInt(kwxTextFile*, const wxString&, int iDefault) override { return iDefault; }
    kwxGenericGUI* createGUI(wxWindow*) override { return nullptr; }
    kwxModulePanel* getModuleGUI(int, wxWindow*) override { return nullptr; }
    int getUnitHeight() override { return 2; }
    bool hasModuleParameterMap() override { return false; }
    // Hands out the same member on each call, so changes a caller makes through the reference last
    // as long as the engine does.
    kwxParamMap& getParamMap() override { return m_paramMap; }
    wxString getParamMapEntryName(const kwxParamMap&, kwxParamMapPosition) override { return wxString(); }
    // Both outputs are written without a null check, so the caller has to pass two valid pointers.
    bool getParamMapEntryMidi(const kwxParamMap&, kwxParamMapPosition, std::int32_t* piStatus,
                              std::int32_t* piData) override
    {
        *piStatus = -1;
        *piData = -1;
        // The query itself succeeds; the absence of a mapping is told by the two -1 values and not
        // by the return value.
        return true;
    }
    wxString getChainRowName(const kwxParamMap&, kwxParamMapPosition) override { return wxString(); }
    int getChainRowIndex(const kwxParamMap&, kwxParamMapPosition) override { return -1; }
    // Neither processing form touches its buffers, so afterwards they hold exactly what the caller
    // put there.
    void processInterleaved(float*, int, int) override {}
    void process(float**, float**, int) override {}
    // Fixed at two channels, whatever setChannels was given.
    int getIOChannelCount() override { return 2; }
    const char* getVendorString() override { return "Test vendor"; }
    const char* getEffectName() override { return "Test engine"; }
    int getAutomatableParameterCount() override { return 0; }
    // Both getters return the one stored rate, which agrees with isOversampling answering false.
    float getSampleRate() override { return m_fProcessingRate; }
    float getProcessingSampleRate() override { return m_fProcessingRate; }
    void setExternalSampleRate(float fRate) override { m_fProcessingRate = fRate; }
    void setChannels(int) override {}
    bool acceptsBankChunks() override { return false; }
    StockParameter* getAutomatableParameter(int) override { return nullptr; }
    bool sendAutomationInt(int, int) override { return false; }
    bool sendAutomationBool(int, bool) override { return false; }
    bool sendAutomationFloat(int, float) override { return false; }
    float getHostAutomationFloat_0_1_Now(int) override { return 0.0f; }
    float getHostAutomationFloat_Now(int) override { return 0.0f; }
    bool setHostAutomationFloat_0_1_Now(int, float) override { return false; }
    bool setHostAutomationFloat_Now(int, float) override { return false; }
    void beginParameterEdit() override {}
    void endParameterEdit() override {}
    bool setPreset(const char*, int, bool) override { return false; }
    // Neither the data pointer nor the size is written, so after this false there is nothing to
    // read or free; getBank behaves the same way.
    bool getPreset(char**, int*) override { return false; }
    bool setBank(const char*, int) override { return false; }
    bool getBank(char**, int*) override { return false; }
    std::int64_t startPresetTimer() override { return 0; }
    bool testPresetTimerTooClose(int) override { return false; }
    int getPresetsInBank() override { return 0; }
    // An empty literal and not null, so the result can go straight into string functions.
    const char* getPresetName(int) override { return ""; }
    int getCurrentProgram() override { return -1; }
    bool receiveMidiMessage(unsigned char, unsigned char, unsigned char) override { return true; }
    void OnStartStream() override {}
    void OnStopStream() override {}
    void showCpuLoad(float) override {}
    bool isOversampling() override { return false; }
    Vo_miscCoreAccess* findModuleInChain(const char*) override { return nullptr; }
    int findModuleCore(const char*) override { return -1; }
    void addCustomMenus(wxMenuBar*) override {}
    void OnCustomMenu(int) override {}
    kwxPresetManager* getPresetManager() override { return nullptr; }
    void requestFade(bool) override {}
    void removeModuleCore(const char*) override {}

private:
    // These two vectors exist only so that the list getters have something to return a reference
    // to.
    std::vector<MODULE_CORE_INFO*> m_cores;
    std::vector<MODULE_CORE_CATEGORY*> m_categories;
    kwxParamMap m_paramMap;
};
