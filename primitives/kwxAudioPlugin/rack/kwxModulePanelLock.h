// The engine lock around a module panel's calls into its module, and the check that the panel still has it.
// Internal to the module panel's sources; GUI thread.
#pragma once

#include "Vo_miscNativeAccess.h"
#include "kwxModulePanel.h"

#include <wx/thread.h>

#include <string>

class kwxEngineLock {
public:
    explicit kwxEngineLock(Vo_miscNativeAccess* pEngine)
        : m_pLock(pEngine != nullptr ? pEngine->getCriticalSection() : nullptr)
    {
        if (m_pLock != nullptr)
            m_pLock->Enter();
    }
    ~kwxEngineLock()
    {
        if (m_pLock != nullptr)
            m_pLock->Leave();
    }
    kwxEngineLock(const kwxEngineLock&) = delete;
    kwxEngineLock& operator=(const kwxEngineLock&) = delete;

private:
    wxCriticalSection* m_pLock;
};

template <class F>
bool kwxModulePanel::withModule(F&& f)
{
    if (m_pModuleCore.load() == nullptr)
        return false;
    kwxEngineLock lock(m_pEngine);
    Vo_miscCoreAccess* pCore = m_pModuleCore.load();
    return pCore != nullptr && f(pCore);
}

// The module parameter file writer (the test seam's choice).
bool kwxWriteModuleParams(const std::string& path, const void* pBytes, std::size_t length);
