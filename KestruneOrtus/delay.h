// The multi-tap delay: a cascade of equal delay stages whose outputs, each through a modulated delay voice, are
// the taps; every tap has a level and two filters, the last one feeds back, and a mix blends the taps with the
// dry signal. delay has four stages, delay2 (the catalogue entry) two. Created by the catalogue; audio thread.
#pragma once

#include "kwxModeling/kwxcDelayChannel.h"
#include "kwxModeling/kwxcDelayline.h"
#include "kwxModeling/kwxcGenfilter.h"
#include "kwxModuleCatalogue.h"
#include "kwxStoredPreset.h"
#include "kwxcModuleCore.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

// Stock parameter ids of the module.
constexpr int KWX_STOCK_DELAY_MIX = 141;       // "Dry/wet mix", percent
constexpr int KWX_STOCK_DELAY_FEEDBACK = 142;  // "Feedback", 0..10
constexpr int KWX_STOCK_DELAY_DEPTH = 144;     // "Depth", 0..10
constexpr int KWX_STOCK_DELAY_TIME = 190;      // "Delay", ms
constexpr int KWX_STOCK_DELAY_TAP_DIRECT = 191; // "Direct tap"; 192, 193, 194 "Tap 1" .. "Tap 3"
constexpr int KWX_STOCK_DELAY_TAP_TEMPO = 197; // "Tap tempo", switch

constexpr int KWX_DELAY_TAPS = 5;   // direct tap and up to four stage taps
constexpr int KWX_DELAY_STAGES = 4;

// The preset block: 460 bytes, little-endian, float fields in both precisions, serialised field by field.
struct DelayParameters {
    float tapLevel[KWX_DELAY_TAPS] = {};                 // 0    0..1, tap 0 is the direct tap
    float feedback = 0.0f;                               // 20   0..10
    float delayMs = 0.0f;                                // 24   one stage
    GenfilterParameters tapFilter1[KWX_DELAY_TAPS];      // 28   first filter of each tap
    GenfilterParameters tapFilter2[KWX_DELAY_TAPS];      // 208  second filter of each tap
    float depth = 0.0f;                                  // 388  0..10
    float mix = 0.0f;                                    // 392  percent
    std::uint8_t reserved[64] = {};                      // 396  carried unchanged

    static constexpr std::size_t STORED_SIZE = 460;
};
static_assert(sizeof(DelayParameters) == DelayParameters::STORED_SIZE);
static_assert(offsetof(DelayParameters, feedback) == 20);
static_assert(offsetof(DelayParameters, delayMs) == 24);
static_assert(offsetof(DelayParameters, tapFilter1) == 28);
static_assert(offsetof(DelayParameters, tapFilter2) == 208);
static_assert(offsetof(DelayParameters, depth) == 388);
static_assert(offsetof(DelayParameters, mix) == 392);
static_assert(offsetof(DelayParameters, reserved) == 396);

// The stored image: write needs 460 bytes of room, read needs 460 bytes; false (record untouched) otherwise.
bool writeDelayParameters(const DelayParameters& record, std::uint8_t* pBytes, std::size_t size);
bool readDelayParameters(const std::uint8_t* pBytes, std::size_t size, DelayParameters* pRecord);

// The module's preset block is the record alone.
using DelayPreset = kwxStoredRecordPreset<DelayParameters, writeDelayParameters, readDelayParameters>;

// A monotonic clock in milliseconds, read by tap tempo.
using kwxTapClock = std::function<std::int64_t()>;
std::int64_t kwxSteadyMilliseconds();

template <class T, int N>
class delay : public kwxcModuleCore<T, N> {
public:
    explicit delay(Vo_miscNativeAccess* pEngine);
    ~delay() override = default;

