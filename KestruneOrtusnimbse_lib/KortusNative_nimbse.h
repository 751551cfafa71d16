// The Nimbse edition of the product engine: its name, program key prefix and chunk ids, its module catalogue
// and its stock parameter table. Built by createEngines on the thread that creates the host; then used as
// the product engine is.
#pragma once

#include "KortusNative.h"

#include <cstddef>

template <typename T, int N>
class KortusNative_nimbse : public KortusNative<T, N> {
public:
    explicit KortusNative_nimbse(Vo_miscHostAccess* pHost);
    ~KortusNative_nimbse() override;

    wxString getProgramKeyPrefix() override;
    const char* getEffectName() override;
    void OnPostCtor() override;
    const char* getPresetChunkId() override;
    // The first four bytes are "KS2a" or "KS3a"; compared as a bounded text compare, stopping at a zero byte.
    bool isPresetChunkIdAccepted(const char* pData) override;
    void LoadModuleCoreCategories() override;
    void LoadModuleCoreList() override;

    // The same test on a buffer of size bytes: nothing past them is read.
    static bool acceptsChunkId(const char* pData, std::size_t size);

private:
    void buildStockParameterTable();
};
