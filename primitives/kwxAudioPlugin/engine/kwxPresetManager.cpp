/*
 * Keeps one counted bank view for the process: name, count and neighbour queries are answered from
 * lists in memory, while program data and bank images are read from the files at each call. A
 * rebuild walks the possible bank ids in rising order, checks each header and reads the record
 * heads. Edits go to a short-lived editor object and are followed by a full rebuild, whether they
 * succeeded or not. One recursive lock guards the instance pointer, the user count and the lists.
 */
#include "kwxPresetManager.h"

#include "kwxByteCursor/kwxByteCursor.h"
#include "kwxLog/kwxLog.h"
#include "kwxmmFileHandling/kwxFile.h"
#include "kwxmmFileHandling/kwxInstallation.h"
#include "kwxmmFileHandling/kwxUtf32Field.h"

#include <mutex>
#include <sys/stat.h>

namespace {

// The preset-manager lock: recursive, process-wide, there from static initialisation on.
std::recursive_mutex& managerLock()
{
    // Recursive because locked code calls locked code: createPresetManager holds it while the
    // constructor runs buildCache, and each edit holds it while it rebuilds. A plain mutex would
    // deadlock there. As a function-local static it also exists for a caller in another file's
    // static initialisation.
    static std::recursive_mutex lock;
    return lock;
}
// Calling managerLock here constructs the mutex during static initialisation even when nothing
// else has asked for it yet.
[[maybe_unused]] std::recursive_mutex& g_managerLockAtStart = managerLock();

// Both are read and written only under managerLock; the pointer is set exactly while the user
// count is above zero.
kwxPresetManager* g_pManager = nullptr;
int g_iUsers = 0;

const char* const kEmptySlotName = "<EMPTY>";

bool isRegularFile(const std::string& path)
{
    struct stat info{};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

wxString nameOf(const std::uint8_t* field, std::size_t bytes)
{
    return wxString::FromUTF8(stringFromUtf32BE(field, static_cast<int>(bytes)));
}

// Opens a bank file and reads its 1032-byte header (version at 0, id at 4, name at 8); false, with the
// "corrupt or outdated" line, when the header is short or not version 2.
bool openBank(kwxFile& file, const std::string& path, BankFileHeader& header)
{
    std::uint8_t bytes[kBankHeaderBytes] = {};
    // A file that did not open counts as 0 bytes read and so fails the length test below. The
    // zeroed buffer keeps the header fields defined after a short read.
    const int got = file.IsOpened() ? file.readChecked(bytes, static_cast<int>(kBankHeaderBytes)) : 0;
    kwxByteReader in(bytes, sizeof bytes);
    in.readInt32(header.iVersion);
    in.readInt32(header.iBankID);
    in.readBytes(header.name, sizeof header.name);
    if (got < static_cast<int>(kBankHeaderBytes) || header.iVersion != kBankFileVersion) {
        KWX_LOG(KWX_LOG_ERROR, "Bank %s corrupt or outdated", path.c_str());
        return false;
    }
    return true;
}

// The next 520-byte record head; false at the end of the records (fewer bytes left).
bool readHead(kwxFile& file, BankRecordHead& head)
{
    // A partial head is treated like a clean end of file: the walk stops without a log line.
    std::uint8_t bytes[kBankRecordHeadBytes] = {};
    if (file.readChecked(bytes, static_cast<int>(kBankRecordHeadBytes)) < static_cast<int>(kBankRecordHeadBytes))
        return false;
    return readRecordHead(bytes, sizeof bytes, head);
}

// Moves over a record's data; false for a negative size or a seek that does not land.
bool skipData(kwxFile& file, std::int32_t size)
{
    if (size < 0)
        return false;
    // The position is just behind the record head here. For the first record, whose head starts at
    // byte 1032, the data start at 1552; with a size of 100 the next head is expected at 1652.
    const wxFileOffset target = file.Tell() + static_cast<wxFileOffset>(size);
    return file.Seek(target) == target;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// The shared instance

kwxPresetManager* createPresetManager(int iWritePermissionBankID)
{
    std::lock_guard<std::recursive_mutex> guard(managerLock());
    if (g_pManager != nullptr) {
        KWX_LOG(KWX_LOG_STATUS, "Returning existing manager");
    } else {
        KWX_LOG(KWX_LOG_STATUS, "Creating new manager");
        g_pManager = new kwxPresetManager(iWritePermissionBankID);
    }
    // Counted for a new and for an existing instance alike, so each create call needs its own
    // release.
    ++g_iUsers;
    return g_pManager;
}

void releasePresetManager(kwxPresetManager*)
{
    std::lock_guard<std::recursive_mutex> guard(managerLock());
    // A release without a matching create is ignored, which keeps the count from going negative
    // and the instance from being deleted twice.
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

// ---------------------------------------------------------------------------------------------------------

kwxPresetManager::kwxPresetManager(int iWritePermissionBankID) : m_iWritePermissionBankID(iWritePermissionBankID)
{
    KWX_TRACE_SCOPE("kwxPresetManager::kwxPresetManager");
    KWX_LOG(KWX_LOG_STATUS, "Preset manager ctor");
    KWX_LOG(KWX_LOG_STATUS, "Write permission from Bank ID %d", m_iWritePermissionBankID);
    // The lists are filled before createPresetManager stores the pointer, so no caller gets an
    // instance with an empty, unbuilt cache.
    buildCache();
}

kwxPresetManager::~kwxPresetManager()
{
    KWX_LOG(KWX_LOG_STATUS, "Preset manager dtor");
    std::lock_guard<std::recursive_mutex> guard(managerLock());
    m_presetCache.clear();
    m_presetCacheNew.clear();
    m_bankCache.clear();
}

std::string kwxPresetManager::bankFilePath(int iBankID)
{
    return bankFilePathIn(kwxDataDir, iBankID);
}

void kwxPresetManager::buildCache()
{
    KWX_TRACE_SCOPE("kwxPresetManager::buildCache");
    std::lock_guard<std::recursive_mutex> guard(managerLock());
    // The program list is built aside and moved in at the end, while the bank list is refilled in
    // place. Readers see neither half done, because they take the same lock.
    m_presetCacheNew.clear();
    m_bankCache.clear();
    for (int id = 0; id <= kBankMaxID; ++id)
        buildCacheOneBank(id);
    m_presetCache = std::move(m_presetCacheNew);
    // A moved-from vector has no guaranteed content, so it is cleared to keep the rule that this
    // list is empty between rebuilds.
    m_presetCacheNew.clear();
}

// Reads the header and the record heads only; data are skipped by seeking. A record whose data run past
// the end of the file stays listed (no head can follow it); loading it fails later.
void kwxPresetManager::buildCacheOneBank(int iBankID)
{
    const std::string path = bankFilePath(iBankID);
    if (!isRegularFile(path)) {
        KWX_LOG(KWX_LOG_VERBOSE, "No bank numbered \"%d\"", iBankID);
        return;
    }
    kwxFile file(path, kwxFile::KIND_READ);
    BankFileHeader header{};
    if (!openBank(file, path, header))
        return;
    const wxString bankName = nameOf(header.name, sizeof header.name);
    // The bank is listed under the id from its file name; the id stored in the header is not
    // consulted. It is added before the records are read, so a bank with no programs or with
    // damaged records still appears.
    m_bankCache.push_back({bankName, iBankID});
    BankRecordHead head{};
    // The count is tested first, so no head is read after the 128th record and anything behind it
    // is ignored.
    for (int record = 0; record < kBankMaxPrograms && readHead(file, head); ++record) {
        if (!skipData(file, head.iDataSize)) {
            KWX_LOG(KWX_LOG_ERROR, "Bank %s may be corrupt", path.c_str());
            // Only this bank's walk ends; the records already listed stay and buildCache goes on
            // with the next id.
            return;
        }
        // The program number is taken as stored, without a range or duplicate check, and the
        // entries keep the order of the file.
        m_presetCacheNew.push_back({head.iPresetID, nameOf(head.name, sizeof head.name), iBankID, bankName});
    }
}

std::vector<BankCacheEntry> kwxPresetManager::getCachedBankNames()
{
    std::lock_guard<std::recursive_mutex> guard(managerLock());
    // Returned by value, so the caller can use the list after the lock is released and a later
    // rebuild cannot change it.
    return m_bankCache;
}

std::vector<PresetNameEntry> kwxPresetManager::getCachedPresetNames(int iBankID)
{
    std::lock_guard<std::recursive_mutex> guard(managerLock());
    std::vector<PresetNameEntry> names;
    for (const PresetCacheEntry& entry : m_presetCache)
        if (entry.iBankID == iBankID)
            names.push_back({entry.name, entry.iPresetID});
    return names;
}

wxString kwxPresetManager::getPresetName(int iBankID, int iPresetID)
{
    std::lock_guard<std::recursive_mutex> guard(managerLock());
    // With duplicate numbers the first one in file order wins, the same record that
    // getPresetContent loads.
    for (const PresetCacheEntry& entry : m_presetCache)
        if (entry.iBankID == iBankID && entry.iPresetID == iPresetID)
            return entry.name;
    return kEmptySlotName;
}

int kwxPresetManager::getPresetsInBank(int iBankID)
{
    std::lock_guard<std::recursive_mutex> guard(managerLock());
    // Counts records rather than distinct numbers, so a duplicate number counts twice.
    int count = 0;
    for (const PresetCacheEntry& entry : m_presetCache)
        if (entry.iBankID == iBankID)
            ++count;
    return count;
}

// The first stored number counting up from iPresetID + 1 to 127 (next) or down from iPresetID - 1 to 0, found
// as the nearest stored number on that side, so a number far outside 0..127 costs no count and cannot wrap.
int kwxPresetManager::getPresetIDNextPrev(int iBankID, int iPresetID, bool next)
{
    std::lock_guard<std::recursive_mutex> guard(managerLock());
    int found = iPresetID;
    bool bFound = false;
    for (const PresetNameEntry& entry : getCachedPresetNames(iBankID)) {
        const int number = entry.iPresetID;
        // With 3, 12 and 7 stored and 5 given, next skips 3, takes 12 and then replaces it by the
        // nearer 7; previous takes 3. The stored order does not matter. From 12, next finds
        // nothing and returns 12, so there is no wrap to the start.
        const bool bOnSide = next ? (number > iPresetID && number < kBankMaxPrograms)
                                  : (number < iPresetID && number >= 0);
        if (bOnSide && (!bFound || (next ? number < found : number > found))) {
            found = number;
            bFound = true;
        }
    }
    return found;
}

int kwxPresetManager::getFirstAvailableBankID()
{
    std::lock_guard<std::recursive_mutex> guard(managerLock());
    // The front is the lowest id because buildCache adds banks from 0 upwards.
    return m_bankCache.empty() ? -1 : m_bankCache.front().iBankID;
}

bool kwxPresetManager::checkBankID(int iBankID)
{
    std::lock_guard<std::recursive_mutex> guard(managerLock());
    if (iBankID < 0)
        return false;
    // An id is valid when its header could be read at the last rebuild; the file itself is not
    // looked at again.
    for (const BankCacheEntry& entry : m_bankCache)
        if (entry.iBankID == iBankID)
            return true;
    return false;
}

// The data size of the wanted record is checked against the bytes the file still holds before anything is
// allocated, so a damaged size costs a log line, not a huge allocation or a short read.
bool kwxPresetManager::getPresetContent(int iBankID, int iPresetID, std::vector<std::uint8_t>& data,
                                        BankRecordHead* head)
{
    KWX_TRACE_SCOPE("kwxPresetManager::getPresetContent");
    std::lock_guard<std::recursive_mutex> guard(managerLock());
    data.clear();
    const std::string path = bankFilePath(iBankID);
    // Tested before opening so that a bank that does not exist gives a verbose line and not the
    // "corrupt or outdated" error.
    if (!isRegularFile(path)) {
        KWX_LOG(KWX_LOG_VERBOSE, "No bank numbered \"%d\"", iBankID);
        return false;
    }
    kwxFile file(path, kwxFile::KIND_READ);
    BankFileHeader header{};
    if (!openBank(file, path, header))
        return false;
    const std::int64_t length = static_cast<std::int64_t>(file.Length());
    BankRecordHead record{};
    for (int n = 0; n < kBankMaxPrograms && readHead(file, record); ++n) {
        // Other programs are skipped by seeking. A negative size falls through to the corruption
        // test even when the number is not the wanted one, since the next head cannot be found
        // without it.
        if (record.iPresetID != iPresetID && record.iDataSize >= 0) {
            if (!skipData(file, record.iDataSize))
                break;
            continue;
        }
        // Bytes behind the head just read. In a 1700-byte file the first record's data start at
        // 1552, which leaves 148: a size of 148 is read, 149 is refused.
        const std::int64_t left = length - static_cast<std::int64_t>(file.Tell());
        if (record.iDataSize < 0 || record.iDataSize > left) {
            KWX_LOG(KWX_LOG_ERROR, "Bank %s may be corrupt", path.c_str());
            data.clear();
            break;
        }
        data.resize(static_cast<std::size_t>(record.iDataSize));
        if (!file.readExactly(data.data(), data.size())) {
            KWX_LOG(KWX_LOG_ERROR, "Bank %s may be corrupt", path.c_str());
            data.clear();
            break;
        }
        // The caller's head is written only once all the data are in, so a missing or damaged
        // record leaves it as it was.
        if (head != nullptr)
            *head = record;
        break;
    }
    // Emptiness is the sign of failure, so a record stored with size 0 is reported like a missing
    // one.
    return !data.empty();
}

bool kwxPresetManager::getBankContent(int iBankID, std::vector<std::uint8_t>& data)
{
    data.clear();
    // Needs no lock because it touches none of the cached lists. The header is not checked either,
    // so an outdated or damaged bank is also returned as it is.
    kwxFile file(bankFilePath(iBankID), kwxFile::KIND_READ);
    if (!file.IsOpened() || !file.readAll(data)) {
        data.clear();
        return false;
    }
    return !data.empty();
}

// ---------------------------------------------------------------------------------------------------------
// Bank edits

kwxBankEditor kwxPresetManager::editor() const
{
    // Made anew for each call, so it takes the data folder as it is at that moment. The permission
    // limit is const and can therefore be read before the lock is taken.
    return kwxBankEditor(kwxDataDir, m_iWritePermissionBankID);
}

// A factory bank is refused before the manager's lock is taken: its message box must not be shown under the
// process-wide lock, which the GUI thread may need while the box is up.
int kwxPresetManager::savePresetToBank(const std::string& bankName, int iBankID, const std::string& presetName,
                                       int iPresetID, const void* pData, int iSize)
{
    if (!editor().checkWritePermission(iBankID))
        return -1;
    std::lock_guard<std::recursive_mutex> guard(managerLock());
    const int result = editor().savePresetToBank(bankName, iBankID, presetName, iPresetID, pData, iSize);
    // Rebuilt under the same lock hold as the edit, so no other thread can query the old lists
    // once the edit is done and the lock is free.
    buildCache();
    return result;
}

bool kwxPresetManager::renameBank(int iBankID, const std::string& bankName)
{
    if (!editor().checkWritePermission(iBankID))
        return false;
    std::lock_guard<std::recursive_mutex> guard(managerLock());
    const bool bRenamed = editor().renameBank(iBankID, bankName);
    buildCache();
    return bRenamed;
}

int kwxPresetManager::deleteBank(int iBankID)
{
    // A refused bank returns -1, which callers cannot tell from the editor's own -1.
    if (!editor().checkWritePermission(iBankID))
        return -1;
    std::lock_guard<std::recursive_mutex> guard(managerLock());
    const int result = editor().deleteBank(iBankID);
    buildCache();
    return result;
}

int kwxPresetManager::newBank()
{
    // There is no bank id to test yet, so the lock is taken at once, unlike in the edits of an
    // existing bank.
    std::lock_guard<std::recursive_mutex> guard(managerLock());
    const int result = editor().newBank();
    buildCache();
    return result;
}

int kwxPresetManager::importBank(const std::string& path)
{
    std::lock_guard<std::recursive_mutex> guard(managerLock());
    // The result is kept across the rebuild, so by the time the caller gets it the lists already
    // reflect the folder after the import.
    const int result = editor().importBank(path);
    buildCache();
    return result;
}

bool kwxPresetManager::exportBank(int iBankID, const std::string& path)
{
    std::lock_guard<std::recursive_mutex> guard(managerLock());
    const bool bResult = editor().exportBank(iBankID, path);
    buildCache();
    return bResult;
}

bool kwxPresetManager::exportPresetsInBank(int iBankID, const std::string& prefix, const std::string& extension)
{
    std::lock_guard<std::recursive_mutex> guard(managerLock());
    const bool bResult = editor().exportPresetsInBank(iBankID, prefix, extension);
    buildCache();
    return bResult;
}

bool kwxPresetManager::exportPreset(int iBankID, int iPresetID, const std::string& path)
{
    std::lock_guard<std::recursive_mutex> guard(managerLock());
    const bool bResult = editor().exportPreset(iBankID, iPresetID, path);
    buildCache();
    return bResult;
}
