// The compressor stomp box: one soft-knee compressor channel per audio channel, a make-up gain that leaves a
// level of 0.125 at the output level, and a gain-reduction meter. Created by the catalogue; audio thread.
#pragma once

#include "kwxModeling/kwxcSimpleCompressor.h"
#include "kwxModuleCatalogue.h"
#include "kwxStoredPreset.h"
#include "kwxcModuleCore.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Stock parameter ids.
enum CompressorSimpleStockId : int {
    COMPRESSOR_SIMPLE_COMPRESSION = 110, // "Compression", 0..10: the curve amount / 100
    COMPRESSOR_SIMPLE_THRESHOLD = 111,   // "Threshold", dB
    COMPRESSOR_SIMPLE_OUTPUT = 113,      // "Output level", dB
    COMPRESSOR_SIMPLE_METER = 120,       // read only: channel 0's gain reduction in dB (0 or below)
    COMPRESSOR_SIMPLE_ATTACK = 262,      // "Attack speed (ms)"
};

// The preset block: 80 bytes, little-endian, the same in both precisions. Offsets: 0 the curve record (threshold
// dB at 0, amount at 4, attack ms at 8), 12 the 32 reserved bytes of its slot, 44 output dB, 48 reserved.
struct CompressorSimpleParameters {
    SimpleCompressorParameters compressor;
    std::uint8_t compressorReserved[32] = {};
    float outputDB = 0.0f;
    std::uint8_t reserved[32] = {};

    static constexpr std::size_t STORED_SIZE = 80;
};
static_assert(sizeof(CompressorSimpleParameters) == CompressorSimpleParameters::STORED_SIZE);
static_assert(offsetof(CompressorSimpleParameters, compressorReserved) == 12);
static_assert(offsetof(CompressorSimpleParameters, outputDB) == 44);
static_assert(offsetof(CompressorSimpleParameters, reserved) == 48);

bool writeCompressorSimpleParameters(const CompressorSimpleParameters& record, std::uint8_t* pBytes,
                                     std::size_t size);
bool readCompressorSimpleParameters(const std::uint8_t* pBytes, std::size_t size, CompressorSimpleParameters* pRecord);

// The module's preset block is the record alone.
using CompressorSimplePreset = kwxStoredRecordPreset<CompressorSimpleParameters, writeCompressorSimpleParameters, readCompressorSimpleParameters>;

template <class T, int N>
class compressor_simple : public kwxcModuleCore<T, N> {
public:
    // The input level whose gain the make-up gain cancels.
    static constexpr T REFERENCE_LEVEL = T(0.125);

    explicit compressor_simple(Vo_miscNativeAccess* pEngine);
    ~compressor_simple() override = default;

    const char* getModuleName() override { return "compressor_simple"; }
    int getCategory() override { return KWX_CATEGORY_STOMP_BOXES; }
    void OnPrepare() override;
    // The module's face in the rack.
    kwxModulePanel* createGUI(wxWindow* pParent, const wxPoint& position) override;
    void OnProcess(kwxcAlignedBuffer<T>* pChannels, int iFrames, int iChannels) override;
    int OnSetPreset(const void* pBlock, int iSize) override
    {
        return CompressorSimplePreset::set(m_parameters, pBlock, iSize, [this] { loadDefaults(); });
    }
    int getPresetPayloadSize() override { return CompressorSimplePreset::kPayloadSize; }
    unsigned char* OnGetPreset() override { return CompressorSimplePreset::copy(m_parameters); }
    int OnSetStockParameter(int id, float fValue, int iValue, bool bValue) override;
    int OnGetStockParameter(int id, float& fValue, int& iValue, bool& bValue) override;
    int getDefaultChannelMode() override { return KWX_CHANNEL_MODE_MONO; }

    // What tests read.
    const CompressorSimpleParameters& parameters() const { return m_parameters; }
    CompressorSimpleParameters& parameters() { return m_parameters; }
    T getMakeupGain() const { return m_makeupGain; }
    const kwxcSimpleCompressor<T, N>& compressor(int channel) const { return m_compressors[channel & 1]; }

private:
    void loadDefaults();
    SimpleCompressorParameters curveRecord() const;
    void prepareChannels(bool bReset);
    void updateMakeupGain();
    float meterValue() const;

    // settings
    CompressorSimpleParameters m_parameters;
    // derived values
    T m_makeupGain = 1;
    // one channel compressor per channel, with its table, smoothing memory and envelope
    kwxcSimpleCompressor<T, N> m_compressors[2];
};

void compressor_simple_register(std::vector<MODULE_CORE_INFO*>& cores);
