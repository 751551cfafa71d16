// The common core of every processing module: on switch and channel mode, locked stock-parameter access, prepare
// and unprepare, panel hooks, guard words, module preset records, the processing frame, fade-in ramps and the
// half-band resampling state. The engine calls it on its threads (OnProcess: audio thread, under the engine lock).
#include "kwxcModuleCore.h"

#include "kwxRackHooks.h"
#include "kwxByteCursor/kwxByteCursor.h"
#include "kwxLog/kwxLog.h"
#include "kwxMessage/kwxMessage.h"

#include <wx/app.h>
#include <wx/gdicmn.h>
#include <wx/msgdlg.h>
#include <wx/thread.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <type_traits>

namespace {

const char* const kSource = "primitives/kwxAudioPlugin/engine/kwxcModuleCore";

// Record heads: type 10 {int32 enabled, int32 mono} = 8 bytes; type 11 adds {float32 0.0, 32 reserved bytes}
// = 44 bytes. The payload follows the head.
constexpr int kHeadSize10 = 8;
constexpr int kHeadSize11 = 44;
constexpr int kReservedBytes11 = 32;
static_assert(kHeadSize11 == kHeadSize10 + 4 + kReservedBytes11);

int headSize(int iType)
{
    if (iType == KWX_MODULE_PRESET_TYPE_10)
        return kHeadSize10;
    if (iType == KWX_MODULE_PRESET_TYPE_11)
        return kHeadSize11;
    return 0;
}

const char* const kGuardText = "Error - Please contact Tolvek\nthat the following error has occured:\n"
                               "When %s, \"%s\" has corrupt guard bytes";

} // namespace

// Scope names carry the instantiation, as the log reader expects them.
#define KWX_CORE_SCOPE(method)                                                                                    \
    kwxScopeTrace coreScope(kSource, __LINE__,                                                                    \
                            N == 0 ? "kwxcModuleCore<float, 0>::" method : "kwxcModuleCore<double, 1>::" method)

template <class T, int N>
kwxcModuleCore<T, N>::kwxcModuleCore(Vo_miscNativeAccess* pEngine) : m_pEngine(pEngine)
{
}

template <class T, int N>
kwxcModuleCore<T, N>::~kwxcModuleCore()
{
    m_workBuffers[0].release();
    m_workBuffers[1].release();
}

template <class T, int N>
bool kwxcModuleCore<T, N>::isActive()
{
    return m_bPrepared.load(std::memory_order_relaxed) && m_bEnabled.load(std::memory_order_relaxed);
}

template <class T, int N>
void kwxcModuleCore<T, N>::setEnabled(bool bOn)
{
    m_bEnabled.store(bOn, std::memory_order_relaxed);
}

template <class T, int N>
int kwxcModuleCore<T, N>::setStockParameterString(int iStockParameterIndex, const char* pText)
{
    enterLock();
    const int r = OnSetStockParameterString(iStockParameterIndex, pText);
    leaveLock();
    return r;
}

template <class T, int N>
int kwxcModuleCore<T, N>::setStockParameterBool(int iStockParameterIndex, bool bValue)
{
    enterLock();
    int r;
    if (iStockParameterIndex == KWX_STOCK_PARAMETER_ENABLE_MODULE) {
        m_bEnabled.store(bValue, std::memory_order_relaxed);
        // One skip cycle: the engine restarts its resume fade, so the switch does not click.
        if (m_pEngine != nullptr) {
            m_pEngine->doSkipProcessing(true, false);
            m_pEngine->dontSkipProcessing();
        }
        r = 1;
    } else {
        r = OnSetStockParameter(iStockParameterIndex, 0.0f, 0, bValue);
    }
    leaveLock();
    return r;
}

template <class T, int N>
int kwxcModuleCore<T, N>::setStockParameterInt(int iStockParameterIndex, int iValue)
{
    enterLock();
    const int r = OnSetStockParameter(iStockParameterIndex, 0.0f, iValue, false);
    leaveLock();
    return r;
}

