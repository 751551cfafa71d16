// Bank files in memory and the bank editing operations.
#include "kwxBankEditing.h"

#include "kwxByteCursor/kwxByteCursor.h"
#include "kwxLog/kwxLog.h"
#include "kwxMessage/kwxMessage.h"
#include "kwxmmFileHandling/kwxFile.h"
#include "kwxmmFileHandling/kwxUtf32Field.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

// Keeps banks of programs as files, each read whole into a header and a list of records, changed
// in memory and written back whole; no edit patches a file in place. An editing call checks the
// bank number, reads with readBankFile, changes the header or the records, then passes through
// bankFileBytes and replaceFile to disk. Saving, renaming and deleting ask checkWritePermission
// before they touch a file, while exports skip it. The one state shared by all editors is the
// replacer pointer, and nothing here takes a lock.
constexpr long kStyleOkError = 0x204;
const char* const kFactoryBankText = "The bank you tried to save to is a factory bank,\nand cannot be overwritten.\n"
                                     "Please save to a bank you have created yourself.";
const char* const kEmptyBankName = "Empty bank";

// Shared by the whole process and read without a lock, so it must not change while another thread
// writes a bank. Null selects kwxFile::replaceContents.
kwxBankFileReplacer g_replacer = nullptr;

bool replaceFile(const std::string& path, const void* pBytes, std::size_t length)
{
    if (g_replacer != nullptr)
        return g_replacer(path, pBytes, length);
    return kwxFile::replaceContents(path, pBytes, length);
}

// The error_code overload keeps a failed lookup from throwing. A folder, a missing file and the
// empty path that bankFilePathIn gives without a data folder all count as absent.
bool fileExists(const std::string& path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

// The order of the reads is the file layout and must match the writes in bankFileBytes. Failure is
// tested once, after the last field.
bool readHeader(kwxByteReader& in, BankFileHeader& header)
{
    in.readInt32(header.iVersion);
    in.readInt32(header.iBankID);
    in.readBytes(header.name, sizeof header.name);
    return !in.failed();
}

// Stops at the program limit, or when fewer bytes remain than a record head needs. A bad size ends
// the loop but keeps the records read before it, and readBankFile still reports success.
void readRecords(kwxByteReader& in, const std::string& path, kwxBankRecords& records)
{
    records.clear();
    while (records.size() < static_cast<std::size_t>(kBankMaxPrograms) && in.remaining() >= kBankRecordHeadBytes) {
        BankRecord record{};
        in.readInt32(record.head.iPresetID);
        in.readBytes(record.head.name, sizeof record.head.name);
        in.readInt32(record.head.iDataSize);
        // Tested before the resize, so that a damaged size cannot request a huge block: a head
        // that claims 500 bytes with 300 remaining ends the reading here.
        if (record.head.iDataSize < 0 || static_cast<std::size_t>(record.head.iDataSize) > in.remaining()) {
            KWX_LOG(KWX_LOG_ERROR, "Bank %s may be corrupt", path.c_str());
            return;
        }
        record.data.resize(static_cast<std::size_t>(record.head.iDataSize));
        in.readBytes(record.data.data(), record.data.size());
        records.push_back(std::move(record));
    }
}

BankFileHeader newBankHeader(int iBankID)
{
    BankFileHeader header{};
    header.iVersion = kBankFileVersion;
    header.iBankID = iBankID;
    stringToUtf32BE(kEmptyBankName, header.name, kBankNameWrittenBytes);
    return header;
}

// Fills gaps before it extends the bank: with programs 0, 1 and 3 stored the result is 2. Returns
// -1 when every number is taken.
int lowestFreeProgramNumber(const kwxBankRecords& records)
{
    for (int n = 0; n < kBankMaxPrograms; ++n) {
        const bool bTaken = std::any_of(records.begin(), records.end(),
                                        [n](const BankRecord& r) { return r.head.iPresetID == n; });
        if (!bTaken)
            return n;
    }
    return -1;
}

// Replaces the program with this number, appends it when there is none, or erases it when pData is
// null. The list is left unsorted; savePresetToBank sorts it afterwards.
void storeProgram(kwxBankRecords& records, int iPresetID, const std::string& presetName, const void* pData,
                  int iSize)
{
    const auto it = std::find_if(records.begin(), records.end(),
                                 [iPresetID](const BankRecord& r) { return r.head.iPresetID == iPresetID; });
    if (pData == nullptr) {
        if (it != records.end())
            records.erase(it);
        return;
    }
    BankRecord fresh{};
    // Both cases fill the same reference. The list must not grow until the last write through it,
    // since growth could move the record it refers to.
    BankRecord& record = it != records.end() ? *it : fresh;
    record.head.iPresetID = iPresetID;
    stringToUtf32BE(presetName, record.head.name, static_cast<int>(kBankProgramNameBytes));
    // A zero or negative size with a non-null pData stores a program without data, which
    // exportPreset later refuses.
    const std::size_t size = iSize > 0 ? static_cast<std::size_t>(iSize) : 0;
    record.head.iDataSize = static_cast<std::int32_t>(size);
    const auto* p = static_cast<const std::uint8_t*>(pData);
    record.data.assign(p, p + size);
    if (it == records.end())
        records.push_back(std::move(fresh));
}

} // namespace

