// The cabinet module in both precisions: its answers, the stored block (image, defaults, round trips, program
// chunk), the prepare step's repairs, stock parameters and reloads, impulse names resolved in a temporary
// impulses folder (legacy repairs, refused names, complete paths) and the default cabinet.
#include "convolver.h"

#include "kwxEngineTestSupport.h"
#include "kwxFakeEngine.h"
#include "kwxFormatWrapper.h"
#include "kwxLog/kwxLog.h"
#include "kwxLog/kwxZDlog.h"
#include "kwxMessage/kwxMessage.h"
#include "kwxProgramChunk.h"
#include "kwxTestSupport.h"
#include "kwxTestWave.h"
#include "kwxmmFileHandling/kwxInstallation.h"
#include "kwxmmFileHandling/kwxUtf32Field.h"

#include <gtest/gtest.h>
#include <wx/defs.h>

#include <sys/stat.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

// Bytes 0 to 1023 hold the name, 256 UTF-32 units of 4 bytes; the number fields start at 1024. The
// offsets used in the tests below count from the start of this block.
constexpr int kBlock = 1132;

// The stored image of a new module, from the block's table: name in UTF-32BE, then little-endian fields.
std::vector<std::uint8_t> defaultImage()
{
    std::vector<std::uint8_t> image(kBlock, 0);
    const std::string name = "Default 4x12.ewav";
    // In big-endian order an ASCII character sits in the last byte of its unit: 'D' at byte 3, 'e'
    // at byte 7. The bytes left at 0 are both the upper bytes of the characters and the end of the
    // name.
    for (std::size_t i = 0; i < name.size(); ++i)
        image[4 * i + 3] = std::uint8_t(name[i]);
    // Lowest byte first, by shifts, so the expected image doesn't depend on the byte order of the
    // machine: 2006 is 0x07D6 and gives D6 07 00 00.
    auto put = [&](int at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            image[std::size_t(at + i)] = std::uint8_t(v >> (8 * i));
    };
    auto putFloat = [&](int at, float v) { put(at, std::bit_cast<std::uint32_t>(v)); };
    // A switch is on when it holds 2006. This one makes the name relative to the impulses folder;
    // the switches at 1028 (half rate) and 1032 (longer trim) stay 0, which is off.
    put(1024, 2006);
    putFloat(1044, 1.2f);
    putFloat(1048, 2.4f);
    // The four frequencies follow one another: bass, treble, then the two reserved ones.
    putFloat(1076, 80.0f);
    putFloat(1080, 4150.0f);
    putFloat(1084, 7000.0f);
    putFloat(1088, 80.0f);
    return image;
}

// Overwrites four bytes in place and takes the float's bits as they are, so infinities and NaNs
// arrive unchanged. The index isn't checked: at + 4 must not exceed the image's size.
void putFloat(std::vector<std::uint8_t>& image, int at, float v)
{
    const auto bits = std::bit_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i)
        image[std::size_t(at + i)] = std::uint8_t(bits >> (8 * i));
}

// The cast to unsigned makes the shifts work on the bit pattern, so a negative value is stored in
// two's complement.
void putInt(std::vector<std::uint8_t>& image, int at, std::int32_t v)
{
    for (int i = 0; i < 4; ++i)
        image[std::size_t(at + i)] = std::uint8_t(std::uint32_t(v) >> (8 * i));
}

// The standard fixes the sequence of mt19937, so a seed gives the same bytes on every platform and
// a failure can be repeated. The low eight bits of each draw are used.
std::vector<std::uint8_t> randomImage(unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<std::uint8_t> image(kBlock);
    for (std::uint8_t& b : image)
        b = std::uint8_t(random());
    return image;
}

// A decaying impulse: its kept length grows when the trim goes from -32 dB to -48 dB.
std::vector<float> decayingImpulse(int frames)
{
    // The second argument is needed: with the size alone, this line would parse as the declaration
    // of a function taking a parameter named frames.
    std::vector<float> samples(std::size_t(frames), 0.0f);
    // The level falls by a factor of e every 60 samples: it is 32 dB below the first sample after
    // about 221 samples and 48 dB below after about 332. Both points lie inside the 400 frames
    // that install() writes, so the two trims keep different lengths.
    for (int i = 0; i < frames; ++i)
        samples[std::size_t(i)] = float(0.8 * std::exp(-double(i) / 60.0));
    return samples;
}

// Gives a test its own installation folder, log session and list of message boxes. The
// installation folder, the log and the message hook are global to the process, so TearDown has to
// put them back or the next test would see them.
template <typename T>
class CabinetModuleTest : public ::testing::Test {
protected:
    // The module's second template argument goes with the precision: 0 for float, 1 for double.
    // The same pair appears in the module's log lines.
    static constexpr int N = sizeof(T) == 8 ? 1 : 0;
    using Module = convolver<T, N>;