    const char* getModuleName() override { return "delay"; }
    int getCategory() override { return KWX_CATEGORY_STOMP_BOXES; }
    int buildTweakStages(tweakModuleDialog* pDialog) override;
    void OnPrepare() override;
    // The module's face in the rack.
    kwxModulePanel* createGUI(wxWindow* pParent, const wxPoint& position) override;
    void OnProcess(kwxcAlignedBuffer<T>* pChannels, int iFrames, int iChannels) override;
    // The per-frame form OnProcess's chunks give bit for bit: their reference in tests and benches.
    void processByFrame(kwxcAlignedBuffer<T>* pChannels, int iFrames, int iChannels);
    int OnSetPreset(const void* pBlock, int iSize) override
    {
        return DelayPreset::set(m_params, pBlock, iSize, [this] { loadDefaults(getTapCount()); });
    }
    int getPresetPayloadSize() override { return DelayPreset::kPayloadSize; }
    unsigned char* OnGetPreset() override { return DelayPreset::copy(m_params); }
    int OnSetStockParameter(int id, float fValue, int iValue, bool bValue) override;
    int OnGetStockParameter(int id, float& fValue, int& iValue, bool& bValue) override;
    int getDefaultChannelMode() override { return KWX_CHANNEL_MODE_MONO; }
    // The number of delay stages.
    virtual int getTapCount() { return KWX_DELAY_STAGES; }

    // Tap tempo reads this clock (a steady clock unless replaced).
    void setTapClock(kwxTapClock clock) { m_clock = std::move(clock); }

    // What tests and editors read.
    const DelayParameters& parameters() const { return m_params; }
    DelayParameters& parameters() { return m_params; }
    int tapCount() const { return m_iTapCount; }
    T feedbackGain() const { return m_feedbackGain; }
    T tapLevel(int k) const { return m_tapLevel[k]; }
    T wet() const { return m_wet; }
    T dry() const { return m_dry; }
    const kwxcDelayline<T, N>& delayLine(int c, int k) const { return m_delayLines[c][k]; }
    const kwxcDelayChannel<T, N>& delayChannel(int k) const { return m_delayChannels[k]; }
    const kwxcGenfilter<T, N>& tapFilter1(int k) const { return m_tapFilter1[k]; }
    const kwxcGenfilter<T, N>& tapFilter2(int k) const { return m_tapFilter2[k]; }

protected:
    // Writes the defaults of the direct tap and taps 1 to lastTap and of the shared fields.
    void loadDefaults(int lastTap);

private:
    void setMix(float fValue);
    void setFeedback(float fValue);
    void setDepth(float fValue);
    void setDelayTime(float fValue);
    void setTapLevel(int k, float fValue);
    void tapTempo();
    void refreshPanel();
    std::int32_t delaySamples(const kwxcDelayline<T, N>& line) const;
    void restartDelayChannels(int channels);
    void processChannels(kwxcAlignedBuffer<T>* pChannels, int iFrames, int iChannels, bool bByFrame);
    int chunkLength(int c) const;
    void processChunk(T* p, int n, int c);
    void filterTap(T* y, int n, int k, int c);
    T processFrame(T x, int c);

    // settings
    DelayParameters m_params;
    // derived values and run state
    std::int32_t m_iTapCount = 0;
    kwxcDelayline<T, N> m_delayLines[2][KWX_DELAY_STAGES];
    kwxcDelayChannel<T, N> m_delayChannels[KWX_DELAY_STAGES];
    T m_feedbackGain = 0;
    T m_tapLevel[KWX_DELAY_TAPS] = {0, 0, 0, 0, 0};
    T m_feedbackMemory[2] = {0, 0};
    kwxcGenfilter<T, N> m_tapFilter1[KWX_DELAY_TAPS];
    kwxcGenfilter<T, N> m_tapFilter2[KWX_DELAY_TAPS];
    std::int64_t m_lastTapTimeMs = 0;
    bool m_bTapRecorded = false; // m_lastTapTimeMs holds a press
    T m_wet = 0;
    T m_dry = 1;
    kwxTapClock m_clock = kwxSteadyMilliseconds;
};

// The catalogue's delay: two stages, the direct tap and tap 1 on the panel.
template <class T, int N>
class delay2 : public delay<T, N> {
public:
    explicit delay2(Vo_miscNativeAccess* pEngine);
    ~delay2() override = default;

    const char* getModuleName() override { return "delay2"; }
    kwxModulePanel* createGUI(wxWindow* pParent, const wxPoint& position) override;
    int getTapCount() override { return 2; }
};

void delay2_register(std::vector<MODULE_CORE_INFO*>& cores);
