// The chorus stomp box: two chorus channels, the second one's LFO ahead by the stereo width, with three
// colouring filters on tweak pages. Set on the GUI or host thread, processed on the audio thread; all under
// the engine lock.
#pragma once

#include "kwxAudioPlugin/engine/kwxModuleCatalogue.h"
#include "kwxAudioPlugin/engine/kwxcModuleCore.h"
#include "kwxModeling/kwxcChorus.h"

#include <vector>

constexpr int KWX_STOCK_CHORUS_DELAY = 140;    // "Delay", ms
constexpr int KWX_STOCK_CHORUS_MIX = 141;      // "Dry/wet mix", percent
constexpr int KWX_STOCK_CHORUS_FEEDBACK = 142; // "Feedback"
constexpr int KWX_STOCK_CHORUS_SPEED = 143;    // "Speed"
constexpr int KWX_STOCK_CHORUS_DEPTH = 144;    // "Depth"
constexpr int KWX_STOCK_CHORUS_WIDTH = 145;    // "Stereo width"
constexpr int KWX_STOCK_CHORUS_COLORING = 146; // "Filter coloring"

template <class T, int N>
class chorus : public kwxcModuleCore<T, N> {
public:
    explicit chorus(Vo_miscNativeAccess* pEngine);

    const char* getModuleName() override { return "chorus"; }
    int getCategory() override { return KWX_CATEGORY_STOMP_BOXES; }
    int getDefaultChannelMode() override { return KWX_CHANNEL_MODE_MONO; }
    int buildTweakStages(tweakModuleDialog* pDialog) override;
    void OnPrepare() override;
    kwxModulePanel* createGUI(wxWindow* pParent, const wxPoint& position) override;
    void OnProcess(kwxcAlignedBuffer<T>* pBuffers, int iFrames, int iChannels) override;
    int OnSetPreset(const void* pBlock, int iSize) override;
    int getPresetPayloadSize() override { return CHORUS_PARAMETERS_BYTES; }
    unsigned char* OnGetPreset() override;
    int OnSetStockParameter(int iStockParameterIndex, float fValue, int iValue, bool bValue) override;
    int OnGetStockParameter(int iStockParameterIndex, float& fValue, int& iValue, bool& bValue) override;

    const ChorusParameters& parameters() const { return m_parameters; }
    kwxcChorus<T, N>& channel(int c) { return m_channels[c]; }

private:
    void loadDefaults();
    void writeBlock(unsigned char* pBytes) const;
    void readBlock(const unsigned char* pBytes);
    float* fieldOf(int iStockParameterIndex);

    // settings
    ChorusParameters m_parameters;

    // run state: one channel per audio channel
    kwxcChorus<T, N> m_channels[2];
};

void chorus_register(std::vector<MODULE_CORE_INFO*>& cores);