template <class T, int N>
int kwxcModuleCore<T, N>::setStockParameterFloat(int iStockParameterIndex, float fValue)
{
    enterLock();
    const int r = OnSetStockParameter(iStockParameterIndex, fValue, 0, false);
    leaveLock();
    return r;
}

template <class T, int N>
int kwxcModuleCore<T, N>::getStockParameterString(int iStockParameterIndex, wxString& out)
{
    enterLock();
    const int r = OnGetStockParameterString(iStockParameterIndex, out);
    leaveLock();
    return r;
}

template <class T, int N>
int kwxcModuleCore<T, N>::getStockParameterBool(int iStockParameterIndex, bool& bOut)
{
    enterLock();
    int r;
    if (iStockParameterIndex == KWX_STOCK_PARAMETER_ENABLE_MODULE) {
        bOut = m_bEnabled.load(std::memory_order_relaxed);
        r = 1;
    } else {
        float fScratch = 0.0f;
        int iScratch = 0;
        r = OnGetStockParameter(iStockParameterIndex, fScratch, iScratch, bOut);
    }
    leaveLock();
    return r;
}

template <class T, int N>
int kwxcModuleCore<T, N>::getStockParameterInt(int iStockParameterIndex, int& iOut)
{
    enterLock();
    float fScratch = 0.0f;
    bool bScratch = false;
    const int r = OnGetStockParameter(iStockParameterIndex, fScratch, iOut, bScratch);
    leaveLock();
    return r;
}

template <class T, int N>
int kwxcModuleCore<T, N>::getStockParameterFloat(int iStockParameterIndex, float& fOut)
{
    enterLock();
    int iScratch = 0;
    bool bScratch = false;
    const int r = OnGetStockParameter(iStockParameterIndex, fOut, iScratch, bScratch);
    leaveLock();
    return r;
}

template <class T, int N>
int kwxcModuleCore<T, N>::getPresetSize(int iType)
{
    const int iHead = headSize(iType);
    return iHead == 0 ? 0 : iHead + getPresetPayloadSize();
}

template <class T, int N>
unsigned char* kwxcModuleCore<T, N>::getPreset(int iType)
{
    const int iSize = getPresetSize(iType);
    if (iSize <= 0)
        return nullptr;
    unsigned char* pRecord = new (std::nothrow) unsigned char[static_cast<std::size_t>(iSize)]();
    if (pRecord == nullptr) {
        KWX_LOG(KWX_LOG_ERROR, "No memory for a module preset of %d bytes", iSize);
        return nullptr;
    }
    kwxByteWriter writer(pRecord, static_cast<std::size_t>(iSize));
    writer.writeInt32(m_bEnabled.load(std::memory_order_relaxed) ? KWX_ON_FLAG : 0);
    writer.writeInt32(getChannelMode() == KWX_CHANNEL_MODE_MONO ? KWX_ON_FLAG : 0);
    if (iType == KWX_MODULE_PRESET_TYPE_11) {
        writer.writeFloat(0.0f);
        const unsigned char reserved[kReservedBytes11] = {};
        writer.writeBytes(reserved, sizeof reserved);
    }
    const int iPayload = getPresetPayloadSize();
    if (unsigned char* pBlock = OnGetPreset()) {
        writer.writeBytes(pBlock, static_cast<std::size_t>(iPayload));
        delete[] pBlock;
    }
    return pRecord;
}

template <class T, int N>
int kwxcModuleCore<T, N>::resetPreset()
{
    m_bEnabled.store(true, std::memory_order_relaxed);
    const int r = OnSetPreset(nullptr, 0);
    checkGuardBytes("resetting preset");
    return r;
}

