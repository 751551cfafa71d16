// The engine's program and bank operations over the shared preset manager: bank selection, program loads,
// saving, deleting, import and export, host chunks and bank images, the preset timer, and the MIDI entry
// with the MIDI map dialog.
#include "kwxcGenericNative.h"

#include "kwxBankEditing.h"
#include "kwxPresetManager.h"
#include "kwxRackHooks.h"
#include "kwxcSystemMetrics.h"
#include "kwxLog/kwxLog.h"
#include "kwxMessage/kwxMessage.h"
#include "kwxThreadId.h"
#include "kwxmmFileHandling/kwxFile.h"
#include "kwxmmFileHandling/kwxInstallation.h"
#include "kwxmmFileHandling/kwxUtf32Field.h"
#include "kwxModuleLoad.h"
#include "kwxProgramChunk.h"
#include "kwxByteCursor/kwxByteCursor.h"

#include <wx/filename.h>
#include <wx/thread.h>
#include <wx/time.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr long kStyleOk = wxOK;
constexpr long kStyleOkError = wxOK | wxICON_HAND;
// A question whose Yes would overwrite a stored program: No is what Enter and a closed box answer.
constexpr long kStyleReplaceQuestion = wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION;
constexpr int kMidiMapDialogId = 10000;

std::string formatted(const char* format, int value)
{
    char text[256];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string withExtension(const std::string& path, const std::string& extension)
{
    wxFileName name(wxString::FromUTF8(path.c_str()));
    name.SetExt(wxString::FromUTF8(extension.c_str()));
    return std::string(name.GetFullPath().utf8_str());
}

std::string withoutExtension(const std::string& path)
{
    wxFileName name(wxString::FromUTF8(path.c_str()));
    name.ClearExt();
    return std::string(name.GetFullPath().utf8_str());
}

// The id, version and length checks of the chunk reader, without the rack.
template <typename T, int N>
bool acceptsChunkId(const char* pBytes, void* pContext)
{
    return static_cast<kwxcGenericNative<T, N>*>(pContext)->isPresetChunkIdAccepted(pBytes);
}

template <typename T, int N>
bool isReadableChunk(kwxcGenericNative<T, N>* pEngine, const char* pData, int iSize)
{
    kwxProgramChunkView view;
    return iSize > 0 && readProgramChunk(pData, static_cast<std::size_t>(iSize), &acceptsChunkId<T, N>, pEngine,
                                         view) == kwxChunkReadResult::Read;
}

} // namespace

// ---- threads: MIDI program changes from the audio thread and module loads go to the engine's loader thread ----

// A load reads the bank file, creates modules and logs: never on the audio thread (the critical thread, or any
// thread but the GUI thread, since a host may send MIDI before its first block).
template <typename T, int N>
bool kwxcGenericNative<T, N>::isProgramLoadDeferred() const
{
    return !wxThread::IsMain() || kwxGetCurrentThreadId() == m_iCriticalThreadId.load(std::memory_order_relaxed);
}

template <typename T, int N>
void kwxcGenericNative<T, N>::queueProgramChange(int iPresetID)
{
    // The newest change wins; the loader runs it as loadProgram would have run here.
    m_iQueuedProgram.store(iPresetID, std::memory_order_release);
    m_loaderWake.release();
}

template <typename T, int N>
void kwxcGenericNative<T, N>::runProgramLoader()
{
    for (;;) {
        m_loaderWake.acquire();
        // Busy is raised before the queues are taken, so a waiter never sees both empty and idle mid-way.
        {
            std::lock_guard<std::mutex> idle(m_loaderIdleLock);
            m_bLoaderBusy = true;
        }
        if (m_bLoaderStopping.load(std::memory_order_acquire))
            break;
        if (m_bModuleWorkQueued.exchange(false, std::memory_order_acq_rel))
            runDeferredModuleWork();
        const int id = m_iQueuedProgram.exchange(kwxNoQueuedProgram, std::memory_order_acq_rel);
        if (id != kwxNoQueuedProgram)
            loadProgram(id);
        markLoaderIdle();
    }
    markLoaderIdle();
}

