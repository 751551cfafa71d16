// The engine interface: everything outside an engine (hosts, format wrapper, editor, panels, modules) reaches it
// through these operations. Thread per operation: see each group; the engine lock serialises what changes state.
#pragma once

#include <cstdint>
#include <list>
#include <vector>

#include <wx/string.h>

#include "ParamMapEntry.h"

class Vo_miscCoreAccess;
class kwxGenericGUI;
class kwxModulePanel;
class kwxControlCallback;
class kwxPresetManager;
class kwxTextFile;
class wxCriticalSection;
class wxMenuBar;
class wxWindow;
struct MODULE_CORE_INFO;
struct MODULE_CORE_CATEGORY;
struct StockParameter;

// The parameter map: entries in map order, owned by the engine. A row position designates one entry of a map
// that the caller walks under the engine lock; the chain rows of the MIDI map dialog are the same list.
using kwxParamMap = std::list<ParamMapEntry>;
using kwxParamMapPosition = kwxParamMap::const_iterator;

class Vo_miscNativeAccess {
public:
    // Construction and editor (GUI thread unless noted).
    virtual void postCtor(int iDefaultBank, int iDefaultProgram) = 0;
    // Writes width and height in pixels into pSize[0], pSize[1] and returns pSize.
    virtual std::int32_t* getEditorSize(std::int32_t* pSize) = 0;
    virtual kwxGenericGUI* getGUI() = 0;
    virtual void detachGUI() = 0;
    // True once after block processing's auto-level moved a gain (the chain header's meter tick reflects its
    // knobs then; the audio thread itself calls no editor). Any thread.
    virtual bool takeGainChange() { return false; }
    // For module work that must not run on the audio thread (file reads, memory): true when the engine's worker
    // thread will call runDeferredWork of every chain module soon, under the engine lock; false when the caller
    // is to do the work itself (a thread that may, or no worker). Any thread; allocates nothing, waits for nothing.
    virtual bool deferModuleWork() { return false; }
    // The longest block the host will process (the plug-in host's announced block size, the program's stream
    // buffer): the engine's work buffers are made that long here and at every prepare, so that no block up to
    // it allocates. Not the audio thread.
    virtual void setMaxBlockSize(int /*iFrames*/) {}

    // The engine's own stock parameters (input and output level); any thread, under the engine lock.
    virtual bool setStockParameterBool(int iStockParameterIndex, bool bValue) = 0;
    virtual bool setStockParameterInt(int iStockParameterIndex, int iValue) = 0;
    virtual bool setStockParameterFloat(int iStockParameterIndex, float fValue) = 0;
    virtual bool getStockParameterBool(int iStockParameterIndex, bool* pbValue) = 0;
    virtual bool getStockParameterInt(int iStockParameterIndex, int* piValue) = 0;
    virtual bool getStockParameterFloat(int iStockParameterIndex, float* pfValue) = 0;

    virtual kwxModulePanel* getChainHeaderPanel() = 0;
    virtual bool clearPreset() = 0;
    virtual bool isModuleTweakEnabled() = 0;
    virtual bool openModuleTweak(kwxModulePanel* pPanel) = 0;
    virtual kwxControlCallback* getControlCallback() = 0;

    // Module chain (positions 0-based); edits hold the engine lock for their whole length.
    virtual int getModuleIndex(Vo_miscCoreAccess* pModule) = 0; // -1 absent, -2 for null
    virtual bool moveModule(int iFrom, int iTo) = 0;
    virtual void insertModuleLast(int iCatalogueIndex) = 0;
    virtual void deleteModule(Vo_miscCoreAccess* pModule) = 0;
    virtual void replaceModule(Vo_miscCoreAccess* pModule, int iCatalogueIndex) = 0;
    virtual void insertModuleAfter(Vo_miscCoreAccess* pModule, int iCatalogueIndex) = 0;
    virtual void insertModuleBefore(Vo_miscCoreAccess* pModule, int iCatalogueIndex) = 0;
    virtual int getModuleCount() = 0;
    virtual bool prepareProcessing() = 0;
    virtual bool unprepareProcessing() = 0;
    virtual void setOutputLimiter(bool bOn) = 0;
    virtual void setMidiLearnEnabled(bool bOn) = 0;
    virtual bool isMidiLearnEnabled() = 0;
    virtual void measureModulePerformance() = 0;
    virtual wxString getLibraryCredits() = 0;
    virtual wxString getThanksCredits() = 0;

