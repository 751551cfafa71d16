/*
 * Keeps named integer and text settings in memory as fixed-size byte blocks and moves them to and
 * from one binary file. A block is edited in place at fixed offsets, so saving means writing a
 * header and then the raw blocks, and loading means cutting the file back into blocks after
 * checking each one. Settings are found by a linear search over name and type, and the setters
 * create a record when that search finds none. Public kwxPref methods take one recursive lock,
 * because several of them call one another while holding it.
 */
#include "kwxPref.h"

#include "kwxByteCursor/kwxByteCursor.h"
#include "kwxLog/kwxLog.h"
#include "kwxmmFileHandling/kwxFile.h"
#include "kwxmmFileHandling/kwxUtf32Field.h"

#include <climits>
#include <cstring>
#include <sys/stat.h>

namespace {

// The offsets are written out by hand, so these checks tie them to the record sizes: 1552 + 128 =
// 1680, 1688 + 4 = 1692 and 1680 + 2048 = 3728. Widening auxText3 or the text field alone stops
// the build here.
static_assert(kwxPrefRecord::OFFSET_AUX_TEXT3 + kwxPrefRecord::AUX_TEXT3_BYTES == kwxPrefRecord::OFFSET_VALUE);
static_assert(kwxPrefRecord::OFFSET_MAXIMUM + 4 == kwxPrefRecord::INT_RECORD_BYTES);
static_assert(kwxPrefRecord::OFFSET_TEXT + kwxPrefRecord::TEXT_BYTES == kwxPrefRecord::TEXT_RECORD_BYTES);

// File header: the magic "kvzpref" with its zero byte, then the version as a 32-bit integer.
const char kMagic[8] = "kvzpref";
constexpr std::int32_t kVersion = 6;
// Eight bytes of magic, counting its zero byte, and four of version; the first record therefore
// starts at byte 12.
constexpr std::size_t kHeaderBytes = 12;
// A preferences file holds a handful of records; anything larger is not read.
constexpr std::uint64_t kMaxFileBytes = 16u << 20;

// Any type other than TYPE_TEXT gets the integer size, so a matching size alone does not prove a
// known type.
std::int32_t recordBytesOf(std::int32_t type)
{
    return type == kwxPrefRecord::TYPE_TEXT ? kwxPrefRecord::TEXT_RECORD_BYTES : kwxPrefRecord::INT_RECORD_BYTES;
}

bool fileExists(const std::string& path)
{
    struct stat info{};
    return ::stat(path.c_str(), &info) == 0;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------

kwxPrefRecord::kwxPrefRecord(std::int32_t type) : m_bytes(static_cast<std::size_t>(recordBytesOf(type)), 0)
{
    // The block already has its final length here, which setInt needs: it ignores a write that
    // does not fit in m_bytes.
    setInt(OFFSET_SIZE, recordBytesOf(type));
    setInt(OFFSET_TYPE, type);
}

// Accepts a block only if its own size field names one of the two record lengths and equals size.
// The type is then checked by itself: 1692 bytes holding type 3 pass the length comparison, since
// recordBytesOf(3) is 1692, and are refused by the type test.
std::unique_ptr<kwxPrefRecord> kwxPrefRecord::fromBytes(const std::uint8_t* bytes, std::size_t size)
{
    kwxByteReader reader(bytes, size);
    std::int32_t declared = 0;
    if (!reader.readInt32(declared) || (declared != INT_RECORD_BYTES && declared != TEXT_RECORD_BYTES) ||
        static_cast<std::size_t>(declared) != size)
        return nullptr;
    std::unique_ptr<kwxPrefRecord> record(new kwxPrefRecord);
    record->m_bytes.assign(bytes, bytes + size);
    const std::int32_t type = record->type();
    if (recordBytesOf(type) != declared || (type != TYPE_INT && type != TYPE_TEXT))
        return nullptr;
    return record;
}

// An offset that does not leave four bytes inside the block reads as 0. The sign is tested before
// the cast to size_t, which would turn a negative offset into a huge number.
std::int32_t kwxPrefRecord::getInt(int offset) const
{
    std::int32_t value = 0;
    if (offset >= 0 && static_cast<std::size_t>(offset) + 4 <= m_bytes.size()) {
        kwxByteReader reader(m_bytes.data() + offset, 4);
        reader.readInt32(value);
    }
    return value;
}

void kwxPrefRecord::setInt(int offset, std::int32_t value)
{
    if (offset >= 0 && static_cast<std::size_t>(offset) + 4 <= m_bytes.size()) {
        kwxByteWriter writer(m_bytes.data() + offset, 4);
        writer.writeInt32(value);
    }
}

// Four bytes are one UTF-32 unit, the smallest field accepted; the 256-byte name field has room
// for 64. A field that does not fit in the block reads as an empty string, and setText leaves the
// block unchanged in that case.
std::string kwxPrefRecord::getText(int offset, int bytes) const
{
    if (offset < 0 || bytes < 4 || static_cast<std::size_t>(offset) + bytes > m_bytes.size())
        return {};
    return stringFromUtf32BE(m_bytes.data() + offset, bytes);
}

void kwxPrefRecord::setText(int offset, int bytes, const std::string& text)
{
    if (offset >= 0 && bytes >= 4 && static_cast<std::size_t>(offset) + bytes <= m_bytes.size())
        stringToUtf32BE(text, m_bytes.data() + offset, bytes);
}

// ---------------------------------------------------------------------------------------------------------

kwxPref::kwxPref(const std::string& fileName)
{
    if (!fileName.empty()) {
        setFileName(fileName);
        load();
    }
}

kwxPref::~kwxPref()
{
    // save locks again inside this lock, which only a recursive mutex allows. Its result is not
    // used, so a failed last write shows up in the log alone.
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (!m_sFileName.empty())
        save();
    m_entries.clear();
}

// Only the name changes: nothing is read and the entries stay, so a save after this writes the
// current settings to the new path. The flag is cleared because it speaks of the former file.
void kwxPref::setFileName(const std::string& path)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_sFileName = path;
    m_bUnread = false;
}

std::string kwxPref::getFileName()
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_sFileName;
}

