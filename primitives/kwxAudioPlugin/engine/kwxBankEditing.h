// Bank files held in memory and the editing operations on the banks folder: save, replace and remove a
// program, new, delete, import and export banks, export programs. The preset manager calls them under its
// process-wide lock, on the GUI thread or a host thread; every rewrite replaces the file through a temporary.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr std::int32_t kBankFileVersion = 2;
constexpr std::int32_t kProgramFileVersion = 1;
constexpr int kBankMaxPrograms = 128;
constexpr int kBankMaxID = 255;
constexpr std::size_t kBankHeaderBytes = 1032;
constexpr std::size_t kBankNameFieldBytes = 1024;
constexpr int kBankNameWrittenBytes = 512; // writers fill only the first half of the bank-name field
constexpr std::size_t kBankRecordHeadBytes = 520;
constexpr std::size_t kBankProgramNameBytes = 512;

// The bank file header: 0 version (2), 4 bank id, 8 bank name (1024 bytes UTF-32BE).
struct BankFileHeader {
    std::int32_t iVersion;
    std::int32_t iBankID;
    std::uint8_t name[kBankNameFieldBytes];
};
// A program record head (also an exported program file's head, whose first field is then 1):
// 0 program number, 4 name (512 bytes UTF-32BE), 516 data size; the data follow.
struct BankRecordHead {
    std::int32_t iPresetID;
    std::uint8_t name[kBankProgramNameBytes];
    std::int32_t iDataSize;
};
static_assert(sizeof(BankFileHeader) == kBankHeaderBytes, "bank header is 1032 bytes");
static_assert(sizeof(BankRecordHead) == kBankRecordHeadBytes, "record head is 520 bytes");

// One record in memory: its head and exactly head.iDataSize bytes of data.
struct BankRecord {
    BankRecordHead head;
    std::vector<std::uint8_t> data;
};
using kwxBankRecords = std::vector<BankRecord>;

// "<dataDir>/banks/<id>.bank".
std::string bankFilePathIn(const std::string& dataDir, int iBankID);
// Header (zero-filled, then read) and, when records is not null, up to 128 records. False when the file is
// missing, shorter than its header or not version 2. A record whose data size is negative or larger than the
// bytes left ends the records ("may be corrupt"); the records before it are kept.
bool readBankFile(const std::string& path, BankFileHeader* header, kwxBankRecords* records);
// Writes header and records to a temporary file beside path and renames it over path; false (the old file
// left as it was) when any write, the close or the rename fails.
bool writeBankFile(const std::string& path, const BankFileHeader& header, const kwxBankRecords* records);
// The bytes of a bank file image or of one program record head.
std::vector<std::uint8_t> bankFileBytes(const BankFileHeader& header, const kwxBankRecords* records);
void appendRecordHead(std::vector<std::uint8_t>& bytes, const BankRecordHead& head);
// The head of an exported program file from its first 520 bytes (false when fewer).
bool readRecordHead(const void* pBytes, std::size_t size, BankRecordHead& head);

// How bank files and exported program files are replaced; tests swap it to simulate a full or read-only folder.
using kwxBankFileReplacer = bool (*)(const std::string& path, const void* pBytes, std::size_t length);
void setBankFileReplacer(kwxBankFileReplacer replacer); // null: the checked temporary-file replacement

// Program names made safe for a file name: path separators, the drive colon and characters file systems
// reject become '_'.
std::string programFileNameSafe(const std::string& name);

class kwxBankEditor {
public:
    kwxBankEditor(std::string dataDir, int iWritePermissionBankID);

    // The factory-bank message box and false for a bank id below the write permission.
    bool checkWritePermission(int iBankID) const;
    // The same test without the box, for callers that show it themselves once their locks are released.
    bool isWritable(int iBankID) const { return iBankID >= m_iWritePermissionBankID; }
    // The program number used, or -1 (factory bank, unreadable bank, no free number, failed write).
    // A negative iPresetID takes the lowest free number; null data removes the program.
    int savePresetToBank(const std::string& bankName, int iBankID, const std::string& presetName, int iPresetID,
                         const void* pData, int iSize);
    // Gives the bank a new name and leaves its programs as they are; false for a factory bank, a bank that
    // cannot be read and a failed write (the old file kept). An empty name changes nothing.
    bool renameBank(int iBankID, const std::string& bankName);
    // The bank callers should select next, or -1.
    int deleteBank(int iBankID);
    int newBank();
    int importBank(const std::string& path);
    bool exportBank(int iBankID, const std::string& path);
    // Every program as "<prefix><nn>_<name>.<extension>"; true.
    bool exportPresetsInBank(int iBankID, const std::string& prefix, const std::string& extension);
    bool exportPreset(int iBankID, int iPresetID, const std::string& path);

    std::string bankFilePath(int iBankID) const { return bankFilePathIn(m_dataDir, iBankID); }
    int writePermissionBankID() const { return m_iWritePermissionBankID; }

private:
    int lowestFreeBankID() const;
    bool bankFileExists(int iBankID) const;

    std::string m_dataDir;
    int m_iWritePermissionBankID;
};
