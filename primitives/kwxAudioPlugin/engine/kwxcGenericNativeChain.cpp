// The engine's module chain: creation from the catalogue, lookups, editing with the parameter map kept in step,
// editor and panel creation, and prepare / sample rate / channels.
#include "kwxcGenericNative.h"

#include "kwxRackHooks.h"
#include "kwxcModuleCore.h"
#include "utl_splitter.h"
#include "kwxcGenericNativeScope.h"
#include "kwxLog/kwxLog.h"

#include <wx/gdicmn.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Keeps the list of modules and the parameter map in step while modules are created, inserted,
// moved and removed, and passes rate changes on to them. A row of the map names a module by its
// chain index, with -1 for the engine itself, so an insertion or removal in the chain must be
// followed by the matching shift of the rows. The public edits take m_lock and then call helpers
// that may take it again, so the lock has to stay recursive. Changing the sample rate unprepares
// the modules and prepares them again.
constexpr int kMappableIds = 300; // map upkeep looks at stock ids 0 to 299
// Any value works that is neither a chain index nor -1, which stands for the engine's own rows.
constexpr int kMovingRow = -10;   // marks the moved module's rows while the others are renumbered

} // namespace

// ================= creation, lookup, removal =================

template <typename T, int N>
Vo_miscCoreAccess* kwxcGenericNative<T, N>::createNewModule(int iCatalogueIndex, bool bLoadDefaultCabinet)
{
    KWX_ENGINE_SCOPE("createNewModule");
    wxCriticalSectionLocker lock(m_lock);
    if (iCatalogueIndex < 0 || iCatalogueIndex >= static_cast<int>(m_catalogue.size()))
        return nullptr;
    MODULE_CORE_INFO* pInfo = m_catalogue[iCatalogueIndex];
    KWX_LOG(KWX_LOG_VERBOSE, "createNewModule: Index = %d, Name = %s", iCatalogueIndex,
            static_cast<const char*>(pInfo->name.utf8_str()));
    Vo_miscCoreAccess* pCore = nullptr;
    // N decides at compile time which allocator is used: 1 takes the double one, anything else the
    // float one.
    if constexpr (N == 1) {
        if (pInfo->doubleAllocator != nullptr)
            pCore = pInfo->doubleAllocator(this);
    } else {
        if (pInfo->floatAllocator != nullptr)
            pCore = pInfo->floatAllocator(this);
    }
    if (pCore == nullptr)
        return nullptr;
    pCore->applyDefaultChannelMode();
    // The request goes out while the module is still outside the chain, since the insert functions
    // call this before insertModuleCore.
    if (bLoadDefaultCabinet)
        postDefaultCabinetRequest(pCore);
    return pCore;
}

// Three things must hold before the rack is asked: the module names a cabinet, the option is on
// (its default), and an editor exists. Without an editor the wish is logged and dropped.
template <typename T, int N>
void kwxcGenericNative<T, N>::postDefaultCabinetRequest(Vo_miscCoreAccess* pCore)
{
    wxString cabinet;
    pCore->getDefaultCabinet(cabinet);
    if (cabinet.empty() || !getOption("auto select cabs", true))
        return;
    KWX_LOG(KWX_LOG_VERBOSE, "Module wishes to load cabinet %s", static_cast<const char*>(cabinet.utf8_str()));
    if (m_pGUI == nullptr)
        return;
    kwxRack().askLoadDefaultCabinet(m_pGUI, cabinet, pCore);
}

// Creation by name never asks for the default cabinet, unlike the insert functions, which pass
// true. A null or unknown name gives null.
template <typename T, int N>
Vo_miscCoreAccess* kwxcGenericNative<T, N>::createNewModule(const char* pName)
{
    const int index = findModuleCore(pName);
    if (index < 0) {
        KWX_LOG(KWX_LOG_VERBOSE, "createNewModule: Failed to create module = %s", pName ? pName : "");
        return nullptr;
    }
    return createNewModule(index, false);
}

