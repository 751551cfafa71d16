// The algorithmic reverb: per audio channel a predelay line and a reverb channel (modulated delay voice, six
// parallel combs, three series all-passes), three character filters and a damping low pass, mixed with the
// untouched input. Created by the catalogue; OnProcess runs on the audio thread.
#pragma once

#include "kwxModeling/kwxcDelayline.h"
#include "kwxModeling/kwxcGenfilter.h"
#include "kwxModeling/kwxcReverbchannel.h"
#include "kwxModuleCatalogue.h"
#include "kwxStoredPreset.h"
#include "kwxcModuleCore.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// Stock parameter ids of the module.
constexpr int KWX_STOCK_REVERB_LENGTH = 24;    // "Reverb length", ms
constexpr int KWX_STOCK_REVERB_AMOUNT = 162;   // "Reverb amount", percent
constexpr int KWX_STOCK_REVERB_PREDELAY = 140; // "Delay", ms
constexpr int KWX_STOCK_REVERB_MODULATION = 144; // "Depth", 0..10
constexpr int KWX_STOCK_REVERB_DAMPING = 168;  // "Threshold 1", 0..10

constexpr int KWX_REVERB_CHARACTER_FILTERS = 3;

// The preset block: 160 bytes, little-endian, float fields in both precisions, serialised field by field.
struct Reverb2Parameters {
    float lengthMs = 0.0f;                                      // 0
    float amount = 0.0f;                                        // 4    percent
    float predelayMs = 0.0f;                                    // 8
    GenfilterParameters character[KWX_REVERB_CHARACTER_FILTERS]; // 12, 48, 84
    float modulation = 0.0f;                                    // 120
    float damping = 0.0f;                                       // 124
    std::uint8_t reserved[32] = {};                             // 128  carried unchanged

    static constexpr std::size_t STORED_SIZE = 160;
};
static_assert(sizeof(Reverb2Parameters) == Reverb2Parameters::STORED_SIZE);
static_assert(offsetof(Reverb2Parameters, character) == 12);
static_assert(offsetof(Reverb2Parameters, modulation) == 120);
static_assert(offsetof(Reverb2Parameters, damping) == 124);
static_assert(offsetof(Reverb2Parameters, reserved) == 128);

// The stored image: write needs 160 bytes of room, read needs 160 bytes; false (record untouched) otherwise.
bool writeReverb2Parameters(const Reverb2Parameters& record, std::uint8_t* pBytes, std::size_t size);
bool readReverb2Parameters(const std::uint8_t* pBytes, std::size_t size, Reverb2Parameters* pRecord);

// The module's preset block is the record alone.
using Reverb2Preset = kwxStoredRecordPreset<Reverb2Parameters, writeReverb2Parameters, readReverb2Parameters>;

// The length law: the tap feedback for a reverb length in milliseconds, within [0.05, 0.95].
float reverb2Feedback(float lengthMs);

template <class T, int N>
class reverb_2 : public kwxcModuleCore<T, N> {
public:
    explicit reverb_2(Vo_miscNativeAccess* pEngine);
    ~reverb_2() override = default;

    const char* getModuleName() override { return "reverb_2"; }
    int getCategory() override { return KWX_CATEGORY_EFFECTS; }
    int buildTweakStages(tweakModuleDialog* pDialog) override;
    void attachFilterEditor(TweakModuleGenfilter* pEditor, int index) override;
    void OnPrepare() override;
    void OnUnprepare() override;
    // The reverb's panel (reverb_2_gui); none without a parent window.
    kwxModulePanel* createGUI(wxWindow* pParent, const wxPoint& position) override;
    void OnProcess(kwxcAlignedBuffer<T>* pChannels, int iFrames, int iChannels) override;
    int OnSetPreset(const void* pBlock, int iSize) override
    {
        return Reverb2Preset::set(m_params, pBlock, iSize, [this] { loadDefaults(); });
    }
    int getPresetPayloadSize() override { return Reverb2Preset::kPayloadSize; }
    unsigned char* OnGetPreset() override { return Reverb2Preset::copy(m_params); }
    int OnSetStockParameter(int id, float fValue, int iValue, bool bValue) override;
    int OnGetStockParameter(int id, float& fValue, int& iValue, bool& bValue) override;

    // What tests and editors read.
    const Reverb2Parameters& parameters() const { return m_params; }
    Reverb2Parameters& parameters() { return m_params; }
    const kwxcReverbchannel<T, N>& channel(int c) const { return m_channels[c]; }
    const kwxcDelayline<T, N>* predelay(int c) const { return m_predelay[c].get(); }
    const kwxcGenfilter<T, N>& characterFilter(int k) const { return m_characterFilters[k]; }
    const kwxcGenfilter<T, N>& dampingFilter() const { return m_dampingFilter; }
    T wet() const { return m_wet; }
    T dry() const { return m_dry; }
    // One frame of channel c through the predelay, the reverb channel, the filters and the mix, sample by sample:
    // the reference of OnProcess's block run, which gives the same bits (tests and per-sample callers).
    T processFrame(T x, int c);

private:
    void loadDefaults();
    void setLength(float fValue);
    void setAmount(float fValue);
    void setPredelay(float fValue);
    void setModulation(float fValue);
    void setDamping(float fValue);
    std::int32_t predelaySamples() const;
    std::int32_t samplesFor(float ms) const;
    void processChannel(T* p, int iFrames, int c);

    // settings
    Reverb2Parameters m_params;
    // blocks with their run state
    std::unique_ptr<kwxcDelayline<T, N>> m_predelay[2];
    kwxcReverbchannel<T, N> m_channels[2];
    kwxcGenfilter<T, N> m_characterFilters[KWX_REVERB_CHARACTER_FILTERS];
    kwxcGenfilter<T, N> m_dampingFilter{GENFILTER_PEAKING, T(44100)};
    // derived values
    T m_wet = 0;
    T m_dry = 1;
    bool m_bReady = false; // between OnPrepare and OnUnprepare: setters apply, otherwise they only store
};

void reverb_2_register(std::vector<MODULE_CORE_INFO*>& cores);
