// The module interface: the engine, the module panels and the tweak and analysis dialogs reach a module only
// through it. The On... hooks run under the engine lock (OnProcess on the audio thread); see kwxcModuleCore.
#pragma once

#include <wx/string.h>

#include "kwxcAlignedBuffer.h"

class kwxModulePanel;
class tweakModuleDialog;
class TweakModuleGenfilter;
class wxPoint;
class wxWindow;

// Module types (getModuleType).
enum : int {
    KWX_MODULE_TYPE_ORDINARY = 0,
    KWX_MODULE_TYPE_CHAIN_A = 1, // start of parallel chain A
    KWX_MODULE_TYPE_CHAIN_B = 2, // start of parallel chain B
    KWX_MODULE_TYPE_MERGE = 3,   // merge of the two chains
};

// Channel modes (getChannelMode).
enum : int {
    KWX_CHANNEL_MODE_MONO = 1,
    KWX_CHANNEL_MODE_STEREO = 2,
};

// Module preset record types (getPresetSize, getPreset, setPreset).
enum : int {
    KWX_MODULE_PRESET_TYPE_10 = 10, // 8-byte head; every writer produces it
    KWX_MODULE_PRESET_TYPE_11 = 11, // 44-byte head; read only
};

// The stock parameter that switches every module on and off; the core answers it itself.
constexpr int KWX_STOCK_PARAMETER_ENABLE_MODULE = 114;

// The 32-bit "on" value of stored flags, and the marker of current-generation blocks.
constexpr int KWX_ON_FLAG = 2006;

class Vo_miscCoreAccess {
public:
    virtual const char* getModuleName() = 0; // the catalogue key, at most 31 characters
    virtual int getCategory() = 0;
    virtual int getModuleType() = 0;
    virtual bool isActive() = 0; // prepared and enabled; no lock
    virtual void setEnabled(bool bOn) = 0;

    // Locked stock-parameter access: 1 when the module knows the id, 0 otherwise; an unknown id leaves the
    // out value as the caller set it.
    virtual int setStockParameterString(int iStockParameterIndex, const char* pText) = 0;
    virtual int setStockParameterBool(int iStockParameterIndex, bool bValue) = 0;
    virtual int setStockParameterInt(int iStockParameterIndex, int iValue) = 0;
    virtual int setStockParameterFloat(int iStockParameterIndex, float fValue) = 0;
    virtual int getStockParameterString(int iStockParameterIndex, wxString& out) = 0;
    virtual int getStockParameterBool(int iStockParameterIndex, bool& bOut) = 0;
    virtual int getStockParameterInt(int iStockParameterIndex, int& iOut) = 0;
    virtual int getStockParameterFloat(int iStockParameterIndex, float& fOut) = 0;

    // Module preset records; getPreset's block is new[], freed by the caller with delete[].
    virtual int getPresetSize(int iType) = 0;
    virtual unsigned char* getPreset(int iType) = 0;
    virtual int resetPreset() = 0;
    virtual int setPreset(const void* pData, int iSize, int iType) = 0;

    virtual void prepare() = 0;
    virtual void unprepare() = 0;
    virtual bool isPrepared() = 0;
    virtual void detachGUI() = 0; // the panel calls this from its destructor
    virtual int getChannelMode() = 0;
    virtual void setChannelMode(int iMode) = 0;
    virtual int buildTweakStages(tweakModuleDialog* pDialog) = 0;
    virtual void attachFilterEditor(TweakModuleGenfilter* pEditor, int iIndex) = 0;
    virtual float getProcessingSampleRate() = 0;
    virtual void doSkipProcessing() = 0;
    virtual void dontSkipProcessing() = 0;
    virtual void lockEngine() = 0;
    virtual void unlockEngine() = 0;

    // Processing frame over plain arrays (analysis dialogs): samples[c] holds frames samples of channel c,
    // replaced by the module's output; channels is 1 or 2. No lock, no fade, no isActive test.
    virtual void processFloat(float** ppSamples, int iFrames, int iChannels) = 0;
    virtual void processDouble(double** ppSamples, int iFrames, int iChannels) = 0;

    virtual void getDefaultCabinet(wxString& out) = 0;
    virtual bool isCabinetModule() = 0;
    virtual void loadDefaultCabinet(const wxString& name) = 0;
    virtual void reflectGUI() = 0; // posts a panel refresh; any thread
    // The work the module handed to its engine's worker (Vo_miscNativeAccess::deferModuleWork); the worker
    // calls it under the engine lock, also when the module has nothing waiting.
    virtual void runDeferredWork() {}

    // Fade-in ramps around OnProcess (bInput selects the input ramp, else the output ramp). Both precisions are
    // declared so that the interface is shared by the two engines; a module answers only its own. Null buffers
    // (0 channels) only advance the ramps by iFrames, as for a block of silence the module did not process.
    virtual void applyFadeIn(kwxcAlignedBuffer<float>* pBuffers, int iFrames, int iChannels, bool bInput) = 0;
    virtual void applyFadeIn(kwxcAlignedBuffer<double>* pBuffers, int iFrames, int iChannels, bool bInput) = 0;

    virtual ~Vo_miscCoreAccess() = default;
    virtual void applyDefaultChannelMode() = 0;

    // Hooks.
    virtual void OnPrepare() = 0;
    virtual void OnUnprepare() = 0;
    virtual kwxModulePanel* createGUI(wxWindow* pParent, const wxPoint& position) = 0;
    // pChannels: two consecutive buffers (channel 0, channel 1); processes iFrames samples of iChannels in place.
    virtual void OnProcess(kwxcAlignedBuffer<float>* pChannels, int iFrames, int iChannels) = 0;
    virtual void OnProcess(kwxcAlignedBuffer<double>* pChannels, int iFrames, int iChannels) = 0;
    virtual void OnMerge(kwxcAlignedBuffer<float>* pA, kwxcAlignedBuffer<float>* pB, kwxcAlignedBuffer<float>* pOut,
                         int iFrames, int iChannels) = 0;
    virtual void OnMerge(kwxcAlignedBuffer<double>* pA, kwxcAlignedBuffer<double>* pB,
                         kwxcAlignedBuffer<double>* pOut, int iFrames, int iChannels) = 0;
    virtual void OnMidiMessage(unsigned char status, unsigned char data1, unsigned char data2) = 0;
    // A null block loads the defaults; copies at most the module's own block size.
    virtual int OnSetPreset(const void* pBlock, int iSize) = 0;
    virtual bool acceptsOlderPresets() = 0;
    virtual int getPresetPayloadSize() = 0;
    virtual bool acceptsPresetSize(int iPayloadSize) = 0;
    virtual unsigned char* OnGetPreset() = 0; // new[] copy of the parameter block
    virtual int OnSetStockParameterString(int iStockParameterIndex, const char* pText) = 0;
    virtual int OnSetStockParameter(int iStockParameterIndex, float fValue, int iValue, bool bValue) = 0;
    virtual int OnGetStockParameterString(int iStockParameterIndex, wxString& out) = 0;
    virtual int OnGetStockParameter(int iStockParameterIndex, float& fValue, int& iValue, bool& bValue) = 0;
    virtual int getDefaultChannelMode() = 0;
};
