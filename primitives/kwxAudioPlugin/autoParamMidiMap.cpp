// The MIDI map dialog stand-in: learning and applying one mapping without a window.
#include "autoParamMidiMap.h"

#include "Vo_miscNativeAccess.h"
#include "kwxLog/kwxLog.h"

#include <wx/app.h>
#include <wx/thread.h>

#include <mutex>

namespace {

// Guards g_factory, which one thread may replace while another makes a dialog.
std::mutex g_factoryLock;
autoParamMidiMapFactory g_factory;

} // namespace

autoParamMidiMap::autoParamMidiMap(wxWindow*, int)
{
}

autoParamMidiMap::~autoParamMidiMap() = default;

void autoParamMidiMap::fillList(Vo_miscNativeAccess* pEngine, int iModule, int iStockParameterIndex)
{
    m_pEngine = pEngine;
    m_iModule = iModule;
    m_iStockParameterIndex = iStockParameterIndex;
    // The stock index alone decides: 0 or above waits for a message, -1 does not. Calling again
    // with -1 therefore ends an earlier wait.
    m_bWaiting = iStockParameterIndex >= 0;
}

bool autoParamMidiMap::receiveMidiMessage(int iStatus, int iData1, int)
{
    if (!m_bWaiting)
        return false;
    m_iLearnedStatus = iStatus;
    m_iLearnedData1 = iData1;
    // Cleared before the mapping is applied, so one fillList learns at most one message; the next
    // gets false until fillList starts a new wait.
    m_bWaiting = false;
    applyMapping();
    return true;
}

int autoParamMidiMap::ShowModal()
{
    KWX_LOG(KWX_LOG_IMPLEMENT, "The MIDI map dialog is not built yet");
    return 0;
}

void autoParamMidiMap::applyMapping()
{
    // Without an engine nothing is mapped, yet the learned numbers stay readable and
    // receiveMidiMessage still answers true.
    if (m_pEngine == nullptr)
        return;
    // The engine takes its own lock; the caller may hold it already (it is recursive).
    m_pEngine->setParameterMidiMapping(m_iModule, m_iStockParameterIndex, m_iLearnedStatus, m_iLearnedData1);
}

void setMidiMapFactory(autoParamMidiMapFactory factory)
{
    std::lock_guard<std::mutex> lock(g_factoryLock);
    g_factory = std::move(factory);
}

autoParamMidiMap* makeMidiMap(wxWindow* pParent, int iId)
{
    // Copied under the lock but called after its release, so a factory that itself calls
    // setMidiMapFactory does not deadlock on this non-recursive mutex.
    autoParamMidiMapFactory factory;
    {
        std::lock_guard<std::mutex> lock(g_factoryLock);
        factory = g_factory;
    }
    return factory ? factory(pParent, iId) : new autoParamMidiMap(pParent, iId);
}
