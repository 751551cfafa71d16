// The eight-band graphic equaliser: eight filter sections in cascade per channel, a slider gain per band scaled
// by a boost or a cut factor, and a filter editor per band. Set on the GUI or host thread, processed on the
// audio thread; all under the engine lock (the band editor takes it too).
#pragma once

#include "kwxAudioPlugin/engine/kwxModuleCatalogue.h"
#include "kwxAudioPlugin/engine/kwxcModuleCore.h"
#include "kwxModeling/kwxcGenfilter.h"

#include <cstdint>
#include <vector>

constexpr int FX_GR8_BANDS = 8;
// Stock ids per band, band 1 first: the slider gains (set and read) and the band frequencies (read only).
constexpr int KWX_STOCK_GR8_GAIN[FX_GR8_BANDS] = {12, 16, 65, 78, 84, 90, 96, 102};
constexpr int KWX_STOCK_GR8_FREQUENCY[FX_GR8_BANDS] = {11, 15, 64, 77, 83, 89, 95, 101};
// The editor options of a band: band gain disabled (the slider drives it) and marked "* Through controller".
constexpr int FX_GR8_EDITOR_OPTIONS = 0x20002;

// The parameter block, stored as the module's preset payload: 416 bytes, little-endian.
// Offsets: 0 + 36 k the record of band k + 1 (GenfilterParameters), 288 boostScale[8], 320 cutScale[8],
// 352 reserved[64].
struct FxGr8Parameters {
    GenfilterParameters bands[FX_GR8_BANDS]; // band gain: the slider value as set, before scaling
    float boostScale[FX_GR8_BANDS] = {};     // factor for a band gain of 0 dB or more
    float cutScale[FX_GR8_BANDS] = {};       // factor for a band gain below 0 dB
    std::uint8_t reserved[64] = {};          // stored and restored as they are, read by nobody
};
static_assert(sizeof(FxGr8Parameters) == 416, "FxGr8Parameters is a 416-byte stored block");
constexpr int FX_GR8_PARAMETERS_BYTES = 416;

template <class T, int N>
class fx_gr8 : public kwxcModuleCore<T, N> {
public:
    explicit fx_gr8(Vo_miscNativeAccess* pEngine);

    const char* getModuleName() override { return "fx_gr8"; }
    int getCategory() override { return KWX_CATEGORY_EFFECTS; }
    void attachFilterEditor(TweakModuleGenfilter* pEditor, int iBand) override;
    void OnPrepare() override;
    kwxModulePanel* createGUI(wxWindow* pParent, const wxPoint& position) override;
    void OnProcess(kwxcAlignedBuffer<T>* pBuffers, int iFrames, int iChannels) override;
    int OnSetPreset(const void* pBlock, int iSize) override;
    int getPresetPayloadSize() override { return FX_GR8_PARAMETERS_BYTES; }
    unsigned char* OnGetPreset() override;
    int OnSetStockParameter(int iStockParameterIndex, float fValue, int iValue, bool bValue) override;
    int OnGetStockParameter(int iStockParameterIndex, float& fValue, int& iValue, bool& bValue) override;

    const FxGr8Parameters& parameters() const { return m_parameters; }
    const kwxcGenfilter<T, N>& section(int k) const { return m_sections[k]; }

private:
    void loadDefaults();
    void writeBlock(unsigned char* pBytes) const;
    void readBlock(const unsigned char* pBytes);
    static int bandOfGainId(int id);
    static int bandOfFrequencyId(int id);
    void setBandGain(int k, float fGainDB);
    void runSectionPair(kwxcGenfilter<T, N>& first, kwxcGenfilter<T, N>& second, T* p, int iFrames, int c);

    // settings
    FxGr8Parameters m_parameters;

    // derived values and run state: one section per band, its memories per channel
    kwxcGenfilter<T, N> m_sections[FX_GR8_BANDS];
};

void fx_gr8_register(std::vector<MODULE_CORE_INFO*>& cores);