template <class T, int N>
int kwxcModuleCore<T, N>::setPreset(const void* pData, int iSize, int iType)
{
    const int iHead = headSize(iType);
    if (iHead == 0)
        return 0;
    const int iExpected = getPresetSize(iType);
    if (pData == nullptr || iSize < iHead) {
        // Too short to hold even its head: nothing of it can be trusted, the module keeps its defaults.
        KWX_LOG(KWX_LOG_STATUS, "Module preset size differs from current version, probably an old version. "
                                "Applying default values first.");
        OnSetPreset(nullptr, 0);
        checkGuardBytes("resetting preset due to bad preset");
        KWX_LOG(KWX_LOG_STATUS, "Module does not accept older version presets");
        return 1;
    }
    kwxByteReader reader(pData, static_cast<std::size_t>(iSize));
    std::int32_t iEnabled = 0;
    std::int32_t iMono = 0;
    reader.readInt32(iEnabled);
    reader.readInt32(iMono);
    m_bEnabled.store(iEnabled == KWX_ON_FLAG, std::memory_order_relaxed);
    setChannelMode(iMono == KWX_ON_FLAG ? KWX_CHANNEL_MODE_MONO : KWX_CHANNEL_MODE_STEREO);

    const unsigned char* pPayload = static_cast<const unsigned char*>(pData) + iHead;
    const int iPayload = iSize - iHead;
    if (iSize != iExpected) {
        KWX_LOG(KWX_LOG_STATUS, "Module preset size differs from current version, probably an old version. "
                                "Applying default values first.");
        OnSetPreset(nullptr, 0);
        checkGuardBytes("resetting preset due to bad preset");
        if (iSize < iExpected && !acceptsOlderPresets()) {
            KWX_LOG(KWX_LOG_STATUS, "Module does not accept older version presets");
            return 1;
        }
        if (!acceptsPresetSize(iPayload))
            return 1;
    }
    const int r = OnSetPreset(pPayload, iPayload);
    checkGuardBytes("loading preset");
    return r;
}

template <class T, int N>
void kwxcModuleCore<T, N>::prepare()
{
    KWX_CORE_SCOPE("prepare");
    if (m_bPrepared.load(std::memory_order_relaxed)) {
        kwxLog(kSource, __LINE__, KWX_LOG_STATUS, "Already prepared... Returning...");
        return;
    }
    doSkipProcessing();
    enterLock();
    // Under the lock: the audio thread's block processing reads the carries while it holds it.
    resetResampling();
    OnPrepare();
    const bool bCorrupt = findCorruptGuardWords();
    dontSkipProcessing();
    armFadeIns();
    m_bPrepared.store(true, std::memory_order_relaxed);
    if (kwxModulePanel* pPanel = m_pGUI.load())
        kwxRack().refreshPanel(pPanel);
    leaveLock();
    if (bCorrupt)
        reportCorruptGuardWords("preparing stream");
}

template <class T, int N>
void kwxcModuleCore<T, N>::unprepare()
{
    KWX_CORE_SCOPE("unprepare");
    if (!m_bPrepared.load(std::memory_order_relaxed)) {
        kwxLog(kSource, __LINE__, KWX_LOG_STATUS, "Already unprepared... Returning...");
        return;
    }
    doSkipProcessing();
    enterLock();
    OnUnprepare();
    const bool bCorrupt = findCorruptGuardWords();
    dontSkipProcessing();
    m_bPrepared.store(false, std::memory_order_relaxed);
    leaveLock();
    if (bCorrupt)
        reportCorruptGuardWords("unpreparing stream");
}

template <class T, int N>
bool kwxcModuleCore<T, N>::isPrepared()
{
    return m_bPrepared.load(std::memory_order_relaxed);
}

template <class T, int N>
void kwxcModuleCore<T, N>::detachGUI()
{
    m_pGUI.store(nullptr);
}

template <class T, int N>
int kwxcModuleCore<T, N>::getChannelMode()
{
    return m_iChannelMode.load(std::memory_order_relaxed);
}

template <class T, int N>
void kwxcModuleCore<T, N>::setChannelMode(int iMode)
{
    m_iChannelMode.store(iMode, std::memory_order_relaxed);
}

template <class T, int N>
float kwxcModuleCore<T, N>::getProcessingSampleRate()
{
    return m_pEngine != nullptr ? m_pEngine->getProcessingSampleRate() : 44100.0f;
}

