// A test engine for program and chunk tests: the product's chunk ids, a small stock table (0 and 23
// continuous, 4 a switch) and a catalogue of three modules that keep their parameter blocks as given.
// Tests only.
#pragma once

#include "KortusNative_nimbse.h"
#include "kwxEngineTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace kwxChunkTest {

// Modules of three kinds with parameter blocks of 8, 12 and 4 bytes; blocks are kept as given.
inline constexpr const char* kNames[] = {"chunk_a", "chunk_b", "chunk_c"};
// Indexed by kind in step with kNames, so a new kind needs an entry in both arrays. Keep each size
// within the 16 bytes of BlockModule::block.
inline constexpr int kPayload[] = {8, 12, 4};

// The kind fixed at construction selects the name, the payload size and the stock ids answered.
// The base gets a default spec and no probe, so tests read the public fields here instead.
template <typename T, int N>
class BlockModule : public kwxTestModule<T, N> {
public:
    BlockModule(Vo_miscNativeAccess* pEngine, int kind)
        : kwxTestModule<T, N>(pEngine, kwxTestModuleSpec{}, nullptr), m_kind(kind)
    {
        std::memset(block, 0xEE, sizeof block);
    }
    const char* getModuleName() override { return kNames[m_kind]; }
    int getPresetPayloadSize() override { return kPayload[m_kind]; }
    // The hook runs before the block is copied, so a test can act in the middle of a save, and a
    // change it makes to block still reaches the result.
    unsigned char* OnGetPreset() override
    {
        if (onGetPreset)
            onGetPreset();
        return this->copyParameterBlock(block);
    }
    int OnSetPreset(const void* p, int size) override
    {
        // Refilling first means a short block leaves no bytes of the previous one: 8 bytes given
        // leave bytes 8 to 15 at 0xEE, while 20 given are cut to the first 16. Null or an empty
        // size leaves just the fill, yet still counts in sets and succeeds.
        std::memset(block, 0xEE, sizeof block); // defaults
        if (p != nullptr && size > 0)
            std::memcpy(block, p, std::min<std::size_t>(static_cast<std::size_t>(size), sizeof block));
        ++sets;
        return 1;
    }
    // Kind 0 answers ids 0 (continuous) and 4 (switch); kind 1 answers 23; kind 2 nothing.
    int OnSetStockParameter(int id, float f, int, bool b) override
    {
        if (!answers(id))
            return 0;
        // The switch id stores just the bool and the continuous ids just the float, so setting one
        // never disturbs the other.
        if (id == 4)
            bValue = b;
        else
            fValue = f;
        return 1;
    }
    int OnGetStockParameter(int id, float& f, int& i, bool& b) override
    {
        if (!answers(id))
            return 0;
        f = fValue;
        i = 0;
        b = bValue;
        return 1;
    }
    bool answers(int id) const { return (m_kind == 0 && (id == 0 || id == 4)) || (m_kind == 1 && id == 23); }

    void OnMidiMessage(unsigned char, unsigned char, unsigned char) override { ++midis; }

    unsigned char block[16];
    int sets = 0;
    int midis = 0;
    std::function<void()> onGetPreset;
    float fValue = 0.0f;
    bool bValue = false;

private:
    int m_kind;
};

// The kind is a template argument because the catalogue stores a plain function pointer, which has
// no room for a kind of its own.
template <typename T, int N, int K>
Vo_miscCoreAccess* makeBlockModule(kwxcGenericNative<T, N>* pEngine)
{
    return new BlockModule<T, N>(pEngine, K);
}

// A test engine with the product's chunk ids, a small stock table and the block modules as catalogue.
template <typename T, int N>
class ChunkEngine : public kwxTestEngine<T, N> {
public:
    using Module = BlockModule<T, N>;
    using Sample = T;
    static constexpr int kPrecision = N;
    using kwxTestEngine<T, N>::m_pGUI;
    ChunkEngine()
    {
        StockParameter* table = this->stockParameters();
        // The table index is the stock id, so these three entries must match the ids in
        // BlockModule::answers.
        table[0] = {"Gain", nullptr, 0, 10, KWX_PARAMETER_KIND_CONTINUOUS, -1, STOCK_PARAMETER_UNSET};
        table[4] = {"Clean", nullptr, 0, 1, KWX_PARAMETER_KIND_SWITCH, -1, STOCK_PARAMETER_UNSET};
        table[23] = {"Drive", nullptr, 0, 10, KWX_PARAMETER_KIND_CONTINUOUS, -1, STOCK_PARAMETER_UNSET};
        this->LoadModuleCoreCategories();
        this->LoadModuleCoreList();
    }
    bool isPresetChunkIdAccepted(const char* p) override { return KortusNative_nimbse<T, N>::acceptsChunkId(p, 4); }
    void LoadModuleCoreList() override
    {
        this->m_catalogue.push_back(entry<0>());
        this->m_catalogue.push_back(entry<1>());
        this->m_catalogue.push_back(entry<2>());
    }
    template <int K>
    MODULE_CORE_INFO* entry()
    {
        // Both allocators start null and the branch below sets the one for this engine's
        // precision: float when N is 0, otherwise double.
        MODULE_CORE_INFO* p = new MODULE_CORE_INFO{wxString(kNames[K]), KWX_CATEGORY_TOOLS, nullptr, nullptr, true};
        if constexpr (N == 0)
            p->floatAllocator = &makeBlockModule<float, 0, K>;
        else
            p->doubleAllocator = &makeBlockModule<double, 1, K>;
        return p;
    }
    // The cast is unchecked, so it holds just for chain positions filled from this catalogue.
    Module* module(int position) { return static_cast<Module*>(this->m_chain.at(position)); }
    std::vector<std::string> chainNames()
    {
        std::vector<std::string> names;
        for (Vo_miscCoreAccess* p : this->m_chain)
            names.push_back(p->getModuleName());
        return names;
    }
    std::vector<unsigned char> chunk()
    {
        char* p = nullptr;
        int size = 0;
        EXPECT_TRUE(this->getPreset(&p, &size));
        // Takes over the array getPreset handed out and frees it with delete[] once the bytes are
        // copied into the result.
        std::unique_ptr<char[]> owned(p);
        return std::vector<unsigned char>(p, p + size);
    }
    bool load(const std::vector<unsigned char>& bytes)
    {
        return this->setPreset(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()), true);
    }
};

} // namespace kwxChunkTest

using kwxChunkTest::BlockModule;
using kwxChunkTest::ChunkEngine;
using kwxChunkTest::kNames;
using kwxChunkTest::kPayload;