std::size_t kwxPref::getEntryCount()
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_entries.size();
}

// Answers the first record with the name and the wanted type. One with the right name but another
// type is logged and passed over, so an integer and a text setting can share a name. The pointer
// stays good while m_entries grows, as the vector holds pointers, but not after load has cleared
// the list.
kwxPrefRecord* kwxPref::findEntry(const std::string& name, std::int32_t type)
{
    for (const auto& record : m_entries) {
        if (record->name() != name)
            continue;
        if (type == 0 || record->type() == type)
            return record.get();
        KWX_LOG(KWX_LOG_ERROR, "Requested preference had wrong type");
    }
    return nullptr;
}

// Meant for integer records only: in a text record the same offsets, 1680 to 1691, lie inside the
// text field.
std::int32_t kwxPref::clampedValue(const kwxPrefRecord& record)
{
    const std::int32_t value = record.getInt(kwxPrefRecord::OFFSET_VALUE);
    const std::int32_t minimum = record.getInt(kwxPrefRecord::OFFSET_MINIMUM);
    const std::int32_t maximum = record.getInt(kwxPrefRecord::OFFSET_MAXIMUM);
    if (value < minimum)
        return minimum;
    if (value > maximum)
        return maximum;
    return value;
}

// Clamps on reading as well, because records from a file enter the list without their value being
// compared to their bounds.
int kwxPref::getInt(const std::string& name, int defaultValue)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    const kwxPrefRecord* record = findEntry(name, kwxPrefRecord::TYPE_INT);
    return record ? clampedValue(*record) : defaultValue;
}

bool kwxPref::setInt(const std::string& name, int value)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (kwxPrefRecord* record = findEntry(name, kwxPrefRecord::TYPE_INT)) {
        // The raw value goes in first since clampedValue reads it from the record. With bounds 0
        // and 127, a call with 200 stores 200, then replaces it with 127, and still answers true.
        record->setInt(kwxPrefRecord::OFFSET_VALUE, value);
        record->setInt(kwxPrefRecord::OFFSET_VALUE, clampedValue(*record));
        return true;
    }
    addIntEntry(name, "", "", value, 0, INT_MIN, INT_MAX, kwxPrefRecord::STORAGE_FILE, "");
    return true;
}