    void SetUp() override
    {
        // Has to be saved before setInstallation overwrites it.
        m_savedInstallation = kwxInstallationDir;
        setInstallation(m_dir.file("Kestrune"));
        // The log lies beside the installation folder, not in it, so a test that changes the
        // installation in between still writes and counts in one file.
        kwxLogStartSession("Cabinet", m_dir.file("Session.htm"));
        // Answers in place of a user and keeps the text, so a test can count the boxes. The hook
        // holds this fixture's address, which is why TearDown removes it.
        kwxMessageSetAnswerHook([this](long, const char*, const char* text) {
            m_boxes.push_back(text);
            return wxID_OK;
        });
    }
    void TearDown() override
    {
        kwxMessageSetAnswerHook({});
        kwxZDlog::install(nullptr);
        kwxLogStopSession();
        kwxInstallationDir = m_savedInstallation;
    }
    // Changes the global folder and m_impulses together; setting only one would make install()
    // write where the module doesn't look. m_impulses ends in a slash, so names are simply
    // appended.
    void setInstallation(const std::string& folder)
    {
        kwxInstallationDir = folder;
        m_impulses = folder + "/impulses/";
        std::filesystem::create_directories(m_impulses);
    }
    // A decaying mono impulse below the impulses folder (sub-folders made as needed).
    void install(const std::string& name, int rate = 44100)
    {
        std::filesystem::create_directories(std::filesystem::path(m_impulses + name).parent_path());
        kwxWriteTestWave(m_impulses + name, decayingImpulse(400), 1, rate, 5);
    }
    // Counts over the whole session since SetUp. A test that uses several modules in a loop
    // therefore takes the count before and compares the difference.
    int logged(const std::string& text) const
    {
        return kwxCountOccurrences(kwxReadFileText(m_dir.file("Session.htm")), text);
    }
    static std::string name(Module& module)
    {
        // The start text tells a getter that wrote nothing from one that answered an empty name.
        wxString text = "unchanged";
        module.getStockParameterString(KWX_STOCK_CABINET_IMPULSE_NAME, text);
        return text.utf8_string();
    }
    static std::vector<std::uint8_t> image(Module& module)
    {
        // The returned array belongs to the caller and must be freed with delete[]; the bytes are
        // copied out first.
        unsigned char* p = module.OnGetPreset();
        std::vector<std::uint8_t> bytes(p, p + kBlock);
        delete[] p;
        return bytes;
    }
    // Tells two states apart: -1 when the module has no impulse object, as before a prepare, and 0
    // when it has one without samples, as after a failed load.
    static int length(const Module& module) { return module.impulse() ? module.impulse()->m_iLength : -1; }

    kwxTempDir m_dir;
    std::string m_savedInstallation;
    std::string m_impulses;
    std::vector<std::string> m_boxes;
    // Modules are built with this engine's address. As a fixture member it outlives the modules a
    // test body creates, and tests set its processing rate before a prepare.
    kwxFakeEngine m_engine;
};

using Precisions = ::testing::Types<float, double>;
// Each test below is compiled and run once per precision. The fixture is then a dependent base
// class, so its members need this-> and its static functions and types TestFixture::.
TYPED_TEST_SUITE(CabinetModuleTest, Precisions);