template <class T, int N>
void kwxcModuleCore<T, N>::doSkipProcessing()
{
    if (m_pEngine != nullptr)
        m_pEngine->doSkipProcessing(false, false);
}

template <class T, int N>
void kwxcModuleCore<T, N>::dontSkipProcessing()
{
    if (m_pEngine != nullptr)
        m_pEngine->dontSkipProcessing();
}

template <class T, int N>
void kwxcModuleCore<T, N>::lockEngine()
{
    enterLock();
}

template <class T, int N>
void kwxcModuleCore<T, N>::unlockEngine()
{
    leaveLock();
}

template <class T, int N>
void kwxcModuleCore<T, N>::processFloat(float** ppSamples, int iFrames, int iChannels)
{
    runFrame(ppSamples, iFrames, iChannels);
}

template <class T, int N>
void kwxcModuleCore<T, N>::processDouble(double** ppSamples, int iFrames, int iChannels)
{
    runFrame(ppSamples, iFrames, iChannels);
}

template <class T, int N>
void kwxcModuleCore<T, N>::getDefaultCabinet(wxString& out)
{
    out.clear();
}

template <class T, int N>
void kwxcModuleCore<T, N>::reflectGUI()
{
    // Under the lock: the panel's destructor detaches under it, so the panel is alive while it is asked.
    enterLock();
    if (kwxModulePanel* pPanel = m_pGUI.load())
        kwxRack().refreshPanel(pPanel);
    leaveLock();
}

template <class T, int N>
void kwxcModuleCore<T, N>::applyFadeIn(kwxcAlignedBuffer<float>* pBuffers, int iFrames, int iChannels, bool bInput)
{
    // An engine holds only modules of its own precision; the other overload is never reached.
    if constexpr (std::is_same_v<T, float>)
        runFadeIn(pBuffers, iFrames, iChannels, bInput);
}

template <class T, int N>
void kwxcModuleCore<T, N>::applyFadeIn(kwxcAlignedBuffer<double>* pBuffers, int iFrames, int iChannels,
                                       bool bInput)
{
    if constexpr (std::is_same_v<T, double>)
        runFadeIn(pBuffers, iFrames, iChannels, bInput);
}

template <class T, int N>
void kwxcModuleCore<T, N>::applyDefaultChannelMode()
{
    setChannelMode(getDefaultChannelMode());
}

template <class T, int N>
bool kwxcModuleCore<T, N>::acceptsPresetSize(int iPayloadSize)
{
    return getPresetPayloadSize() >= iPayloadSize;
}

template <class T, int N>
kwxModulePanel* kwxcModuleCore<T, N>::getGUI(wxWindow* pParent)
{
    enterLock();
    KWX_CORE_SCOPE("getGUI");
    kwxModulePanel* pPanel = m_pGUI.load();
    if (pPanel == nullptr) {
        pPanel = createGUI(pParent, wxPoint(0, 0));
        // Every module has a face until its own panel exists.
        if (pPanel == nullptr)
            pPanel = kwxRack().makePlaceholderPanel(pParent, this, m_pEngine, wxPoint(0, 0));
        m_pGUI.store(pPanel);
    }
    leaveLock();
    return pPanel;
}

template <class T, int N>
void kwxcModuleCore<T, N>::destroyGUI()
{
    enterLock();
    bool bCorrupt;
    {
        KWX_CORE_SCOPE("destroyGUI");
        // The panel forgets the module at once and its window goes on the GUI thread, so a panel closed from
        // a host thread never reaches the module after the engine deletes it.
        if (kwxModulePanel* pPanel = m_pGUI.exchange(nullptr))
            kwxRack().releasePanel(pPanel);
        bCorrupt = findCorruptGuardWords();
    }
    leaveLock();
    if (bCorrupt)
        reportCorruptGuardWords("closing GUI");
}

template <class T, int N>
void kwxcModuleCore<T, N>::checkGuardBytes(const char* pAction)
{
    if (findCorruptGuardWords())
        reportCorruptGuardWords(pAction);
}

