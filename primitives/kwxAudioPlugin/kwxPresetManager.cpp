/*
 * Holds banks of preset names in memory and shares one manager among all its users in the process.
 * Two locks divide the work: the process-wide one guards the instance pointer and the user count,
 * m_lock guards the banks of the instance. Each createPresetManager call has to be matched by one
 * releasePresetManager call, because the last release deletes the object.
 */
#include "kwxPresetManager.h"

#include "kwxLog/kwxLog.h"

#include <algorithm>

namespace {

std::recursive_mutex& managerLock()
{
    // A function-local static is built on first use and its initialisation is thread-safe, so the
    // lock is ready however early the first caller comes.
    static std::recursive_mutex lock;
    return lock;
}
kwxPresetManager* g_pManager = nullptr;
int g_iUsers = 0;

} // namespace

kwxPresetManager::kwxPresetManager(int iWritePermissionBankID) : m_iWritePermissionBankID(iWritePermissionBankID)
{
    KWX_LOG(KWX_LOG_STATUS, "Preset manager ctor");
    KWX_LOG(KWX_LOG_STATUS, "Write permission from Bank ID %d", m_iWritePermissionBankID);
}

kwxPresetManager::~kwxPresetManager()
{
    KWX_LOG(KWX_LOG_STATUS, "Preset manager dtor");
}

// Takes no lock itself, so callers hold m_lock. The result points into m_banks and is valid only
// until that list changes.
const kwxPresetManager::Bank* kwxPresetManager::findBank(int iBankID) const
{
    for (const Bank& bank : m_banks)
        if (bank.iBankID == iBankID)
            return &bank;
    return nullptr;
}

int kwxPresetManager::getFirstAvailableBankID()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    int iFirst = -1;
    for (const Bank& bank : m_banks)
        if (iFirst < 0 || bank.iBankID < iFirst)
            iFirst = bank.iBankID;
    return iFirst;
}

bool kwxPresetManager::checkBankID(int iBankID)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return findBank(iBankID) != nullptr;
}

int kwxPresetManager::getPresetsInBank(int iBankID)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    const Bank* pBank = findBank(iBankID);
    return pBank ? static_cast<int>(pBank->presetNames.size()) : 0;
}

wxString kwxPresetManager::getPresetName(int iBankID, int iPresetID)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    const Bank* pBank = findBank(iBankID);
    if (pBank == nullptr || iPresetID < 0 || iPresetID >= static_cast<int>(pBank->presetNames.size()))
        return "<EMPTY>";
    return pBank->presetNames[iPresetID];
}

void kwxPresetManager::standInAddBank(int iBankID, const wxString& name, const std::vector<wxString>& presetNames)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // Removing any bank with this ID first keeps IDs unique, so adding an existing ID replaces
    // that bank.
    m_banks.erase(std::remove_if(m_banks.begin(), m_banks.end(),
                                 [iBankID](const Bank& bank) { return bank.iBankID == iBankID; }),
                  m_banks.end());
    m_banks.push_back({iBankID, name, presetNames});
}

kwxPresetManager* createPresetManager(int iWritePermissionBankID)
{
    std::lock_guard<std::recursive_mutex> guard(managerLock());
    if (g_pManager != nullptr) {
        KWX_LOG(KWX_LOG_STATUS, "Returning existing manager");
    } else {
        KWX_LOG(KWX_LOG_STATUS, "Creating new manager");
        // Only the creating call's bank ID takes effect; later callers get the existing manager
        // with its first value.
        g_pManager = new kwxPresetManager(iWritePermissionBankID);
    }
    ++g_iUsers;
    return g_pManager;
}

void releasePresetManager(kwxPresetManager*)
{
    std::lock_guard<std::recursive_mutex> guard(managerLock());
    // A surplus release stops here, so the count cannot go negative and spoil the next creation.
    if (g_iUsers <= 0)
        return;
    if (--g_iUsers == 0) {
        KWX_LOG(KWX_LOG_STATUS, "Deleting preset manager");
        delete g_pManager;
        g_pManager = nullptr;
    }
}

int presetManagerUsers()
{
    std::lock_guard<std::recursive_mutex> guard(managerLock());
    return g_iUsers;
}
