// The level tool: a gain stage with a peak meter per output channel and a held input peak, which its panel
// polls and learns from. Set and read on the GUI or host thread, processed on the audio thread; all under the
// engine lock.
#pragma once

#include "kwxAudioPlugin/engine/kwxModuleCatalogue.h"
#include "kwxAudioPlugin/engine/kwxcModuleCore.h"

#include <cstdint>
#include <vector>

constexpr int KWX_STOCK_LEVELS_GAIN = 28;        // "Output level", dB (the engine's output gain id too)
constexpr int KWX_STOCK_LEVELS_METER_1 = 129;    // read: first output meter, dB
constexpr int KWX_STOCK_LEVELS_METER_2 = 130;    // read: second output meter, dB
constexpr int KWX_STOCK_LEVELS_CLEAR_HOLD = 131; // write: clears the input peak hold
constexpr int KWX_STOCK_LEVELS_HOLD = 133;       // read: input peak hold, dB

// The parameter block, stored as the module's preset payload: 68 bytes, little-endian.
// Offsets: 0 gainDB, 4 reserved[64].
struct UtlLevelsParameters {
    float gainDB = 0.0f;
    std::uint8_t reserved[64] = {}; // stored and restored as they are, read by nobody
};
static_assert(sizeof(UtlLevelsParameters) == 68, "UtlLevelsParameters is a 68-byte stored block");
constexpr int UTL_LEVELS_PARAMETERS_BYTES = 68;

template <class T, int N>
class utl_levels : public kwxcModuleCore<T, N> {
public:
    explicit utl_levels(Vo_miscNativeAccess* pEngine);

    const char* getModuleName() override { return "utl_levels"; }
    int getCategory() override { return KWX_CATEGORY_TOOLS; }
    void OnPrepare() override;
    kwxModulePanel* createGUI(wxWindow* pParent, const wxPoint& position) override;
    void OnProcess(kwxcAlignedBuffer<T>* pBuffers, int iFrames, int iChannels) override;
    int OnSetPreset(const void* pBlock, int iSize) override;
    int getPresetPayloadSize() override { return UTL_LEVELS_PARAMETERS_BYTES; }
    unsigned char* OnGetPreset() override;
    int OnSetStockParameter(int iStockParameterIndex, float fValue, int iValue, bool bValue) override;
    int OnGetStockParameter(int iStockParameterIndex, float& fValue, int& iValue, bool& bValue) override;

    const UtlLevelsParameters& parameters() const { return m_parameters; }
    T linearGain() const { return m_linearGain; }

private:
    void writeBlock(unsigned char* pBytes) const;
    void readBlock(const unsigned char* pBytes);
    // Per-block steps of one channel: gain and hold per sample, then the meter.
    T applyGainAndHold(T* p, int iFrames);
    void updateMeter(int c, T blockPeak);

    // settings
    UtlLevelsParameters m_parameters;

    // derived values
    T m_linearGain = 0;

    // run state: output peak magnitude per channel (falls per block), raw input peak for all channels
    T m_meter[2] = {0, 0};
    T m_peakHold = 0;
};

void utl_levels_register(std::vector<MODULE_CORE_INFO*>& cores);
