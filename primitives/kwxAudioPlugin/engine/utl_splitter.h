// The splitter modules that start the parallel chains A (utl_splitter_a) and B (utl_splitter_b). They do no audio
// work: the engine routes when it meets them. Created by the chain editor; parameters travel in their presets.
// They sit in the framework, not among the product's modules, because the engine's router includes them.
#pragma once

#include <cstdint>

#include "kwxcModuleCore.h"

// Stock parameter ids of the parallel section.
constexpr int KWX_STOCK_SPLITTER_MIX = 141;    // "Dry/wet mix", 0..100
constexpr int KWX_STOCK_SPLITTER_PAN_A = 230;  // "Pan chain A", 0..100
constexpr int KWX_STOCK_SPLITTER_PAN_B = 231;  // "Pan chain B", 0..100
constexpr int KWX_STOCK_SPLITTER_SWITCH = 19;  // "Enable or disable feature 1"

template <class T, int N>
class utl_splitter_a : public kwxcModuleCore<T, N> {
public:
    // The parameter block, also the module preset payload: 80 bytes, little-endian:
    // +0 float32 dry/wet mix, +4 float32 pan chain A, +8 float32 pan chain B, +12 int32 switch (2006 = on),
    // +16 64 reserved bytes.
    static constexpr int kBlockSize = 80;
    static constexpr int kMixOffset = 0;
    static constexpr int kPanAOffset = 4;
    static constexpr int kPanBOffset = 8;
    static constexpr int kSwitchOffset = 12;
    static constexpr int kReservedOffset = 16;
    static_assert(kReservedOffset + 64 == kBlockSize);

    explicit utl_splitter_a(Vo_miscNativeAccess* pEngine);

    const char* getModuleName() override { return "utl_splitter_a"; }
    int getCategory() override { return 6; }
    int getModuleType() override { return KWX_MODULE_TYPE_CHAIN_A; }
    void OnPrepare() override;
    // The chain head's face (utl_splitter_a_gui); null without a parent window or on a failed allocation.
    kwxModulePanel* createGUI(wxWindow* pParent, const wxPoint& position) override;
    int OnSetPreset(const void* pBlock, int iSize) override;
    int getPresetPayloadSize() override { return kBlockSize; }
    unsigned char* OnGetPreset() override { return this->copyParameterBlock(m_block); }

    float getMix() const { return readFloat(kMixOffset); }
    float getPanA() const { return readFloat(kPanAOffset); }
    float getPanB() const { return readFloat(kPanBOffset); }
    bool isSwitchOn() const;

protected:
    float readFloat(int iOffset) const;
    void loadDefaults();

    // settings: the stored image of the parameter block
    unsigned char m_block[kBlockSize] = {};
};

template <class T, int N>
class utl_splitter_b : public utl_splitter_a<T, N> {
public:
    explicit utl_splitter_b(Vo_miscNativeAccess* pEngine) : utl_splitter_a<T, N>(pEngine) {}

    const char* getModuleName() override { return "utl_splitter_b"; }
    int getModuleType() override { return KWX_MODULE_TYPE_CHAIN_B; }
    kwxModulePanel* createGUI(wxWindow* pParent, const wxPoint& position) override;
};