TYPED_TEST(CabinetModuleTest, NewModuleAnswers)
{
    typename TestFixture::Module module(&this->m_engine);
    EXPECT_STREQ(module.getModuleName(), "convolver");
    EXPECT_EQ(module.getCategory(), 3);
    EXPECT_EQ(module.getModuleType(), 0);
    EXPECT_EQ(module.getDefaultChannelMode(), 1);
    EXPECT_TRUE(module.isCabinetModule());
    EXPECT_EQ(module.getPresetPayloadSize(), kBlock);
    EXPECT_TRUE(module.acceptsPresetSize(kBlock));
    EXPECT_FALSE(module.acceptsPresetSize(kBlock + 1));
    EXPECT_FALSE(module.acceptsOlderPresets());
    EXPECT_EQ(module.impulse(), nullptr);
    wxString cabinet = "x";
    module.getDefaultCabinet(cabinet);
    EXPECT_TRUE(cabinet.empty());
    EXPECT_EQ(TestFixture::name(module), "Default 4x12.ewav");

    struct Row {
        int id;
        bool isFloat;
        float value;
    };
    // Ids and defaults of the values the module answers; switches are given as 0 or 1. The ids are
    // plain numbers, so a constant that is renumbered fails here instead of changing the
    // expectation with it.
    const Row rows[] = {{117, false, 0}, {118, false, 1}, {119, false, 0}, {150, true, 0},
                        {152, true, 0},  {173, true, 1.2f}, {174, true, 2.4f}};
    // Ids without a row have to answer 0, so an id the module wrongly claims is found too.
    for (int id = 0; id < 512; ++id) {
        if (id == KWX_STOCK_PARAMETER_ENABLE_MODULE)
            continue; // the core's own
        SCOPED_TRACE(id);
        const Row* row = nullptr;
        for (const Row& r : rows)
            if (r.id == id)
                row = &r;
        // -7 is none of the defaults, so a float getter that returns 1 without writing its value
        // is noticed.
        float f = -7.0f;
        bool b = false;
        const int floatAnswer = module.getStockParameterFloat(id, f);
        const int boolAnswer = module.getStockParameterBool(id, b);
        // Both getters return 1 for an id in the table, whatever its type: the answer says that
        // the id is known, not that the type fits. The value is compared only through the getter
        // of the matching type.
        EXPECT_EQ(floatAnswer, row ? 1 : 0);
        EXPECT_EQ(boolAnswer, row ? 1 : 0);
        if (row != nullptr && row->isFloat) {
            EXPECT_EQ(f, row->value);
        }
        if (row != nullptr && !row->isFloat) {
            EXPECT_EQ(b, row->value != 0);
        }
        wxString text = "unchanged";
        module.getStockParameterString(id, text);
        EXPECT_EQ(text == "unchanged", id != KWX_STOCK_CABINET_IMPULSE_NAME);
    }
}

TYPED_TEST(CabinetModuleTest, StoredImageFollowsTheBlockLayout)
{
    typename TestFixture::Module module(&this->m_engine);
    EXPECT_EQ(TestFixture::image(module), defaultImage());
    unsigned char* first = module.OnGetPreset();
    unsigned char* second = module.OnGetPreset();
    EXPECT_NE(first, second);
    delete[] first;
    delete[] second;

    // Any 1132 bytes come back byte for byte (NaN payloads included).
    std::vector<std::uint8_t> bytes = randomImage(7);
    // Handling the field as a float could set its quiet bit and turn 0x7FA00001 into 0x7FE00001 on
    // some processors. The comparison thus shows that the block is carried as bytes.
    putInt(bytes, 1044, 0x7FA00001); // a signalling NaN in stressA
    module.OnSetPreset(bytes.data(), kBlock);
    EXPECT_EQ(TestFixture::image(module), bytes);

    // The defaults leave the reserved bytes at 1052..1067 and 1092..1131 as they are.
    module.OnSetPreset(nullptr, 0);
    // The module still holds the random image, so the reserved bytes expected are the random ones,
    // 16 from 1052 and 40 from 1092, not zeros.
    std::vector<std::uint8_t> expected = defaultImage();
    std::copy(bytes.begin() + 1052, bytes.begin() + 1068, expected.begin() + 1052);
    std::copy(bytes.begin() + 1092, bytes.end(), expected.begin() + 1092);
    EXPECT_EQ(TestFixture::image(module), expected);

    // At most the block is copied: a longer payload handed in directly stops at 1132 bytes.
    std::vector<std::uint8_t> longer = randomImage(8);
    longer.resize(kBlock + 64, 0xAB);
    // The size given is 1196. OnSetPreset itself doesn't refuse it; the size is refused on the way
    // through setPreset, which the next test takes.
    module.OnSetPreset(longer.data(), int(longer.size()));
    EXPECT_EQ(TestFixture::image(module), std::vector<std::uint8_t>(longer.begin(), longer.begin() + kBlock));
}

// Module records through the core: a record of the block's size round-trips; a longer one leaves the defaults.
TYPED_TEST(CabinetModuleTest, ModuleRecordsOfOtherSizesLeaveTheDefaults)
{
    typename TestFixture::Module module(&this->m_engine);
    const std::vector<std::uint8_t> bytes = randomImage(11);
    // A record is an 8-byte head followed by the block, so the payload is found at byte 8 when it
    // is written and when it is read back.
    std::vector<std::uint8_t> record(8, 0);
    putInt(record, 0, 2006);
    putInt(record, 4, 2006);
    record.insert(record.end(), bytes.begin(), bytes.end());
    module.setPreset(record.data(), int(record.size()), KWX_MODULE_PRESET_TYPE_10);
    EXPECT_EQ(TestFixture::image(module), bytes);
    unsigned char* stored = module.getPreset(KWX_MODULE_PRESET_TYPE_10);
    EXPECT_EQ(std::memcmp(stored + 8, bytes.data(), kBlock), 0);
    delete[] stored;

    // The payload is now 1136 bytes. The module held the random block before, so finding the
    // defaults shows that a refused record resets it rather than leaving the old values.
    record.resize(record.size() + 4, 0x55);
    module.setPreset(record.data(), int(record.size()), KWX_MODULE_PRESET_TYPE_10);
    std::vector<std::uint8_t> expected = defaultImage(); // the defaults keep the reserved bytes
    std::copy(bytes.begin() + 1052, bytes.begin() + 1068, expected.begin() + 1052);
    std::copy(bytes.begin() + 1092, bytes.end(), expected.begin() + 1092);
    EXPECT_EQ(TestFixture::image(module), expected);
}