std::string bankFilePathIn(const std::string& dataDir, int iBankID)
{
    // No data folder, no bank: never a file at the file-system root.
    if (dataDir.empty())
        return {};
    return dataDir + "/banks/" + std::to_string(iBankID) + ".bank";
}

// Either output may be null when the caller does not need it. Both stay untouched when the file is
// missing, unreadable, too short for a header or of another version.
bool readBankFile(const std::string& path, BankFileHeader* header, kwxBankRecords* records)
{
    if (!fileExists(path)) {
        KWX_LOG(KWX_LOG_VERBOSE, "No bank called \"%s\"", path.c_str());
        return false;
    }
    std::vector<std::uint8_t> bytes;
    kwxFile file(path, kwxFile::KIND_READ);
    if (!file.IsOpened() || !file.readAll(bytes)) {
        KWX_LOG(KWX_LOG_ERROR, "Bank %s corrupt or outdated", path.c_str());
        return false;
    }
    BankFileHeader read{};
    kwxByteReader in(bytes.data(), bytes.size());
    if (!readHeader(in, read) || read.iVersion != kBankFileVersion) {
        KWX_LOG(KWX_LOG_ERROR, "Bank %s corrupt or outdated", path.c_str());
        return false;
    }
    if (header != nullptr)
        *header = read;
    if (records != nullptr)
        readRecords(in, path, *records);
    return true;
}

void appendRecordHead(std::vector<std::uint8_t>& bytes, const BankRecordHead& head)
{
    // The old length is taken before the resize and the write pointer after it, because the resize
    // may move the storage.
    const std::size_t at = bytes.size();
    bytes.resize(at + kBankRecordHeadBytes);
    kwxByteWriter out(bytes.data() + at, kBankRecordHeadBytes);
    out.writeInt32(head.iPresetID);
    out.writeBytes(head.name, sizeof head.name);
    out.writeInt32(head.iDataSize);
}

// Reads the layout that appendRecordHead writes. The head is assigned only after a complete read,
// and its data size is not compared with anything, so that is up to the caller.
bool readRecordHead(const void* pBytes, std::size_t size, BankRecordHead& head)
{
    kwxByteReader in(pBytes, size);
    BankRecordHead read{};
    in.readInt32(read.iPresetID);
    in.readBytes(read.name, sizeof read.name);
    in.readInt32(read.iDataSize);
    if (in.failed())
        return false;
    head = read;
    return true;
}

// Null records give a header alone, which is the form of an empty bank.
std::vector<std::uint8_t> bankFileBytes(const BankFileHeader& header, const kwxBankRecords* records)
{
    std::vector<std::uint8_t> bytes(kBankHeaderBytes);
    kwxByteWriter out(bytes.data(), bytes.size());
    out.writeInt32(header.iVersion);
    out.writeInt32(header.iBankID);
    out.writeBytes(header.name, sizeof header.name);
    if (records != nullptr) {
        for (const BankRecord& record : *records) {
            BankRecordHead head = record.head;
            // The size comes from the data actually held, because a stale value in the head would
            // shift every following record when the file is read back.
            head.iDataSize = static_cast<std::int32_t>(record.data.size());
            appendRecordHead(bytes, head);
            bytes.insert(bytes.end(), record.data.begin(), record.data.end());
        }
    }
    return bytes;
}

bool writeBankFile(const std::string& path, const BankFileHeader& header, const kwxBankRecords* records)
{
    const std::vector<std::uint8_t> bytes = bankFileBytes(header, records);
    if (!replaceFile(path, bytes.data(), bytes.size())) {
        KWX_LOG(KWX_LOG_ERROR, "Could not write bank %s; the old bank is kept", path.c_str());
        return false;
    }
    return true;
}