// The panel goes first, while its module still exists, then the module is unprepared and freed.
// The pointer is dead afterwards, so the caller must take it out of its chain; the callers here do
// so in the next step.
template <typename T, int N>
void kwxcGenericNative<T, N>::destroyModule(Vo_miscCoreAccess* pModule)
{
    static_cast<Core*>(pModule)->destroyGUI();
    pModule->unprepare();
    delete pModule;
}

template <typename T, int N>
void kwxcGenericNative<T, N>::deleteCurrentModules(kwxParamMap& map, std::vector<Vo_miscCoreAccess*>& chain)
{
    KWX_ENGINE_SCOPE("deleteCurrentModules");
    wxCriticalSectionLocker lock(m_lock);
    while (!chain.empty()) {
        Vo_miscCoreAccess* pModule = chain.front();
        destroyModule(pModule);
        chain.erase(chain.begin());
    }
    // Passing -1 empties the whole map, including the engine's own rows. The check that follows
    // does not bring those back, as it adds rows for chain modules only.
    clearParamMap(map, chain, -1);
    verifyParamMap(map, chain);
}

template <typename T, int N>
int kwxcGenericNative<T, N>::getModuleCount()
{
    // The lookups take the lock as the edits do: a program load on a host thread may replace the chain meanwhile.
    wxCriticalSectionLocker lock(m_lock);
    return static_cast<int>(m_chain.size());
}

template <typename T, int N>
int kwxcGenericNative<T, N>::getModuleTypeAt(int iChainIndex)
{
    wxCriticalSectionLocker lock(m_lock);
    if (!isChainPosition(iChainIndex))
        return -1;
    return m_chain[iChainIndex]->getModuleType();
}

// Looks in the catalogue, not in the chain, so it also answers for modules that are not loaded. An
// unknown name gives -1.
template <typename T, int N>
int kwxcGenericNative<T, N>::getModuleCoreCategory(const wxString& name)
{
    for (MODULE_CORE_INFO* pInfo : m_catalogue)
        if (pInfo->name == name)
            return pInfo->category;
    return -1;
}

// With two modules of the same name, the one nearer the front is returned. The lock ends with this
// call, so a caller that keeps using the pointer needs its own hold on m_lock against a chain
// edit.
template <typename T, int N>
Vo_miscCoreAccess* kwxcGenericNative<T, N>::findModuleInChain(const char* pName)
{
    if (pName == nullptr)
        return nullptr;
    wxCriticalSectionLocker lock(m_lock);
    for (Vo_miscCoreAccess* pModule : m_chain) {
        const char* pModuleName = pModule->getModuleName();
        if (pModuleName != nullptr && std::strcmp(pModuleName, pName) == 0)
            return pModule;
    }
    return nullptr;
}

// The result is the index that createNewModule takes, or -1. The name is read as UTF-8 before it
// is compared.
template <typename T, int N>
int kwxcGenericNative<T, N>::findModuleCore(const char* pName)
{
    if (pName == nullptr)
        return -1;
    const wxString name = wxString::FromUTF8(pName);
    for (std::size_t i = 0; i < m_catalogue.size(); ++i)
        if (m_catalogue[i]->name == name)
            return static_cast<int>(i);
    return -1;
}

template <typename T, int N>
void kwxcGenericNative<T, N>::removeModuleCore(const char* pName)
{
    if (pName == nullptr)
        return;
    const wxString name = wxString::FromUTF8(pName);
    for (MODULE_CORE_INFO* pInfo : m_catalogue) {
        if (pInfo->name != name)
            continue;
        // The entry is blanked and left in place, because erasing it would shift the catalogue
        // index of those behind it. With both allocators null, createNewModule returns null for
        // this index. Modules already in the chain are not touched.
        pInfo->name.clear();
        pInfo->category = KWX_CATEGORY_WITHDRAWN;
        pInfo->floatAllocator = nullptr;
        pInfo->doubleAllocator = nullptr;
        pInfo->bFlag = false;
        KWX_LOG(KWX_LOG_STATUS, "Deleted module %s from stock", pName);
        return;
    }
}

// ================= parameter-map upkeep =================

