// The format wrapper: stands between a host format and the engines. Owns the engine of the chosen precision,
// forwards or broadcasts the engine interface to it and offers the engines the six host services.
// Built and destroyed on the host's main thread; the process entries run on the audio thread.
#pragma once

#include "Vo_miscHostAccess.h"
#include "Vo_miscNativeAccess.h"

// Being a Vo_miscNativeAccess itself, the wrapper can be driven by the host format as if it were a
// single engine, while the engines see it as their Vo_miscHostAccess. The host services are not
// overridden here: a subclass for each kind of host supplies them, as kwxFormatWrapperLive does
// below.
class kwxFormatWrapper : public Vo_miscNativeAccess, public Vo_miscHostAccess {
public:
    // Sizes both engine arrays, so a valid index runs from 0 to 127 in either bank.
    static constexpr int kEnginesPerBank = 128;

    // No engine is passed in: createEngines takes an already constructed wrapper, so there is a
    // time when none is selected.
    kwxFormatWrapper();
    ~kwxFormatWrapper() override;
    // The engine arrays hold owning raw pointers, so a copy would leave two wrappers deleting the
    // same engines.
    kwxFormatWrapper(const kwxFormatWrapper&) = delete;
    kwxFormatWrapper& operator=(const kwxFormatWrapper&) = delete;

    // Selects bank 0 (float) or bank 1 (double) entry index; any other bank selects none.
    void selectEngine(int iIndex, int iBank);
    // The pointer is borrowed and may be null. Do not delete it, and do not keep it past
    // deleteEngines.
    Vo_miscNativeAccess* getSelectedEngine() const { return m_pSelectedEngine; }
    // Engine slots: bank 0 float, bank 1 double. setEngine hands the wrapper ownership.
    Vo_miscNativeAccess* getEngine(int iBank, int iIndex) const;
    // The bank comes first here and in getEngine, but last in selectEngine and
    // requestEngineSwitch. All are plain ints, so swapped arguments still compile: setEngine(1, 0,
    // p) stores the engine that selectEngine(0, 1) selects.
    void setEngine(int iBank, int iIndex, Vo_miscNativeAccess* pEngine);
    // Asks the process entries to switch to another engine at the next block, fading between the two.
    void requestEngineSwitch(int iIndex, int iBank);

