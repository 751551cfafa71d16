// The Nimbse edition: identity, chunk ids, catalogue and the stock parameter table.
#include "KortusNative_nimbse.h"

#include "KortusStockParameters.h"
#include "kwxNimbseCatalogue.h"
#include "kwxLog/kwxLog.h"

#include <cstring>
#include <string>

namespace {

// The label depends on N alone. It matches T only because the instantiations at the end pair
// double with 1 and float with 0.
template <typename T, int N>
std::string editionScope(const char* method)
{
    return std::string(N == 1 ? "KortusNative_nimbse<double, 1>::" : "KortusNative_nimbse<float, 0>::") + method;
}

// A bounded text compare of at most four bytes that stops at the first zero byte or the buffer's end.
bool sameId(const char* pData, std::size_t size, const char* pId)
{
    // The size is tested before the byte is read, so a short buffer is not overrun. Against
    // "KS2a", a 3-byte "KS2" fails at i = 3, while a longer buffer starting with "KS2a" matches,
    // since later bytes are not compared.
    for (std::size_t i = 0; i < 4; ++i) {
        if (i >= size || pData[i] != pId[i])
            return false;
        // Both bytes are equal at this point, so a zero here ends both texts.
        if (pData[i] == '\0')
            return true;
    }
    return true;
}

} // namespace

// The named local string keeps the text alive until the enclosing scope ends, because the trace
// macro gets just a character pointer. It needs T and N in reach and fits once per scope.
#define EDITION_SCOPE(method)                                                                                \
    const std::string editionScopeNameHere = editionScope<T, N>(method);                                     \
    KWX_TRACE_SCOPE(editionScopeNameHere.c_str())

template <typename T, int N>
KortusNative_nimbse<T, N>::KortusNative_nimbse(Vo_miscHostAccess* pHost) : KortusNative<T, N>(pHost)
{
    EDITION_SCOPE("KortusNative_nimbse");
    // The base class is fully constructed by now, so its parameter table can be filled.
    buildStockParameterTable();
}

template <typename T, int N>
KortusNative_nimbse<T, N>::~KortusNative_nimbse()
{
    EDITION_SCOPE("~KortusNative_nimbse");
    // The modules go before the engine core lets the preset manager go.
    this->deleteCurrentModules(this->m_paramMap, this->m_chain);
}

// The 157 named entries, then the 33 automatable ids in host order.
template <typename T, int N>
void KortusNative_nimbse<T, N>::buildStockParameterTable()
{
    // Set by the call below, which returns the rows and their number together.
    std::size_t count = 0;
    const KortusStockParameterRow* rows = kortusStockParameterRows(count);
    StockParameter* table = this->stockParameters();
    for (std::size_t i = 0; i < count; ++i) {
        // The index stored in the row picks the slot, not the row's position, so rows may stand in
        // any order but each index must lie within the table.
        StockParameter& entry = table[rows[i].iStockParameterIndex];
        entry.name = rows[i].name;
        entry.shortName = rows[i].shortName;
        entry.min = rows[i].fMin;
        entry.max = rows[i].fMax;
        entry.kind = rows[i].kind;
        entry.automationIndex = -1;
    }
    // This pass follows the first because that one resets automationIndex to -1 for each listed
    // entry. Changing the sequence of the ids changes the order in which parameters are made
    // automatable.
    std::size_t automatable = 0;
    const int* order = kortusAutomatableOrder(automatable);
    for (std::size_t i = 0; i < automatable; ++i)
        this->makeParameterAutomatable(order[i]);
}

template <typename T, int N>
wxString KortusNative_nimbse<T, N>::getProgramKeyPrefix()
{
    return "Kortusprogram";
}

template <typename T, int N>
const char* KortusNative_nimbse<T, N>::getEffectName()
{
    return "Kestrune NIMBSE";
}

template <typename T, int N>
void KortusNative_nimbse<T, N>::OnPostCtor()
{
}

template <typename T, int N>
const char* KortusNative_nimbse<T, N>::getPresetChunkId()
{
    // This id must stay among those acceptsChunkId takes, or the edition would refuse its own
    // chunks.
    return "KS2a";
}

template <typename T, int N>
bool KortusNative_nimbse<T, N>::acceptsChunkId(const char* pData, std::size_t size)
{
    // Null is ruled out first because sameId reads through the pointer. Two ids are accepted,
    // though getPresetChunkId answers just the first.
    return pData != nullptr && (sameId(pData, size, "KS2a") || sameId(pData, size, "KS3a"));
}

template <typename T, int N>
bool KortusNative_nimbse<T, N>::isPresetChunkIdAccepted(const char* pData)
{
    // No size is known here, so the caller must supply four readable bytes, or fewer if a mismatch
    // or a zero byte ends the compare sooner.
    return acceptsChunkId(pData, 4);
}

template <typename T, int N>
void KortusNative_nimbse<T, N>::LoadModuleCoreCategories()
{
    EDITION_SCOPE("LoadModuleCoreCategories");
    kwxAppendModuleCategories(this->m_categories);
    // The number logged is the size of the whole list after the call, including entries that were
    // there before.
    KWX_LOG(KWX_LOG_VERBOSE, "Loaded categories: %d", static_cast<int>(this->m_categories.size()));
}

template <typename T, int N>
void KortusNative_nimbse<T, N>::LoadModuleCoreList()
{
    EDITION_SCOPE("LoadModuleCoreList");
    kwxLoadNimbseCatalogue(this->m_catalogue);
    KWX_LOG(KWX_LOG_VERBOSE, "Loaded module cores: %d", static_cast<int>(this->m_catalogue.size()));
}

// The method bodies are in this source file, so other sources can link only against the two
// variants instantiated here. Another pairing would also need its own label in editionScope.
template class KortusNative_nimbse<float, 0>;
template class KortusNative_nimbse<double, 1>;
