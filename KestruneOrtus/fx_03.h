// The phaser stomp box: the phaser processor with its sweep, feedback, loop delay and colour filter, set from
// eight stock parameters and one tweak page. Set on the GUI or host thread (mapped controls on the audio
// thread), processed on the audio thread; all under the engine lock.
#pragma once

#include "kwxAudioPlugin/engine/kwxModuleCatalogue.h"
#include "kwxAudioPlugin/engine/kwxcModuleCore.h"
#include "kwxModeling/kwxcPhaser.h"

#include <vector>

constexpr int KWX_STOCK_PHASER_FROM = 29;      // "From frequency", Hz
constexpr int KWX_STOCK_PHASER_TO = 30;        // "To frequency", Hz
constexpr int KWX_STOCK_PHASER_RATE = 31;      // "LFO rate", Hz
constexpr int KWX_STOCK_PHASER_FEEDBACK = 142; // "Feedback"
constexpr int KWX_STOCK_PHASER_DEPTH = 144;    // "Depth"
constexpr int KWX_STOCK_PHASER_WIDTH = 145;    // "Stereo width"
constexpr int KWX_STOCK_PHASER_COLOR = 163;    // "Filter amount": the colour filter's band gain, dB
constexpr int KWX_STOCK_PHASER_SINE = 185;     // switch: true sine LFO, false ramp; no stock-table entry
// The colour page's editor options: band gain and output gain locked, the band gain marked as panel-driven.
constexpr int FX_03_COLOR_PAGE_OPTIONS = 0x2000A;

// The parameter block, stored as the module's preset payload: 120 bytes, little-endian: the phaser's record
// (offsets 0..103) and 16 reserved bytes at 104.
struct Fx03Parameters {
    PhaserParameters phaser;
    std::uint8_t reserved[16] = {}; // stored and restored as they are, read by nobody
};
static_assert(sizeof(Fx03Parameters) == 120, "Fx03Parameters is a 120-byte stored block");
constexpr int FX_03_PARAMETERS_BYTES = 120;

template <class T, int N>
class fx_03 : public kwxcModuleCore<T, N> {
public:
    explicit fx_03(Vo_miscNativeAccess* pEngine);

    const char* getModuleName() override { return "fx_03"; }
    int getCategory() override { return KWX_CATEGORY_STOMP_BOXES; }
    int buildTweakStages(tweakModuleDialog* pDialog) override;
    void OnPrepare() override;
    kwxModulePanel* createGUI(wxWindow* pParent, const wxPoint& position) override;
    void OnProcess(kwxcAlignedBuffer<T>* pBuffers, int iFrames, int iChannels) override;
    int OnSetPreset(const void* pBlock, int iSize) override;
    int getPresetPayloadSize() override { return FX_03_PARAMETERS_BYTES; }
    unsigned char* OnGetPreset() override;
    int OnSetStockParameter(int iStockParameterIndex, float fValue, int iValue, bool bValue) override;
    int OnGetStockParameter(int iStockParameterIndex, float& fValue, int& iValue, bool& bValue) override;

    const Fx03Parameters& parameters() const { return m_parameters; }
    kwxcPhaser<T, N>& phaser() { return m_phaser; }

private:
    void loadDefaults();
    void writeBlock(unsigned char* pBytes) const;
    void readBlock(const unsigned char* pBytes);
    float* floatField(int iStockParameterIndex);

    // run state
    kwxcPhaser<T, N> m_phaser;
    int m_iLastChannels = 0;

    // settings
    Fx03Parameters m_parameters;
};

void fx_03_register(std::vector<MODULE_CORE_INFO*>& cores);