TYPED_TEST(CabinetModuleTest, PrepareRepairsUnusableFrequencies)
{
    struct Row {
        const char* name;
        float hz;
        bool kept;
    };
    // The limit is 10 Hz: 9.99 is replaced, 10 is kept. NaN can be in the table although it equals
    // nothing, because its row compares with the default.
    const Row rows[] = {{"9.99", 9.99f, false},
                        {"0", 0.0f, false},
                        {"denormal", std::numeric_limits<float>::denorm_min(), false},
                        {"infinity", std::numeric_limits<float>::infinity(), false},
                        {"NaN", std::numeric_limits<float>::quiet_NaN(), false},
                        {"negative", -100.0f, false},
                        {"10", 10.0f, true},
                        {"20000", 20000.0f, true}};
    // These offsets, the defaults and the values read back below are in the same order and share
    // one index. The four fields get the same bad value, so a repair that used the wrong field's
    // default would show.
    const int offsets[] = {1076, 1080, 1084, 1088};
    const float defaults[] = {80.0f, 4150.0f, 7000.0f, 80.0f};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        typename TestFixture::Module module(&this->m_engine);
        std::vector<std::uint8_t> bytes = defaultImage();
        for (int at : offsets)
            putFloat(bytes, at, row.hz);
        module.OnSetPreset(bytes.data(), kBlock);
        module.prepare();
        const ConvolverParameters& p = module.parameters();
        const float got[] = {p.bassFrequencyHz, p.trebleFrequencyHz, p.reservedFrequencyHz1, p.reservedFrequencyHz2};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(got[i], row.kept ? row.hz : defaults[i]) << i;
    }
}

// The setters store what they are given; the getters answer it sanitised; a switch other than 2006 is false.
TYPED_TEST(CabinetModuleTest, StockValuesAreStoredRawAndAnsweredSanitised)
{
    typename TestFixture::Module module(&this->m_engine);
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    module.setStockParameterFloat(KWX_STOCK_CABINET_STRESS_A, inf);
    module.setStockParameterFloat(KWX_STOCK_CABINET_BASS, nan);
    module.setStockParameterFloat(KWX_STOCK_CABINET_TREBLE, -12.5f);
    EXPECT_EQ(module.parameters().stressA, inf);
    // NaN is unequal to itself, so EXPECT_EQ can't be used for it.
    EXPECT_TRUE(std::isnan(module.parameters().bassDB));
    float f = 0;
    module.getStockParameterFloat(KWX_STOCK_CABINET_STRESS_A, f);
    // An infinity or a NaN is answered as 0.5, while a finite value such as -12.5 passes
    // unchanged. The block keeps what was set.
    EXPECT_EQ(f, 0.5f);
    module.getStockParameterFloat(KWX_STOCK_CABINET_BASS, f);
    EXPECT_EQ(f, 0.5f);
    module.getStockParameterFloat(KWX_STOCK_CABINET_TREBLE, f);
    EXPECT_EQ(f, -12.5f);

    std::vector<std::uint8_t> bytes = defaultImage();
    // The two values of 1 are nonzero but not 2006 and must read as off. For the relative name, on
    // by default, this also shows that the new block was read.
    putInt(bytes, 1024, 1);
    putInt(bytes, 1028, 1);
    putInt(bytes, 1032, 2006);
    module.OnSetPreset(bytes.data(), kBlock);
    bool b = true;
    module.getStockParameterBool(KWX_STOCK_CABINET_RELATIVE_NAME, b);
    EXPECT_FALSE(b);
    module.getStockParameterBool(KWX_STOCK_CABINET_FORCE_DOWNSAMPLING, b);
    EXPECT_FALSE(b);
    module.getStockParameterBool(KWX_STOCK_CABINET_HI_RES, b);
    EXPECT_TRUE(b);
    // The prepare step has to read the switch by the same rule as the getter: the 1 stored at 1028
    // must not select the half-rate path.
    module.prepare();
    EXPECT_FALSE(module.isHalfRate());
}