template <typename T, int N>
bool kwxcGenericNative<T, N>::answersStockParameter(std::vector<Vo_miscCoreAccess*>& chain, int iModule, int iId)
{
    if (iId < 0 || iId >= KWX_STOCK_PARAMETERS)
        return false;
    const int kind = m_stockParameters[iId].kind;
    // Any negative index lands here, not just -1, so a row still marked with kMovingRow would be
    // tested against the engine.
    if (iModule < 0) {
        bool b = false;
        int i = 0;
        float f = 0.0f;
        switch (kind) {
        case KWX_PARAMETER_KIND_STEPPED: return getStockParameterInt(iId, &i);
        case KWX_PARAMETER_KIND_CONTINUOUS: return getStockParameterFloat(iId, &f);
        case KWX_PARAMETER_KIND_SWITCH: return getStockParameterBool(iId, &b);
        default: return false;
        }
    }
    if (iModule >= static_cast<int>(chain.size()))
        return false; // a row naming no module of this chain is treated as not answered
    Vo_miscCoreAccess* pModule = chain[iModule];
    bool b = false;
    int i = 0;
    float f = 0.0f;
    switch (kind) {
    case KWX_PARAMETER_KIND_STEPPED: return pModule->getStockParameterInt(iId, i) != 0;
    case KWX_PARAMETER_KIND_CONTINUOUS: return pModule->getStockParameterFloat(iId, f) != 0;
    case KWX_PARAMETER_KIND_SWITCH: return pModule->getStockParameterBool(iId, b) != 0;
    default: return false;
    }
}

// Keeps one row for each pair of module and id by updating an existing row before it thinks of
// adding one. The update replaces the MIDI status and data, so calling it with -1, -1 on a mapped
// pair wipes its assignment.
template <typename T, int N>
void kwxcGenericNative<T, N>::makeParameterMappable(kwxParamMap& map, std::vector<Vo_miscCoreAccess*>&, int iModule,
                                                    int iId, int iStatus, int iData1)
{
    for (ParamMapEntry& row : map) {
        if (row.iModuleIndex == iModule && row.iStockParameterIndex == iId) {
            KWX_LOG(KWX_LOG_VERBOSE, "Updating mappable parameter. Module %d, Param %d.", iModule, iId);
            row.iMidiStatus = iStatus;
            row.iMidiData1 = iData1;
            return;
        }
    }
    KWX_LOG(KWX_LOG_VERBOSE, "Making parameter mappable. Module %d, Param %d.", iModule, iId);
    map.push_back(ParamMapEntry{iModule, iId, iStatus, iData1});
}

// Call it once for each insertion and after the chain has the new module, because the ids are
// tried on chain[iPosition].
template <typename T, int N>
void kwxcGenericNative<T, N>::mapModuleParameters(kwxParamMap& map, std::vector<Vo_miscCoreAccess*>& chain,
                                                  int iPosition)
{
    // Makes room for the new module. After an insertion at 1, rows of modules 1 and 2 become 2 and
    // 3, while rows of module 0 and the engine's -1 stay.
    for (ParamMapEntry& row : map)
        if (row.iModuleIndex >= iPosition)
            ++row.iModuleIndex;
    auto mapOne = [&](int iModule) {
        for (int id = 0; id < kMappableIds; ++id)
            if (answersStockParameter(chain, iModule, id))
                makeParameterMappable(map, chain, iModule, id, -1, -1);
    };
    // Position -1 stands for the engine and the entire chain instead of one inserted module.
    if (iPosition == -1) {
        mapOne(-1);
        for (int m = 0; m < static_cast<int>(chain.size()); ++m)
            mapOne(m);
    } else {
        mapOne(iPosition);
    }
}

// The counterpart of mapModuleParameters: call it once for each module taken out of the chain.
// Removing module 1 drops its rows and turns those of module 2 into 1.
template <typename T, int N>
void kwxcGenericNative<T, N>::clearParamMap(kwxParamMap& map, std::vector<Vo_miscCoreAccess*>&, int iModule)
{
    KWX_ENGINE_SCOPE("clearParamMap");
    if (iModule == -1) {
        map.clear();
        return;
    }
    for (auto it = map.begin(); it != map.end();) {
        if (it->iModuleIndex == iModule) {
            // erase returns the row that follows, so the loop goes on without stepping; a further
            // ++it would skip that row.
            it = map.erase(it);
            continue;
        }
        if (it->iModuleIndex > iModule)
            --it->iModuleIndex;
        ++it;
    }
}