template <typename T, int N>
void kwxcGenericNative<T, N>::markLoaderIdle()
{
    {
        std::lock_guard<std::mutex> idle(m_loaderIdleLock);
        m_bLoaderBusy = false;
    }
    m_loaderIdle.notify_all();
}

template <typename T, int N>
bool kwxcGenericNative<T, N>::waitForWorkerIdle(int iBoundMs)
{
    std::unique_lock<std::mutex> idle(m_loaderIdleLock);
    // (A stopped loader leaves what was queued: nothing will run it.)
    return m_loaderIdle.wait_for(idle, std::chrono::milliseconds(iBoundMs), [this] {
        return !m_bLoaderBusy
               && (m_bLoaderStopping.load(std::memory_order_acquire)
                   || (!m_bModuleWorkQueued.load(std::memory_order_acquire)
                       && m_iQueuedProgram.load(std::memory_order_acquire) == kwxNoQueuedProgram));
    });
}

// Module work from any thread goes to the loader thread: the audio thread must not do it, and a GUI or host thread
// would do it under the engine lock, which the audio thread waits for.
template <typename T, int N>
bool kwxcGenericNative<T, N>::deferModuleWork()
{
    // (The loader runs from construction until stopProgramLoader, which raises the stop flag first.)
    if (m_bLoaderStopping.load(std::memory_order_acquire))
        return false;
    m_bModuleWorkQueued.store(true, std::memory_order_release);
    m_loaderWake.release();
    return true;
}

// Every chain module is asked, so a module deleted since its request is never reached. The loads run between two
// holds of the lock; a module deleted while they run is not asked to take its load, which is then dropped here.
template <typename T, int N>
void kwxcGenericNative<T, N>::runDeferredModuleWork()
{
    std::vector<std::shared_ptr<kwxModuleLoad>> loads;
    {
        wxCriticalSectionLocker lock(m_lock);
        for (Vo_miscCoreAccess* pModule : m_chain)
            if (std::shared_ptr<kwxModuleLoad> pLoad = pModule->runDeferredWork())
                loads.push_back(std::move(pLoad));
    }
    if (loads.empty())
        return;
    for (const std::shared_ptr<kwxModuleLoad>& pLoad : loads)
        pLoad->perform();
    {
        wxCriticalSectionLocker lock(m_lock);
        for (Vo_miscCoreAccess* pModule : m_chain)
            pModule->takeFinishedLoad();
    }
    // The loads leave here, outside the lock, with whatever the modules handed them to free (a replaced impulse).
}

template <typename T, int N>
void kwxcGenericNative<T, N>::stopProgramLoader()
{
    if (!m_programLoader.joinable())
        return;
    m_bLoaderStopping.store(true, std::memory_order_release);
    m_loaderWake.release();
    m_programLoader.join();
}

// ---- bank and program selection ----

template <typename T, int N>
bool kwxcGenericNative<T, N>::setCurrentBank(int iBankID)
{
    wxCriticalSectionLocker lock(m_lock);
    if (m_pPresetManager == nullptr || !m_pPresetManager->checkBankID(iBankID)) {
        KWX_LOG(KWX_LOG_ERROR, "Bank %d does not exist", iBankID);
        return false;
    }
    if (iBankID != m_programBank.iCurrentBank)
        m_programBank.iCurrentProgram = -1;
    m_programBank.iCurrentBank = iBankID;
    OnBankChanged();
    return true;
}