// Passing null returns to the default writer. A replacer should leave the old file intact when it
// fails, as the log text in writeBankFile tells the user.
void setBankFileReplacer(kwxBankFileReplacer replacer)
{
    g_replacer = replacer;
}

// Works byte by byte and keeps the length: "A/B: lead" becomes "A_B_ lead".
std::string programFileNameSafe(const std::string& name)
{
    std::string safe = name;
    for (char& c : safe) {
        // Without the unsigned cast, UTF-8 bytes from 0x80 up would be negative where char is
        // signed, and would be replaced as control characters.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || std::strchr("/\\:*?\"<>|", c) != nullptr)
            c = '_';
    }
    // These two names denote folders, so they become "_" and "__".
    if (safe == "." || safe == "..")
        safe.assign(safe.size(), '_');
    return safe;
}

kwxBankEditor::kwxBankEditor(std::string dataDir, int iWritePermissionBankID)
    : m_dataDir(std::move(dataDir)), m_iWritePermissionBankID(iWritePermissionBankID)
{
}

// Shows the message itself, so callers just return their failure value.
bool kwxBankEditor::checkWritePermission(int iBankID) const
{
    if (isWritable(iBankID))
        return true;
    kwxMessage(kStyleOkError, "%s", kFactoryBankText);
    return false;
}

// Returns the number the program was stored under, or -1 on failure. A negative iPresetID asks for
// the lowest free number, an empty bankName keeps the present name, and a null pData removes the
// program.
int kwxBankEditor::savePresetToBank(const std::string& bankName, int iBankID, const std::string& presetName,
                                    int iPresetID, const void* pData, int iSize)
{
    if (!checkWritePermission(iBankID))
        return -1;
    if (iPresetID >= kBankMaxPrograms) {
        KWX_LOG(KWX_LOG_ERROR, "Program number %d is outside the bank", iPresetID);
        return -1;
    }
    const std::string path = bankFilePath(iBankID);
    BankFileHeader header{};
    kwxBankRecords records;
    // Saving does not create a bank: the file must already exist, for example from newBank.
    if (!readBankFile(path, &header, &records))
        return -1;
    if (!bankName.empty()) {
        // Cleared first so that a shorter name leaves no characters of the old one behind.
        std::memset(header.name, 0, kBankNameWrittenBytes);
        stringToUtf32BE(bankName, header.name, kBankNameWrittenBytes);
    }
    if (iPresetID < 0) {
        iPresetID = lowestFreeProgramNumber(records);
        if (iPresetID < 0)
            return -1;
    }
    storeProgram(records, iPresetID, presetName, pData, iSize);
    // Keeps the file in program order: 2 added to 0, 1, 3 is appended last and moves to third
    // place here.
    std::stable_sort(records.begin(), records.end(),
                     [](const BankRecord& a, const BankRecord& b) { return a.head.iPresetID < b.head.iPresetID; });
    if (!writeBankFile(path, header, &records))
        return -1;
    return iPresetID;
}

bool kwxBankEditor::renameBank(int iBankID, const std::string& bankName)
{
    if (!checkWritePermission(iBankID))
        return false;
    // An empty name means no change and counts as success, without reading the file.
    if (bankName.empty())
        return true;
    const std::string path = bankFilePath(iBankID);
    BankFileHeader header{};
    kwxBankRecords records;
    if (!readBankFile(path, &header, &records))
        return false;
    std::memset(header.name, 0, kBankNameWrittenBytes);
    stringToUtf32BE(bankName, header.name, kBankNameWrittenBytes);
    return writeBankFile(path, header, &records);
}

bool kwxBankEditor::bankFileExists(int iBankID) const
{
    return fileExists(bankFilePath(iBankID));
}

// Starts at the write-permission number, so new and imported banks never get a lower one. Returns
// -1 when all numbers up to and including kBankMaxID are in use.
int kwxBankEditor::lowestFreeBankID() const
{
    for (int id = std::max(m_iWritePermissionBankID, 0); id <= kBankMaxID; ++id) {
        if (!bankFileExists(id))
            return id;
    }
    return -1;
}