// Checks the map in both directions. Rows that nobody answers are only logged and stay in the map,
// while parameters without a row get one.
template <typename T, int N>
void kwxcGenericNative<T, N>::verifyParamMap(kwxParamMap& map, std::vector<Vo_miscCoreAccess*>& chain)
{
    KWX_ENGINE_SCOPE("verifyParamMap");
    for (const ParamMapEntry& row : map)
        if (!answersStockParameter(chain, row.iModuleIndex, row.iStockParameterIndex))
            KWX_LOG(KWX_LOG_WARNING, "Mapping %d in module %d is no longer mappable. Old preset?",
                    row.iStockParameterIndex, row.iModuleIndex);
    for (int m = 0; m < static_cast<int>(chain.size()); ++m) {
        for (int id = 0; id < kMappableIds; ++id) {
            if (!answersStockParameter(chain, m, id))
                continue;
            bool bFound = false;
            // The search cannot be left to makeParameterMappable, which would overwrite the MIDI
            // assignment of a row it finds with -1, -1.
            for (const ParamMapEntry& row : map)
                if (row.iModuleIndex == m && row.iStockParameterIndex == id) {
                    bFound = true;
                    break;
                }
            // Adding a row may move the vector's storage, so this waits until the loop over the
            // map has ended.
            if (!bFound)
                makeParameterMappable(map, chain, m, id, -1, -1);
        }
    }
}

// ================= chain editing =================

template <typename T, int N>
bool kwxcGenericNative<T, N>::isChainPosition(int iPosition) const
{
    return iPosition >= 0 && iPosition < static_cast<int>(m_chain.size());
}

template <typename T, int N>
void kwxcGenericNative<T, N>::requestEditorRefresh()
{
    if (m_pGUI != nullptr)
        kwxRack().refreshModuleConfiguration(m_pGUI, false);
}

// A null pointer gives -2 and an unknown module -1. The callers here treat anything below 0 as not
// found.
template <typename T, int N>
int kwxcGenericNative<T, N>::getModuleIndex(Vo_miscCoreAccess* pModule)
{
    if (pModule == nullptr)
        return -2;
    wxCriticalSectionLocker lock(m_lock);
    for (std::size_t i = 0; i < m_chain.size(); ++i)
        if (m_chain[i] == pModule)
            return static_cast<int>(i);
    return -1;
}

// Takes over the core on every path: it ends up in the chain, or is destroyed if the position is
// out of range. A null core is ignored, so a failed createNewModule can be passed straight in. A
// position equal to the chain size appends.
template <typename T, int N>
void kwxcGenericNative<T, N>::insertModuleCore(Vo_miscCoreAccess* pCore, std::vector<Vo_miscCoreAccess*>& chain,
                                               int iPosition, kwxParamMap& map)
{
    if (pCore == nullptr)
        return;
    if (iPosition < 0 || iPosition > static_cast<int>(chain.size())) {
        destroyModule(pCore); // the core is ours from creation on
        return;
    }
    chain.insert(chain.begin() + iPosition, pCore);
    // The chain must already hold the core at this point, since the mapping looks it up by
    // position.
    mapModuleParameters(map, chain, iPosition);
    pCore->prepare();
    // A merge module needs its two heads in front of it. They are inserted at the merge's own
    // position and push it two places back.
    if (pCore->getModuleType() == KWX_MODULE_TYPE_MERGE)
        insertSplitHeads(chain, iPosition, map);
    requestEditorRefresh();
    // Runs last, when the heads are in and the indexes are final.
    verifyParamMap(map, chain);
}

