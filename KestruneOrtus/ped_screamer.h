// The overdrive stomp box: a driven, high-passed signal limited by a diode curve and added to the input, then a
// fixed low pass, tone, bass and mid filters, dry/wet mix and volume. Created by the catalogue; audio thread.
#pragma once

#include "kwxModeling/kwxcDiode.h"
#include "kwxModeling/kwxcGenfilter.h"
#include "kwxModuleCatalogue.h"
#include "kwxStoredPreset.h"
#include "kwxcModuleCore.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Stock parameter ids. Each knob answers a panel id (with a stock-table entry) and a second id through which
// the module re-applies its stored value.
enum PedScreamerStockId : int {
    PED_SCREAMER_BASS_DB = 12,      // "Db (1st)", dB
    PED_SCREAMER_MID_DB = 16,       // "Db (2nd)", dB
    PED_SCREAMER_DRIVE_SET = 51,
    PED_SCREAMER_TONE_SET = 52,
    PED_SCREAMER_GERMANIUM = 60,    // switch
    PED_SCREAMER_VOLUME_SET = 109,
    PED_SCREAMER_MIX_SET = 141,     // "Dry/wet mix"
    PED_SCREAMER_DRIVE = 234,       // "Distpedal Gain"
    PED_SCREAMER_VOLUME = 236,      // "Distpedal Output volume"
    PED_SCREAMER_BASS = 237,        // "Distpedal Bass", knob 0..10
    PED_SCREAMER_MID = 238,         // "Distpedal Mid", knob 0..10
    PED_SCREAMER_TONE = 240,        // "Distpedal Tone"
    PED_SCREAMER_MIX = 241,         // "Distpedal Mix"
};

// The preset block: 92 bytes, little-endian, the same in both precisions. Offsets: 0 drive, 4 tone, 8 volumeDB,
// 12 germanium (2006 = germanium, anything else silicon), 16 mix (percent), 20 bassDB, 24 midDB, 28 reserved.
struct PedScreamerParameters {
    float drive = 0.0f;
    float tone = 0.0f;
    float volumeDB = 0.0f;
    std::int32_t germanium = 0;
    float mix = 0.0f;
    float bassDB = 0.0f;
    float midDB = 0.0f;
    std::uint8_t reserved[64] = {}; // carried unchanged

    static constexpr std::size_t STORED_SIZE = 92;
};
static_assert(sizeof(PedScreamerParameters) == PedScreamerParameters::STORED_SIZE);
static_assert(offsetof(PedScreamerParameters, germanium) == 12);
static_assert(offsetof(PedScreamerParameters, midDB) == 24);
static_assert(offsetof(PedScreamerParameters, reserved) == 28);

bool writePedScreamerParameters(const PedScreamerParameters& record, std::uint8_t* pBytes, std::size_t size);
bool readPedScreamerParameters(const std::uint8_t* pBytes, std::size_t size, PedScreamerParameters* pRecord);

// The module's preset block is the record alone.
using PedScreamerPreset = kwxStoredRecordPreset<PedScreamerParameters, writePedScreamerParameters, readPedScreamerParameters>;

// The tone knob's position p (0..1) after its logarithmic taper, and the tone shelf's frequency and band gain.
double pedScreamerTonePosition(float tone);
void pedScreamerToneShelf(double position, double* pFrequencyHz, double* pBandGainDB);

template <class T, int N>
class ped_screamer : public kwxcModuleCore<T, N> {
public:
    explicit ped_screamer(Vo_miscNativeAccess* pEngine);
    ~ped_screamer() override;

    const char* getModuleName() override { return "ped_screamer"; }
    int getCategory() override { return KWX_CATEGORY_STOMP_BOXES; }
    void OnPrepare() override;
    // The module's face in the rack.
    kwxModulePanel* createGUI(wxWindow* pParent, const wxPoint& position) override;
    void OnProcess(kwxcAlignedBuffer<T>* pChannels, int iFrames, int iChannels) override;
    int OnSetPreset(const void* pBlock, int iSize) override
    {
        return PedScreamerPreset::set(m_parameters, pBlock, iSize, [this] { loadDefaults(); });
    }
    int getPresetPayloadSize() override { return PedScreamerPreset::kPayloadSize; }
    unsigned char* OnGetPreset() override { return PedScreamerPreset::copy(m_parameters); }
    int OnSetStockParameter(int id, float fValue, int iValue, bool bValue) override;
    int OnGetStockParameter(int id, float& fValue, int& iValue, bool& bValue) override;
    int getDefaultChannelMode() override { return KWX_CHANNEL_MODE_MONO; }

    // What tests read.
    const PedScreamerParameters& parameters() const { return m_parameters; }
    PedScreamerParameters& parameters() { return m_parameters; }
    T getDriveGain() const { return m_driveGain; }
    T getOutputGain() const { return m_outputGain; }
    T getWetGain() const { return m_wetGain; }
    T getDryGain() const { return m_dryGain; }
    const kwxcDiode<T, N>& diode() const { return m_diode; }
    const kwxcGenfilter<T, N>& feedbackHighPass() const { return m_feedbackHighPass; }
    const kwxcGenfilter<T, N>& clipLowPass() const { return m_clipLowPass; }
    const kwxcGenfilter<T, N>& toneFilter() const { return m_toneFilter; }
    const kwxcGenfilter<T, N>& bassShelf() const { return m_bassShelf; }
    const kwxcGenfilter<T, N>& midPeak() const { return m_midPeak; }
    // The guard words, for tests that show a corrupt one is reported.
    std::uint32_t& guardWord(int i);

private:
    void loadDefaults();
    void setDrive(float fValue);
    void setTone(float fValue);
    void setVolume(float fValue);
    void setGermanium(bool bOn);
    void setMix(float fValue);
    void setBassDB(float fValue);
    void setMidDB(float fValue);
    T clip(T t) const;

    std::uint32_t m_guard0 = KWX_GUARD_BYTES;
    // filters with their run state per channel
    kwxcGenfilter<T, N> m_feedbackHighPass{GENFILTER_PEAKING, T(44100)}; // the drive network, 720.484 Hz
    kwxcGenfilter<T, N> m_clipLowPass{GENFILTER_PEAKING, T(44100)};      // after the clipping stage, 723.431 Hz
    kwxcGenfilter<T, N> m_toneFilter{GENFILTER_PEAKING, T(44100)};       // high shelf set by the tone taper
    // derived values
    T m_driveGain = 0;
    T m_outputGain = 0;
    std::uint32_t m_guard1 = KWX_GUARD_BYTES;
    // settings
    PedScreamerParameters m_parameters;
    std::uint32_t m_guard2 = KWX_GUARD_BYTES;
    kwxcDiode<T, N> m_diode;
    T m_wetGain = 0;
    T m_dryGain = 0;
    kwxcGenfilter<T, N> m_bassShelf{GENFILTER_PEAKING, T(44100)}; // 190 Hz low shelf
    kwxcGenfilter<T, N> m_midPeak{GENFILTER_PEAKING, T(44100)};   // 450 Hz peak
    std::uint32_t m_guard3 = KWX_GUARD_BYTES;
};

void ped_screamer_register(std::vector<MODULE_CORE_INFO*>& cores);