// Registers a setting; value acts as the default and is stored only in a new record. An existing
// record keeps its value but takes the other arguments and is then clamped to the new bounds: a
// stored 90 registered again with 50 and the range 0 to 64 becomes 64, while with 0 to 127 it
// stays 90. Answers true only when a record was added.
bool kwxPref::addIntEntry(const std::string& name, const std::string& auxText1, const std::string& auxText2,
                          int value, int auxInt, int minimum, int maximum, int storage, const std::string& auxText3)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    kwxPrefRecord* record = findEntry(name, kwxPrefRecord::TYPE_INT);
    const bool bNew = record == nullptr;
    std::unique_ptr<kwxPrefRecord> created;
    if (bNew) {
        created = std::make_unique<kwxPrefRecord>(kwxPrefRecord::TYPE_INT);
        record = created.get();
        record->setText(kwxPrefRecord::OFFSET_NAME, kwxPrefRecord::NAME_BYTES, name);
        record->setInt(kwxPrefRecord::OFFSET_VALUE, value);
    }
    record->setText(kwxPrefRecord::OFFSET_AUX_TEXT2, kwxPrefRecord::AUX_TEXT2_BYTES, auxText2);
    record->setText(kwxPrefRecord::OFFSET_AUX_TEXT1, kwxPrefRecord::AUX_TEXT1_BYTES, auxText1);
    record->setInt(kwxPrefRecord::OFFSET_AUX_INT, auxInt);
    record->setText(kwxPrefRecord::OFFSET_AUX_TEXT3, kwxPrefRecord::AUX_TEXT3_BYTES, auxText3);
    record->setInt(kwxPrefRecord::OFFSET_STORAGE, storage);
    record->setInt(kwxPrefRecord::OFFSET_MINIMUM, minimum);
    record->setInt(kwxPrefRecord::OFFSET_MAXIMUM, maximum);
    record->setInt(kwxPrefRecord::OFFSET_VALUE, clampedValue(*record));
    if (bNew)
        m_entries.push_back(std::move(created));
    return bNew;
}

std::string kwxPref::getText(const std::string& name, const std::string& defaultValue)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    const kwxPrefRecord* record = findEntry(name, kwxPrefRecord::TYPE_TEXT);
    return record ? record->getText(kwxPrefRecord::OFFSET_TEXT, kwxPrefRecord::TEXT_BYTES) : defaultValue;
}

bool kwxPref::setText(const std::string& name, const std::string& text)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (kwxPrefRecord* record = findEntry(name, kwxPrefRecord::TYPE_TEXT)) {
        record->setText(kwxPrefRecord::OFFSET_TEXT, kwxPrefRecord::TEXT_BYTES, text);
        return true;
    }
    // The search has just failed under the same lock, so the record is new and the answer is true.
    return addTextEntry(name, "", "", text, 0, kwxPrefRecord::STORAGE_FILE, "");
}

// Works like addIntEntry without bounds: a record already present keeps its text and takes only
// the auxiliary fields and the storage kind.
bool kwxPref::addTextEntry(const std::string& name, const std::string& auxText1, const std::string& auxText2,
                           const std::string& text, int auxInt, int storage, const std::string& auxText3)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    kwxPrefRecord* record = findEntry(name, kwxPrefRecord::TYPE_TEXT);
    const bool bNew = record == nullptr;
    std::unique_ptr<kwxPrefRecord> created;
    if (bNew) {
        created = std::make_unique<kwxPrefRecord>(kwxPrefRecord::TYPE_TEXT);
        record = created.get();
        record->setText(kwxPrefRecord::OFFSET_NAME, kwxPrefRecord::NAME_BYTES, name);
        record->setText(kwxPrefRecord::OFFSET_TEXT, kwxPrefRecord::TEXT_BYTES, text);
    }
    record->setText(kwxPrefRecord::OFFSET_AUX_TEXT2, kwxPrefRecord::AUX_TEXT2_BYTES, auxText2);
    record->setText(kwxPrefRecord::OFFSET_AUX_TEXT1, kwxPrefRecord::AUX_TEXT1_BYTES, auxText1);
    record->setInt(kwxPrefRecord::OFFSET_AUX_INT, auxInt);
    record->setText(kwxPrefRecord::OFFSET_AUX_TEXT3, kwxPrefRecord::AUX_TEXT3_BYTES, auxText3);
    record->setInt(kwxPrefRecord::OFFSET_STORAGE, storage);
    if (bNew)
        m_entries.push_back(std::move(created));
    return bNew;
}