// Both heads go in at the same position, so the one inserted last ends up first. With the merge at
// 3, head B takes 3 and moves it to 4, then head A takes 3, which leaves A at 3, B at 4 and the
// merge at 5.
template <typename T, int N>
void kwxcGenericNative<T, N>::insertSplitHeads(std::vector<Vo_miscCoreAccess*>& chain, int iPosition,
                                               kwxParamMap& map)
{
    KWX_LOG(KWX_LOG_STATUS, "User inserts Splitter merge module. Inserting chain A & B as well");
    Vo_miscCoreAccess* pHeadB = new utl_splitter_b<T, N>(this);
    pHeadB->applyDefaultChannelMode();
    chain.insert(chain.begin() + iPosition, pHeadB);
    // The rows are shifted after each single insertion; doing it once for both heads would leave
    // the later rows one short.
    mapModuleParameters(map, chain, iPosition);
    pHeadB->prepare();
    Vo_miscCoreAccess* pHeadA = new utl_splitter_a<T, N>(this);
    pHeadA->applyDefaultChannelMode();
    chain.insert(chain.begin() + iPosition, pHeadA);
    mapModuleParameters(map, chain, iPosition);
    pHeadA->prepare();
}

// Removes a module and, for a part of a split, the other parts as well. iPosition is changed on
// the way out to the place where a replacement belongs, and replaceModule relies on that.
template <typename T, int N>
void kwxcGenericNative<T, N>::removeChainModule(std::vector<Vo_miscCoreAccess*>& chain, int& iPosition,
                                                kwxParamMap& map)
{
    if (iPosition < 0 || iPosition >= static_cast<int>(chain.size()))
        return;
    // Read before the module is destroyed, because the steps below still need it.
    const int type = chain[iPosition]->getModuleType();
    destroyModule(chain[iPosition]);
    chain.erase(chain.begin() + iPosition);
    clearParamMap(map, chain, iPosition);
    // This depends on the order of the type constants: the heads and the merge must stay above the
    // ordinary type.
    if (type > KWX_MODULE_TYPE_ORDINARY) {
        // Any part of a split takes both heads and the merge with it; the modules between them stay.
        for (;;) {
            int found = -1;
            // The search starts again from the front after each removal, as the erase has shifted
            // the indexes behind it.
            for (int i = 0; i < static_cast<int>(chain.size()); ++i)
                if (chain[i]->getModuleType() > KWX_MODULE_TYPE_ORDINARY) {
                    found = i;
                    break;
                }
            if (found < 0)
                break;
            destroyModule(chain[found]);
            chain.erase(chain.begin() + found);
            clearParamMap(map, chain, found);
        }
    }
    verifyParamMap(map, chain);
    // Heads that stood in front are gone too, so the position moves back by their number: two for
    // the merge, one for head B, none for head A. In A, x, B, y, merge, removing the merge at 4
    // leaves x, y and gives position 2, right behind y.
    if (type == KWX_MODULE_TYPE_MERGE)
        iPosition -= 2;
    else if (type == KWX_MODULE_TYPE_CHAIN_B)
        iPosition -= 1;
    // The limits keep the position valid for an insertion, where the chain size itself is allowed.
    if (iPosition < 0)
        iPosition = 0;
    if (iPosition > static_cast<int>(chain.size()))
        iPosition = static_cast<int>(chain.size());
}

template <typename T, int N>
void kwxcGenericNative<T, N>::insertModuleLast(int iCatalogueIndex)
{
    KWX_ENGINE_SCOPE("insertModuleLast");
    wxCriticalSectionLocker lock(m_lock);
    Vo_miscCoreAccess* pCore = createNewModule(iCatalogueIndex, true);
    // The chain size is a valid position and means append. The lock is held from creation to
    // insertion, so the size cannot change in between.
    insertModuleCore(pCore, m_chain, static_cast<int>(m_chain.size()), m_paramMap);
}

template <typename T, int N>
void kwxcGenericNative<T, N>::insertModuleAfter(Vo_miscCoreAccess* pModule, int iCatalogueIndex)
{
    KWX_ENGINE_SCOPE("insertModuleAfter");
    wxCriticalSectionLocker lock(m_lock);
    // Looked up before anything is created, so an unknown neighbour leaves no core without an
    // owner.
    const int p = getModuleIndex(pModule);
    if (p < 0)
        return;
    insertModuleCore(createNewModule(iCatalogueIndex, true), m_chain, p + 1, m_paramMap);
}

