// STAND-IN: the engine's operations that the parameters, programs and banks issues build (program chunks,
// banks, automation towards the host, the MIDI map dialog, module cost measurement). What is here keeps the
// engine whole and safe until those issues replace this file: the empty program, bank selection, the
// automation gestures and the preset timer follow their Parts; chunks and bank files are refused.
#include "kwxcGenericNative.h"

#include "kwxGenericGUI.h"
#include "kwxPresetManager.h"
#include "kwxLog/kwxLog.h"
#include "kwxThreadId.h"

#include <wx/time.h>

#include <cmath>

// The check and the change share one hold of the lock. An unknown bank, or a missing manager,
// leaves the current bank and program as they were.
template <typename T, int N>
bool kwxcGenericNative<T, N>::setCurrentBank(int iBankID)
{
    wxCriticalSectionLocker lock(m_lock);
    if (m_pPresetManager == nullptr || !m_pPresetManager->checkBankID(iBankID)) {
        KWX_LOG(KWX_LOG_ERROR, "Bank %d does not exist", iBankID);
        return false;
    }
    // Program numbers count within a bank, so a number from the old bank means nothing in the new
    // one. From bank 2, program 5, selecting bank 3 gives -1, while selecting bank 2 again keeps
    // 5.
    if (iBankID != m_programBank.iCurrentBank)
        m_programBank.iCurrentProgram = -1;
    m_programBank.iCurrentBank = iBankID;
    OnBankChanged();
    return true;
}

template <typename T, int N>
bool kwxcGenericNative<T, N>::loadProgram(int iPresetID)
{
    if (iPresetID == -1) {
        KWX_LOG(KWX_LOG_STATUS, "loadProgram canceled; iPresetID == -1");
        return false;
    }
    KWX_LOG(KWX_LOG_STATUS, "Setting program through id = %d", iPresetID);
    {
        // Stand-in: the program's chunk is not read; the program becomes current with its bank name.
        wxCriticalSectionLocker lock(m_lock);
        // Number and name are set under the same lock hold, so a thread that takes the lock never
        // finds one without the other. For a number outside the bank the manager answers
        // "<EMPTY>", which becomes the name.
        m_programBank.iCurrentProgram = iPresetID;
        if (m_pPresetManager != nullptr)
            m_programName = m_pPresetManager->getPresetName(m_programBank.iCurrentBank, iPresetID);
        OnProgramLoaded();
    }
    // Runs after the inner block has given the lock back, so the estimate does not extend that
    // hold.
    estimateProgramLoad();
    return true;
}

template <typename T, int N>
int kwxcGenericNative<T, N>::savePresetToBank(const wxString&, int, const wxString&, int)
{
    return -1;
}

template <typename T, int N>
bool kwxcGenericNative<T, N>::deleteProgram(bool bOnlyClear)
{
    wxCriticalSectionLocker lock(m_lock);
    bool bResult = true;
    if (!bOnlyClear) {
        // Without a current bank and program there is nothing to delete, so the answer is false;
        // the engine is still cleared below.
        if (m_programBank.iCurrentBank < 0 || m_programBank.iCurrentProgram < 0)
            bResult = false;
        else
            m_programBank.iCurrentProgram = -1;
    }
    // Null data of size 0 stands for the empty program. Both modes end here, and the result of
    // this call does not affect the return value.
    OnSetPreset(nullptr, 0, true);
    return bResult;
}

template <typename T, int N>
bool kwxcGenericNative<T, N>::exportBank()
{
    return false;
}

template <typename T, int N>
bool kwxcGenericNative<T, N>::importBank()
{
    return false;
}

template <typename T, int N>
bool kwxcGenericNative<T, N>::exportProgram(const wxString&)
{
    return false;
}

template <typename T, int N>
int kwxcGenericNative<T, N>::importProgram(const wxString&)
{
    return -1;
}

template <typename T, int N>
void kwxcGenericNative<T, N>::deleteCurrentBank(int)
{
    wxCriticalSectionLocker lock(m_lock);
    m_programBank.iCurrentProgram = -1;
}

template <typename T, int N>
int kwxcGenericNative<T, N>::newBank()
{
    return -1;
}

