// The generic power amp: compressor, input triode, drive, second triode, push-pull output stage, character
// filters, sagging supply and output transformer. Created by the catalogue; OnProcess runs on the audio thread.
#pragma once

#include "kwxModeling/kwxcGenfilter.h"
#include "kwxModeling/kwxcPowerSupply.h"
#include "kwxModeling/kwxcSimpleCompressor.h"
#include "kwxModeling/kwxcTransformer.h"
#include "kwxModeling/kwxcTube3.h"
#include "kwxModuleCatalogue.h"
#include "kwxStoredPreset.h"
#include "kwxcModuleCore.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Stock parameter ids of the module.
constexpr int KWX_STOCK_POWER_DRIVE = 23;         // "Power amp drive", 0..10
constexpr int KWX_STOCK_OUTPUT_LEVEL = 28;        // "Output level", -32..32 dB
constexpr int KWX_STOCK_POWERAMP_OUTPUT = 248;    // "Poweramp Output level", the same field

// The preset block, stored unchanged in presets, chunks, banks and parameter files: 992 bytes, little-endian,
// serialised field by field (writePower01Parameters / readPower01Parameters).
struct Power01Parameters {
    float fDrive = 0.0f;                     // 0    drive 0..10
    float fOutputDB = 0.0f;                  // 4    output level, dB
    float fReserved8 = 0.0f;                 // 8    written by the defaults, read by nothing
    float fReserved12 = 0.0f;                // 12   the same
    std::int32_t iReserved16 = 0;            // 16   the same
    std::uint8_t reserved20[68] = {};        // 20
    TubeParameters inputStage;               // 88   "Input stage" triode
    TubeParameters triode;                   // 268  "Triode"
    TubeParameters outputStage;              // 448  "Output stage" pentode
    SimpleCompressorParameters compressor;   // 628  both channels' curve
    std::uint8_t compressorReserved[32] = {}; // 640 rest of the compressor's 44-byte slot
    PowerSupplyParameters powerSupply;       // 672
    TransformerParameters transformer;       // 752
    std::uint8_t transformerReserved[52] = {}; // 776 rest of the transformer's 76-byte slot
    GenfilterParameters character1;          // 828  filter at the end of the chain
    GenfilterParameters character2;          // 864  filter behind the output stage
    std::uint8_t reserved900[92] = {};       // 900

    static constexpr std::size_t STORED_SIZE = 992;
};
static_assert(sizeof(Power01Parameters) == Power01Parameters::STORED_SIZE);
static_assert(offsetof(Power01Parameters, fOutputDB) == 4);
static_assert(offsetof(Power01Parameters, reserved20) == 20);
static_assert(offsetof(Power01Parameters, inputStage) == 88);
static_assert(offsetof(Power01Parameters, triode) == 268);
static_assert(offsetof(Power01Parameters, outputStage) == 448);
static_assert(offsetof(Power01Parameters, compressor) == 628);
static_assert(offsetof(Power01Parameters, compressorReserved) == 640);
static_assert(offsetof(Power01Parameters, powerSupply) == 672);
static_assert(offsetof(Power01Parameters, transformer) == 752);
static_assert(offsetof(Power01Parameters, transformerReserved) == 776);
static_assert(offsetof(Power01Parameters, character1) == 828);
static_assert(offsetof(Power01Parameters, character2) == 864);
static_assert(offsetof(Power01Parameters, reserved900) == 900);

// The stored image: write needs 992 bytes of room, read needs 992 bytes; false (record untouched) otherwise.
bool writePower01Parameters(const Power01Parameters& record, std::uint8_t* pBytes, std::size_t size);
bool readPower01Parameters(const std::uint8_t* pBytes, std::size_t size, Power01Parameters* pRecord);

// The module's preset block is the record alone.
using Power01Preset = kwxStoredRecordPreset<Power01Parameters, writePower01Parameters, readPower01Parameters>;

template <class T, int N>
class power_01 : public kwxcModuleCore<T, N> {
public:
    explicit power_01(Vo_miscNativeAccess* pEngine);
    ~power_01() override = default;

    const char* getModuleName() override { return "power_01"; }
    int getCategory() override { return KWX_CATEGORY_POWERAMPS; }
    int buildTweakStages(tweakModuleDialog* pDialog) override;
    void OnPrepare() override;
    // The module's face (power_01_gui); null only without a parent window.
    kwxModulePanel* createGUI(wxWindow* pParent, const wxPoint& position) override;
    void OnProcess(kwxcAlignedBuffer<T>* pChannels, int iFrames, int iChannels) override;
    int OnSetPreset(const void* pBlock, int iSize) override
    {
        return Power01Preset::set(m_parameters, pBlock, iSize, [this] { loadDefaults(); });
    }
    int getPresetPayloadSize() override { return Power01Preset::kPayloadSize; }
    unsigned char* OnGetPreset() override { return Power01Preset::copy(m_parameters); }
    int OnSetStockParameter(int id, float fValue, int iValue, bool bValue) override;
    int OnGetStockParameter(int id, float& fValue, int& iValue, bool& bValue) override;
    int getDefaultChannelMode() override { return KWX_CHANNEL_MODE_MONO; }

    // What tests and editors read.
    const Power01Parameters& parameters() const { return m_parameters; }
    Power01Parameters& parameters() { return m_parameters; }
    T getDriveAmount() const { return m_driveAmount; }
    T getOutputGain() const { return m_outputGain; }
    const kwxcSimpleCompressor<T, N>& compressor(int channel) const { return m_compressors[channel & 1]; }
    const kwxcPowerSupply<T, N>& powerSupply() const { return m_powerSupply; }
    const kwxcTransformer<T, N>& transformer() const { return m_transformer; }
    const kwxcGenfilter<T, N>& characterFilter1() const { return m_filterCharacter1; }
    const kwxcGenfilter<T, N>& characterFilter2() const { return m_filterCharacter2; }

private:
    void loadDefaults();
    void setDrive(float fValue);
    void setOutputLevel(float fValue);
    T processOneSample(T x, int c);
    void settleSingleEndedStage();
    T blockRestingDC(T y, T w, int c);
    void drainAndRecharge(T y, int c);

    // settings
    Power01Parameters m_parameters;
    // blocks, each with its own derived values and run state per channel
    kwxcTube3<T, N> m_tubeInputStage;
    kwxcTube3<T, N> m_tubeTriode;
    kwxcTube3<T, N> m_tubeOutputStage;
    // derived values
    T m_driveAmount = 0; // gain in front of the second triode
    T m_outputGain = 0;  // final level
    kwxcGenfilter<T, N> m_filterCharacter1{GENFILTER_PEAKING, T(44100)};
    kwxcGenfilter<T, N> m_filterCharacter2{GENFILTER_PEAKING, T(44100)};
    kwxcTransformer<T, N> m_transformer;
    kwxcPowerSupply<T, N> m_powerSupply;
    kwxcSimpleCompressor<T, N> m_compressors[2];
    // A single-ended output stage rests at a DC level that follows the supply weight. It is taken off before
    // the supply drain and the output: the resting outputs at full and at sagged supply, measured when the
    // stage is prepared, crossfaded like the stage's tables, then a 5 Hz high pass for what remains.
    bool m_bSingleEnded = false;
    T m_restFull[2] = {0, 0};
    T m_restSagged[2] = {0, 0};
    kwxcGenfilter<T, N> m_dcBlocker{GENFILTER_PEAKING, T(44100)};
};

void power_01_register(std::vector<MODULE_CORE_INFO*>& cores);
