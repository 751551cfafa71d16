// The engine's program chunk hooks: the current rack written as a chunk, and a chunk read back into a rack,
// with every module record checked before a module sees it.
#include "kwxcGenericNative.h"

#include "kwxRackHooks.h"
#include "kwxProgramChunk.h"
#include "kwxcGenericNativeScope.h"
#include "kwxcEngineLevels.h"
#include "kwxLog/kwxLog.h"
#include "kwxMessage/kwxMessage.h"
#include "kwxDspBase/kwxCrackers.h"

#include <wx/app.h>
#include <wx/thread.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr long kStyleOk = wxOK;
constexpr int kMappableStockIds = 300;

// The box waits for the event loop on the GUI thread, where the reader still holds the engine lock; elsewhere
// the message box logs, posts and returns at once.
void showBoxLater(const std::string& text)
{
    wxAppConsole* pApp = wxAppConsole::GetInstance();
    if (pApp != nullptr && pApp->IsGUI() && wxThread::IsMain()) {
        pApp->CallAfter([text] { kwxMessage(kStyleOk, "%s", text.c_str()); });
        return;
    }
    kwxMessage(kStyleOk, "%s", text.c_str());
}

// A stored gain outside the stock range (-32..+32 dB) would drive the bus far past full scale: it is taken at
// the range's end, logged. The muting value is kept as it is.
float storedGainDb(float fStored, const char* pWhich)
{
    const float fDb = sanitizeNumber(fStored);
    if (fDb == kwxcLevels::kSilenceDb || (fDb >= -kwxcLevels::kMaxGainDb && fDb <= kwxcLevels::kMaxGainDb))
        return fDb;
    const float fClamped = fDb > 0.0f ? kwxcLevels::kMaxGainDb : -kwxcLevels::kMaxGainDb;
    KWX_LOG(KWX_LOG_WARNING, "The preset's %s gain of %g dB is outside -32..+32 dB: %g dB is used", pWhich,
            static_cast<double>(fDb), static_cast<double>(fClamped));
    return fClamped;
}

std::string formatted(const char* format, int value)
{
    char text[512];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

template <typename T, int N>
bool acceptsId(const char* pBytes, void* pContext)
{
    return static_cast<kwxcGenericNative<T, N>*>(pContext)->isPresetChunkIdAccepted(pBytes);
}

} // namespace

template <typename T, int N>
bool kwxcGenericNative<T, N>::OnGetPreset(void** ppData, int* piSize, bool bSkip)
{
    if (ppData != nullptr)
        *ppData = nullptr;
    if (piSize != nullptr)
        *piSize = 0;
    if (bSkip)
        doSkipProcessing(false, false);
    std::vector<std::unique_ptr<unsigned char[]>> records;
    char* pChunk = nullptr;
    int size = 0;
    {
        wxCriticalSectionLocker lock(m_lock);
        verifyParamMap(m_paramMap, m_chain);
        kwxProgramChunkContent content{};
        std::memcpy(content.id, getPresetChunkId(), 4);
        content.fInputGainDb = static_cast<float>(m_inputGainDb);
        content.fOutputGainDb = static_cast<float>(m_outputGainDb);
        content.bMono = m_bForceMono;
        content.pMap = &m_paramMap;
        for (Vo_miscCoreAccess* pModule : m_chain) {
            const int recordSize = pModule->getPresetSize(KWX_MODULE_PRESET_TYPE_10);
            records.emplace_back(pModule->getPreset(KWX_MODULE_PRESET_TYPE_10));
            const char* pName = pModule->getModuleName();
            content.modules.push_back({pName != nullptr ? pName : "", records.back().get(), recordSize});
        }
        pChunk = writeProgramChunk(content, &size);
    }
    if (pChunk == nullptr)
        KWX_LOG(KWX_LOG_ERROR, "The program could not be written (out of memory or too large)");
    else
        KWX_LOG(KWX_LOG_VERBOSE, "Total preset size generated was %d bytes", size);
    if (bSkip)
        dontSkipProcessing();
    if (pChunk == nullptr)
        return false;
    if (ppData != nullptr)
        *ppData = pChunk;
    else
        delete[] pChunk;
    if (piSize != nullptr)
        *piSize = size;
    return true;
}

