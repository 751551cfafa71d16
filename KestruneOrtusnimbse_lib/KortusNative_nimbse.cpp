#include "KortusNative_nimbse.h"

#include "KortusStockParameters.h"
#include "kwxGenericGUI.h"
#include "kwxNimbseCatalogue.h"
#include "kwxLog/kwxLog.h"

#include <cstring>

template <typename T, int N>
KortusNative_nimbse<T, N>::KortusNative_nimbse(Vo_miscHostAccess* pHost) : kwxcGenericNative<T, N>(pHost)
{
    buildStockParameterTable();
}

template <typename T, int N>
void KortusNative_nimbse<T, N>::buildStockParameterTable()
{
    std::size_t count = 0;
    const KortusStockParameterRow* rows = kortusStockParameterRows(count);
    StockParameter* table = this->stockParameters();
    for (std::size_t i = 0; i < count; ++i) {
        StockParameter& entry = table[rows[i].iStockParameterIndex];
        entry.name = rows[i].name;
        entry.shortName = rows[i].shortName;
        entry.min = rows[i].fMin;
        entry.max = rows[i].fMax;
        entry.kind = rows[i].kind;
    }
    std::size_t automatable = 0;
    const int* order = kortusAutomatableOrder(automatable);
    for (std::size_t i = 0; i < automatable; ++i)
        this->makeParameterAutomatable(order[i]);
}

template <typename T, int N>
std::int32_t* KortusNative_nimbse<T, N>::getEditorSize(std::int32_t* pSize)
{
    this->readOptions();
    this->m_iUnitHeight = this->m_iUnitHeightOption;
    pSize[0] = 750;
    pSize[1] = this->m_iUnitHeight * 64;
    return pSize;
}

template <typename T, int N>
wxString KortusNative_nimbse<T, N>::getLibraryCredits()
{
    return wxString();
}

template <typename T, int N>
wxString KortusNative_nimbse<T, N>::getThanksCredits()
{
    return wxString();
}

template <typename T, int N>
wxString KortusNative_nimbse<T, N>::getUserGuideFile()
{
    return "userguide.pdf";
}

template <typename T, int N>
void KortusNative_nimbse<T, N>::OnOpenAbout(wxWindow*)
{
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
kwxGenericGUI* KortusNative_nimbse<T, N>::OnCreateGUI(wxWindow*)
{
    return nullptr; // the rack editor does not exist yet
}

template <typename T, int N>
void KortusNative_nimbse<T, N>::OnDestroyGUI()
{
}

template <typename T, int N>
void KortusNative_nimbse<T, N>::OnRefreshGUI()
{
    if (kwxGenericGUI* pGUI = this->getGUI())
        pGUI->OnRefreshGUI();
}

template <typename T, int N>
bool KortusNative_nimbse<T, N>::OnHasModuleParameterMap()
{
    return true;
}

template <typename T, int N>
const char* KortusNative_nimbse<T, N>::getPresetChunkId()
{
    return "KS2a";
}

template <typename T, int N>
bool KortusNative_nimbse<T, N>::isPresetChunkIdAccepted(const char* pData)
{
    return pData != nullptr && (std::strncmp(pData, "KS2a", 4) == 0 || std::strncmp(pData, "KS3a", 4) == 0);
}

template <typename T, int N>
void KortusNative_nimbse<T, N>::LoadModuleCoreCategories()
{
    KWX_TRACE_SCOPE(N == 1 ? "KortusNative_nimbse<double, 1>::LoadModuleCoreCategories"
                           : "KortusNative_nimbse<float, 0>::LoadModuleCoreCategories");
    kwxAppendModuleCategories(this->m_categories);
    KWX_LOG(KWX_LOG_VERBOSE, "Loaded categories: %d", static_cast<int>(this->m_categories.size()));
}

template <typename T, int N>
void KortusNative_nimbse<T, N>::LoadModuleCoreList()
{
    KWX_TRACE_SCOPE(N == 1 ? "KortusNative_nimbse<double, 1>::LoadModuleCoreList"
                           : "KortusNative_nimbse<float, 0>::LoadModuleCoreList");
    kwxLoadNimbseCatalogue(this->m_catalogue);
    KWX_LOG(KWX_LOG_VERBOSE, "Loaded module cores: %d", static_cast<int>(this->m_catalogue.size()));
}

template class KortusNative_nimbse<float, 0>;
template class KortusNative_nimbse<double, 1>;