template <typename T, int N>
bool kwxcGenericNative<T, N>::loadProgram(int iPresetID)
{
    KWX_LOG(KWX_LOG_STATUS, "Setting program through id = %d", iPresetID);
    if (iPresetID == -1) {
        KWX_LOG(KWX_LOG_WARNING, "loadProgram canceled; iPresetID == -1");
        return true;
    }
    // The bank is read before the engine lock is taken (the preset manager has its own), so processing does
    // not wait on the file.
    const int bank = m_programBank.iCurrentBank.load();
    std::vector<std::uint8_t> data;
    const bool bRead = m_pPresetManager != nullptr && m_pPresetManager->getPresetContent(bank, iPresetID, data, nullptr);
    wxCriticalSectionLocker lock(m_lock);
    // The program number and name follow the rack: a slot whose data the chunk reader refuses leaves the rack,
    // and so the number and name, as they were; an empty slot empties the rack and keeps the number.
    const bool bLoaded =
        loadChunk(bRead ? reinterpret_cast<const char*>(data.data()) : nullptr, static_cast<int>(data.size()), true);
    if (bRead && bLoaded)
        m_programBank.iCurrentProgram = iPresetID;
    if (bLoaded && m_pPresetManager != nullptr)
        setProgramNameString(
            m_pPresetManager->getPresetName(m_programBank.iCurrentBank, m_programBank.iCurrentProgram));
    OnProgramLoaded();
    estimateProgramLoad();
    tellHostProgramLoaded();
    return true;
}

// ---- saving and deleting ----

template <typename T, int N>
int kwxcGenericNative<T, N>::savePresetToBank(const wxString& bankName, int iBankID, const wxString& presetName,
                                              int iPresetID)
{
    char* pChunk = nullptr;
    int size = 0;
    if (!getPreset(&pChunk, &size))
        return -1;
    std::unique_ptr<char[]> chunk(pChunk);
    if (m_pPresetManager == nullptr)
        return -1;
    const int used = m_pPresetManager->savePresetToBank(std::string(bankName.utf8_str()), iBankID,
                                                        std::string(presetName.utf8_str()), iPresetID, pChunk, size);
    if (used >= 0) {
        wxCriticalSectionLocker lock(m_lock);
        m_programBank.iCurrentProgram = used;
    }
    return used;
}

template <typename T, int N>
bool kwxcGenericNative<T, N>::deleteProgram(bool bOnlyClear)
{
    wxCriticalSectionLocker lock(m_lock);
    if (!bOnlyClear) {
        if (m_programBank.iCurrentProgram == -1 || m_programBank.iCurrentBank == -1) {
            OnSetPreset(nullptr, 0, true);
            tellHostProgramLoaded();
            return false;
        }
        if (m_pPresetManager != nullptr)
            m_pPresetManager->savePresetToBank("", m_programBank.iCurrentBank, "", m_programBank.iCurrentProgram,
                                               nullptr, 0);
        m_programBank.iCurrentProgram = -1;
    }
    // The emptied rack is a program change too.
    OnSetPreset(nullptr, 0, true);
    tellHostProgramLoaded();
    return true;
}

template <typename T, int N>
void kwxcGenericNative<T, N>::deleteCurrentBank(int)
{
    wxCriticalSectionLocker lock(m_lock);
    if (m_pPresetManager == nullptr) {
        m_programBank.iCurrentProgram = -1;
        return;
    }
    const int iBank = m_programBank.iCurrentBank;
    const int iNext = m_pPresetManager->deleteBank(iBank);
    // A delete the disk refused leaves the bank in place: it stays selected with the program that plays.
    if (iNext < 0 && m_pPresetManager->checkBankID(iBank)) {
        KWX_LOG(KWX_LOG_WARNING, "Bank %d was not deleted and stays selected", iBank);
        return;
    }
    m_programBank.iCurrentBank = iNext;
    m_programBank.iCurrentProgram = -1;
}

template <typename T, int N>
int kwxcGenericNative<T, N>::newBank()
{
    wxCriticalSectionLocker lock(m_lock);
    const int id = m_pPresetManager != nullptr ? m_pPresetManager->newBank() : -1;
    setCurrentBank(id);
    return id;
}

// ---- import and export (GUI thread) ----

template <typename T, int N>
bool kwxcGenericNative<T, N>::exportProgram(const wxString& extension)
{
    if (m_programBank.iCurrentProgram < 0 || m_programBank.iCurrentBank < 0) {
        kwxMessage(kStyleOk, "%s",
                   "The export function saves the preset currently selected\nin the drop down list, and currently "
                   "there is none.\nTo export the preset currently in your GUI,\nplease save it to a bank first.");
        return false;
    }
    const std::string ext(extension.utf8_str());
    const std::string path =
        kwxRack().chooseFile(getGUI(), kwxFileChooserMode::Save, ext,
                             formatted("Exporting program ID %d...", m_programBank.iCurrentProgram));
    if (path.empty() || m_pPresetManager == nullptr)
        return false;
    return m_pPresetManager->exportPreset(m_programBank.iCurrentBank, m_programBank.iCurrentProgram,
                                          withExtension(path, ext));
}