    // ---- engine interface: answered, broadcast or forwarded to the selected engine ----
    void postCtor(int iDefaultBank, int iDefaultProgram) override;
    bool prepareProcessing() override;
    bool unprepareProcessing() override;
    void setOutputLimiter(bool bOn) override;
    void setMidiLearnEnabled(bool bOn) override;
    // Forms a bracket with dontSkipProcessing, and every call needs its partner. The engine's own
    // setPreset opens it with bFast true, its getPreset with bFast false.
    void doSkipProcessing(bool bFast, bool bNoDelay) override;
    void dontSkipProcessing() override;
    void setExternalSampleRate(float fRate) override;
    void setMaxBlockSize(int iFrames) override;
    void setChannels(int iChannels) override;
    void removeModuleCore(const char* pName) override;
    // The result is a reference, so "no map" cannot be answered with null; whatever is returned
    // has to outlive the call.
    kwxParamMap& getParamMap() override;
    // One buffer serves as input and output. Interleaved means the channels alternate within each
    // frame, so 64 frames of 2 channels take 128 floats.
    void processInterleaved(float* pSamples, int iFrames, int iChannels) override;
    // Samples cross this interface as float whichever precision is selected; the buffers are one
    // pointer per channel, unlike processInterleaved.
    void process(float** ppInputs, float** ppOutputs, int iFrames) override;
    std::int32_t* getEditorSize(std::int32_t* pSize) override;
    kwxGenericGUI* getGUI() override;
    void detachGUI() override;
    bool takeGainChange() override;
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
    int getModuleIndex(Vo_miscCoreAccess* pModule) override;
    bool moveModule(int iFrom, int iTo) override;
    void insertModuleLast(int iCatalogueIndex) override;
    void deleteModule(Vo_miscCoreAccess* pModule) override;
    void replaceModule(Vo_miscCoreAccess* pModule, int iCatalogueIndex) override;
    void insertModuleAfter(Vo_miscCoreAccess* pModule, int iCatalogueIndex) override;
    void insertModuleBefore(Vo_miscCoreAccess* pModule, int iCatalogueIndex) override;
    int getModuleCount() override;
    bool isMidiLearnEnabled() override;
    void measureModulePerformance() override;
    wxString getLibraryCredits() override;
    wxString getThanksCredits() override;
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
    wxString getUserGuideFile() override;
    void OnOpenAbout(wxWindow* pParent) override;
    // Select the bank before calling loadProgram: the engine looks the program's name up in the
    // current bank, and a change of bank resets its current program to -1.
    bool setCurrentBank(int iBankID) override;
    // The engine treats -1 as a cancelled choice: it returns false and keeps the current program.
    bool loadProgram(int iPresetID) override;
    void getProgramName(char* pText) override;
    wxString getProgramNameString() override;
    void setProgramName(const char* pText) override;
    void setProgramNameString(const wxString& text) override;
    kwxGenericGUI* createGUI(wxWindow* pParent) override;
    kwxModulePanel* getModuleGUI(int iChainIndex, wxWindow* pParent) override;
    int getUnitHeight() override;
    int getIOChannelCount() override;
    const char* getVendorString() override;
    const char* getEffectName() override;
    int getAutomatableParameterCount() override;
    float getSampleRate() override;
    float getProcessingSampleRate() override;
    int getPresetsInBank() override;
    const char* getPresetName(int iIndex) override;
    int getCurrentProgram() override;
    bool receiveMidiMessage(unsigned char status, unsigned char data1, unsigned char data2) override;
    kwxControlCallback* getControlCallback() override;
    bool isBankManagementEnabled() override;
    int savePresetToBank(const wxString&, int, const wxString&, int) override;
    // The argument is the engine's bOnlyClear: true clears the program but keeps its number
    // current, false also sets the current number to -1.
    bool deleteProgram(bool) override;
    bool exportBank() override;
    bool importBank() override;
    bool exportProgram(const wxString&) override;
    bool isOutputLimiterOn() override;
    kwxTextFile* openOptions(bool) override;
    bool getOption(const wxString&, bool) override;
    bool getOptionBool(kwxTextFile*, const wxString&, bool) override;
    bool hasModuleParameterMap() override;
    bool getParamMapEntryMidi(const kwxParamMap&, kwxParamMapPosition, std::int32_t*, std::int32_t*) override;
    bool acceptsBankChunks() override;
    StockParameter* getAutomatableParameter(int) override;
    bool sendAutomationInt(int, int) override;
    bool sendAutomationBool(int, bool) override;
    bool sendAutomationFloat(int, float) override;
    bool setHostAutomationFloat_0_1_Now(int, float) override;
    bool setHostAutomationFloat_Now(int, float) override;
    // The arguments are the data, its size and whether it comes from the internal bank. If it does
    // not, a successful load leaves the engine with no current program (-1).
    bool setPreset(const char*, int, bool) override;
    bool getPreset(char**, int*) override;
    bool setBank(const char*, int) override;
    bool getBank(char**, int*) override;
    // Takes milliseconds and measures from the last startPresetTimer call; true means that less
    // time than this has passed.
    bool testPresetTimerTooClose(int) override;
    bool isOversampling() override;
    Vo_miscCoreAccess* findModuleInChain(const char*) override;
    kwxPresetManager* getPresetManager() override;
    void readOptions() override;
    void deleteCurrentBank(int) override;
    void resetInputPeak() override;
    void setInputAutoLevel(bool) override;
    void resetOutputPeak() override;
    void setOutputAutoLevel(bool) override;
    void closeOptions(kwxTextFile*) override;
    void setOption(const wxString&, bool) override;
    void setOptionBool(kwxTextFile*, const wxString&, bool) override;
    void setOptionString(kwxTextFile*, const wxString&, const wxString&) override;
    void setOptionInt(kwxTextFile*, const wxString&, int) override;
    void beginParameterEdit() override;
    void endParameterEdit() override;
    std::int64_t startPresetTimer() override;
    void OnStartStream() override;
    void OnStopStream() override;
    void showCpuLoad(float) override;
    void addCustomMenus(wxMenuBar*) override;
    void OnCustomMenu(int) override;
    void requestFade(bool) override;
    int getCurrentBank() override;
    int getCurrentProgramId() override;
    int importProgram(const wxString&) override;
    int newBank() override;
    int getOptionInt(kwxTextFile*, const wxString&, int) override;
    int getChainRowIndex(const kwxParamMap&, kwxParamMapPosition) override;
    int findModuleCore(const char*) override;
    wxString getProgramKeyPrefix() override;
    wxString getOptionString(kwxTextFile*, const wxString&, const wxString&) override;
    wxString getParamMapEntryName(const kwxParamMap&, kwxParamMapPosition) override;
    wxString getChainRowName(const kwxParamMap&, kwxParamMapPosition) override;
    float getHostAutomationFloat_0_1_Now(int) override;
    float getHostAutomationFloat_Now(int) override;

private:
    // The body is not in this header, so forEachEngine can only be instantiated where its
    // definition is visible.
    template <typename Call>
    void forEachEngine(Call call);
    void prepareSwitch();
    void endSwitch();

    // Raw pointers release nothing by themselves, so each engine stored here has to be deleted
    // explicitly.
    Vo_miscNativeAccess* m_pBank0[kEnginesPerBank]; // float engines (owned); only entry 0 is used
    Vo_miscNativeAccess* m_pBank1[kEnginesPerBank]; // double engines (owned); only entry 0 is used
    // Refers to an engine without owning it. It must be reset when that engine is deleted, or the
    // next forwarded call would reach freed memory.
    Vo_miscNativeAccess* m_pSelectedEngine;
    // Index and bank make up one request and have to be read together, since index 0 exists in
    // both banks.
    int m_iPendingSwitchIndex;
    int m_iPendingSwitchBank;
    // Lives as long as the wrapper, so a reference to it stays valid after the call that returned
    // it.
    kwxParamMap m_emptyParamMap;
};

// The standalone program's wrapper: its host services do nothing and it calls itself "Live Host".
class kwxFormatWrapperLive : public kwxFormatWrapper {
public:
    // These overrides make the class usable without a plug-in host, where nobody is waiting for
    // automation or edit gestures.
    void setParameterAutomatedBool(int iAutoIndex, bool bValue) override;
    void setParameterAutomatedInt(int iAutoIndex, int iValue, int iMin, int iMax) override;
    void setParameterAutomatedFloat(int iAutoIndex, float fValue, float fMin, float fMax) override;
    // The only one of these services that returns a value, so it cannot simply be left empty.
    wxString getHostName() override;
    void beginEdit(int iAutoIndex) override;
    void endEdit(int iAutoIndex) override;
};

// Builds the engine of the precision "qualitymode" in options.ini names, starts it and selects it. Defined by
// the edition (its engine class and data folder), which links it into the program and the plug-in.
void createEngines(kwxFormatWrapper& wrapper);
// Deletes the engines the wrapper holds; none is selected afterwards.
void deleteEngines(kwxFormatWrapper& wrapper);
