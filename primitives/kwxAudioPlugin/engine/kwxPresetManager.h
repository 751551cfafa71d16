// The process's one view of the bank files in the data folder's "banks": a cache of bank and program names,
// program data and whole bank images read from the files, and the bank edits, each followed by a rebuild.
// Shared by every engine of the process; any thread; every operation but the path and bank image is locked.
#pragma once

#include "kwxBankEditing.h"

#include <wx/string.h>

#include <cstdint>
#include <string>
#include <vector>

struct PresetCacheEntry {
    std::int32_t iPresetID;
    wxString name;
    std::int32_t iBankID;
    wxString bankName;
};

struct BankCacheEntry {
    wxString name;
    std::int32_t iBankID;
};

struct PresetNameEntry {
    wxString name;
    std::int32_t iPresetID;
};

class kwxPresetManager {
public:
    // Only createPresetManager constructs and releasePresetManager deletes the instance.
    explicit kwxPresetManager(int iWritePermissionBankID);
    virtual ~kwxPresetManager();

    // "<data folder>/banks/<id>.bank".
    static std::string bankFilePath(int iBankID);

    // Rebuilds the bank and program lists from the bank files 0..255; the live list is replaced whole.
    void buildCache();

    std::vector<BankCacheEntry> getCachedBankNames();
    std::vector<PresetNameEntry> getCachedPresetNames(int iBankID);
    // The program's name; "<EMPTY>" for a free number or an unknown bank.
    wxString getPresetName(int iBankID, int iPresetID);
    int getPresetsInBank(int iBankID);
    // The nearest stored program number above (next) or below; iPresetID itself when there is none.
    int getPresetIDNextPrev(int iBankID, int iPresetID, bool next);
    // The lowest valid bank id, -1 when there is none.
    int getFirstAvailableBankID();
    bool checkBankID(int iBankID);
    int getWritePermissionBankID() const { return m_iWritePermissionBankID; }

    // The data of the first record of that number (and its 520-byte head when asked); false when the bank
    // or the record is missing, the data are empty or the file breaks off inside them.
    bool getPresetContent(int iBankID, int iPresetID, std::vector<std::uint8_t>& data, BankRecordHead* head);
    // The bank file's bytes unchanged; false and empty when it cannot be read. Takes no lock.
    bool getBankContent(int iBankID, std::vector<std::uint8_t>& data);

    // The bank edits (see kwxBankEditor), each under the lock and followed by a rebuild of the cache.
    int savePresetToBank(const std::string& bankName, int iBankID, const std::string& presetName, int iPresetID,
                         const void* pData, int iSize);
    bool renameBank(int iBankID, const std::string& bankName);
    int deleteBank(int iBankID);
    int newBank();
    int importBank(const std::string& path);
    bool exportBank(int iBankID, const std::string& path);
    bool exportPresetsInBank(int iBankID, const std::string& prefix, const std::string& extension);
    bool exportPreset(int iBankID, int iPresetID, const std::string& path);

    kwxPresetManager(const kwxPresetManager&) = delete;
    kwxPresetManager& operator=(const kwxPresetManager&) = delete;

private:
    void buildCacheOneBank(int iBankID);
    kwxBankEditor editor() const;

    std::vector<PresetCacheEntry> m_presetCache;
    std::vector<PresetCacheEntry> m_presetCacheNew; // filled by a rebuild, empty otherwise
    const int m_iWritePermissionBankID;
    std::vector<BankCacheEntry> m_bankCache;
};

// The process-wide instance: the first call creates it (later arguments are ignored), every call counts one
// more user.
kwxPresetManager* createPresetManager(int iWritePermissionBankID);
// Gives back one user; the last release deletes the instance. The argument is not used.
void releasePresetManager(kwxPresetManager* pManager);
// Number of users of the process-wide instance (0 when none exists).
int presetManagerUsers();