// A program file: a 520-byte head (format version 1, name, data size) and the program chunk.
template <typename T, int N>
int kwxcGenericNative<T, N>::importProgram(const wxString& extension)
{
    if (m_pPresetManager == nullptr)
        return -1;
    const int bank = m_programBank.iCurrentBank;
    if (!kwxBankEditor(kwxDataDir, m_pPresetManager->getWritePermissionBankID()).checkWritePermission(bank))
        return -1;
    // Only a Yes overwrites the current program; any other answer imports into a free position.
    int target = m_programBank.iCurrentProgram;
    if (target >= 0) {
        const wxString current = m_pPresetManager->getPresetName(bank, target);
        if (kwxMessage(kStyleReplaceQuestion,
                       "Replace current preset \"%s\"?\n\nPress No to import preset into an empty position,\nor "
                       "Yes to replace the current preset.",
                       static_cast<const char*>(current.utf8_str())) != KWX_MESSAGE_YES)
            target = -1;
    }
    const std::string path = kwxRack().chooseFile(getGUI(), kwxFileChooserMode::Open,
                                                  std::string(extension.utf8_str()),
                                                  formatted("Importing program as new ID %d...", target));
    if (path.empty())
        return -1;
    std::vector<std::uint8_t> bytes;
    {
        kwxFile file(path, kwxFile::KIND_READ);
        if (!file.IsOpened() || !file.readAll(bytes))
            return -1;
    }
    BankRecordHead head{};
    if (!readRecordHead(bytes.data(), bytes.size(), head))
        return -1;
    if (head.iPresetID != kProgramFileVersion) {
        kwxMessage(kStyleOkError, "%s", "Wrong file format version.");
        return -1;
    }
    // Fewer bytes than a chunk header, or more than the file holds: nothing is stored.
    const std::size_t left = bytes.size() - kBankRecordHeadBytes;
    if (head.iDataSize < static_cast<std::int32_t>(kProgramChunkHeaderBytes) ||
        static_cast<std::size_t>(head.iDataSize) > left) {
        kwxMessage(kStyleOkError, "%s", "File is corrupt.");
        return -1;
    }
    const std::string name = stringFromUtf32BE(head.name, static_cast<int>(kBankProgramNameBytes));
    return m_pPresetManager->savePresetToBank("", bank, name, target, bytes.data() + kBankRecordHeadBytes,
                                              head.iDataSize);
}

template <typename T, int N>
bool kwxcGenericNative<T, N>::exportBank()
{
    const int bank = m_programBank.iCurrentBank;
    if (bank < 0) {
        kwxMessage(kStyleOk, "%s",
                   "The export function saves the bank currently selected\nin the drop down list, and currently "
                   "there is none.");
        return false;
    }
    const bool bShift = kwxcShiftKeyHeld();
    const std::string path =
        kwxRack().chooseFile(getGUI(), kwxFileChooserMode::Save, "bank", formatted("Exporting bank ID %d...", bank));
    if (path.empty() || m_pPresetManager == nullptr)
        return true;
    if (!bShift)
        m_pPresetManager->exportBank(bank, withExtension(path, "bank"));
    else
        m_pPresetManager->exportPresetsInBank(bank, withoutExtension(path) + "_",
                                              std::string(getProgramKeyPrefix().utf8_str()));
    return true;
}

template <typename T, int N>
bool kwxcGenericNative<T, N>::importBank()
{
    const std::string path = kwxRack().chooseFile(getGUI(), kwxFileChooserMode::Open, "bank", "Importing bank");
    if (!path.empty() && m_pPresetManager != nullptr)
        setCurrentBank(m_pPresetManager->importBank(path));
    return true;
}

// ---- host chunks and bank images ----