template <typename T, int N>
void kwxcGenericNative<T, N>::insertModuleBefore(Vo_miscCoreAccess* pModule, int iCatalogueIndex)
{
    KWX_ENGINE_SCOPE("insertModuleBefore");
    wxCriticalSectionLocker lock(m_lock);
    const int p = getModuleIndex(pModule);
    if (p < 0)
        return;
    // Inserting at the neighbour's own index pushes the neighbour and those behind it one place
    // back.
    insertModuleCore(createNewModule(iCatalogueIndex, true), m_chain, p, m_paramMap);
}

template <typename T, int N>
void kwxcGenericNative<T, N>::replaceModule(Vo_miscCoreAccess* pModule, int iCatalogueIndex)
{
    KWX_ENGINE_SCOPE("replaceModule");
    wxCriticalSectionLocker lock(m_lock);
    int p = getModuleIndex(pModule);
    if (p < 0)
        return;
    // Created before the old module is removed, so a failed creation leaves the chain as it was.
    Vo_miscCoreAccess* pCore = createNewModule(iCatalogueIndex, true);
    if (pCore == nullptr)
        return;
    // p comes back corrected when a split went with the module. Replacing the merge in A, B, merge
    // turns p from 2 into 0, where the new module then goes in.
    removeChainModule(m_chain, p, m_paramMap);
    insertModuleCore(pCore, m_chain, p, m_paramMap);
}

template <typename T, int N>
void kwxcGenericNative<T, N>::deleteModule(Vo_miscCoreAccess* pModule)
{
    KWX_ENGINE_SCOPE("deleteModule");
    wxCriticalSectionLocker lock(m_lock);
    int p = getModuleIndex(pModule);
    if (p < 0)
        return;
    removeChainModule(m_chain, p, m_paramMap);
    // removeChainModule does not refresh the editor itself. replaceModule gets its refresh from
    // the insertion that follows, but a plain deletion has to ask here.
    requestEditorRefresh();
}

// Moves a module to another place without destroying or preparing it. iTo is the index it has
// afterwards, counted in the finished chain.
template <typename T, int N>
bool kwxcGenericNative<T, N>::moveModule(int iFrom, int iTo)
{
    KWX_ENGINE_SCOPE("moveModule");
    wxCriticalSectionLocker lock(m_lock);
    if (iFrom == iTo)
        return true;
    if (!isChainPosition(iFrom) || !isChainPosition(iTo))
        return false;
    Vo_miscCoreAccess* pModule = m_chain[iFrom];
    m_chain.erase(m_chain.begin() + iFrom);
    m_chain.insert(m_chain.begin() + iTo, pModule);
    requestEditorRefresh();
    // The moved rows are set aside first, since another module's rows may take over the old index
    // and the two could no longer be told apart. Moving 0 to 2 turns rows 0 into -10, then 1 into
    // 0 and 2 into 1, and finally -10 into 2.
    for (ParamMapEntry& row : m_paramMap)
        if (row.iModuleIndex == iFrom)
            row.iModuleIndex = kMovingRow;
    for (ParamMapEntry& row : m_paramMap) {
        // The old index is read once, so a row moves by one place at most. Rows outside the span
        // between iFrom and iTo, the engine's -1 and the marked rows match neither case.
        const int m = row.iModuleIndex;
        if (iFrom < iTo && m > iFrom && m <= iTo)
            row.iModuleIndex = m - 1;
        else if (iFrom > iTo && m >= iTo && m < iFrom)
            row.iModuleIndex = m + 1;
    }
    for (ParamMapEntry& row : m_paramMap)
        if (row.iModuleIndex == kMovingRow)
            row.iModuleIndex = iTo;
    // Has to wait until the marks are gone, because a negative index would be checked against the
    // engine.
    verifyParamMap(m_paramMap, m_chain);
    return true;
}

