// The standalone program's store of named integer and text settings and its file "/preferences.dat".
// Held by the application for the whole run; called on the GUI thread, every operation locked all the same.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// One setting: a zero-filled block, byte for byte as it stands in the file. Integers are 32-bit
// little-endian, texts UTF-32 big-endian fields.
//   0 size (1692 integer record, 3728 text record)   4 name [256]    260 auxText1 [256]   516 auxText2 [1024]
//   1540 auxInt   1544 type (1 integer, 7 text)   1548 storage (6: memory only)   1552 auxText3 [128]
//   integer record: 1680 value  1684 minimum  1688 maximum      text record: 1680 text [2048]
class kwxPrefRecord {
public:
    enum : std::int32_t {
        INT_RECORD_BYTES = 1692,
        TEXT_RECORD_BYTES = 3728,
        TYPE_INT = 1,
        TYPE_TEXT = 7,
        STORAGE_FILE = 1,
        STORAGE_MEMORY_ONLY = 6,
    };
    enum : int {
        OFFSET_SIZE = 0,
        OFFSET_NAME = 4,
        NAME_BYTES = 256,
        OFFSET_AUX_TEXT1 = 260,
        AUX_TEXT1_BYTES = 256,
        OFFSET_AUX_TEXT2 = 516,
        AUX_TEXT2_BYTES = 1024,
        OFFSET_AUX_INT = 1540,
        OFFSET_TYPE = 1544,
        OFFSET_STORAGE = 1548,
        OFFSET_AUX_TEXT3 = 1552,
        AUX_TEXT3_BYTES = 128,
        OFFSET_VALUE = 1680,
        OFFSET_MINIMUM = 1684,
        OFFSET_MAXIMUM = 1688,
        OFFSET_TEXT = 1680,
        TEXT_BYTES = 2048,
    };

    // A zero-filled record of the type's size with its size and type set.
    explicit kwxPrefRecord(std::int32_t type);
    // A record read from a file: null unless its size and type are a valid pair and it holds size bytes.
    static std::unique_ptr<kwxPrefRecord> fromBytes(const std::uint8_t* bytes, std::size_t size);

    std::int32_t getInt(int offset) const;
    void setInt(int offset, std::int32_t value);
    std::string getText(int offset, int bytes) const;
    void setText(int offset, int bytes, const std::string& text);

    std::int32_t type() const { return getInt(OFFSET_TYPE); }
    std::int32_t storage() const { return getInt(OFFSET_STORAGE); }
    std::string name() const { return getText(OFFSET_NAME, NAME_BYTES); }
    const std::vector<std::uint8_t>& bytes() const { return m_bytes; }

private:
    kwxPrefRecord() = default;
    std::vector<std::uint8_t> m_bytes;
};

class kwxPref {
public:
    // With a file name the file is loaded at once.
    explicit kwxPref(const std::string& fileName = "");
    // With a file name the file is saved once more.
    virtual ~kwxPref();

    void setFileName(const std::string& path);
    std::string getFileName();
    // Reads the file; false when there is none or it cannot be opened. A file of another magic or version
    // leaves the settings in memory as they were (true). Records are taken up to the first invalid one.
    bool load();
    // Writes the file through a temporary file that replaces it only when every write succeeded; false, the
    // file kept, when it exists but could not be read.
    bool save();

    int getInt(const std::string& name, int defaultValue);
    bool setInt(const std::string& name, int value);
    bool addIntEntry(const std::string& name, const std::string& auxText1, const std::string& auxText2, int value,
                     int auxInt, int minimum, int maximum, int storage, const std::string& auxText3);
    std::string getText(const std::string& name, const std::string& defaultValue);
    bool setText(const std::string& name, const std::string& text);
    bool addTextEntry(const std::string& name, const std::string& auxText1, const std::string& auxText2,
                      const std::string& text, int auxInt, int storage, const std::string& auxText3);

    std::size_t getEntryCount();

    kwxPref(const kwxPref&) = delete;
    kwxPref& operator=(const kwxPref&) = delete;

private:
    // Callers hold m_lock. type 0 takes any type.
    kwxPrefRecord* findEntry(const std::string& name, std::int32_t type);
    static std::int32_t clampedValue(const kwxPrefRecord& record);
    bool readRecords(const std::vector<std::uint8_t>& file);

    std::string m_sFileName;
    // The named file exists but the last load could not read it: it is not replaced until a load reads it
    // or another name is set.
    bool m_bUnread = false;
    std::vector<std::unique_ptr<kwxPrefRecord>> m_entries;
    std::recursive_mutex m_lock;
};