template <typename T, int N>
bool kwxcGenericNative<T, N>::setPreset(const char* pData, int iSize, bool bFromBank)
{
    // A chunk that is no readable program is refused where it is asked: the host hears false and the rack stays
    // (only null data means "no program").
    if (pData != nullptr && !isReadableChunk(this, pData, iSize))
        return OnSetPreset(pData, iSize, bFromBank);
    const bool bLoaded = loadChunk(pData, iSize, bFromBank);
    if (bLoaded)
        tellHostProgramLoaded();
    return bLoaded;
}

// Once the rack, the program number and its name are the new program's: the host reads them again.
template <typename T, int N>
void kwxcGenericNative<T, N>::tellHostProgramLoaded()
{
    if (m_pHost != nullptr)
        m_pHost->programLoaded();
}

template <typename T, int N>
bool kwxcGenericNative<T, N>::loadChunk(const char* pData, int iSize, bool bFromBank)
{
    // A host's session restores the chunk it was given: when that is a stored program unchanged, the rack is
    // that program again, with its number and name.
    const int stored = bFromBank || pData == nullptr ? -1 : findStoredProgram(pData, iSize);
    doSkipProcessing(true, false);
    const bool bLoaded = OnSetPreset(pData, iSize, bFromBank);
    if (bLoaded && !bFromBank) {
        wxCriticalSectionLocker lock(m_lock);
        if (stored >= 0) {
            KWX_LOG(KWX_LOG_STATUS, "The loaded program is program %d of the current bank, unchanged", stored);
            m_programBank.iCurrentProgram = stored;
            if (m_pPresetManager != nullptr)
                setProgramNameString(m_pPresetManager->getPresetName(m_programBank.iCurrentBank, stored));
        } else {
            KWX_LOG(KWX_LOG_STATUS, "The loaded program did not originate from our internal bank. Resetting "
                                    "m_programBank.iCurrentProgram");
            m_programBank.iCurrentProgram = -1;
        }
    }
    dontSkipProcessing();
    return bLoaded;
}

template <typename T, int N>
int kwxcGenericNative<T, N>::findStoredProgram(const char* pData, int iSize)
{
    if (m_pPresetManager == nullptr || pData == nullptr || iSize <= 0)
        return -1;
    const int bank = m_programBank.iCurrentBank.load();
    const int current = m_programBank.iCurrentProgram.load();
    std::vector<std::uint8_t> data;
    auto matches = [&](int program) {
        return m_pPresetManager->getPresetContent(bank, program, data, nullptr) &&
               data.size() == static_cast<std::size_t>(iSize) && std::memcmp(data.data(), pData, data.size()) == 0;
    };
    if (current >= 0 && matches(current))
        return current;
    for (int program = 0; program < kBankMaxPrograms; ++program)
        if (program != current && matches(program))
            return program;
    return -1;
}

template <typename T, int N>
bool kwxcGenericNative<T, N>::getPreset(char** ppData, int* piSize)
{
    const std::uint32_t self = kwxGetCurrentThreadId();
    const std::uint32_t critical = m_iCriticalThreadId.load(std::memory_order_relaxed);
    const bool bCritical = self == critical;
    if (bCritical) {
        KWX_LOG(KWX_LOG_VERBOSE, "Thread is critical (%d). Will skip processing during getPreset",
                static_cast<int>(self));
        doSkipProcessing(false, false);
    } else {
        KWX_LOG(KWX_LOG_VERBOSE, "Thread (%d) is not critical (%d). Will not skip processing.",
                static_cast<int>(self), static_cast<int>(critical));
    }
    const bool bResult = OnGetPreset(reinterpret_cast<void**>(ppData), piSize, bCritical);
    if (bCritical)
        dontSkipProcessing();
    return bResult;
}