// Mapping the same pair again replaces its MIDI status and data rather than adding a second row.
template <typename T, int N>
void kwxcGenericNative<T, N>::setParameterMidiMapping(int iModule, int iStockParameterIndex, int iStatus, int iData)
{
    // Host threads walk the map under the lock, so it is changed under it too.
    wxCriticalSectionLocker lock(m_lock);
    makeParameterMappable(m_paramMap, m_chain, iModule, iStockParameterIndex, iStatus, iData);
}

// ================= editor and panels =================

template <typename T, int N>
kwxGenericGUI* kwxcGenericNative<T, N>::createGUI(wxWindow* pParent)
{
    wxCriticalSectionLocker lock(m_lock);
    KWX_ENGINE_SCOPE("createGUI");
    // An editor that exists is returned as it is, and pParent then has no effect.
    if (m_pGUI != nullptr) {
        KWX_LOG(KWX_LOG_VERBOSE, "Returning existing m_pGUI");
        return m_pGUI;
    }
    KWX_LOG(KWX_LOG_VERBOSE, "Creating new m_pGUI");
    // Expected to set m_pGUI. The pointer is tested again afterwards, so if no editor came out of
    // it the caller gets null.
    OnCreateGUI(pParent);
    if (m_pGUI != nullptr)
        kwxRack().refreshEditor(m_pGUI);
    return m_pGUI;
}

template <typename T, int N>
kwxModulePanel* kwxcGenericNative<T, N>::getModuleGUI(int iChainIndex, wxWindow* pParent)
{
    // The lock comes first: a program load on a host thread may replace the chain meanwhile.
    wxCriticalSectionLocker lock(m_lock);
    if (!isChainPosition(iChainIndex))
        return nullptr;
    // The chain stores the access interface while the panel belongs to Core. The cast is not
    // checked at run time, so whatever enters the chain must derive from Core.
    return static_cast<Core*>(m_chain[iChainIndex])->getGUI(pParent);
}

template <typename T, int N>
kwxModulePanel* kwxcGenericNative<T, N>::getChainHeaderPanel()
{
    wxCriticalSectionLocker lock(m_lock);
    return m_pGUI != nullptr ? kwxRack().chainHeaderPanel(m_pGUI) : nullptr;
}

// ================= prepare, sample rate, channels =================

template <typename T, int N>
bool kwxcGenericNative<T, N>::prepareProcessing()
{
    KWX_ENGINE_SCOPE("prepareProcessing");
    // If either figure is unusable, both are replaced, so a missing channel count also sets the
    // rate to 44100.
    if (m_iChannels < 1 || getSampleRate() <= 0.0f) {
        m_iChannels = 2;
        // When this changes the rate, it unprepares and prepares the modules itself before it
        // returns. That nested call finds usable figures and does not come back here; the modules
        // are then prepared once more below. At 44100 already, it returns without doing so.
        setExternalSampleRate(44100.0f);
    }
    return OnPrepareProcessing();
}

template <typename T, int N>
bool kwxcGenericNative<T, N>::OnPrepareProcessing()
{
    KWX_ENGINE_SCOPE("OnPrepareProcessing");
    wxCriticalSectionLocker lock(m_lock);
    // The buffers are sized under the same lock that covers the preparing of the modules.
    sizeBuffersForMaxBlock();
    for (Vo_miscCoreAccess* pModule : m_chain)
        pModule->prepare();
    return true;
}

template <typename T, int N>
bool kwxcGenericNative<T, N>::unprepareProcessing()
{
    KWX_ENGINE_SCOPE("unprepareProcessing");
    return OnUnprepareProcessing();
}

template <typename T, int N>
bool kwxcGenericNative<T, N>::OnUnprepareProcessing()
{
    KWX_ENGINE_SCOPE("OnUnprepareProcessing");
    wxCriticalSectionLocker lock(m_lock);
    for (Vo_miscCoreAccess* pModule : m_chain)
        pModule->unprepare();
    return true;
}