template <class T, int N>
unsigned char* kwxcModuleCore<T, N>::copyParameterBlock(const void* pBlock)
{
    const int iSize = getPresetPayloadSize();
    unsigned char* pCopy = new (std::nothrow) unsigned char[static_cast<std::size_t>(iSize > 0 ? iSize : 1)]();
    if (pCopy != nullptr && pBlock != nullptr && iSize > 0)
        std::memcpy(pCopy, pBlock, static_cast<std::size_t>(iSize));
    return pCopy;
}

// A module's slip (a third channel, counts that do not match) gives a silent block, never an abort or an
// access past the core's two carries; the filters check the counts themselves.
template <class T, int N>
int kwxcModuleCore<T, N>::decimateHalfRate(T* p, int n, int c)
{
    if (c < 0 || c > 1) {
        if (p != nullptr && n > 0)
            std::fill(p, p + n, T(0));
        return 0;
    }
    return m_decimator.decimate(p, n, c, m_tDecimatorCarry[c], m_bDecimatorPending[c]);
}

template <class T, int N>
void kwxcModuleCore<T, N>::interpolateHalfRate(T* b, int m, int n, int c)
{
    if (c < 0 || c > 1) {
        if (b != nullptr && n > 0)
            std::fill(b, b + n, T(0));
        return;
    }
    m_interpolator.interpolate(b, m, n, c, m_tInterpolatorCarry[c], m_bInterpolatorPending[c]);
}

template <class T, int N>
bool kwxcModuleCore<T, N>::findCorruptGuardWords()
{
    const std::uint32_t* const words[4] = {pCheckGuardBytes00, pCheckGuardBytes01, pCheckGuardBytes02,
                                           pCheckGuardBytes03};
    static const char* const kLines[4] = {
        "Module %s => pCheckGuardBytes00 != KWX_GUARD_BYTES => 0x%08x",
        "Module %s => pCheckGuardBytes01 != KWX_GUARD_BYTES => 0x%08x",
        "Module %s => pCheckGuardBytes02 != KWX_GUARD_BYTES => 0x%08x",
        "Module %s => pCheckGuardBytes03 != KWX_GUARD_BYTES => 0x%08x",
    };
    bool bCorrupt = false;
    for (int i = 0; i < 4; ++i) {
        if (words[i] != nullptr && *words[i] != KWX_GUARD_BYTES) {
            kwxLog(kSource, __LINE__, KWX_LOG_BUG, kLines[i], getModuleName(), static_cast<unsigned>(*words[i]));
            bCorrupt = true;
        }
    }
    return bCorrupt;
}

template <class T, int N>
void kwxcModuleCore<T, N>::reportCorruptGuardWords(const char* pAction)
{
    const long style = wxOK | wxICON_HAND;
    wxAppConsole* pApp = wxAppConsole::GetInstance();
    if (pApp != nullptr && pApp->IsGUI() && wxThread::IsMain()) {
        // On the GUI thread the caller may still hold the engine lock: the box waits for the event loop.
        const wxString action = wxString::FromUTF8(pAction);
        const wxString name = wxString::FromUTF8(getModuleName());
        pApp->CallAfter([style, action, name] {
            kwxMessage(style, kGuardText, action.utf8_str().data(), name.utf8_str().data());
        });
        return;
    }
    // Off the GUI thread the message box logs, posts and returns at once.
    kwxMessage(style, kGuardText, pAction, getModuleName());
}

template <class T, int N>
void kwxcModuleCore<T, N>::armFadeIns()
{
    m_tInputFadeGain = 0;
    m_tOutputFadeGain = 0;
    m_bInputFadeActive.store(true, std::memory_order_relaxed);
    m_bOutputFadeActive.store(true, std::memory_order_relaxed);
}