// A bank image is taken as a new bank of its own, which becomes current; false when nothing was taken.
template <typename T, int N>
bool kwxcGenericNative<T, N>::setBank(const char* pData, int iSize)
{
    wxCriticalSectionLocker lock(m_lock);
    if (pData == nullptr || iSize < static_cast<int>(kBankHeaderBytes)) {
        KWX_LOG(KWX_LOG_ERROR, "setBank data is less than header of bank");
        return false;
    }
    std::int32_t version = 0;
    kwxByteReader(pData, static_cast<std::size_t>(iSize)).readInt32(version);
    if (version != kBankFileVersion) {
        KWX_LOG(KWX_LOG_ERROR, "setBank data version (%d) is not current version (%d)", version, kBankFileVersion);
        return false;
    }
    if (m_pPresetManager == nullptr)
        return false;
    char name[64];
    std::snprintf(name, sizeof name, "/banks/temp.%x", static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(this)));
    const std::string path = kwxDataPath(name);
    if (path.empty())
        return false;
    if (!kwxFile::replaceContents(path, pData, static_cast<std::size_t>(iSize)))
        return false;
    const int id = m_pPresetManager->importBank(path);
    wxRemoveFile(wxString::FromUTF8(path.c_str()));
    return id >= 0 && setCurrentBank(id);
}

template <typename T, int N>
bool kwxcGenericNative<T, N>::getBank(char** ppData, int* piSize)
{
    if (ppData != nullptr)
        *ppData = nullptr;
    if (piSize != nullptr)
        *piSize = 0;
    wxCriticalSectionLocker lock(m_lock);
    std::vector<std::uint8_t> image;
    if (m_pPresetManager == nullptr || !m_pPresetManager->getBankContent(m_programBank.iCurrentBank, image) ||
        image.empty() || ppData == nullptr || piSize == nullptr)
        return false;
    char* pCopy = new (std::nothrow) char[image.size()];
    if (pCopy == nullptr)
        return false;
    std::memcpy(pCopy, image.data(), image.size());
    *ppData = pCopy;
    *piSize = static_cast<int>(image.size());
    return true;
}

// ---- preset timer ----

template <typename T, int N>
std::int64_t kwxcGenericNative<T, N>::startPresetTimer()
{
    m_presetTimerStart = wxGetLocalTimeMillis().GetValue();
    return m_presetTimerStart;
}

template <typename T, int N>
bool kwxcGenericNative<T, N>::testPresetTimerTooClose(int iMilliseconds)
{
    const std::int64_t now = wxGetLocalTimeMillis().GetValue();
    const int difference = static_cast<int>(m_presetTimerStart - now);
    if (now < m_presetTimerStart + static_cast<std::int64_t>(iMilliseconds)) {
        KWX_LOG(KWX_LOG_WARNING, "testPresetTimerTooClose too close (%d ms.). Did we just reset the timer?",
                difference);
        return true;
    }
    if (m_presetTimerStart != 0)
        KWX_LOG(KWX_LOG_STATUS, "testPresetTimerTooClose says (%d ms.)", difference);
    return false;
}

// ---- MIDI entry and the MIDI map dialog ----

template <typename T, int N>
bool kwxcGenericNative<T, N>::receiveMidiMessage(unsigned char status, unsigned char data1, unsigned char data2)
{
    wxCriticalSectionLocker lock(m_lock);
    KWX_LOG(KWX_LOG_STATUS, "Incoming Midi message: Status: %d, A: %d, B: %d", status, data1, data2);
    // While the dialog is open no message goes anywhere else, taken or not.
    if (m_pMidiMap != nullptr)
        return kwxRack().passMidiToMap(m_pMidiMap, status & 0xF0, data1, data2);
    return OnMidiMessage(status, data1, data2);
}

template <typename T, int N>
bool kwxcGenericNative<T, N>::openMidiMap(wxWindow* pParent, int iModule, int iStockParameterIndex)
{
    autoParamMidiMap* pDialog = kwxRack().makeMidiMap(pParent, kMidiMapDialogId);
    if (pDialog == nullptr)
        return true;
    {
        wxCriticalSectionLocker lock(m_lock);
        m_pMidiMap = pDialog;
    }
    kwxRack().showMidiMap(pDialog, this, iModule, iStockParameterIndex);
    {
        wxCriticalSectionLocker lock(m_lock);
        m_pMidiMap = nullptr;
    }
    kwxRack().releaseMidiMap(pDialog);
    return true;
}

template class kwxcGenericNative<float, 0>;
template class kwxcGenericNative<double, 1>;