    // Skip counter: any thread, no lock; the calls nest.
    virtual void doSkipProcessing(bool bFast, bool bNoDelay) = 0;
    virtual void dontSkipProcessing() = 0;

    // Catalogue and categories: engine-owned; callers copy what they keep.
    virtual const std::vector<MODULE_CORE_INFO*>& getModuleCoreList() = 0;
    virtual const std::vector<MODULE_CORE_CATEGORY*>& getModuleCoreCategories() = 0;
    virtual int getModuleTypeAt(int iChainIndex) = 0;
    virtual int getModuleCoreCategory(const wxString& name) = 0; // -1 when unknown
    // The engine lock: recursive.
    virtual wxCriticalSection* getCriticalSection() = 0;
    virtual void setParameterMidiMapping(int iModule, int iStockParameterIndex, int iStatus, int iData) = 0;
    virtual bool openMidiMap(wxWindow* pParent, int iModule, int iStockParameterIndex) = 0;
    virtual wxString getFullName() = 0;

    // Levels and meters (GUI thread).
    virtual float getInputLevelDb() = 0;
    virtual float getInputLevelAfterGainDb() = 0;
    virtual float getOutputLevelDb() = 0;
    virtual float getLimitLampLevel() = 0;
    virtual bool isBankManagementEnabled() = 0;
    virtual wxString getUserGuideFile() = 0;
    virtual void OnOpenAbout(wxWindow* pParent) = 0;
    virtual void readOptions() = 0;

    // Programs and banks.
    virtual bool setCurrentBank(int iBankID) = 0;
    virtual bool loadProgram(int iPresetID) = 0;
    virtual int savePresetToBank(const wxString& bankName, int iBankID, const wxString& presetName,
                                 int iPresetID) = 0;
    virtual bool deleteProgram(bool bOnlyClear) = 0;
    virtual int getCurrentBank() = 0;
    virtual int getCurrentProgramId() = 0;
    virtual bool exportBank() = 0;
    virtual bool importBank() = 0;
    virtual bool exportProgram(const wxString& extension) = 0;
    virtual int importProgram(const wxString& extension) = 0;
    virtual void deleteCurrentBank(int iUnused) = 0;
    virtual int newBank() = 0;
    virtual wxString getProgramKeyPrefix() = 0;

    virtual void resetInputPeak() = 0;
    virtual void setInputAutoLevel(bool bOn) = 0;
    virtual void resetOutputPeak() = 0;
    virtual void setOutputAutoLevel(bool bOn) = 0;
    virtual bool isOutputLimiterOn() = 0;

    // pText must hold kwxProgramNameCapacity characters.
    virtual void getProgramName(char* pText) = 0;
    virtual wxString getProgramNameString() = 0;
    virtual void setProgramName(const char* pText) = 0;
    virtual void setProgramNameString(const wxString& text) = 0;

    // Options file (never cached: each call opens, reads or writes, closes).
    virtual kwxTextFile* openOptions(bool bForWrite) = 0;
    virtual void closeOptions(kwxTextFile* pFile) = 0;
    virtual void setOption(const wxString& key, bool bValue) = 0;
    virtual void setOptionBool(kwxTextFile* pFile, const wxString& key, bool bValue) = 0;
    virtual bool getOption(const wxString& key, bool bDefault) = 0;
    virtual bool getOptionBool(kwxTextFile* pFile, const wxString& key, bool bDefault) = 0;
    virtual void setOptionString(kwxTextFile* pFile, const wxString& key, const wxString& value) = 0;
    virtual void setOptionInt(kwxTextFile* pFile, const wxString& key, int iValue) = 0;
    virtual wxString getOptionString(kwxTextFile* pFile, const wxString& key, const wxString& defaultValue) = 0;
    virtual int getOptionInt(kwxTextFile* pFile, const wxString& key, int iDefault) = 0;

    virtual kwxGenericGUI* createGUI(wxWindow* pParent) = 0;
    virtual kwxModulePanel* getModuleGUI(int iChainIndex, wxWindow* pParent) = 0;
    virtual int getUnitHeight() = 0;

