// STAND-IN for the shared bank-file manager (the bank files issue replaces this file pair): one instance per
// process, created on first use and released by reference count under a process-wide lock; banks live in memory.
// Called by the engines' constructors, destructors and program operations, on any thread.
#pragma once

#include <wx/string.h>

#include <mutex>
#include <vector>

class kwxPresetManager {
public:
    explicit kwxPresetManager(int iWritePermissionBankID);
    virtual ~kwxPresetManager();

    // Queries, answered from the in-memory banks.
    int getFirstAvailableBankID();
    bool checkBankID(int iBankID);
    int getPresetsInBank(int iBankID);
    wxString getPresetName(int iBankID, int iPresetID);

    // Stand-in only: lets tests and the start-up path have a bank to select.
    void standInAddBank(int iBankID, const wxString& name, const std::vector<wxString>& presetNames);

private:
    struct Bank {
        int iBankID;
        wxString name;
        std::vector<wxString> presetNames;
    };
    const Bank* findBank(int iBankID) const;

    std::recursive_mutex m_lock;
    int m_iWritePermissionBankID;
    std::vector<Bank> m_banks;
};

// The process-wide instance: the first call creates it, every call counts one more user.
kwxPresetManager* createPresetManager(int iWritePermissionBankID);
// Gives back one user; the last release deletes the instance. The argument is not used.
void releasePresetManager(kwxPresetManager* pManager);
// Number of users of the process-wide instance (0 when none exists).
int presetManagerUsers();
