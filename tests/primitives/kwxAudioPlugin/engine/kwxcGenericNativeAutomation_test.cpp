/*
 * Checks how automation values travel between a host and the engine, in both directions and in
 * both precisions. Inbound, a host index is mapped to a stock id, the value is scaled by the
 * parameter's kind and offered along the module chain until a module takes it. Outbound, a send
 * names a stock id and arrives at the recording host as an index, a value and bounds. The fixture
 * ties the two numberings together by registering its ids in the order of the host index
 * constants, and every test starts with a fresh host, table and chain.
 */
#include "kwxEngineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// A host that records what the engine sends.
class RecordingHost : public kwxFakeHost {
public:
    // The bool callback carries no bounds, so 0 and 1 are filled in to let all three kinds share
    // one record type.
    void setParameterAutomatedBool(int index, bool value) override { calls.push_back({"bool", index, value ? 1.f : 0.f, 0, 1}); }
    void setParameterAutomatedInt(int index, int value, int lo, int hi) override
    {
        calls.push_back({"int", index, float(value), float(lo), float(hi)});
    }
    void setParameterAutomatedFloat(int index, float value, float lo, float hi) override
    {
        calls.push_back({"float", index, value, lo, hi});
    }
    void beginEdit(int index) override { begins.push_back(index); }
    void endEdit(int index) override { ends.push_back(index); }
    struct Call {
        std::string kind;
        int index;
        float value, lo, hi;
    };
    std::vector<Call> calls;
    std::vector<int> begins, ends;
};

// A module that owns a set of stock ids and keeps what it was given in each kind.
template <typename T, int N>
class OwningModule : public kwxTestModule<T, N> {
public:
    OwningModule(Vo_miscNativeAccess* pEngine, std::set<int> ids)
        : kwxTestModule<T, N>(pEngine, kwxTestModuleSpec{}, nullptr), m_ids(std::move(ids))
    {
    }
    // Returns 1 to claim the id and 0 to leave it to the next module. All three forms are stored
    // whatever the parameter's kind, so a test must read the map that matches the kind it wrote.
    int OnSetStockParameter(int id, float f, int i, bool b) override
    {
        if (!m_ids.count(id))
            return 0;
        floats[id] = f;
        ints[id] = i;
        bools[id] = b;
        // Counts accepted writes only, so 0 proves that no owned value reached this module.
        ++sets;
        return 1;
    }
    // An owned id that was never written reads as zero, because operator[] creates the entry. For
    // a foreign id the output arguments stay untouched.
    int OnGetStockParameter(int id, float& f, int& i, bool& b) override
    {
        if (!m_ids.count(id))
            return 0;
        f = floats[id];
        i = ints[id];
        b = bools[id];
        return 1;
    }
    std::map<int, float> floats;
    std::map<int, int> ints;
    std::map<int, bool> bools;
    int sets = 0;

private:
    std::set<int> m_ids;
};

// Host indices of the small table the fixture builds.
enum { kContinuous = 0, kStepped = 1, kSwitch = 2, kLevel = 3, kOdd = 4 };
// The position in this array is the host index: stock id 28 sits at position 3, which is kLevel.
// Keep it in step with the enum above.
constexpr int kIds[] = {0, 14, 4, 28, 5};

template <typename E>
class Automation : public ::testing::Test {
protected:
    using Sample = std::conditional_t<std::is_same_v<E, kwxTestEngine<float, 0>>, float, double>;
    // The module's template arguments must match the engine's pair, float with 0 or double with 1,
    // since the module is put into that engine's chain.
    static constexpr int kN = std::is_same_v<E, kwxTestEngine<float, 0>> ? 0 : 1;
    using Module = OwningModule<Sample, kN>;

