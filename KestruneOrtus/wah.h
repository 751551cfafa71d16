// The wah pedal: a resonant filter swept through two tables of precomputed coefficient sets by a pedal position
// that one of four control modes drives. Set on the GUI, host or MIDI thread, processed on the audio thread;
// every entry runs under the engine lock.
#pragma once

#include "kwxAudioPlugin/engine/kwxModuleCatalogue.h"
#include "kwxAudioPlugin/engine/kwxcModuleCore.h"
#include "kwxModeling/kwxcGenfilter.h"

#include <cstdint>
#include <vector>

// What drives the pedal position.
enum WahControlMode : std::int32_t {
    WAH_MODE_BPM = 0,   // free-running sweep at a set rate
    WAH_MODE_MIDI = 1,  // the "Amount" parameter is the position
    WAH_MODE_SMART = 2, // rising and falling sweep whose speed follows the playing level
    WAH_MODE_AUTO = 3   // envelope follower: the level opens the filter
};

// The main filter along the sweep.
enum WahFilterType : std::int32_t {
    WAH_FILTER_LOWPASS = 0,
    WAH_FILTER_BANDPASS = 1,
    WAH_FILTER_HIGHPASS = 2
};

// The stock ids the pedal answers.
constexpr int KWX_STOCK_WAH_MIN_FREQUENCY = 11; // "Frequency (1st)"
constexpr int KWX_STOCK_WAH_MIN_Q = 13;         // "Q-value, sharpness (1st)"
constexpr int KWX_STOCK_WAH_FILTER_TYPE = 14;   // "Type (1st)", int
constexpr int KWX_STOCK_WAH_MAX_FREQUENCY = 15; // "Frequency (2nd)"
constexpr int KWX_STOCK_WAH_MAX_Q = 17;         // "Q-value, sharpness (2nd)"
constexpr int KWX_STOCK_WAH_MIX = 141;          // "Dry/wet mix"
constexpr int KWX_STOCK_WAH_OVERTONES = 178;    // "Overtones"
constexpr int KWX_STOCK_WAH_MODE = 185;         // control mode, int; no stock-table name
constexpr int KWX_STOCK_WAH_AMOUNT = 186;       // "Amount" of the current mode
constexpr int KWX_STOCK_WAH_POSITION = 242;     // "Wow-Wah Amount/Position", host-automatable, as 186
constexpr int KWX_STOCK_WAH_HOST_MIX = 243;     // "Wow-Wah Mix", host-automatable, as 141

// The parameter block, stored as the module's preset payload: 112 bytes, little-endian.
// Offsets: 0 minFrequencyHz, 4 minQ, 8 maxFrequencyHz, 12 maxQ, 16 controlMode, 20 filterType, 24 amountBpm,
// 28 amountMidi, 32 amountSmart, 36 amountAuto, 40 overtones, 44 mix, 48 reserved[64].
struct WahParameters {
    float minFrequencyHz = 0.0f; // Hz at pedal position 0
    float minQ = 0.0f;           // sharpness 0..10 at position 0
    float maxFrequencyHz = 0.0f; // Hz at the top of the sweep
    float maxQ = 0.0f;           // sharpness at the top
    std::int32_t controlMode = WAH_MODE_BPM;
    std::int32_t filterType = WAH_FILTER_LOWPASS;
    float amountBpm = 0.0f;   // BPM: sweep rate 0..10
    float amountMidi = 0.0f;  // MIDI: pedal position 0..10
    float amountSmart = 0.0f; // SMART: sweep speed 0..10
    float amountAuto = 0.0f;  // AUTO: sensitivity 0..10
    float overtones = 0.0f;   // 0..10
    float mix = 0.0f;         // wet share in percent
    std::uint8_t reserved[64] = {}; // stored and restored as they are, read by nobody
};
static_assert(sizeof(WahParameters) == 112, "WahParameters is a 112-byte stored block");
constexpr int WAH_PARAMETERS_BYTES = 112;
constexpr int WAH_DEFAULT_FIELD_BYTES = 48; // the fields that the defaults rewrite

