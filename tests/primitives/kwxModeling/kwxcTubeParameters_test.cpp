// Tube record: type defaults, triode/pentode classes, switches and the stored 180-byte image.
#include "kwxModeling/kwxcTubeParameters.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstring>
#include <vector>

namespace {

// One type's expected constants, in the column order of the table below. rp is the tube's own
// plate resistance in kOhm, not the plate load.
struct ModelRow {
    int type;
    float mu, ex, kg1, kp, kvb, rp, cgk, cgp;
};

// The published constants, capacitances in picofarad as data sheets give them.
const ModelRow kModelRows[] = {
    {0, 28, 1.3f, 330, 320, 300, 5, 2.3f, 2.4f},
    {1, 100, 1.325f, 1613.1f, 774.41f, 322.5f, 62.5f, 2.3f, 2.4f},
    {2, 19.82f, 1.191f, 1044.6f, 89.34f, 514.8f, 7, 2.1f, 2.1f},
    {3, 7.9f, 1.35f, 890, 60, 24, 1.5f, 15, 1.5f},
    {4, 103.44f, 1.1245f, 1515, 903, 99.2f, 62.5f, 2.3f, 2.4f},
    {5, 67.49f, 1.234f, 419.1f, 213.96f, 300, 12, 2.3f, 2.9f},
    {6, 19.3f, 1.247f, 1263.8f, 112.98f, 300, 7, 2.3f, 2.3f},
    {7, 9.11f, 1.067f, 290.9f, 41.51f, 33.5f, 1.2f, 16.5f, 1.9f},
    {8, 19.21f, 1.35f, 570, 50.17f, 46.6f, 3, 6.5f, 1.4f},
    {9, 8.77f, 1.265f, 1210.3f, 47.5f, 11.6f, 2, 12.5f, 1.6f},
    {10, 9.32f, 1.019f, 518, 48.57f, 24.2f, 2, 11.5f, 1.6f},
    {11, 20.9f, 1.108f, 1044.6f, 192.86f, 300, 7, 4.1f, 4.1f},
    {12, 8.49f, 1.463f, 1585.3f, 69.37f, 540.4f, 2, 8, 9},
    {13, 14.9f, 1.35f, 754.4f, 27.32f, 33.5f, 2.2f, 16, 2},
    {14, 19.53f, 1.336f, 773.6f, 97.11f, 15.4f, 3, 11.5f, 1.6f},
    {15, 11, 1.336f, 773.6f, 97.11f, 15.4f, 1.7f, 11.5f, 1.6f},
    {16, 100, 1.4f, 1060, 600, 300, 62.5f, 2.3f, 2.4f},
    {17, 90, 1.325f, 1613.1f, 774.41f, 322.5f, 62.5f, 2.3f, 2.4f},
};

TEST(TubeParameters, ModelConstantsOfEveryType)
{
    // A fresh record per type, so a constant the loader leaves out shows as 0 and not as the
    // previous type's value.
    for (const ModelRow& row : kModelRows) {
        SCOPED_TRACE(row.type);
        TubeParameters r;
        loadTubeTypeDefaults(row.type, &r);
        EXPECT_EQ(r.tubeType, row.type);
        EXPECT_FLOAT_EQ(r.mu, row.mu);
        EXPECT_FLOAT_EQ(r.ex, row.ex);
        EXPECT_FLOAT_EQ(r.kg1, row.kg1);
        EXPECT_FLOAT_EQ(r.kp, row.kp);
        EXPECT_FLOAT_EQ(r.kvb, row.kvb);
        EXPECT_FLOAT_EQ(r.plateResistanceKOhm, row.rp);
        // The record stores farads, so 2.3 in the table is expected as 2.3e-12. The tolerance of
        // 1e-18 F is a millionth of a picofarad, room for float rounding and little else.
        EXPECT_NEAR(r.gridCathodeCapacitanceF, row.cgk * 1e-12, 1e-18);
        EXPECT_NEAR(r.gridPlateCapacitanceF, row.cgp * 1e-12, 1e-18);
    }
}

// Expected circuit defaults of a tube class, resistances in kOhm. Here rp is the plate load,
// unlike the rp of ModelRow, which is the tube's plate resistance.
struct ClassRow {
    const char* name;
    int type;
    bool triode;
    int configuration;
    float clipSoftness, rk, rp, rg;
};

TEST(TubeParameters, DefaultsFollowTheTubeClass)
{
    // Types 16 and 17 are triodes numbered after the pentodes, so a test by id range would
    // misplace them. Unknown ids get the pentode circuit: push-pull, softness 1 and 0, 1 and 2
    // kOhm.
    const ClassRow rows[] = {
        {"EL84 pentode", 8, false, 2, 1, 0, 1, 2},
        {"12AX7 triode", 1, true, 0, 0, 1, 100, 68},
        {"12AX7 (B) after the pentodes", 16, true, 0, 0, 1, 100, 68},
        {"Custom 12AX7", 17, true, 0, 0, 1, 100, 68},
        {"unknown id 18", 18, false, 2, 1, 0, 1, 2},
        {"unknown id -1", -1, false, 2, 1, 0, 1, 2},
    };
    for (const ClassRow& row : rows) {
        SCOPED_TRACE(row.name);
        TubeParameters r;
        loadTubeTypeDefaults(row.type, &r);
        EXPECT_EQ(isTriodeType(row.type), row.triode);
        // The id is stored as given, even when unknown: -1 stays -1 and is not replaced by a valid
        // type.
        EXPECT_EQ(r.tubeType, row.type);
        EXPECT_EQ(r.configuration, row.configuration);
        EXPECT_EQ(r.clipSoftness, row.clipSoftness);
        EXPECT_EQ(r.cathodeResistorKOhm, row.rk);
        EXPECT_EQ(r.plateLoadKOhm, row.rp);
        EXPECT_EQ(r.gridResistorKOhm, row.rg);
        EXPECT_EQ(r.cathodeUnbypassed, 0);
    }
}

TEST(TubeParameters, UnknownTypesHaveNoModelConstants)
{
    // One id just past the table, one below it and one far beyond, to catch an index used before
    // its range is checked.
    for (int type : {18, -1, 1000}) {
        SCOPED_TRACE(type);
        TubeParameters r;
        loadTubeTypeDefaults(type, &r);
        EXPECT_EQ(r.mu, 0.0f);
        EXPECT_EQ(r.ex, 0.0f);
        EXPECT_EQ(r.kg1, 0.0f);
        EXPECT_EQ(r.kp, 0.0f);
        EXPECT_EQ(r.kvb, 0.0f);
        EXPECT_EQ(r.plateResistanceKOhm, 0.0f);
        EXPECT_EQ(r.gridCathodeCapacitanceF, 0.0f);
        EXPECT_EQ(r.gridPlateCapacitanceF, 0.0f);
        // The name is null for an unknown id, so callers have to test it before printing.
        EXPECT_EQ(getTubeTypeName(type), nullptr);
    }
}

TEST(TubeParameters, TriodeIdsAreExactlyTheListedOnes)
{
    // The position is the type id. Triodes are 0 to 2, 4 to 6, 11, 12, 16 and 17; the remaining
    // eight are pentodes.
    const std::array<bool, 18> triode = {true, true, true, false, true, true, true, false, false,
                                         false, false, true, true, false, false, false, true, true};
    for (int id = 0; id < 18; ++id)
        EXPECT_EQ(isTriodeType(id), triode[id]) << id;
}

TEST(TubeParameters, ConstructorAndDefaultsClearEveryByte)
{
    TubeParameters fresh;
    const std::vector<std::uint8_t> zeros(sizeof(TubeParameters), 0);
    EXPECT_EQ(std::memcmp(&fresh, zeros.data(), zeros.size()), 0);

    TubeParameters r;
    // The record is filled with a non-zero pattern first, so loading defaults must clear old
    // content and not rely on the constructor. Reserved words count too, because they are part of
    // the stored image.
    std::memset(static_cast<void*>(&r), 0x5a, sizeof(r));
    loadTubeTypeDefaults(1, &r);
    EXPECT_EQ(r.forcedBiasVolts, 0.0f);
    EXPECT_EQ(r.forceBias, 0);
    EXPECT_EQ(r.disabled, 0);
    EXPECT_EQ(r.reserved120, 0);
    EXPECT_EQ(r.reserved148, 0.0f);
    for (std::int32_t word : r.reserved152)
        EXPECT_EQ(word, 0);
}

// A switch field is not a plain boolean: 1 and -2006 both read as off. Code that turns one on must
// go through setSwitch, since assigning 1 would leave it off.
TEST(TubeParameters, SwitchIsOnOnlyFor2006)
{
    std::int32_t field = 1;
    EXPECT_FALSE(isSwitchOn(&field));
    field = -2006;
    EXPECT_FALSE(isSwitchOn(&field));
    setSwitch(&field, true);
    EXPECT_EQ(field, 2006);
    EXPECT_TRUE(isSwitchOn(&field));
    setSwitch(&field, false);
    EXPECT_EQ(field, 0);
}

TEST(TubeParameters, DisplayNames)
{
    EXPECT_STREQ(getTubeTypeName(1), "12AX7 / ECC83 Triode (A)");
    EXPECT_STREQ(getTubeTypeName(10), "6L6GC / 5881 Pentode");
    EXPECT_STREQ(getTubeTypeName(17), "12AX7 / ECC83 Triode (Custom)");
    EXPECT_STREQ(getTubeConfigurationName(0), "Plate follower");
    EXPECT_STREQ(getTubeConfigurationName(2), "Push-Pull");
    EXPECT_STREQ(getTubeConfigurationName(3), "Single ended");
    // Configuration codes have a gap: 1 lies between named codes but has no name, so a loop over 0
    // to 3 must expect null.
    EXPECT_EQ(getTubeConfigurationName(1), nullptr);
    EXPECT_STREQ(getTubeCharacterName(5), "No character");
    EXPECT_STREQ(getTubeCharacterName(15), "Emphasize Treble 3");
    EXPECT_EQ(getTubeCharacterName(16), nullptr);
}

// The stored image of the 12AX7 default, written word by word from the record's published layout.
std::vector<std::uint8_t> expectedDefaultImageOfType1()
{
    // Starting from zeros means that a word not put below, such as those at offsets 32 and 44 to
    // 52, is itself expected to be zero.
    std::vector<std::uint8_t> image(180, 0);
    // Writes the lowest byte first whatever the host's byte order: put(28, 5) gives the bytes 5,
    // 0, 0, 0. The expected image therefore fixes the stored order as little endian.
    auto put = [&](int offset, std::uint32_t word) {
        for (int i = 0; i < 4; ++i)
            image[offset + i] = static_cast<std::uint8_t>(word >> (8 * i));
    };
    // Stores the float's bit pattern; a conversion to an integer would lose the fraction, turning
    // 1.325 into 1.
    auto putF = [&](int offset, float v) { put(offset, std::bit_cast<std::uint32_t>(v)); };
    put(0, 1);
    putF(4, 100.0f);
    putF(8, 1.325f);
    putF(12, 1613.1f);
    putF(16, 774.41f);
    putF(20, 322.5f);
    putF(24, 10.0f);
    put(28, 5);
    putF(36, 0.85f);
    putF(40, 250.0f);
    putF(56, 0.5f);
    put(60, 0);
    putF(64, 0.99f);
    putF(68, 0.02f);
    putF(72, 1.0f);
    putF(76, 1.0f);
    putF(80, 1.0f);
    putF(84, 0.0f);
    putF(88, 1.0f);
    putF(92, 1.0f);
    // Resistances are stored in kOhm, as in the tables above, but the two capacitances at 104 and
    // 108 are in farads.
    putF(96, 100.0f);
    putF(100, 62.5f);
    putF(104, 2.3e-12f);
    putF(108, 2.4e-12f);
    putF(112, 68.0f);
    putF(132, -6.0f);
    putF(136, 22.0f);
    putF(140, 25.0f);
    return image;
}

TEST(TubeParameters, StoredImageOfADefaultRecord)
{
    TubeParameters r;
    loadTubeTypeDefaults(1, &r);
    // The filler 0xee shows up any byte the writer skips, including words whose value is zero.
    std::vector<std::uint8_t> image(180, 0xee);
    ASSERT_EQ(writeTubeParameters(r, image.data(), image.size()), 180u);
    EXPECT_EQ(image, expectedDefaultImageOfType1());
}

TEST(TubeParameters, ReadBackEqualsWritten)
{
    TubeParameters r;
    loadTubeTypeDefaults(15, &r);
    // A reserved word gets a value to show that storage carries it through unchanged and does not
    // reset it to zero.
    r.reserved152[6] = 0x12345678;
    r.biasClass = 0.8f;
    // The buffer is larger than the image on purpose: the writer must return the 180 bytes it
    // used, not the 200 it was offered, and the reader must accept the longer buffer.
    std::vector<std::uint8_t> image(200, 0);
    ASSERT_EQ(writeTubeParameters(r, image.data(), image.size()), 180u);
    TubeParameters back;
    ASSERT_TRUE(readTubeParameters(image.data(), image.size(), &back));
    EXPECT_EQ(std::memcmp(&back, &r, sizeof r), 0);
}

TEST(TubeParameters, ShortImageLeavesTheRecordAlone)
{
    TubeParameters r;
    loadTubeTypeDefaults(8, &r);
    const TubeParameters before = r;
    // The image holds a valid type 1 record while r is type 8, so even a partial read before the
    // size check would alter r and fail the comparison.
    std::vector<std::uint8_t> image = expectedDefaultImageOfType1();
    // 179 is one byte short, the tightest size that must be refused. The null call gives a
    // sufficient size, so the pointer has to be tested on its own.
    EXPECT_FALSE(readTubeParameters(image.data(), 179, &r));
    EXPECT_FALSE(readTubeParameters(nullptr, 180, &r));
    EXPECT_EQ(std::memcmp(&before, &r, sizeof r), 0);
    // A return of 0 is the writer's failure signal when the buffer cannot hold the whole image.
    EXPECT_EQ(writeTubeParameters(r, image.data(), 179), 0u);
}

} // namespace