    // Parameter map rows and chain rows (MIDI map dialog).
    virtual bool hasModuleParameterMap() = 0;
    virtual kwxParamMap& getParamMap() = 0;
    virtual wxString getParamMapEntryName(const kwxParamMap& map, kwxParamMapPosition position) = 0;
    virtual bool getParamMapEntryMidi(const kwxParamMap& map, kwxParamMapPosition position, std::int32_t* piStatus,
                                      std::int32_t* piData) = 0;
    virtual wxString getChainRowName(const kwxParamMap& rows, kwxParamMapPosition position) = 0;
    virtual int getChainRowIndex(const kwxParamMap& rows, kwxParamMapPosition position) = 0;

    // Host entries (audio thread); inputs are only read.
    virtual void processInterleaved(float* pSamples, int iFrames, int iChannels) = 0;
    virtual void process(float** ppInputs, float** ppOutputs, int iFrames) = 0;
    virtual int getIOChannelCount() = 0;
    virtual const char* getVendorString() = 0;
    virtual const char* getEffectName() = 0;

    // Rate and channels.
    virtual int getAutomatableParameterCount() = 0;
    virtual float getSampleRate() = 0;
    virtual float getProcessingSampleRate() = 0;
    virtual void setExternalSampleRate(float fRate) = 0;
    virtual void setChannels(int iChannels) = 0;
    virtual bool acceptsBankChunks() = 0;

    // Automation in and out.
    virtual StockParameter* getAutomatableParameter(int iAutoParameterIndex) = 0; // null out of range
    virtual bool sendAutomationInt(int iStockParameterIndex, int iValue) = 0;
    virtual bool sendAutomationBool(int iStockParameterIndex, bool bValue) = 0;
    virtual bool sendAutomationFloat(int iStockParameterIndex, float fValue) = 0;
    virtual float getHostAutomationFloat_0_1_Now(int iAutoParameterIndex) = 0;
    virtual float getHostAutomationFloat_Now(int iAutoParameterIndex) = 0;
    virtual bool setHostAutomationFloat_0_1_Now(int iAutoParameterIndex, float fValue) = 0;
    virtual bool setHostAutomationFloat_Now(int iAutoParameterIndex, float fValue) = 0;
    virtual void beginParameterEdit() = 0;
    virtual void endParameterEdit() = 0;

    // Program chunks and bank images: blocks handed out are new[] arrays owned by the caller.
    virtual bool setPreset(const char* pData, int iSize, bool bFromBank) = 0;
    virtual bool getPreset(char** ppData, int* piSize) = 0;
    virtual bool setBank(const char* pData, int iSize) = 0;
    virtual bool getBank(char** ppData, int* piSize) = 0;
    virtual std::int64_t startPresetTimer() = 0; // the new stamp, wall-clock milliseconds
    virtual bool testPresetTimerTooClose(int iMilliseconds) = 0;
    virtual int getPresetsInBank() = 0; // number of programs of the current bank
    // The text lives in an engine buffer that the next call overwrites.
    virtual const char* getPresetName(int iIndex) = 0;
    virtual int getCurrentProgram() = 0;
    virtual bool receiveMidiMessage(unsigned char status, unsigned char data1, unsigned char data2) = 0;

    // Streaming, host menus, catalogue edits.
    virtual void OnStartStream() = 0;
    virtual void OnStopStream() = 0;
    virtual void showCpuLoad(float fPercent) = 0; // -1: no stream
    virtual bool isOversampling() = 0;
    virtual Vo_miscCoreAccess* findModuleInChain(const char* pName) = 0;
    virtual int findModuleCore(const char* pName) = 0;
    virtual void addCustomMenus(wxMenuBar* pMenuBar) = 0;
    virtual void OnCustomMenu(int iId) = 0;
    virtual kwxPresetManager* getPresetManager() = 0;
    virtual void requestFade(bool bFadeIn) = 0;
    virtual void removeModuleCore(const char* pName) = 0;

    virtual ~Vo_miscNativeAccess() = default;
};

// Capacity, terminator included, of the buffer that getProgramName fills: 128 characters of 4 UTF-8 bytes each.
constexpr int kwxProgramNameCapacity = 513;
