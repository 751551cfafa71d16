// One measurement of a rack module: keeps the live output suspended while it lives, feeds the module only under
// the engine lock, and on every exit releases the lock, clears the module's leftovers and resumes the engine.
#include "kwxModuleMeasurement.h"

#include "Vo_miscCoreAccess.h"
#include "kwxLog/kwxLog.h"

#include <cmath>

kwxModuleMeasurement::kwxModuleMeasurement(Vo_miscCoreAccess* pCore) : m_pCore(pCore)
{
    if (m_pCore == nullptr)
        return;
    const float fRate = m_pCore->getProcessingSampleRate();
    if (!(fRate > 0.0f) || !std::isfinite(fRate)) {
        kwxLog(__FILE__, __LINE__, KWX_LOG_ERROR, "No measurement: the module's processing rate %g Hz is not usable",
               static_cast<double>(fRate));
        return;
    }
    m_fRate = fRate;
    m_bRunning = true;
    m_pCore->doSkipProcessing();
}

kwxModuleMeasurement::~kwxModuleMeasurement()
{
    if (!m_bRunning)
        return;
    unlock();
    if (m_bFed)
        clearLeftovers();
    m_pCore->dontSkipProcessing();
}

bool kwxModuleMeasurement::lock()
{
    if (!m_bRunning)
        return false;
    if (!m_bLocked) {
        m_pCore->lockEngine();
        m_bLocked = true;
    }
    return true;
}

void kwxModuleMeasurement::unlock()
{
    if (!m_bLocked)
        return;
    m_bLocked = false;
    m_pCore->unlockEngine();
}

bool kwxModuleMeasurement::process(float** ppChannels, int iFrames, int iChannels)
{
    if (!m_bLocked) {
        kwxLog(__FILE__, __LINE__, KWX_LOG_BUG, "A measurement fed its module without holding the engine lock");
        return false;
    }
    if (ppChannels == nullptr || iFrames < 1 || iChannels < 1 || iChannels > 2)
        return false;
    for (int c = 0; c < iChannels; ++c)
        if (ppChannels[c] == nullptr)
            return false;
    m_bFed = true;
    m_pCore->processFloat(ppChannels, iFrames, iChannels);
    return true;
}

// Test tones reach +64 dB; a delay, feedback or reverb tail of them would play when the engine fades back in.
// A prepared module is unprepared and prepared again while the skip counter is still raised; one that was not
// prepared stays so.
void kwxModuleMeasurement::clearLeftovers()
{
    if (!m_pCore->isPrepared())
        return;
    m_pCore->unprepare();
    m_pCore->prepare();
}