    Automation() : engine(&host)
    {
        StockParameter* table = engine.stockParameters();
        // The ranges are chosen to tell results apart: the minimum of -32 separates a scaled value
        // from a cached one, and the bounds 0.9 and 10.7 show what an int send does with
        // fractions.
        auto set = [&](int id, float lo, float hi, std::int32_t kind) {
            table[id].name = "test";
            table[id].min = lo;
            table[id].max = hi;
            table[id].kind = kind;
        };
        set(0, 0, 10, KWX_PARAMETER_KIND_CONTINUOUS);
        set(14, 0, 10, KWX_PARAMETER_KIND_STEPPED);
        set(4, 0, 1, KWX_PARAMETER_KIND_SWITCH);
        set(28, -32, 32, KWX_PARAMETER_KIND_CONTINUOUS);
        set(5, 0.9f, 10.7f, KWX_PARAMETER_KIND_CONTINUOUS);
        set(7, 0, 10, KWX_PARAMETER_KIND_CONTINUOUS); // named but not automatable
        // Host indices follow the order of these calls, so reordering them breaks every test that
        // uses the index constants.
        for (int id : kIds)
            engine.makeParameterAutomatable(id);
    }
    // Appends straight to the chain, so the order of calls decides which module is asked first.
    // The returned pointer is for inspection; the fixture never deletes it.
    Module* addModule(std::set<int> ids)
    {
        auto* pModule = new Module(&engine, std::move(ids));
        engine.m_chain.push_back(pModule);
        return pModule;
    }

    kwxDataDirScope m_data;
    // Declared before the engine, which is given its address: members are built in this order and
    // destroyed in reverse, so the host outlives the engine.
    RecordingHost host;
    E engine;
};

using EngineTypes = ::testing::Types<kwxTestEngine<float, 0>, kwxTestEngine<double, 1>>;
TYPED_TEST_SUITE(Automation, EngineTypes);