// Returns the bank to select next, or -1 on failure. The list is ascending, so with banks 0, 3 and
// 5, deleting 3 returns 0 and deleting 0 returns 3. Banks without write permission count too, so
// the emptying branch runs only when no other bank file exists at all.
int kwxBankEditor::deleteBank(int iBankID)
{
    if (!checkWritePermission(iBankID))
        return -1;
    std::vector<int> existing;
    for (int id = 0; id <= kBankMaxID; ++id) {
        if (bankFileExists(id))
            existing.push_back(id);
    }
    if (existing.size() == 1 && existing.front() == iBankID) {
        // The last bank is kept, emptied, so that there is always a bank to save into.
        BankFileHeader header{};
        // A damaged last bank can still be emptied, because a fresh header takes the place of the
        // unreadable one.
        if (!readBankFile(bankFilePath(iBankID), &header, nullptr))
            header = newBankHeader(iBankID);
        std::memset(header.name, 0, kBankNameWrittenBytes);
        stringToUtf32BE(kEmptyBankName, header.name, kBankNameWrittenBytes);
        if (!writeBankFile(bankFilePath(iBankID), header, nullptr))
            return -1;
        return iBankID;
    }
    const auto it = std::find(existing.begin(), existing.end(), iBankID);
    if (it != existing.end()) {
        std::error_code error;
        if (!std::filesystem::remove(bankFilePath(iBankID), error)) {
            KWX_LOG(KWX_LOG_ERROR, "Could not delete bank %s: %s", bankFilePath(iBankID).c_str(),
                    error.message().c_str());
            return -1;
        }
        existing.erase(it);
    }
    return existing.empty() ? -1 : existing.front();
}

int kwxBankEditor::newBank()
{
    const int id = lowestFreeBankID();
    if (id < 0)
        return -1;
    if (!writeBankFile(bankFilePath(id), newBankHeader(id), nullptr))
        return -1;
    return id;
}

int kwxBankEditor::importBank(const std::string& path)
{
    const int id = lowestFreeBankID();
    if (id < 0)
        return -1;
    BankFileHeader header{};
    kwxBankRecords records;
    if (!readBankFile(path, &header, &records))
        return -1;
    // The source file carries its own bank number. It is replaced so that the header agrees with
    // the new file name.
    header.iBankID = id;
    if (!writeBankFile(bankFilePath(id), header, &records))
        return -1;
    return id;
}

// Copies the bytes without parsing them, and overwrites an existing target.
bool kwxBankEditor::exportBank(int iBankID, const std::string& path)
{
    std::error_code error;
    std::filesystem::copy_file(bankFilePath(iBankID), path, std::filesystem::copy_options::overwrite_existing, error);
    if (error) {
        KWX_LOG(KWX_LOG_ERROR, "Could not export bank %d to %s: %s", iBankID, path.c_str(), error.message().c_str());
        return false;
    }
    return true;
}

// A bank that cannot be read and a program that cannot be exported do not change the result, and
// one failed program does not stop the others.
bool kwxBankEditor::exportPresetsInBank(int iBankID, const std::string& prefix, const std::string& extension)
{
    kwxBankRecords records;
    if (!readBankFile(bankFilePath(iBankID), nullptr, &records))
        return true;
    for (const BankRecord& record : records) {
        char number[16];
        // Pads to at least two digits: program 7 named "Lead" gives the prefix followed by
        // "07_Lead" and the extension, while 123 keeps its three digits.
        std::snprintf(number, sizeof number, "%02d", record.head.iPresetID);
        const std::string name = stringFromUtf32BE(record.head.name, static_cast<int>(kBankProgramNameBytes));
        exportPreset(iBankID, record.head.iPresetID,
                     prefix + number + "_" + programFileNameSafe(name) + "." + extension);
    }
    return true;
}

bool kwxBankEditor::exportPreset(int iBankID, int iPresetID, const std::string& path)
{
    kwxBankRecords records;
    if (!readBankFile(bankFilePath(iBankID), nullptr, &records))
        return false;
    const auto it = std::find_if(records.begin(), records.end(),
                                 [iPresetID](const BankRecord& r) { return r.head.iPresetID == iPresetID; });
    // A program without data is treated like a missing one, and no file is written.
    if (it == records.end() || it->data.empty())
        return false;
    BankRecordHead head = it->head;
    // A program file uses the record layout, but its first field holds the format version, so the
    // program's number is not kept in the file.
    head.iPresetID = kProgramFileVersion;
    head.iDataSize = static_cast<std::int32_t>(it->data.size());
    std::vector<std::uint8_t> bytes;
    appendRecordHead(bytes, head);
    bytes.insert(bytes.end(), it->data.begin(), it->data.end());
    // Through a temporary file, so that a failed export leaves a file of that name as it was.
    if (!replaceFile(path, bytes.data(), bytes.size())) {
        KWX_LOG(KWX_LOG_ERROR, "Could not export program %d to %s", iPresetID, path.c_str());
        return false;
    }
    return true;
}