template <typename T, int N>
bool kwxcGenericNative<T, N>::OnSetPreset(const void* pData, int iSize, bool)
{
    KWX_ENGINE_SCOPE("OnSetPreset");
    // The chunk is checked (it is the caller's bytes) before processing is suspended or the rack is touched: a
    // refused chunk leaves the rack as it was and the sound uninterrupted.
    kwxProgramChunkView view;
    if (pData != nullptr) {
        const kwxChunkReadResult read =
            readProgramChunk(pData, iSize > 0 ? static_cast<std::size_t>(iSize) : 0, &acceptsId<T, N>, this, view);
        if (read == kwxChunkReadResult::Truncated) {
            KWX_LOG(KWX_LOG_WARNING, "The preset of %d bytes is cut short; it is not loaded and the rack stays", iSize);
            return false;
        }
        if (read != kwxChunkReadResult::Read) {
            KWX_LOG(KWX_LOG_WARNING, "This is not a preset we can read! Is it a bank?");
            return false;
        }
    }
    doSkipProcessing(true, false);
    wxCriticalSectionLocker lock(m_lock);
    if (pData == nullptr) {
        clearRack();
        dontSkipProcessing();
        return true;
    }
    if (m_pGUI != nullptr)
        kwxRack().freezeDisplay(m_pGUI);
    deleteCurrentModules(m_paramMap, m_chain);
    setGain(storedGainDb(view.fInputGainDb, "input"), true, true);
    setGain(storedGainDb(view.fOutputGainDb, "output"), false, true);
    m_bForceMono = false;
    m_paramMap.clear();
    m_paramMap.insert(m_paramMap.end(), view.map.begin(), view.map.end());
    if (view.bMapCut)
        KWX_LOG(KWX_LOG_WARNING, "The preset announces %d parameter mappings; %d were read",
                view.iStoredMapEntries, static_cast<int>(view.map.size()));
    const bool bMissing = buildChainFromChunk(view);
    requestEditorRefresh();
    if (bMissing)
        rebuildParamMapUnmapped();
    dontSkipProcessing();
    return true;
}

// Empties the rack and returns both gains to 0 dB; the engine is prepared again.
template <typename T, int N>
void kwxcGenericNative<T, N>::clearRack()
{
    if (m_pGUI != nullptr)
        kwxRack().freezeDisplay(m_pGUI);
    deleteCurrentModules(m_paramMap, m_chain);
    m_bForceMono = false;
    setGain(0.0f, false, true);
    setGain(0.0f, true, true);
    prepareProcessing();
    requestEditorRefresh();
}

// Creates, fills and prepares a module for every known record; true when a stored module is not in the catalogue.
template <typename T, int N>
bool kwxcGenericNative<T, N>::buildChainFromChunk(const kwxProgramChunkView& view)
{
    bool bMissing = false;
    int number = 1;
    for (const kwxProgramChunkModuleIn& record : view.modules) {
        Vo_miscCoreAccess* pModule = createNewModule(record.name.c_str());
        if (pModule == nullptr) {
            bMissing = true;
            continue;
        }
        applyModuleRecord(pModule, record, view.iVersion, number);
        pModule->prepare();
        m_chain.push_back(pModule);
        ++number;
    }
    return bMissing;
}

template <typename T, int N>
void kwxcGenericNative<T, N>::applyModuleRecord(Vo_miscCoreAccess* pModule, const kwxProgramChunkModuleIn& record,
                                                int iVersion, int iNumber)
{
    if (record.state != kwxChunkRecordState::Intact) {
        KWX_LOG(KWX_LOG_BUG, "Preset may be screwed.");
        showBoxLater(formatted("Preset information may be corrupt.\nThe settings for module number %d\n"
                               "have been reset to default values.",
                               iNumber));
        pModule->resetPreset();
        return;
    }
    const int payload = record.iRecordSize - programChunkRecordHeadBytes(iVersion);
    if (pModule->acceptsPresetSize(payload)) {
        pModule->setPreset(record.pRecord, record.iStoredSize, iVersion);
        return;
    }
    KWX_LOG(KWX_LOG_BUG, "Preset may be newer than program. Module %d expected %d bytes. Got %d bytes", iNumber,
            pModule->getPresetSize(iVersion), record.iRecordSize);
    showBoxLater(formatted("Preset information may belong to a newer version of this program.\n"
                           "The settings for module number %d have been reset to default values.",
                           iNumber));
    pModule->resetPreset();
}

// The stored module positions no longer match the chain: every answered parameter of every module, unmapped.
template <typename T, int N>
void kwxcGenericNative<T, N>::rebuildParamMapUnmapped()
{
    clearParamMap(m_paramMap, m_chain, -1);
    for (int position = 0; position < static_cast<int>(m_chain.size()); ++position) {
        for (int id = 0; id < kMappableStockIds; ++id) {
            if (answersStockParameter(m_chain, position, id))
                makeParameterMappable(m_paramMap, m_chain, position, id, -1, -1);
        }
    }
    verifyParamMap(m_paramMap, m_chain);
}

template class kwxcGenericNative<float, 0>;
template class kwxcGenericNative<double, 1>;