TYPED_TEST(Automation, HostWritesAreScaledByKind)
{
    auto* pModule = this->addModule({0, 14, 4});
    struct Row {
        const char* name;
        int index;
        float value;
        float expectFloat;
        int expectInt;
        bool expectBool;
    };
    // With the range 0 to 10, 0.25 gives 2.5 for the continuous parameter, while the stepped one
    // turns 2.5 into 2 and 2.995 into 3, so it rounds to nearest instead of truncating. A switch
    // turns on only above 0.5. The last row of each kind also sets up the reads after the loop.
    const Row rows[] = {
        {"continuous 0.25", kContinuous, 0.25f, 2.5f, 0, false},
        {"stepped 0.25", kStepped, 0.25f, 0, 2, false},
        {"stepped 0.2995", kStepped, 0.2995f, 0, 3, false},
        {"switch 0.51", kSwitch, 0.51f, 0, 0, true},
        {"switch 0.5", kSwitch, 0.5f, 0, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(this->engine.setHostAutomationFloat_0_1_Now(row.index, row.value));
        const int id = kIds[row.index];
        if (row.index == kContinuous) {
            EXPECT_FLOAT_EQ(pModule->floats[id], row.expectFloat);
        } else if (row.index == kStepped) {
            EXPECT_EQ(pModule->ints[id], row.expectInt);
        } else {
            EXPECT_EQ(pModule->bools[id], row.expectBool);
        }
        EXPECT_EQ(this->engine.stockParameters()[id].value, row.value); // the cache keeps the host's form
    }
    // Reads normalise the owner's value.
    EXPECT_FLOAT_EQ(this->engine.getHostAutomationFloat_0_1_Now(kContinuous), 0.25f);
    // The module holds 3, so the answer is 3 / 10 and not the 0.2995 left in the cache.
    EXPECT_FLOAT_EQ(this->engine.getHostAutomationFloat_0_1_Now(kStepped), 0.3f);
    EXPECT_EQ(this->engine.getHostAutomationFloat_0_1_Now(kSwitch), 0.0f);
}

// A host value far outside 0..1 (or an own-unit value beyond the int range) reaches a stepped parameter as the
// nearest int, not as whatever an out-of-range conversion leaves.
TYPED_TEST(Automation, SteppedValuesBeyondTheIntRangeSaturate)
{
    auto* pModule = this->addModule({14});
    struct Row {
        float value;
        bool normalised;
        int expected;
    };
    // The first row scales to 1e31 and 5e9 is taken unscaled; both exceed the int maximum of
    // 2147483647. The final row is the control: an ordinary own-unit value passes unchanged.
    const Row rows[] = {{1e30f, true, std::numeric_limits<int>::max()},
                        {-1e30f, true, std::numeric_limits<int>::min()},
                        {3e38f, true, std::numeric_limits<int>::max()}, // min + range x value overflows to inf
                        {5e9f, false, std::numeric_limits<int>::max()},
                        {-5e9f, false, std::numeric_limits<int>::min()},
                        {7.0f, false, 7}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        EXPECT_TRUE(row.normalised ? this->engine.setHostAutomationFloat_0_1_Now(kStepped, row.value)
                                   : this->engine.setHostAutomationFloat_Now(kStepped, row.value));
        EXPECT_EQ(pModule->ints[14], row.expected);
    }
}

// A write that no module takes returns false but is still stored.
TYPED_TEST(Automation, AnUnownedParameterIsCachedAndReadBack)
{
    this->addModule({14});
    EXPECT_EQ(this->engine.getHostAutomationFloat_0_1_Now(kLevel), 0.0f); // before any write, not -32
    EXPECT_FALSE(this->engine.setHostAutomationFloat_0_1_Now(kContinuous, 0.3f));
    EXPECT_FLOAT_EQ(this->engine.getHostAutomationFloat_0_1_Now(kContinuous), 0.3f);
    EXPECT_FALSE(this->engine.setHostAutomationFloat_0_1_Now(kLevel, 0.7f));
    EXPECT_FLOAT_EQ(this->engine.getHostAutomationFloat_0_1_Now(kLevel), 0.7f);
    // The own-unit read also returns the cached 0.7 as it stands. Scaling it to the range -32 to
    // 32 would give 12.8.
    EXPECT_FLOAT_EQ(this->engine.getHostAutomationFloat_Now(kLevel), 0.7f);
}

TYPED_TEST(Automation, OnlyTheFirstOwnerTakesAndAnswers)
{
    auto* pFirst = this->addModule({0});
    auto* pSecond = this->addModule({0});
    // Gives the second owner a different answer: if it were asked, the normalised read would be
    // 0.9 instead of 0.4.
    pSecond->floats[0] = 9.0f;
    EXPECT_TRUE(this->engine.setHostAutomationFloat_0_1_Now(kContinuous, 0.4f));
    EXPECT_FLOAT_EQ(pFirst->floats[0], 4.0f);
    EXPECT_EQ(pSecond->sets, 0);
    EXPECT_FLOAT_EQ(this->engine.getHostAutomationFloat_0_1_Now(kContinuous), 0.4f);
    EXPECT_FLOAT_EQ(this->engine.getHostAutomationFloat_Now(kContinuous), 4.0f);
}

TYPED_TEST(Automation, InvalidAndDenormalHostValues)
{
    auto* pModule = this->addModule({0});
    EXPECT_TRUE(this->engine.setHostAutomationFloat_0_1_Now(kContinuous, 0.6f));
    // A rejected value must leave both the cache and the module at the earlier write, 0.6 and 6.0.
    for (float bad : {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
        EXPECT_FALSE(this->engine.setHostAutomationFloat_0_1_Now(kContinuous, bad));
        EXPECT_EQ(this->engine.stockParameters()[0].value, 0.6f);
        EXPECT_FLOAT_EQ(pModule->floats[0], 6.0f);
    }
    // A denormal is accepted but becomes exact zero before it is cached or scaled.
    EXPECT_TRUE(this->engine.setHostAutomationFloat_0_1_Now(kContinuous, std::numeric_limits<float>::denorm_min()));
    EXPECT_EQ(this->engine.stockParameters()[0].value, 0.0f);
    EXPECT_EQ(pModule->floats[0], 0.0f);
    // A module answering NaN is read as 0.5.
    pModule->floats[0] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(this->engine.getHostAutomationFloat_0_1_Now(kContinuous), 0.5f);
    // Only indices 0 to 4 are registered. A write to an unknown index fails and a read gives 0.
    EXPECT_FALSE(this->engine.setHostAutomationFloat_0_1_Now(33, 0.5f));
    EXPECT_EQ(this->engine.getHostAutomationFloat_0_1_Now(-1), 0.0f);
}

TYPED_TEST(Automation, OnlyContinuousSendsOpenTheGesture)
{
    EXPECT_TRUE(this->engine.sendAutomationInt(14, 3));
    EXPECT_TRUE(this->engine.sendAutomationBool(4, true));
    EXPECT_TRUE(this->host.begins.empty());
    EXPECT_TRUE(this->engine.sendAutomationFloat(0, 2.0f));
    EXPECT_TRUE(this->engine.sendAutomationFloat(28, 1.0f));
    EXPECT_TRUE(this->engine.sendAutomationFloat(0, 3.0f));
    // One begin covers all three float sends, even the one for another parameter, because the
    // gesture opened by the first is still open.
    EXPECT_EQ(this->host.begins, std::vector<int>{kContinuous});
    this->engine.endParameterEdit();
    EXPECT_EQ(this->host.ends, std::vector<int>{kContinuous});
    // With no gesture open, a second end sends nothing to the host.
    this->engine.endParameterEdit();
    EXPECT_EQ(this->host.ends.size(), 1u);
    // A begin while a gesture is open drops it without closing it at the host.
    this->engine.sendAutomationFloat(28, 1.0f);
    this->engine.beginParameterEdit();
    this->engine.endParameterEdit();
    // The second begin comes from the float send of id 28; beginParameterEdit itself reports
    // nothing to the host.
    EXPECT_EQ(this->host.begins, (std::vector<int>{kContinuous, kLevel}));
    EXPECT_EQ(this->host.ends.size(), 1u);
}

TYPED_TEST(Automation, SentValuesAndBounds)
{
    // An int send works on a continuous parameter too, and its bounds are truncated: 0.9 becomes 0
    // and 10.7 becomes 10, where rounding would give 1 and 11.
    EXPECT_TRUE(this->engine.sendAutomationInt(5, 3));
    ASSERT_EQ(this->host.calls.size(), 1u);
    EXPECT_EQ(this->host.calls[0].kind, "int");
    EXPECT_EQ(this->host.calls[0].index, kOdd);
    EXPECT_EQ(this->host.calls[0].lo, 0.0f);
    EXPECT_EQ(this->host.calls[0].hi, 10.0f);
    EXPECT_TRUE(this->engine.sendAutomationFloat(28, -6.0f));
    EXPECT_EQ(this->host.calls[1].lo, -32.0f);
    EXPECT_EQ(this->host.calls[1].hi, 32.0f);
    EXPECT_FALSE(this->engine.sendAutomationFloat(7, 1.0f)); // named, not automatable
    EXPECT_EQ(this->host.calls.size(), 2u);
}

TYPED_TEST(Automation, WithoutAHostSendsFail)
{
    TypeParam bare(nullptr);
    bare.stockParameters()[0].kind = KWX_PARAMETER_KIND_CONTINUOUS;
    // Registered first, so that the failed sends are due to the null host and not to an unknown
    // parameter.
    bare.makeParameterAutomatable(0);
    EXPECT_FALSE(bare.sendAutomationFloat(0, 1.0f));
    EXPECT_FALSE(bare.sendAutomationInt(0, 1));
}

TYPED_TEST(Automation, SwitchedOffProcessWide)
{
    auto* pModule = this->addModule({0});
    // The switch is not tied to this engine and must be turned on again below, or later tests
    // would run without automation. EXPECT checks carry on after a failure, so that line is still
    // reached.
    setAutomationEnabled(false);
    // While switched off, writes and sends report success yet change neither module, cache nor
    // host.
    EXPECT_TRUE(this->engine.setHostAutomationFloat_0_1_Now(kContinuous, 0.9f));
    EXPECT_EQ(pModule->sets, 0);
    EXPECT_EQ(this->engine.stockParameters()[0].value, 0.0f);
    EXPECT_EQ(this->engine.getHostAutomationFloat_0_1_Now(kContinuous), 0.0f);
    EXPECT_TRUE(this->engine.sendAutomationFloat(0, 1.0f));
    EXPECT_TRUE(this->host.calls.empty());
    setAutomationEnabled(true);
    EXPECT_TRUE(this->engine.setHostAutomationFloat_0_1_Now(kContinuous, 0.9f));
    EXPECT_EQ(pModule->sets, 1);
}

} // namespace