bool kwxPref::load()
{
    KWX_TRACE_SCOPE("kwxPref::load");
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (m_sFileName.empty())
        return false;
    m_bUnread = false;
    // A missing file leaves the entries alone and m_bUnread false, so a later save can create it.
    if (!fileExists(m_sFileName)) {
        KWX_LOG(KWX_LOG_WARNING, "No preferences file %s. First run of program?", m_sFileName.c_str());
        return false;
    }
    kwxFile file(m_sFileName.c_str(), kwxFile::KIND_READ);
    std::vector<std::uint8_t> bytes;
    if (!file.IsOpened() || !file.readAll(bytes, kMaxFileBytes)) {
        KWX_LOG(KWX_LOG_WARNING, "Could not open preferences file");
        m_bUnread = true;
        return false;
    }
    std::uint8_t header[kHeaderBytes] = {};
    // A file shorter than the header leaves the remaining bytes zero, which keeps the comparisons
    // below inside the array; an empty file fails at the magic.
    if (!bytes.empty())
        std::memcpy(header, bytes.data(), std::min(bytes.size(), kHeaderBytes));
    std::int32_t version = 0;
    kwxByteReader versionReader(header + 8, 4);
    versionReader.readInt32(version);
    if (std::memcmp(header, kMagic, sizeof kMagic) != 0 || version != kVersion) {
        KWX_LOG(KWX_LOG_WARNING, "Preferences file wrong version");
        return true;
    }
    // Cleared only once the header is accepted, so the earlier returns keep the settings in
    // memory. The result of readRecords is not passed on: load answers true even when reading
    // stopped early.
    m_entries.clear();
    readRecords(bytes);
    return true;
}

// Records follow the header back to back, each exactly its size field long. A record whose size and type
// are not a valid pair ends the reading: the bytes after it cannot be trusted to start a record.
bool kwxPref::readRecords(const std::vector<std::uint8_t>& file)
{
    kwxByteReader reader(file.data(), file.size());
    reader.skip(kHeaderBytes);
    while (reader.remaining() >= 4) {
        const std::size_t at = reader.position();
        std::int32_t size = 0;
        // A second reader looks at the size while the main one stays at the record's start. After
        // a leading integer record the next one begins at 12 + 1692 = 1704.
        kwxByteReader peek(file.data() + at, 4);
        peek.readInt32(size);
        // Admitting just the two known lengths also keeps negative sizes away from the casts
        // below, and a size of zero, which would never advance the loop.
        if (size != kwxPrefRecord::INT_RECORD_BYTES && size != kwxPrefRecord::TEXT_RECORD_BYTES) {
            KWX_LOG(KWX_LOG_ERROR, "Preference record at byte %d has the size %d; the rest of the file is ignored",
                    static_cast<int>(at), size);
            return false;
        }
        if (reader.remaining() < static_cast<std::size_t>(size)) {
            KWX_LOG(KWX_LOG_WARNING, "Preference record at byte %d is cut short; it is ignored", static_cast<int>(at));
            return false;
        }
        std::unique_ptr<kwxPrefRecord> record = kwxPrefRecord::fromBytes(file.data() + at, static_cast<std::size_t>(size));
        reader.skip(static_cast<std::size_t>(size));
        if (!record) {
            KWX_LOG(KWX_LOG_ERROR, "Preference record at byte %d has a type that does not fit its size; "
                                   "the rest of the file is ignored", static_cast<int>(at));
            return false;
        }
        if (record->storage() != kwxPrefRecord::STORAGE_MEMORY_ONLY)
            m_entries.push_back(std::move(record));
    }
    return true;
}

bool kwxPref::save()
{
    KWX_TRACE_SCOPE("kwxPref::save");
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (m_sFileName.empty())
        return false;
    if (m_bUnread) {
        KWX_LOG(KWX_LOG_ERROR, "Preferences file %s could not be read and is not replaced", m_sFileName.c_str());
        return false;
    }
    // The contents are put together in memory before the file is touched. One integer and one text
    // record make 12 + 1692 + 3728 = 5432 bytes.
    std::vector<std::uint8_t> bytes(kHeaderBytes);
    kwxByteWriter header(bytes.data(), bytes.size());
    header.writeBytes(kMagic, sizeof kMagic);
    header.writeInt32(kVersion);
    for (const auto& record : m_entries)
        if (record->storage() != kwxPrefRecord::STORAGE_MEMORY_ONLY)
            bytes.insert(bytes.end(), record->bytes().begin(), record->bytes().end());
    if (!kwxFile::replaceContents(m_sFileName, bytes)) {
        KWX_LOG(KWX_LOG_VERBOSE, "Could not create preferences file %s", m_sFileName.c_str());
        return false;
    }
    return true;
}