// The carries start again; the half-band histories keep decaying, except a channel that a NaN or infinite
// sample left not finite, which would otherwise keep the half-rate path silent through every prepare.
template <class T, int N>
void kwxcModuleCore<T, N>::resetResampling()
{
    m_interpolator.clearNonFiniteHistory();
    m_decimator.clearNonFiniteHistory();
    for (int c = 0; c < 2; ++c) {
        m_tDecimatorCarry[c] = 0;
        m_tInterpolatorCarry[c] = 0;
        m_bDecimatorPending[c] = true;
        m_bInterpolatorPending[c] = false;
    }
}

template <class T, int N>
void kwxcModuleCore<T, N>::growWorkBuffers(int iFrames)
{
    for (kwxcAlignedBuffer<T>& buffer : m_workBuffers)
        if (!buffer.grow(iFrames))
            kwxLog(kSource, __LINE__, KWX_LOG_ERROR, "No memory for a work buffer of %d frames", iFrames);
}

template <class T, int N>
template <class S>
void kwxcModuleCore<T, N>::runFrame(S** ppSamples, int iFrames, int iChannels)
{
    if (iFrames < 0)
        iFrames = 0;
    // The frame has two work buffers: more channels are a caller error and are not touched.
    const int iCopied = iChannels < 0 ? 0 : (iChannels > 2 ? 2 : iChannels);
    growWorkBuffers(iFrames);
    if (m_workBuffers[0].size() < iFrames || m_workBuffers[1].size() < iFrames)
        return; // out of memory: the caller's samples stay as they were
    for (int c = 0; c < iCopied; ++c) {
        T* pWork = m_workBuffers[c].data();
        for (int i = 0; i < iFrames; ++i)
            pWork[i] = static_cast<T>(ppSamples[c][i]);
    }
    OnProcess(m_workBuffers, iFrames, iCopied);
    for (int c = 0; c < iCopied; ++c) {
        const T* pWork = m_workBuffers[c].data();
        for (int i = 0; i < iFrames; ++i)
            ppSamples[c][i] = static_cast<S>(pWork[i]);
    }
}

template <class T, int N>
void kwxcModuleCore<T, N>::runFadeIn(kwxcAlignedBuffer<T>* pBuffers, int iFrames, int iChannels, bool bInput)
{
    std::atomic<bool>& bActive = bInput ? m_bInputFadeActive : m_bOutputFadeActive;
    if (!bActive.load(std::memory_order_relaxed))
        return;
    T& gain = bInput ? m_tInputFadeGain : m_tOutputFadeGain;
    // Unity after 100 ms at the processing rate.
    const T step = T(1000) / (T(100) * static_cast<T>(getProcessingSampleRate()));
    if (!(step > T(0)) || !std::isfinite(step)) {
        // No usable rate: a ramp that never ends (or multiplies by NaN) would spoil the audio; end it.
        bActive.store(false, std::memory_order_relaxed);
        return;
    }
    if (pBuffers == nullptr || iChannels == 0) {
        // A block the engine's silence gate kept from the chain: the ramp goes on with time all the same.
        gain += step * static_cast<T>(iFrames);
        if (gain >= T(1))
            bActive.store(false, std::memory_order_relaxed);
        return;
    }
    T* pLeft = pBuffers[0].data();
    T* pRight = pBuffers[1].data();
    for (int i = 0; i < iFrames; ++i) {
        gain += step;
        if (gain >= T(1)) {
            bActive.store(false, std::memory_order_relaxed);
            return;
        }
        if (iChannels == 1) {
            pLeft[i] *= gain;
        } else if (iChannels == 2) {
            pLeft[i] *= gain;
            pRight[i] *= gain;
        }
    }
}

template <class T, int N>
void kwxcModuleCore<T, N>::enterLock()
{
    if (m_pEngine != nullptr)
        if (wxCriticalSection* pLock = m_pEngine->getCriticalSection())
            pLock->Enter();
}

template <class T, int N>
void kwxcModuleCore<T, N>::leaveLock()
{
    if (m_pEngine != nullptr)
        if (wxCriticalSection* pLock = m_pEngine->getCriticalSection())
            pLock->Leave();
}

template class kwxcModuleCore<float, 0>;
template class kwxcModuleCore<double, 1>;