template <typename T, int N>
bool kwxcGenericNative<T, N>::setPreset(const char* pData, int iSize, bool bFromBank)
{
    // Processing is skipped while the program is exchanged. There is no return before
    // dontSkipProcessing, so a failed load resumes processing too.
    doSkipProcessing(true, false);
    const bool bLoaded = OnSetPreset(pData, iSize, bFromBank);
    // A failed load keeps the current number, and so does data from the bank, which that number
    // still describes.
    if (bLoaded && !bFromBank) {
        KWX_LOG(KWX_LOG_STATUS,
                "The loaded program did not originate from our internal bank. Resetting m_programBank.iCurrentProgram");
        m_programBank.iCurrentProgram = -1;
    }
    dontSkipProcessing();
    return bLoaded;
}

template <typename T, int N>
bool kwxcGenericNative<T, N>::getPreset(char** ppData, int* piSize)
{
    // Compares the caller with the recorded critical thread. Relaxed order is enough because only
    // the id itself is read, with no other data depending on it.
    const bool bCritical = kwxGetCurrentThreadId() == m_iCriticalThreadId.load(std::memory_order_relaxed);
    if (bCritical) {
        KWX_LOG(KWX_LOG_STATUS, "Thread is critical (%d). Will skip processing during getPreset",
                static_cast<int>(kwxGetCurrentThreadId()));
        doSkipProcessing(false, false);
    }
    const bool bResult = OnGetPreset(reinterpret_cast<void**>(ppData), piSize, bCritical);
    // Tests the same stored flag as the opening call, so the two stay paired even if the critical
    // thread id changes in between.
    if (bCritical)
        dontSkipProcessing();
    return bResult;
}

template <typename T, int N>
bool kwxcGenericNative<T, N>::setBank(const char*, int)
{
    return false;
}

template <typename T, int N>
bool kwxcGenericNative<T, N>::getBank(char** ppData, int* piSize)
{
    // Clears the outputs, either of which may be null, so a caller that overlooks the false result
    // finds no stale pointer or size.
    if (ppData != nullptr)
        *ppData = nullptr;
    if (piSize != nullptr)
        *piSize = 0;
    return false;
}

template <typename T, int N>
std::int64_t kwxcGenericNative<T, N>::startPresetTimer()
{
    m_presetTimerStart = wxGetLocalTimeMillis().GetValue();
    return m_presetTimerStart;
}

template <typename T, int N>
bool kwxcGenericNative<T, N>::testPresetTimerTooClose(int iMilliseconds)
{
    const std::int64_t elapsed = wxGetLocalTimeMillis().GetValue() - m_presetTimerStart;
    // The limit itself no longer counts as too close: with 500, an elapsed 120 ms answers true and
    // 500 ms answers false.
    if (elapsed < iMilliseconds) {
        KWX_LOG(KWX_LOG_WARNING, "testPresetTimerTooClose too close (%d ms.). Did we just reset the timer?",
                static_cast<int>(elapsed));
        return true;
    }
    return false;
}

template <typename T, int N>
bool kwxcGenericNative<T, N>::receiveMidiMessage(unsigned char status, unsigned char data1, unsigned char data2)
{
    // Held through OnMidiMessage, so a message cannot run in the middle of a bank or program
    // change, which takes the same lock.
    wxCriticalSectionLocker lock(m_lock);
    KWX_LOG(KWX_LOG_VERBOSE, "Incoming Midi message: Status: %d, A: %d, B: %d", status, data1, data2);
    return OnMidiMessage(status, data1, data2);
}

template <typename T, int N>
bool kwxcGenericNative<T, N>::openMidiMap(wxWindow*, int, int)
{
    return false;
}

template <typename T, int N>
void kwxcGenericNative<T, N>::measureModulePerformance()
{
    if (m_pGUI == nullptr)
        return;
    KWX_LOG(KWX_LOG_IMPLEMENT, "measureModulePerformance is not built yet");
}

// The member bodies above are visible only in this source file, so they must be instantiated here
// for other files to link. A further precision would need its own line; the second arguments, 0
// and 1, match the wrapper's bank numbers for float and double.
template class kwxcGenericNative<float, 0>;
template class kwxcGenericNative<double, 1>;