// Tells whether a rate differs from the last odd one, to keep the log short. Only one rate is
// remembered, so A, A, B, A gives three lines.
template <typename T, int N>
bool kwxcGenericNative<T, N>::isNewOddRate(float fRate)
{
    // The bit patterns are compared because NaN is never equal to itself; compared as floats, a
    // repeated NaN would look new each time.
    std::uint32_t bits = 0;
    std::memcpy(&bits, &fRate, sizeof bits);
    if (bits == m_iLastOddRateBits)
        return false;
    m_iLastOddRateBits = bits;
    return true;
}

template <typename T, int N>
void kwxcGenericNative<T, N>::setExternalSampleRate(float fRate)
{
    KWX_ENGINE_SCOPE("setExternalSampleRate");
    // Under the engine lock, so no block runs its modules while they change rate.
    wxCriticalSectionLocker lock(m_lock);
    const float fOld = m_fSampleRate.load();
    // A host's infinite or not-a-number rate (or one whose processing rate is beyond a float) would give every
    // module a broken filter design: it is refused and the modules keep the rate they run at. 0 or below is
    // replaced by the defaults when the chain is prepared again. A host that sends one such rate tends to send it
    // again: one line for each new one.
    if (!std::isfinite(fRate) || !std::isfinite(isOversampling() ? fRate * 4.0f : fRate)) {
        if (isNewOddRate(fRate))
            KWX_LOG(KWX_LOG_ERROR, "Refusing sample rate %f Hz from the host; keeping %f Hz",
                    static_cast<double>(fRate), static_cast<double>(fOld));
        return;
    }
    // Tested ahead of the range below, so that 0 or less is not lifted to the lowest rate. It is
    // stored as it is, and prepareProcessing then puts in the defaults.
    if (fRate <= 0.0f) {
        if (isNewOddRate(fRate))
            KWX_LOG(KWX_LOG_ERROR, "Sample rate %f Hz from the host is not above 0; running at the default rate",
                    static_cast<double>(fRate));
    } else if (fRate < kLowestSampleRate || fRate > kHighestSampleRate) {
        // Beyond the rates the modules are designed and tested for, their filters and delay lines fail
        // (non-finite output); the nearer end of the range keeps them sound.
        const float fTaken = std::clamp(fRate, kLowestSampleRate, kHighestSampleRate);
        if (isNewOddRate(fRate))
            KWX_LOG(KWX_LOG_ERROR, "Sample rate %f Hz from the host is outside %.0f to %.0f Hz; running at %f Hz",
                    static_cast<double>(fRate), static_cast<double>(kLowestSampleRate),
                    static_cast<double>(kHighestSampleRate), static_cast<double>(fTaken));
        fRate = fTaken;
    }
    // Compared after the clamp, so two different rates beyond the same end count as one, and the
    // modules are not prepared again for the second.
    if (!(fRate < fOld || fRate > fOld))
        return;
    KWX_LOG(KWX_LOG_TEXTDUMP, "Switching samplerate from %f Hz to %f Hz", static_cast<double>(fOld),
            static_cast<double>(fRate));
    // Stored before the modules are prepared, because prepareProcessing reads it to decide whether
    // the defaults are needed.
    m_fSampleRate = fRate;
    unprepareProcessing();
    prepareProcessing();
}

// Only stores the count and prepares nothing. A count below 1 stays until prepareProcessing
// replaces it with 2.
template <typename T, int N>
void kwxcGenericNative<T, N>::setChannels(int iChannels)
{
    KWX_ENGINE_SCOPE("setChannels");
    m_iChannels = iChannels;
}

template <typename T, int N>
float kwxcGenericNative<T, N>::getSampleRate()
{
    return m_fSampleRate;
}

// The rate the modules run at: with oversampling on, 48000 Hz from the host becomes 192000 Hz.
// getSampleRate gives the host's side.
template <typename T, int N>
float kwxcGenericNative<T, N>::getProcessingSampleRate()
{
    const float fRate = m_fSampleRate.load();
    return isOversampling() ? fRate * 4.0f : fRate;
}

// The sample type and N belong together: createNewModule takes the double allocator when N is 1.
template class kwxcGenericNative<float, 0>;
template class kwxcGenericNative<double, 1>;