// 118 only changes how the next reload reads the name; 116, 117 and 119 reload on every set, prepared or not.
TYPED_TEST(CabinetModuleTest, ReloadsOnNameRateAndTrim)
{
    this->install("Default 4x12.ewav");
    this->m_engine.m_fProcessingRate = 48000.0f;
    typename TestFixture::Module module(&this->m_engine);
    module.prepare();
    const int full = TestFixture::length(module);
    ASSERT_GT(full, 0);
    const std::string loads = "Loading impulse file with";
    // The loads add up through the test: 1 for the prepare, 2 and 3 for half rate set twice, 4 for
    // setting it back, 5 and 6 for the longer trim set twice, 7 for the name, 8 for the name while
    // unprepared and 9 for the last prepare.
    EXPECT_EQ(this->logged(loads), 1);

    module.setStockParameterBool(KWX_STOCK_CABINET_RELATIVE_NAME, false);
    EXPECT_EQ(this->logged(loads), 1);
    // Must be back on before the next reload, which would otherwise take the default name as a
    // complete path and find no file.
    module.setStockParameterBool(KWX_STOCK_CABINET_RELATIVE_NAME, true);

    module.setStockParameterBool(KWX_STOCK_CABINET_FORCE_DOWNSAMPLING, true);
    EXPECT_TRUE(module.isHalfRate());
    const int half = TestFixture::length(module);
    // Half the rate leaves half the samples; the tolerance of 1 is for odd lengths and rounding.
    EXPECT_NEAR(half, full / 2, 1);
    module.setStockParameterBool(KWX_STOCK_CABINET_FORCE_DOWNSAMPLING, true);
    EXPECT_EQ(this->logged(loads), 3);
    module.setStockParameterBool(KWX_STOCK_CABINET_FORCE_DOWNSAMPLING, false);
    EXPECT_EQ(TestFixture::length(module), full);

    module.setStockParameterBool(KWX_STOCK_CABINET_HI_RES, true);
    const int hiRes = TestFixture::length(module);
    EXPECT_GT(hiRes, full);
    module.setStockParameterBool(KWX_STOCK_CABINET_HI_RES, true);
    EXPECT_EQ(this->logged(loads), 6);
    module.setStockParameterString(KWX_STOCK_CABINET_IMPULSE_NAME, "Default 4x12.ewav");
    EXPECT_EQ(this->logged(loads), 7);
    // A reload by name keeps the trim that was chosen before it.
    EXPECT_EQ(TestFixture::length(module), hiRes);
    EXPECT_TRUE(this->m_boxes.empty());

    module.unprepare();
    EXPECT_EQ(module.impulse(), nullptr);
    // Unpreparing a second time has to leave the module as it is.
    module.unprepare();
    EXPECT_EQ(module.impulse(), nullptr);
    // Unprepared, a new name still loads (at the current rate); the next prepare loads again.
    module.setStockParameterString(KWX_STOCK_CABINET_IMPULSE_NAME, "Default 4x12.ewav");
    EXPECT_EQ(TestFixture::length(module), hiRes);
    module.prepare();
    EXPECT_EQ(this->logged(loads), 9);
}

TYPED_TEST(CabinetModuleTest, LongNameIsKeptAndLoadedAsItsFirst255Characters)
{
    const std::string folders = std::string(120, 'a') + "/" + std::string(120, 'b') + "/";
    // The folders take 121 + 121 = 242 characters, so 8 letters and the 5 of the extension fill
    // the 255. With the terminator these are the 256 units of the name field.
    const std::string kept = folders + std::string(255 - folders.size() - 5, 'c') + ".ewav";
    ASSERT_EQ(kept.size(), 255u);
    this->install(kept);
    typename TestFixture::Module module(&this->m_engine);
    // 300 characters are given. The name has to be cut before the file is looked for: with the 45
    // extra letters behind the extension no such file exists, and the log would hold a warning.
    module.setStockParameterString(KWX_STOCK_CABINET_IMPULSE_NAME, (kept + std::string(45, 'z')).c_str());
    EXPECT_EQ(TestFixture::name(module), kept);
    EXPECT_GT(TestFixture::length(module), 0);
    EXPECT_EQ(this->logged("Speaker IR file does not exist"), 0);
}