// One normalised biquad of the sweep (a0 = 1, output gain folded into the numerator).
template <class T>
struct WahSweepStep {
    T b0, b1, b2, a1, a2;
};
constexpr int WAH_SWEEP_STEPS = 1000;

template <class T, int N>
class wah : public kwxcModuleCore<T, N> {
public:
    explicit wah(Vo_miscNativeAccess* pEngine);

    const char* getModuleName() override { return "wah"; }
    int getCategory() override { return KWX_CATEGORY_STOMP_BOXES; }
    int getDefaultChannelMode() override { return KWX_CHANNEL_MODE_MONO; }
    void OnPrepare() override;
    kwxModulePanel* createGUI(wxWindow* pParent, const wxPoint& position) override;
    void OnProcess(kwxcAlignedBuffer<T>* pBuffers, int iFrames, int iChannels) override;
    int OnSetPreset(const void* pBlock, int iSize) override;
    int getPresetPayloadSize() override { return WAH_PARAMETERS_BYTES; }
    unsigned char* OnGetPreset() override;
    int OnSetStockParameter(int iStockParameterIndex, float fValue, int iValue, bool bValue) override;
    int OnGetStockParameter(int iStockParameterIndex, float& fValue, int& iValue, bool& bValue) override;

    // Fills both tables from the block with m_mainFilter and m_overtoneFilter as designers; allocates nothing.
    void rebuildSweepTable();
    // Rebuilds the tables if a sweep setting changed since they were filled. The setters only mark them, so a
    // host moving several sweep settings at once costs one rebuild, before the next read of the tables.
    void refreshSweepTable();

    // Read access for tests and the analysis dialogs.
    const WahParameters& parameters() const { return m_parameters; }
    const WahSweepStep<T>& mainStep(int k)
    {
        refreshSweepTable();
        return m_mainTable[k];
    }
    const WahSweepStep<T>& overtoneStep(int k)
    {
        refreshSweepTable();
        return m_overtoneTable[k];
    }
    T pedalPosition(int c) const { return m_pedalPosition[c]; }
    T sweepDirection(int c) const { return m_sweepDirection[c]; }
    T dryGain() const { return m_dryGain; }
    T wetGain() const { return m_wetGain; }
    const kwxcGenfilter<T, N>& overtoneFilter() const { return m_overtoneFilter; }
    // Test seam: places the pedal of channel c, as a running sweep leaves it.
    void setPedalPosition(int c, T position) { m_pedalPosition[c] = position; }

private:
    void loadDefaults();
    void writeBlock(unsigned char* pBytes) const;
    void readBlock(const unsigned char* pBytes);
    float* currentAmount();
    void applyAmount();
    void enterMode();
    void setMix(float fMix);
    T processingRate();

    // Per-sample steps, in the order of the signal.
    T stepPosition(T x, int c, int iMode);
    static int tableIndex(T position);
    static T runStep(const WahSweepStep<T>& s, kwxcGenfilter<T, N>& history, T x, int c);

    // settings
    WahParameters m_parameters;

    // derived values
    T m_overtoneAmount = 0;
    kwxcGenfilter<T, N> m_mainFilter{GENFILTER_PEAKING, T(44100)};     // designer of m_mainTable; main history
    kwxcGenfilter<T, N> m_overtoneFilter{GENFILTER_PEAKING, T(44100)}; // designer of m_overtoneTable; history
    WahSweepStep<T> m_mainTable[WAH_SWEEP_STEPS] = {};
    WahSweepStep<T> m_overtoneTable[WAH_SWEEP_STEPS] = {};
    bool m_bSweepTableStale = false; // a sweep setting changed since the tables were filled
    T m_bpmStep = 0;
    T m_smartSpeed = 0;
    T m_autoGain = 0;
    T m_midiTarget = 0;
    T m_dryGain = 1;
    T m_wetGain = 0;

    // run state: one position and direction per channel; the envelope history lives in its filter
    T m_pedalPosition[2] = {0, 0};
    T m_sweepDirection[2] = {1, 1};
    kwxcGenfilter<T, N> m_envelopeFilter{GENFILTER_PEAKING, T(44100)}; // 10 Hz low pass of SMART and AUTO
};

void wah_register(std::vector<MODULE_CORE_INFO*>& cores);
