// Tube stage design: small-signal values of the default triode against the circuit formulas, record
// repair, cathode bypass, table shaping (bias points, soft limit, identity of a disabled stage) and a
// property sweep over every type, configuration and rate, in both precisions.
#include "kwxModeling/kwxcTube3.h"
#include "kwxAllocationCounter.h"
#include "kwxPluckedTone.h"
#include "kwxTestEngines.h"
#include "kwxLog/kwxLog.h"
#include "kwxLog/kwxZDlog.h"
#include "kwxTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <random>
#include <utility>
#include <vector>

namespace {

template <class P>
class TubeDesignTest : public ::testing::Test {
protected:
    using T = typename P::T;
    using Stage = kwxcTube3<T, P::N>;
    std::unique_ptr<Stage> design(const TubeParameters& given, float fs = 44100)
    {
        m_record = given;
        auto stage = std::make_unique<Stage>();
        stage->setParameters(fs, &m_record);
        return stage;
    }
    static TubeParameters defaults(int type)
    {
        TubeParameters r;
        loadTubeTypeDefaults(type, &r);
        return r;
    }
    TubeParameters m_record;
};
TYPED_TEST_SUITE(TubeDesignTest, kwxtest::Engines);

// The 12AX7 default: mu 100, rp 62.5 k, Rp 100 k, Rk 1 k with 1 uF, Rg 68 k, Cgk 2.3 pF, Cgp 2.4 pF.
TYPED_TEST(TubeDesignTest, DefaultTriodeSmallSignalValues)
{
    auto stage = this->design(this->defaults(1));
    const double A = 100.0 * 100 / (100 + 62.5);            // bypassed cathode: A = A0
    const double Au = 100.0 * 100 / (1 * 101 + 100 + 62.5);  // unbypassed
    const double lossDB = -8.656 * std::log(A / Au);
    const double rc = 1.0 / (1.0 / 1000 + 1.0 / (1000 * 162.5 / 101));
    const double bypassHz = 1.0 / (6.283185 * rc * 1e-6);
    const double millerHz = 1.0 / (6.283185 * 68000 * (2.3e-12 + 2.4e-12 * (A + 1)));
    const double mix = (1 - std::exp(lossDB / 8.656)) * 0.95;
    const double loaded = 1.0 / (1.0 / 100000 + 1.0 / 101000);
    const double gridFactor = loaded / (loaded + 62500 + 68000);

    EXPECT_NEAR(stage->getSmallSignalGain(), A, 1e-3);
    EXPECT_NEAR(stage->getSmallSignalGain(), 61.54, 0.005);
    // the unbypassed gain, as the stage's bypass loss gives it
    EXPECT_NEAR(stage->getSmallSignalGain() * std::exp(stage->getBypassGainDB() / 8.656), Au, 1e-3);
    EXPECT_NEAR(stage->getSmallSignalGain() * std::exp(stage->getBypassGainDB() / 8.656), 37.95, 0.005);
    EXPECT_NEAR(stage->getBypassGainDB(), lossDB, 1e-4);
    EXPECT_NEAR(stage->getBypassGainDB(), -4.18, 0.005);
    EXPECT_NEAR(stage->getBypassFrequency(), bypassHz, 1e-3);
    EXPECT_NEAR(stage->getBypassFrequency(), 258.1, 0.05);
    EXPECT_NEAR(stage->getMillerFrequency(), millerHz, 0.05);
    EXPECT_NEAR(stage->getMillerFrequency(), 15358, 1);
    EXPECT_NEAR(stage->getFilter(TUBE_FILTER_CATHODE_LOWPASS).m_gain, mix, 1e-5);
    EXPECT_NEAR(stage->getFilter(TUBE_FILTER_CATHODE_LOWPASS).m_gain, 0.364, 0.0005);
    EXPECT_NEAR(stage->getFilter(TUBE_FILTER_CATHODE_SHELF).m_bandGainDB, 0.45 * lossDB * mix, 1e-4);
    EXPECT_NEAR(stage->getFilter(TUBE_FILTER_CATHODE_SHELF).m_bandGainDB, -0.686, 0.0005);
    EXPECT_EQ(stage->getFilter(TUBE_FILTER_CATHODE_SHELF).m_type, GENFILTER_LOWSHELF_M);
    EXPECT_NEAR(stage->getGridCurrentFactor(), gridFactor, 1e-5);
    EXPECT_NEAR(stage->getGridCurrentFactor(), 0.278, 0.0005);
    EXPECT_NEAR(stage->getStageGain(), A, 1e-3);
    EXPECT_EQ(stage->getCurrentTable(), 2);
}

TYPED_TEST(TubeDesignTest, DefaultTriodeOperatingPoint)
{
    using T = typename TestFixture::T;
    auto stage = this->design(this->defaults(1));
    // Plate follower: Ip = 250 / 263.5 k; the grid bias is the cathode voltage Rk Ip.
    const double ip = 250.0 / 263500.0;
    EXPECT_NEAR(stage->getFirstPlateCurrent(), ip, 1e-9);
    EXPECT_NEAR(stage->getGridBias(0, 0), 1000 * ip, 1e-6);
    EXPECT_EQ(stage->getGridBias(0, 1), stage->getGridBias(0, 0));
    // Table range: the cutoff search stops 1 V below the first whole voltage where the 12AX7 conducts
    // nothing at 155 V; the top is 10 V at the default clip limit.
    EXPECT_EQ(stage->getGridMin(), T(-10));
    EXPECT_NEAR(stage->getGridMax(), 10, 1e-6);
    // The table's slope at the bias point is the stage gain, per volt of grid.
    const auto& lut = stage->getLut();
    const T bias = stage->getGridBias(0, 0);
    const double slope = (lut.lookup(bias + T(0.01), 0) - lut.lookup(bias - T(0.01), 0)) * 50;
    EXPECT_NEAR(slope, stage->getSmallSignalGain(), 1e-2);
}

TYPED_TEST(TubeDesignTest, BiasShiftFrequencyIsRepairedInTheCallersRecord)
{
    TubeParameters r = this->defaults(1);
    r.biasShiftFrequencyHz = 0;
    auto stage = this->design(r);
    EXPECT_EQ(this->m_record.biasShiftFrequencyHz, 25.0f);
    EXPECT_EQ(stage->getParameters().biasShiftFrequencyHz, 0.0f);
    EXPECT_NEAR(stage->getFilter(TUBE_FILTER_FEEDBACK_LOWPASS).m_frequency, 25, 1e-6);
    EXPECT_NEAR(stage->getFilter(TUBE_FILTER_FEEDBACK_LOWPASS_2X).m_frequency, 25, 1e-6);
    EXPECT_NEAR(stage->getFilter(TUBE_FILTER_FEEDBACK_LOWPASS_2X).m_sampleRate, 88200, 1e-6);

    // 0.03 Hz is above the repair threshold and stays.
    r.biasShiftFrequencyHz = 0.03f;
    this->design(r);
    EXPECT_EQ(this->m_record.biasShiftFrequencyHz, 0.03f);
}

TYPED_TEST(TubeDesignTest, UnbypassedCathode)
{
    TubeParameters r = this->defaults(1);
    setSwitch(&r.cathodeUnbypassed, true);
    auto stage = this->design(r);
    EXPECT_EQ(stage->getBypassFrequency(), -1.0);
    EXPECT_EQ(stage->getBypassGainDB(), 0.0);
    EXPECT_NEAR(stage->getSmallSignalGain(), 100.0 * 100 / (1 * 101 + 100 + 62.5), 1e-3);
    for (kwxcTubeFilterId id : {TUBE_FILTER_CATHODE_LOWPASS, TUBE_FILTER_CATHODE_LOWPASS_2X,
                                TUBE_FILTER_CATHODE_HIGHPASS, TUBE_FILTER_CATHODE_HIGHPASS_2X})
        EXPECT_EQ(stage->getFilter(id).m_gain, 0) << id;
    auto shelf = stage->getFilter(TUBE_FILTER_CATHODE_SHELF);
    for (int i = 0; i < 64; ++i)
        ASSERT_NEAR(shelf.processFirstOrder(std::sin(i * 0.4), 0), std::sin(i * 0.4), 1e-6);
}

TYPED_TEST(TubeDesignTest, PushPullTablesAreZeroAtTheirBiasPoints)
{
    using T = typename TestFixture::T;
    for (int type : {3, 7, 8, 9, 10, 13, 14, 15}) {
        SCOPED_TRACE(type);
        auto stage = this->design(this->defaults(type));
        for (int t = 0; t < 2; ++t)
            EXPECT_NEAR(stage->getLut().lookup(stage->getGridBias(t, 0), t), T(0), 1e-6) << t;
        // Both cathode low passes are silent, the shelf a unity pass.
        EXPECT_EQ(stage->getFilter(TUBE_FILTER_CATHODE_LOWPASS).m_gain, 0);
        EXPECT_EQ(stage->getFilter(TUBE_FILTER_CATHODE_LOWPASS_2X).m_gain, 0);
        EXPECT_EQ(stage->getFilter(TUBE_FILTER_CATHODE_SHELF).m_gain, 1);
    }
}

TYPED_TEST(TubeDesignTest, MillerLowPassIsCappedAndDroppedAboveHalfTheRate)
{
    struct Row {
        const char* name;
        float gridResistorKOhm;
        float fs;
        int type;          // of the Miller low pass
        double frequency;  // its corner
    };
    // Rg 1 k puts the 12AX7's Miller corner near 1.04 MHz.
    const Row rows[] = {{"default corner at 44.1 kHz", 68, 44100, GENFILTER_LOWPASS, 15358},
                        {"high corner capped at 35 kHz", 1, 96000, GENFILTER_LOWPASS, 35000},
                        {"high corner above fs/2 is a unity pass", 1, 44100, GENFILTER_LOWSHELF, 1000}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TubeParameters r = this->defaults(1);
        r.gridResistorKOhm = row.gridResistorKOhm;
        auto stage = this->design(r, row.fs);
        auto miller = stage->getFilter(TUBE_FILTER_MILLER_LOWPASS);
        EXPECT_EQ(miller.m_type, row.type);
        EXPECT_NEAR(miller.m_frequency, row.frequency, 1);
        if (row.type == GENFILTER_LOWSHELF) {
            for (int i = 0; i < 64; ++i)
                ASSERT_NEAR(miller.processFirstOrder(std::sin(i * 0.9), 0), std::sin(i * 0.9), 1e-6);
        }
    }
}

TYPED_TEST(TubeDesignTest, OutputFilterOfEachConfiguration)
{
    struct Row {
        const char* name;
        int type;
        int configuration;
        int filterType;
        double frequencyHz;
    };
    const Row rows[] = {{"plate follower: coupling high pass", 1, 0, GENFILTER_HIGHPASS, 10},
                        {"push-pull: coupling high pass", 8, 2, GENFILTER_HIGHPASS, 10},
                        {"single ended: 15 kHz low pass", 8, 3, GENFILTER_LOWPASS, 15000}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TubeParameters r = this->defaults(row.type);
        r.configuration = row.configuration;
        auto stage = this->design(r);
        const auto& f = stage->getFilter(TUBE_FILTER_OUTPUT);
        EXPECT_EQ(f.m_type, row.filterType);
        EXPECT_NEAR(f.m_frequency, row.frequencyHz, 1e-3);
        EXPECT_EQ(f.m_sampleRate, 44100);
    }
}

TYPED_TEST(TubeDesignTest, ClipSoftnessShapesTheLimit)
{
    using T = typename TestFixture::T;
    struct Row {
        const char* name;
        float softness;
        double stepRatio; // each step above the clip level over the one before
    };
    const Row rows[] = {{"softness 0: flat limit", 0.0f, 0.0}, {"softness 1", 1.0f, std::sqrt(0.99)}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TubeParameters r = this->defaults(1);
        r.clipSoftness = row.softness;
        r.clipLimit = 0.3f; // a low limit, so that the table reaches it well inside its range
        auto stage = this->design(r);
        const T* t = stage->getLut().tableData(0);
        const T limit = T(0.3f) * T(250); // triode clip level: limit x supply
        int first = 1;
        while (first < 4096 && !(t[first] > limit))
            ++first;
        ASSERT_LT(first, 4000);
        if (row.stepRatio == 0) {
            for (int i = first + 1; i < 4096; ++i)
                ASSERT_EQ(t[i], t[first]) << i;
        } else {
            for (int i = first + 2; i < first + 200; ++i) {
                const double before = double(t[i - 1]) - double(t[i - 2]);
                const double step = double(t[i]) - double(t[i - 1]);
                ASSERT_NEAR(step, before * row.stepRatio, std::fabs(before) * 1e-3 + 1e-6) << i;
            }
        }
    }
}

TYPED_TEST(TubeDesignTest, DisabledStageHasIdentityTables)
{
    using T = typename TestFixture::T;
    TubeParameters r = this->defaults(1);
    setSwitch(&r.disabled, true);
    auto stage = this->design(r);
    const T lo = stage->getGridMin(), hi = stage->getGridMax();
    for (int t = 0; t < 2; ++t) {
        const T* table = stage->getLut().tableData(t);
        for (int i = 0; i < 4096; i += 17)
            ASSERT_NEAR(table[i], lo + T(i) * (hi - lo) / T(4096), 1e-5) << i;
        EXPECT_EQ(stage->getGridBias(t, 0), T(0));
    }
    EXPECT_EQ(stage->getSmallSignalGain(), T(1));
    EXPECT_EQ(stage->getFirstPlateCurrent(), T(0));
    // The getters still report the circuit's corners.
    EXPECT_NEAR(stage->getMillerFrequency(), 15358, 1);
    EXPECT_NEAR(stage->getBypassFrequency(), 258.1, 0.05);
    for (kwxcTubeFilterId id : {TUBE_FILTER_FEEDBACK_LOWPASS, TUBE_FILTER_CATHODE_HIGHPASS, TUBE_FILTER_CATHODE_LOWPASS})
        EXPECT_EQ(stage->getFilter(id).m_gain, 0) << id;
}

TYPED_TEST(TubeDesignTest, TwoDesignsDifferOnlyInTheSpareLowPass)
{
    TubeParameters r = this->defaults(1);
    auto a = this->design(r);
    auto b = this->design(r);
    for (int id = 0; id < TUBE_FILTER_COUNT; ++id) {
        if (id == TUBE_FILTER_OUTPUT_LOWPASS)
            continue;
        const auto& fa = a->getFilter(kwxcTubeFilterId(id));
        const auto& fb = b->getFilter(kwxcTubeFilterId(id));
        EXPECT_EQ(fa.m_b0, fb.m_b0) << id;
        EXPECT_EQ(fa.m_a1, fb.m_a1) << id;
        EXPECT_EQ(fa.m_foB0, fb.m_foB0) << id;
        EXPECT_EQ(fa.m_foPole, fb.m_foPole) << id;
    }
    const double corner = a->getFilter(TUBE_FILTER_OUTPUT_LOWPASS).m_frequency;
    EXPECT_GE(corner, 15500);
    EXPECT_LT(corner, 17500);
    EXPECT_EQ(std::memcmp(a->getLut().tableData(0), b->getLut().tableData(0), 4096 * sizeof(typename TestFixture::T)), 0);
}

// n samples of a plucked phrase from sample from, through the routine of the stage's configuration in blocks of
// 64 at a supply weight that swings between the two tables, so both tables are heard.
template <class Stage, class T>
std::vector<T> playPhrase(Stage& stage, const kwxPluckedTone<T>& phrase, int from, int n)
{
    std::vector<T> out(static_cast<std::size_t>(n)), pull(64);
    for (int at = 0; at < n; at += 64) {
        const T* in = phrase.samples().data() + from + at;
        const T weight = T(0.5 + 0.5 * std::sin(0.3 * at / 64));
        if (stage.getConfiguration() == TUBE_PUSH_PULL) {
            for (int i = 0; i < 64; ++i)
                pull[static_cast<std::size_t>(i)] = -in[i] * T(0.9);
            stage.processPushPullBlock(in, pull.data(), out.data() + at, 64, weight, 0);
        } else {
            stage.processBlock(in, out.data() + at, 64, weight, 0);
        }
    }
    return out;
}

// The records of the design-again tests: a triode, a push-pull and a single-ended pentode, a pentode at a forced
// bias, a record whose design overflows the single-precision stage, and a switched-off stage (identity tables,
// unit gains). The overflowing record is designed through its type's defaults, its own tables sampled first
// each time, so only its sound is compared.
struct DesignAgainRecord {
    const char* name;
    TubeParameters record;
    bool overflows;
};

inline std::vector<DesignAgainRecord> designAgainRecords()
{
    std::vector<DesignAgainRecord> records;
    auto add = [&records](const char* name, int type, int configuration, bool forced, bool disabled) {
        TubeParameters r;
        loadTubeTypeDefaults(type, &r);
        r.configuration = configuration;
        setSwitch(&r.forceBias, forced);
        setSwitch(&r.disabled, disabled);
        records.push_back({name, r, false});
    };
    add("12AX7 plate follower", TUBE_12AX7_A, TUBE_PLATE_FOLLOWER, false, false);
    add("EL34 push-pull", TUBE_EL34, TUBE_PUSH_PULL, false, false);
    add("6V6GT single ended", TUBE_6V6GT, TUBE_SINGLE_ENDED, false, false);
    add("KT88 push-pull, forced bias", TUBE_KT88, TUBE_PUSH_PULL, true, false);
    add("12AX7 (Custom) at a sag of -8.3e37", TUBE_12AX7_CUSTOM, TUBE_PLATE_FOLLOWER, false, false);
    records.back().record.sagSupplyRatio = -8.30888e37f;
    records.back().overflows = true;
    add("12AT7 switched off", TUBE_12AT7, TUBE_PLATE_FOLLOWER, false, true);
    return records;
}

// A stage designed again for the record and rate it has keeps its tables (no memory asked for) and then plays,
// bit for bit, as a stage with the same past whose second design samples the plate law anew. Both have played
// before the second design, which keeps filter histories and restarts the run state in either case.
TYPED_TEST(TubeDesignTest, ADesignAgainForTheSameRecordPlaysAsAFullDesign)
{
    using T = typename TestFixture::T;
    using Stage = typename TestFixture::Stage;
    const kwxPluckedTone<T> phrase(3.0, 44100.0, 16384);
    for (const auto& [name, record, overflows] : designAgainRecords()) {
        SCOPED_TRACE(name);
        TubeParameters keptRecord = record, fullRecord = record;
        Stage kept, full;
        kept.setParameters(44100.0f, &keptRecord);
        full.setParameters(44100.0f, &fullRecord);
        playPhrase(kept, phrase, 0, 4096);
        playPhrase(full, phrase, 0, 4096);

        {
            kwxAllocationCounter allocations;
            kept.setParameters(44100.0f, &keptRecord);
            if (!overflows) {
                EXPECT_EQ(allocations.count(), 0u);
            }
        }
        full.getLut(); // writable access: the next design builds its tables
        {
            kwxAllocationCounter allocations;
            full.setParameters(44100.0f, &fullRecord);
            EXPECT_GT(allocations.count(), 0u);
        }

        const Stage& k = kept;
        const Stage& f = full;
        for (int t = 0; t < 2; ++t) {
            EXPECT_EQ(std::memcmp(k.getLut().lookupTable(t), f.getLut().lookupTable(t), 4096 * sizeof(T)), 0) << t;
            EXPECT_EQ(k.getGridBias(t, 0), f.getGridBias(t, 0)) << t;
            EXPECT_EQ(k.getGridBias(t, 1), f.getGridBias(t, 1)) << t;
            EXPECT_EQ(k.getLinearSlope(t), f.getLinearSlope(t)) << t;
            EXPECT_EQ(k.getLinearOffset(t), f.getLinearOffset(t)) << t;
            EXPECT_EQ(k.getClipGridVoltage(t), f.getClipGridVoltage(t)) << t;
            EXPECT_EQ(k.getCathodeVoltage(t), f.getCathodeVoltage(t)) << t;
        }
        EXPECT_EQ(k.getLut().getSlopeLow(), f.getLut().getSlopeLow());
        EXPECT_EQ(k.getLut().getSlopeHigh(), f.getLut().getSlopeHigh());
        EXPECT_EQ(k.getGridMin(), f.getGridMin());
        EXPECT_EQ(k.getGridMax(), f.getGridMax());
        EXPECT_EQ(k.getSmallSignalGain(), f.getSmallSignalGain());
        EXPECT_EQ(k.getInverseStageGain(), f.getInverseStageGain());
        EXPECT_EQ(k.getTableSlope(), f.getTableSlope());
        EXPECT_EQ(k.getFirstPlateCurrent(), f.getFirstPlateCurrent());
        EXPECT_EQ(k.getFirstTableScale(), f.getFirstTableScale());
        EXPECT_EQ(k.getOutputGain(), f.getOutputGain());
        EXPECT_EQ(k.getPentodeGain(), f.getPentodeGain());
        EXPECT_EQ(k.getStageGain(), f.getStageGain());
        EXPECT_EQ(k.getDcReference(), f.getDcReference());
        EXPECT_EQ(k.getPlateModel().getPlateCurrent(), f.getPlateModel().getPlateCurrent());
        EXPECT_EQ(k.getPlateModel().getPlateVoltage(), f.getPlateModel().getPlateVoltage());
        EXPECT_EQ(k.getPlateModel().getCurrentTable(), f.getPlateModel().getCurrentTable());

        const std::vector<T> a = playPhrase(kept, phrase, 4096, 8192);
        const std::vector<T> b = playPhrase(full, phrase, 4096, 8192);
        int differing = 0;
        double loudest = 0;
        for (std::size_t i = 0; i < a.size(); ++i) {
            differing += std::memcmp(&a[i], &b[i], sizeof(T)) != 0;
            loudest = std::max(loudest, std::fabs(double(a[i])));
        }
        EXPECT_EQ(differing, 0);
        EXPECT_GT(loudest, 1e-3); // the stage plays

        // A table reshaped through the writable access is designed anew by the next design of the same record.
        T* reshaped = kept.getLut().tableData(1);
        for (int i = 0; i < 4096; ++i)
            reshaped[i] = T(2) * reshaped[i] + T(1);
        kept.setParameters(44100.0f, &keptRecord);
        EXPECT_EQ(std::memcmp(k.getLut().lookupTable(1), f.getLut().lookupTable(1), 4096 * sizeof(T)), 0);
        EXPECT_EQ(k.getLut().getSlopeHigh(), f.getLut().getSlopeHigh());
    }
}

// A second design that changes the rate, any of the tube's constants or the supply builds its tables again: it
// asks for their memory and plays as a stage with the same past whose second design samples the law anew, and
// unlike the stage designed again for its first record.
TYPED_TEST(TubeDesignTest, AChangedRateConstantOrSupplyDesignsTheTablesAgain)
{
    using T = typename TestFixture::T;
    using Stage = typename TestFixture::Stage;
    struct Change {
        const char* name;
        float rate;
        void (*apply)(TubeParameters&);
    };
    const Change changes[] = {
        {"rate", 48000.0f, [](TubeParameters&) {}},
        {"mu", 44100.0f, [](TubeParameters& r) { r.mu *= 1.05f; }},
        {"exponent", 44100.0f, [](TubeParameters& r) { r.ex *= 1.05f; }},
        {"kg1", 44100.0f, [](TubeParameters& r) { r.kg1 *= 1.1f; }},
        {"kp", 44100.0f, [](TubeParameters& r) { r.kp *= 1.1f; }},
        {"kvb", 44100.0f, [](TubeParameters& r) { r.kvb *= 1.5f; }},
        {"plate resistance", 44100.0f, [](TubeParameters& r) { r.plateResistanceKOhm *= 1.1f; }},
        {"grid-cathode capacitance", 44100.0f, [](TubeParameters& r) { r.gridCathodeCapacitanceF *= 4.0f; }},
        {"grid-plate capacitance", 44100.0f, [](TubeParameters& r) { r.gridPlateCapacitanceF *= 4.0f; }},
        {"sag supply ratio", 44100.0f, [](TubeParameters& r) { r.sagSupplyRatio *= 0.8f; }},
        {"supply", 44100.0f, [](TubeParameters& r) { r.supplyVolts *= 0.9f; }},
    };
    const kwxPluckedTone<T> phrase(3.0, 44100.0, 16384);
    auto records = designAgainRecords();
    records.pop_back(); // a switched-off stage plays its identity tables whatever the tube
    // Not every part sounds in every stage (a pentode's law has no plate resistance, its Miller corner lies
    // above the band), but each is heard in one of them at least.
    bool heardSomewhere[std::size(changes)] = {};
    for (const auto& [name, record, overflows] : records) {
        for (const Change& change : changes) {
            SCOPED_TRACE(testing::Message() << name << ", " << change.name);
            TubeParameters first = record, second = record;
            change.apply(second);
            TubeParameters keptFirst = first, fullFirst = first, keptSecond = second, fullSecond = second,
                           sameAgain = first;
            Stage kept, full, same;
            kept.setParameters(44100.0f, &keptFirst);
            full.setParameters(44100.0f, &fullFirst);
            same.setParameters(44100.0f, &sameAgain);
            playPhrase(kept, phrase, 0, 4096);
            playPhrase(full, phrase, 0, 4096);
            playPhrase(same, phrase, 0, 4096);

            {
                kwxAllocationCounter allocations;
                kept.setParameters(change.rate, &keptSecond);
                EXPECT_GT(allocations.count(), 0u);
            }
            full.getLut();
            full.setParameters(change.rate, &fullSecond);
            same.setParameters(44100.0f, &sameAgain);

            const std::vector<T> a = playPhrase(kept, phrase, 4096, 8192);
            const std::vector<T> b = playPhrase(full, phrase, 4096, 8192);
            const std::vector<T> c = playPhrase(same, phrase, 4096, 8192);
            int differing = 0, heard = 0;
            for (std::size_t i = 0; i < a.size(); ++i) {
                differing += std::memcmp(&a[i], &b[i], sizeof(T)) != 0;
                heard += !(a[i] == c[i]);
            }
            EXPECT_EQ(differing, 0);
            if (heard > 1000)
                heardSomewhere[&change - changes] = true;
        }
    }
    for (const Change& change : changes)
        EXPECT_TRUE(heardSomewhere[&change - changes]) << change.name;
}

TYPED_TEST(TubeDesignTest, UnitySwitchAndStageGain)
{
    TubeParameters r = this->defaults(1);
    r.attenuationDB = -6;
    r.unityGain = 1; // not 2006: off
    auto off = this->design(r);
    EXPECT_NEAR(off->getStageGain(), off->getSmallSignalGain() * std::exp(-6 / 8.656), 1e-4);
    r.unityGain = KWX_PRESET_TRUE;
    auto on = this->design(r);
    EXPECT_EQ(on->getStageGain(), 1);
    EXPECT_NEAR(on->getFilter(TUBE_FILTER_OUTPUT).m_gain, 1 / on->getSmallSignalGain(), 1e-7);
}

// Records a preset may carry: each is repaired at design time and the stage stays finite.
TYPED_TEST(TubeDesignTest, BadRecordsAreRepaired)
{
    using T = typename TestFixture::T;
    const double defaultGain = this->design(this->defaults(1))->getSmallSignalGain();
    struct Row {
        const char* name;
        void (*spoil)(TubeParameters&);
        float fs;
        bool disabled;
        bool defaultTriodeGain;
    };
    const Row rows[] = {
        {"unknown type", [](TubeParameters& r) { r.tubeType = 40; }, 44100, true, false},
        {"negative type", [](TubeParameters& r) { r.tubeType = -3; }, 44100, true, false},
        {"mu 0", [](TubeParameters& r) { r.mu = 0; }, 44100, false, true},
        {"kg1 negative", [](TubeParameters& r) { r.kg1 = -5; }, 44100, false, true},
        {"kp 0", [](TubeParameters& r) { r.kp = 0; }, 44100, false, true},
        {"ex 0", [](TubeParameters& r) { r.ex = 0; }, 44100, false, true},
        {"triode as push-pull", [](TubeParameters& r) { r.configuration = 2; }, 44100, false, true},
        {"configuration 1", [](TubeParameters& r) { r.configuration = 1; }, 44100, false, true},
        {"attenuation +1e6 dB", [](TubeParameters& r) { r.attenuationDB = 1e6f; }, 44100, false, true},
        {"headroom -1e6 dB", [](TubeParameters& r) { r.inputHeadroomDB = -1e6f; }, 44100, false, true},
        {"headroom +1e30 dB", [](TubeParameters& r) { r.inputHeadroomDB = 1e30f; }, 44100, false, true},
        {"sample rate 0", [](TubeParameters&) {}, 0, false, true},
        {"sample rate NaN", [](TubeParameters&) {}, NAN, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TubeParameters r = this->defaults(1);
        row.spoil(r);
        auto stage = this->design(r, row.fs);
        EXPECT_EQ(stage->isBypassed(), row.disabled);
        if (row.defaultTriodeGain) {
            EXPECT_NEAR(stage->getSmallSignalGain(), defaultGain, 1e-6);
        }
        EXPECT_GT(stage->getSampleRate(), 0);
        for (int t = 0; t < 2; ++t)
            for (int i = 0; i < 4096; ++i)
                ASSERT_TRUE(std::isfinite(stage->getLut().tableData(t)[i])) << i;
        EXPECT_LT(std::fabs(stage->getGridBias(0, 0)), T(1000));
        T y = 0;
        for (int i = 0; i < 512; ++i)
            y = stage->processSample(T(std::sin(i * 0.1)), 1, 0);
        EXPECT_TRUE(std::isfinite(y));
    }
}

// A stored bias adjustment beyond the stage editor's -5..5 V designs the stage at the range's end (a fuzzed
// amplifier record held 1.4e31 V): the grid bias is the one a record at the end gives.
TYPED_TEST(TubeDesignTest, BiasAdjustmentIsHeldToTheEditorsRange)
{
    struct Row {
        float stored;
        float end;
    };
    for (const Row row : {Row{1.4e31f, 5.0f}, Row{6.0f, 5.0f}, Row{-1e30f, -5.0f}, Row{-5.5f, -5.0f}}) {
        SCOPED_TRACE(row.stored);
        TubeParameters r = this->defaults(1);
        r.biasAdjustVolts = row.stored;
        TubeParameters atEnd = this->defaults(1);
        atEnd.biasAdjustVolts = row.end;
        auto stage = this->design(r);
        auto reference = this->design(atEnd);
        for (int t = 0; t < 2; ++t)
            EXPECT_EQ(stage->getGridBias(t, 0), reference->getGridBias(t, 0)) << "table " << t;
        EXPECT_EQ(stage->getParameters().biasAdjustVolts, row.stored); // the record is kept as stored
    }
}

// Without a cathode resistor a single-ended pentode's idle current is the supply over its plate resistance: a
// stored plate resistance of 0 or less is no tube, and the stage designs with its type's constants instead
// of an infinite current and NaN tables.
TYPED_TEST(TubeDesignTest, PlateResistanceNotAboveZeroTakesTheTypesConstants)
{
    using T = typename TestFixture::T;
    TubeParameters intact = this->defaults(8);
    intact.configuration = TUBE_SINGLE_ENDED;
    for (float rp : {0.0f, -2.0f}) {
        SCOPED_TRACE(rp);
        auto reference = this->design(intact);
        TubeParameters r = intact;
        r.plateResistanceKOhm = rp;
        auto stage = this->design(r);
        EXPECT_EQ(stage->getFirstPlateCurrent(), reference->getFirstPlateCurrent());
        for (int i = 0; i < 512; ++i) {
            const T x = T(3 * std::sin(i * 0.1));
            ASSERT_EQ(stage->processPushPull(x, 0, 1, 0), reference->processPushPull(x, 0, 1, 0)) << i;
        }
    }
}

// Damaged records whose values overflow the sample type inside the design (found by fuzzing records): the
// stage designs its type's defaults instead of tables and filters of inf and NaN, and keeps the record as given.
TYPED_TEST(TubeDesignTest, RecordsThatOverflowTheDesignFallBackToTheTypesDefaults)
{
    using T = typename TestFixture::T;
    struct Row {
        const char* name;
        int type, configuration;
        void (*spoil)(TubeParameters&);
    };
    const Row rows[] = {
        {"7025 with a plate load of -6.7e37 kOhm", 4, TUBE_PLATE_FOLLOWER,
         [](TubeParameters& r) { r.plateLoadKOhm = -6.65905e37f; }},
        {"single-ended 6L6GB at -1.2e24 V, sag -2.8e23, Ck -7.2e36", 9, TUBE_SINGLE_ENDED,
         [](TubeParameters& r) {
             r.supplyVolts = -1.20893e24f;
             r.sagSupplyRatio = -2.79236e23f;
             r.cathodeCapacitorUF = -7.18296e36f;
         }},
        {"12AX7 (Custom) with sag -8.3e37 and Rg 2.2e-22", 17, TUBE_PLATE_FOLLOWER,
         [](TubeParameters& r) {
             r.sagSupplyRatio = -8.30888e37f;
             r.gridResistorKOhm = 2.23242e-22f;
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TubeParameters r = this->defaults(row.type);
        r.configuration = row.configuration;
        row.spoil(r);
        auto stage = this->design(r);
        EXPECT_EQ(std::memcmp(&stage->getParameters(), &r, sizeof r), 0);
        for (int t = 0; t < 2; ++t)
            for (int i = 0; i < 4096; ++i)
                ASSERT_TRUE(std::isfinite(stage->getLut().tableData(t)[i])) << "table " << t << " entry " << i;
        int nonFinite = 0;
        for (int i = 0; i < 2048; ++i) {
            const T x = T(3 * std::sin(i * 0.1424));
            for (T y : {stage->processSample(x, 1, 0), stage->processSampleOversampled(x, T(0.5), 1),
                        stage->processPushPull(x, -x, 1, 0)})
                nonFinite += std::isfinite(y) ? 0 : 1;
        }
        EXPECT_EQ(nonFinite, 0);
    }
}

TYPED_TEST(TubeDesignTest, EachRepairIsLoggedOncePerDesign)
{
    kwxTempDir dir;
    const std::string path = dir.file("Session.htm");
    kwxLogStartSession("Tube", path);
    TubeParameters r = this->defaults(1);
    r.kp = -1;
    r.configuration = 3;
    this->design(r);
    kwxLogStopSession();
    const std::string text = kwxReadFileText(path);
    EXPECT_EQ(kwxCountOccurrences(text, "model constants of tube type 1 are not usable"), 1);
    EXPECT_EQ(kwxCountOccurrences(text, "configuration 3 does not fit tube type 1"), 1);
}

TYPED_TEST(TubeDesignTest, PentodeConfigurationRepairKeepsSingleEnded)
{
    TubeParameters r = this->defaults(8);
    r.configuration = 3;
    auto single = this->design(r);
    EXPECT_EQ(single->getFilter(TUBE_FILTER_OUTPUT).m_type, GENFILTER_LOWPASS);
    r.configuration = 0; // a plate follower does not fit a pentode
    auto repaired = this->design(r);
    EXPECT_EQ(repaired->getFilter(TUBE_FILTER_OUTPUT).m_type, GENFILTER_HIGHPASS);
    EXPECT_NEAR(repaired->getLut().lookup(repaired->getGridBias(0, 0), 0), 0, 1e-6); // push-pull table
}

// Every type in every configuration at every rate the engines use: finite tables and gains, finite output
// for a full-scale sine through the routine that configuration's owners call.
TYPED_TEST(TubeDesignTest, PropertySweepStaysFinite)
{
    using T = typename TestFixture::T;
    for (int type = 0; type < 18; ++type) {
        for (int configuration : {0, 2, 3}) {
            for (float fs : {44100.0f, 48000.0f, 96000.0f, 176400.0f}) {
                SCOPED_TRACE(testing::Message() << "type " << type << " configuration " << configuration << " at " << fs);
                TubeParameters r = this->defaults(type);
                r.configuration = configuration;
                auto stage = this->design(r, fs);
                for (int t = 0; t < 2; ++t) {
                    const T* table = stage->getLut().tableData(t);
                    for (int i = 0; i < 4096; ++i)
                        ASSERT_TRUE(std::isfinite(table[i])) << "table " << t << " entry " << i;
                    ASSERT_TRUE(std::isfinite(stage->getGridBias(t, 0)));
                    ASSERT_TRUE(std::isfinite(stage->getLinearSlope(t)));
                    ASSERT_TRUE(std::isfinite(stage->getLinearOffset(t)));
                    ASSERT_TRUE(std::isfinite(stage->getClipGridVoltage(t)));
                }
                ASSERT_TRUE(std::isfinite(stage->getStageGain()));
                ASSERT_TRUE(std::isfinite(stage->getInverseStageGain()));
                ASSERT_TRUE(std::isfinite(stage->getMillerFrequency()));
                ASSERT_TRUE(std::isfinite(stage->getBypassFrequency()));
                const double w = 6.283185307 * 440 / fs;
                for (int i = 0; i < 2048; ++i) {
                    const T x = T(std::sin(w * i));
                    const T y = isTriodeType(type) ? stage->processSampleOversampled(x, 1, 0)
                                                   : stage->processPushPull(x, -x, 1, 0);
                    const T z = stage->processSample(x, T(0.5), 1);
                    ASSERT_TRUE(std::isfinite(y) && std::isfinite(z)) << i;
                }
            }
        }
    }
}


// Records the tube editor can make: every slider at either end of its range or in between, switches and
// characters at random (fixed seed), every type in a configuration that fits it. Each stage, driven by a 2 V
// sine through its own routines, keeps every output finite.
TYPED_TEST(TubeDesignTest, EditorRangeSweepStaysFinite)
{
    using T = typename TestFixture::T;
    std::mt19937 rng(7);
    auto pick = [&rng](float lo, float hi) {
        switch (rng() % 3) {
        case 0: return lo;
        case 1: return hi;
        default: return lo + (hi - lo) * float(rng() % 1000) / 1000.0f;
        }
    };
    for (int record = 0; record < 400; ++record) {
        const int type = int(rng() % 18);
        const bool triode = isTriodeType(type);
        TubeParameters r = this->defaults(type);
        r.configuration = triode ? TUBE_PLATE_FOLLOWER : ((rng() & 1) ? TUBE_PUSH_PULL : TUBE_SINGLE_ENDED);
        r.supplyVolts = pick(50, 500);
        r.plateLoadKOhm = triode ? pick(20, 500) : pick(0.5f, 10);
        r.attenuationDB = pick(-48, 0);
        r.cathodeResistorKOhm = pick(0, 80);
        r.cathodeCapacitorUF = pick(0.001f, 50);
        r.gridResistorKOhm = pick(1, 1000);
        r.couplingFrequencyHz = pick(1, 750);
        r.biasClass = pick(0, 1);
        r.forcedBiasVolts = pick(-50, 50);
        setSwitch(&r.forceBias, !triode && (rng() & 1));
        r.clipLimit = pick(1, 5);
        r.clipSoftness = pick(0, 1);
        r.dynamicBiasAmount = pick(0, 3);
        r.biasShiftFrequencyHz = pick(1, 200);
        r.trebleBoostAmount = pick(0, 2);
        r.biasAdjustVolts = pick(-5, 5);
        r.inputHeadroomDB = pick(-16, 16);
        setSwitch(&r.cathodeUnbypassed, rng() % 4 == 0);
        setSwitch(&r.unityGain, rng() % 8 == 0);
        r.character = int(rng() % 16);
        const float fs = (rng() & 1) ? 44100.0f : 96000.0f;
        SCOPED_TRACE(testing::Message() << "record " << record << " type " << type);
        auto stage = this->design(r, fs);
        for (int i = 0; i < 2048; ++i) {
            const T x = T(2 * std::sin(i * 0.1424));
            T y;
            if (triode)
                y = (i & 1) ? stage->processSampleOversampled(x, 1, 0) : stage->processSample(x, 1, 1);
            else
                y = stage->processPushPull(x, -x, T(0.7), 0);
            ASSERT_TRUE(std::isfinite(y)) << i;
        }
    }
}

} // namespace