// A missing file is looked for with one row of the repair table applied to the whole path; a found file's name
// is stored repaired.
TYPED_TEST(CabinetModuleTest, LegacyNamesAreRepaired)
{
    // stored is the name put into the block, installed the file on the disk, and answered the name
    // the module gives after the prepare.
    struct Row {
        const char* name;
        std::string stored;
        std::string installed;
        bool loads;
        std::string answered;
    };
    const std::string emberlin = "Tolvek Collection/Emberlin 4x12/";
    // Only one repair is applied per attempt. For "sx-57 ux-87" this gives "sx57 ux-87" or "sx-57
    // ux87", neither of which is installed, so the load fails and the name stays as stored. "nx2a"
    // must become "nx2ax" and not gain a second x.
    const Row rows[] = {
        {"row 1", emberlin + "sx-57 (b).ewav", emberlin + "sx57 (b).ewav", true, emberlin + "sx57 (b).ewav"},
        {"row 2 gives lower case", "SX-57 (a).ewav", "sx57 (a).ewav", true, "sx57 (a).ewav"},
        {"row 3", "Varnok/mdx-441 (a).ewav", "Varnok/mdx441 (a).ewav", true, "Varnok/mdx441 (a).ewav"},
        {"both occurrences", "sx-57/sx-57 (c).ewav", "sx57/sx57 (c).ewav", true, "sx57/sx57 (c).ewav"},
        {"two rows needed", "sx-57 ux-87.ewav", "sx57 ux87.ewav", false, "sx-57 ux-87.ewav"},
        {"row 12 inserts its letter once", "nx2a.ewav", "nx2ax.ewav", true, "nx2ax.ewav"},
        {"row 11", "NX2A.ewav", "nx2ax.ewav", true, "nx2ax.ewav"},
        {"empty name", "", "unrelated.ewav", false, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A folder per row keeps files of earlier rows from being found, as two rows install
        // nx2ax.ewav. The label becomes part of the path being repaired, so it must not contain a
        // text that a repair changes.
        this->setInstallation(this->m_dir.file(std::string("inst ") + row.name));
        this->install(row.installed);
        this->m_boxes.clear();
        const int warnings = this->logged("Speaker IR file does not exist: ");
        const int found = this->logged("Found file: ");
        typename TestFixture::Module module(&this->m_engine);
        module.OnSetPreset(nullptr, 0);
        std::vector<std::uint8_t> bytes = defaultImage();
        stringToUtf32BE(row.stored, bytes.data(), 1024);
        module.OnSetPreset(bytes.data(), kBlock);
        module.prepare();
        EXPECT_EQ(TestFixture::length(module) > 0, row.loads);
        EXPECT_EQ(TestFixture::name(module), row.answered);
        // In no row is the stored name the installed one, so the first look fails once per row.
        // Only a successful repair adds the second log line, and only a failed load shows a box.
        EXPECT_EQ(this->logged("Speaker IR file does not exist: ") - warnings, 1);
        EXPECT_EQ(this->logged("Found file: ") - found, row.loads ? 1 : 0);
        EXPECT_EQ(this->m_boxes.size(), row.loads ? 0u : 1u);
    }
}

TYPED_TEST(CabinetModuleTest, RepairThatAlsoChangesTheInstallationFolderFindsNothing)
{
    this->setInstallation(this->m_dir.file("inst sx-57"));
    this->install("sx57.ewav");
    // The repaired path is "inst sx57/impulses/sx57.ewav". Its folder exists but is empty, while
    // the file lies under "inst sx-57", so replacing the text in the whole path leads past it.
    std::filesystem::create_directories(this->m_dir.file("inst sx57/impulses"));
    typename TestFixture::Module module(&this->m_engine);
    module.setStockParameterString(KWX_STOCK_CABINET_IMPULSE_NAME, "sx-57.ewav");
    EXPECT_EQ(TestFixture::length(module), 0);
    EXPECT_EQ(TestFixture::name(module), "sx-57.ewav");
    EXPECT_EQ(this->logged("Found file: "), 0);
}

// Names from chunks and banks: a relative one stays inside the impulses folder ("\" read as "/"), a complete
// one must name a wave file; refused names open nothing. FIFOs are never opened.
TYPED_TEST(CabinetModuleTest, RefusedNamesOpenNothing)
{
    // These hold the same kind of valid wave data, so a row that doesn't load fails because of its
    // name and not because of the contents.
    kwxWriteTestWave(this->m_dir.file("outside.ewav"), decayingImpulse(100), 1, 44100);
    kwxWriteTestWave(this->m_dir.file("wave.txt"), decayingImpulse(100), 1, 44100);
    kwxWriteTestWave(this->m_dir.file("Upper.WAV"), decayingImpulse(100), 1, 44100);
    this->install("sub/cab.ewav");
    // Opening a FIFO for reading normally waits for a writer, and there is none here: a loader
    // that opened it would hang the test.
    ASSERT_EQ(::mkfifo((this->m_impulses + "pipe.ewav").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(this->m_dir.file("pipe.wav").c_str(), 0600), 0);
    struct Row {
        const char* name;
        bool relative;
        std::string text;
        bool loads;
        bool opened; // the loader was asked to open it (and its failure shows a box)
    };
    // From the impulses folder, "../../outside.ewav" leads to the file written above, and so does
    // the form with backslashes, which first goes down into "sub" and then up three times. Both
    // would load if the name alone were not refused.
    const Row rows[] = {
        {"relative with ..", true, "../../outside.ewav", false, false},
        {"relative with .. behind \\", true, "sub\\..\\..\\..\\outside.ewav", false, false},
        {"relative but absolute", true, this->m_dir.file("outside.ewav"), false, false},
        {"relative with \\", true, "sub\\cab.ewav", true, true},
        {"relative FIFO", true, "pipe.ewav", false, true},
        {"complete name", false, this->m_dir.file("outside.ewav"), true, true},
        {"complete name in capitals", false, this->m_dir.file("Upper.WAV"), true, true},
        {"complete name of another kind", false, this->m_dir.file("wave.txt"), false, false},
        {"complete FIFO", false, this->m_dir.file("pipe.wav"), false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        this->m_boxes.clear();
        const int loads = this->logged("Loading impulse file with");
        typename TestFixture::Module module(&this->m_engine);
        // Has to come before the name, because setting the name loads at once and reads it by this
        // switch.
        module.setStockParameterBool(KWX_STOCK_CABINET_RELATIVE_NAME, row.relative);
        module.setStockParameterString(KWX_STOCK_CABINET_IMPULSE_NAME, row.text.c_str());
        EXPECT_EQ(TestFixture::length(module) > 0, row.loads);
        // The rows have three outcomes: a loaded file gives the log line and no box, a file that
        // was tried and failed gives only a box, and a refused name gives neither.
        EXPECT_EQ(this->logged("Loading impulse file with") - loads, row.loads ? 1 : 0);
        EXPECT_EQ(this->m_boxes.size(), row.opened && !row.loads ? 1u : 0u);
        // The answered name is the text as it was given, backslashes included, also when it was
        // refused.
        EXPECT_EQ(TestFixture::name(module), row.text);
    }
}

TYPED_TEST(CabinetModuleTest, DefaultCabinetIsLoadedRelativeToTheImpulsesFolder)
{
    this->install("Amps/Cab 2x12.ewav");
    kwxWriteTestWave(this->m_dir.file("outside.ewav"), decayingImpulse(100), 1, 44100);
    typename TestFixture::Module module(&this->m_engine);
    // Turned off first, so that the 2006 expected below can only come from loadDefaultCabinet.
    module.setStockParameterBool(KWX_STOCK_CABINET_RELATIVE_NAME, false);
    module.loadDefaultCabinet("Amps/Cab 2x12.ewav");
    EXPECT_EQ(module.parameters().relativeName, 2006);
    EXPECT_EQ(TestFixture::name(module), "Amps/Cab 2x12.ewav");
    EXPECT_GT(TestFixture::length(module), 0);
    // The log is HTML, so the closing bracket of the template name appears in it as an entity. The
    // text before it checks that the line comes from the precision under test.
    EXPECT_EQ(this->logged(std::string(sizeof(TypeParam) == 4 ? "float, 0" : "double, 1") + "&gt;::loadDefaultCabinet"),
              2); // entering and leaving

    for (const char* hostile : {"../outside.ewav", "/etc/passwd"}) {
        SCOPED_TRACE(hostile);
        const int loads = this->logged("Loading impulse file with");
        module.setStockParameterBool(KWX_STOCK_CABINET_RELATIVE_NAME, false);
        module.loadDefaultCabinet(hostile);
        // On the first pass the module still holds the cabinet loaded above, so a length of 0
        // shows that a refused name also drops the previous impulse.
        EXPECT_EQ(TestFixture::length(module), 0);
        EXPECT_EQ(this->logged("Loading impulse file with"), loads);
        EXPECT_EQ(module.parameters().relativeName, 2006);
    }
    EXPECT_TRUE(this->m_boxes.empty());
}

// The impulse is prepared for the processing rate, halved on the half-rate path.
TYPED_TEST(CabinetModuleTest, ImpulseFollowsTheProcessingRate)
{
    this->install("Default 4x12.ewav", 48000);
    typename TestFixture::Module module(&this->m_engine);
    // Equal to the file's rate, so this length is the reference. At 96000 Hz the impulse needs
    // twice the samples, and the half-rate path at 96000 Hz processes at 48000 Hz and comes back
    // to the reference.
    this->m_engine.m_fProcessingRate = 48000.0f;
    module.prepare();
    const int native = TestFixture::length(module);
    module.unprepare();
    this->m_engine.m_fProcessingRate = 96000.0f;
    module.prepare();
    EXPECT_EQ(TestFixture::length(module), 2 * native);
    module.setStockParameterBool(KWX_STOCK_CABINET_FORCE_DOWNSAMPLING, true);
    EXPECT_EQ(TestFixture::length(module), native);
}

// The impulses the build writes into the data folder load at both common rates.
TYPED_TEST(CabinetModuleTest, GeneratedCabinetsLoad)
{
    const std::string data = KWX_TEST_DATA_DIR;
    struct stat status{};
    if (::stat((data + "/impulses/Default 4x12.ewav").c_str(), &status) != 0)
        GTEST_SKIP() << "the data folder holds no generated impulses";
    // Set directly, so m_impulses still points into the temporary folder. TearDown restores the
    // global.
    kwxInstallationDir = data;
    for (float rate : {44100.0f, 48000.0f}) {
        for (const char* name : {"Default 4x12.ewav", "Tolvek Collection/Emberlin 4x12/sx-57 (b).ewav",
                                 "Tolvek Collection/Varnok 4x12/mdx-441 (a).ewav"}) {
            SCOPED_TRACE(name);
            this->m_engine.m_fProcessingRate = rate;
            typename TestFixture::Module module(&this->m_engine);
            module.loadDefaultCabinet(name);
            EXPECT_GT(TestFixture::length(module), 0);
        }
    }
    EXPECT_TRUE(this->m_boxes.empty());
    EXPECT_EQ(this->logged("Could not open file"), 0);
}

// A program chunk stores the module's block as it is and gives it back: the engine writes the bytes of the
// module's record unchanged, and loading the chunk (which prepares the module) restores them.
TEST(CabinetProgramChunk, BlockRoundTripsThroughAProgramChunk)
{
    kwxDataDirScope data;
    kwxWriteFileText(data.file("options.ini"), "[options]\nqualitymode = false\n");
    kwxMessageSetAnswerHook([](long, const char*, const char*) { return wxID_OK; });
    kwxFormatWrapperLive wrapper;
    createEngines(wrapper);
    wrapper.setExternalSampleRate(48000.0f);
    wrapper.prepareProcessing();
    Vo_miscNativeAccess* engine = wrapper.getSelectedEngine();
    // The wrapper starts on the installation's first program; the chunk is to hold the cabinet alone.
    engine->clearPreset();
    engine->insertModuleLast(engine->findModuleCore("convolver"));
    Vo_miscCoreAccess* module = engine->findModuleInChain("convolver");
    ASSERT_NE(module, nullptr);

    // Random bytes, except the fields the prepare step repairs.
    std::vector<std::uint8_t> bytes = randomImage(23);
    // Random bits here could be a NaN, an infinity or a frequency below 10 Hz. Loading the chunk
    // prepares the module, which would replace them, and the comparison at the end would fail.
    for (int at : {1044, 1048})
        putFloat(bytes, at, 1.5f);
    for (int at : {1076, 1080, 1084, 1088})
        putFloat(bytes, at, 500.0f);
    std::vector<std::uint8_t> record(8, 0);
    putInt(record, 0, 2006);
    putInt(record, 4, 2006);
    record.insert(record.end(), bytes.begin(), bytes.end());
    module->setPreset(record.data(), int(record.size()), KWX_MODULE_PRESET_TYPE_10);

    char* chunk = nullptr;
    int size = 0;
    ASSERT_TRUE(engine->getPreset(&chunk, &size));
    kwxProgramChunkView view;
    ASSERT_EQ(readProgramChunk(chunk, std::size_t(size), [](const char*, void*) { return true; }, nullptr, view),
              kwxChunkReadResult::Read);
    ASSERT_EQ(view.modules.size(), 1u);
    ASSERT_EQ(view.modules[0].state, kwxChunkRecordState::Intact);
    // The size of the record head depends on the chunk's version, so it is asked for instead of
    // using the 8 bytes of a module record.
    const std::uint8_t* payload = view.modules[0].pRecord + programChunkRecordHeadBytes(view.iVersion);
    EXPECT_EQ(std::vector<std::uint8_t>(payload, payload + kBlock), bytes);

    // With the module gone from the chain, the bytes found after setPreset can only come from the
    // chunk.
    engine->deleteModule(module);
    ASSERT_TRUE(engine->setPreset(chunk, size, false));
    delete[] chunk;
    // The old pointer is of no use after deleteModule; the module created by loading the chunk has
    // to be looked up again.
    module = engine->findModuleInChain("convolver");
    ASSERT_NE(module, nullptr);
    unsigned char* stored = module->getPreset(KWX_MODULE_PRESET_TYPE_10);
    EXPECT_EQ(std::vector<std::uint8_t>(stored + 8, stored + 8 + kBlock), bytes);
    delete[] stored;
    deleteEngines(wrapper);
    kwxMessageSetAnswerHook({});
}

} // namespace
