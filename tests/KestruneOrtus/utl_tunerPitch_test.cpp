// The tuner's pitch analysis with a panel attached: band-pass retune, tracker limits, the sub-octave check, the
// accuracy over the guitar's range in both precisions and three rates, with and without noise, the response
// after a prepare, silence and a change of string, block splits and the audio thread's rules.
#include "utl_tunerProbe.h"

#include "../primitives/kwxModeling/kwxTestEngines.h"
#include "kwxAllocationCounter.h"
#include "kwxFakeEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kBlock = 256;

// A guitar-like tone: fundamental amplitude 0.1 and harmonics 2 to 8 at these fractions of it.
constexpr double kHarmonics[8] = {1.0, 0.8, 0.6, 0.4, 0.3, 0.2, 0.15, 0.1};

std::vector<double> harmonicTone(double f, double fs, double seconds, double secondHarmonic = 0.8)
{
    const int n = int(std::lround(seconds * fs));
    std::vector<double> s(n);
    for (int i = 0; i < n; ++i) {
        const std::complex<double> z = std::polar(1.0, 2.0 * std::numbers::pi * f * i / fs);
        std::complex<double> zk = z;
        double x = 0;
        for (int k = 0; k < 8; ++k, zk *= z)
            x += (k == 1 ? secondHarmonic : kHarmonics[k]) * zk.imag();
        s[i] = 0.1 * x;
    }
    return s;
}

std::vector<double> sine(double f, double fs, double seconds, double amplitude = 0.5)
{
    const int n = int(std::lround(seconds * fs));
    std::vector<double> s(n);
    for (int i = 0; i < n; ++i)
        s[i] = amplitude * std::sin(2.0 * std::numbers::pi * f * i / fs);
    return s;
}

// White Gaussian noise `belowDb` under the signal's RMS, added in place; a fixed seed per call site.
void addNoise(std::vector<double>& s, double belowDb, unsigned seed)
{
    double power = 0;
    for (double x : s)
        power += x * x;
    const double rms = std::sqrt(power / double(s.size())) * std::pow(10.0, -belowDb / 20.0);
    std::mt19937 rng(seed);
    std::normal_distribution<double> gauss(0.0, rms);
    for (double& x : s)
        x += gauss(rng);
}

void append(std::vector<double>& a, const std::vector<double>& b)
{
    a.insert(a.end(), b.begin(), b.end());
}

// The equal-tempered frequency of table entry k at A = 440 Hz, computed apart from the module's table.
double noteHz(int k)
{
    return 27.5 * std::pow(2.0, k / 12.0);
}

template <class T, int N>
struct Rig {
    explicit Rig(double fs)
    {
        engine.m_fProcessingRate = float(fs);
        tuner = std::make_unique<kwxTunerProbe<T, N>>(&engine);
        tuner->applyDefaultChannelMode();
        tuner->attachPanel();
        tuner->prepare();
    }
    kwxFakeEngine engine;
    std::unique_ptr<kwxTunerProbe<T, N>> tuner;
};

template <class E>
class TunerPitchTest : public ::testing::Test {};
TYPED_TEST_SUITE(TunerPitchTest, kwxtest::Engines);

TYPED_TEST(TunerPitchTest, A440MovesTheBandPassOntoItsBinAndReadsA4)
{
    using T = typename TypeParam::T;
    Rig<T, TypeParam::N> rig(44100.0);
    auto& t = *rig.tuner;
    kwxRunTuner(t, sine(440.0, 44100.0, 16383.0 / 44100.0), 16383);
    EXPECT_EQ(t.bandPass().m_frequency, T(10));
    kwxRunTuner(t, std::vector<double>(1, 0.0), 1);
    EXPECT_NEAR(double(t.bandPass().m_frequency), 163.0 * 44100.0 / 16384.0, 1e-3);
    EXPECT_EQ(t.collected(), 0);
    kwxRunTuner(t, sine(440.0, 44100.0, 2.0), kBlock);
    EXPECT_EQ(t.noteIndex(), 48);
    EXPECT_NEAR(double(t.cents()), 0.0, 0.05);
    EXPECT_GT(double(t.peakClarity()), 1.0);
}

// Both bounds of the tracker: the smoothed frequency moves a tenth of the way per crossing and stops at the
// last value within 35 .. 800 Hz.
TYPED_TEST(TunerPitchTest, TonesOutsideTheTrackersRangeFreezeItAtTheBound)
{
    using T = typename TypeParam::T;
    {
        Rig<T, TypeParam::N> rig(44100.0);
        kwxRunTuner(*rig.tuner, sine(1000.0, 44100.0, 1.0), kBlock);
        const double s = double(rig.tuner->smoothedFrequency());
        EXPECT_LE(s, 800.0);
        EXPECT_GT(0.1 * 1000.0 + 0.9 * s, 800.0);
        kwxRunTuner(*rig.tuner, sine(1000.0, 44100.0, 1.0, 0.3), kBlock);
        EXPECT_EQ(double(rig.tuner->smoothedFrequency()), s);
        EXPECT_LE(noteHz(rig.tuner->noteIndex()), 800.0 * std::pow(2.0, 1.0 / 24.0));
    }
    {
        Rig<T, TypeParam::N> rig(44100.0);
        kwxRunTuner(*rig.tuner, sine(30.0, 44100.0, 2.0), kBlock);
        const double s = double(rig.tuner->smoothedFrequency());
        EXPECT_GE(s, 35.0);
        EXPECT_LT(0.1 * 30.0 + 0.9 * s, 35.0 + 0.1); // the next step would leave the range (30 Hz, or near it)
        EXPECT_EQ(double(rig.tuner->bandPass().m_frequency), 10.0); // 30 Hz never moves the band pass
    }
}

// The tracker alone: a crossing needs a negative sample followed by a positive one; exact zeros break it, and the
// next period then spans two cycles.
TYPED_TEST(TunerPitchTest, ACrossingThroughAnExactZeroIsNotCounted)
{
    using T = typename TypeParam::T;
    Rig<T, TypeParam::N> rig(44100.0);
    auto& t = *rig.tuner;
    // Rising crossings at 0.5, 100.5 and 200.5 give 441 Hz: the smoothed value moves from 80 towards it.
    auto cycle = [&](bool bThroughZero) {
        t.trackPeriod(T(-1));
        if (bThroughZero)
            t.trackPeriod(T(0));
        else
            t.trackPeriod(T(1));
        for (int i = 2; i < 100; ++i)
            t.trackPeriod(i < 50 ? T(1) : T(-1));
    };
    t.trackPeriod(T(-1)); // the clock's first sample; p starts at 1
    cycle(false);         // first crossing: only remembered
    const double before = double(t.smoothedFrequency());
    EXPECT_EQ(before, 80.0);
    cycle(false);
    const double once = double(t.smoothedFrequency());
    EXPECT_NEAR(once, double(T(0.1f) * T(441.0) + T(0.9f) * T(80)), 1e-3);
    cycle(true); // -1, 0, 1: no crossing
    EXPECT_EQ(double(t.smoothedFrequency()), once);
    cycle(false); // spans two cycles: 220.5 Hz
    EXPECT_NEAR(double(t.smoothedFrequency()), double(T(0.1f) * T(220.5) + T(0.9f) * T(once)), 1e-3);
}

// Channel-0 samples 1 .. 16383 leave the band pass at 10 Hz; the 16384th completes the block, and the band
// pass that filters it already has the new centre.
TYPED_TEST(TunerPitchTest, TheSampleThatCompletesABlockIsBandPassedWithTheNewCentre)
{
    using T = typename TypeParam::T;
    constexpr int N = TypeParam::N;
    Rig<T, N> rig(44100.0);
    auto& t = *rig.tuner;
    const std::vector<double> s = sine(220.0, 44100.0, 16384.0 / 44100.0);
    kwxRunTuner(t, std::vector<double>(s.begin(), s.end() - 1), 1000);
    EXPECT_EQ(t.collected(), 16383);
    kwxcGenfilter<T, N> lowPass = t.lowPass(), highPass = t.highPass(), bandPass = t.bandPass();
    kwxRunTuner(t, std::vector<double>(1, s.back()), 1);
    const T centre = t.bandPass().m_frequency;
    EXPECT_NEAR(double(centre), 82.0 * 44100.0 / 16384.0, 1e-3);
    bandPass.setFrequency(centre);
    const T expected = bandPass.processBiquad(highPass.processBiquad(lowPass.processBiquad(T(s.back()), 0), 0), 0);
    EXPECT_EQ(t.lastBandPassed(), expected);
}

// A second harmonic three times as strong as the fundamental wins the first search; the check against the bin at
// half its index rejects it and the search below finds the fundamental.
TYPED_TEST(TunerPitchTest, AStrongOctaveDoesNotFoolTheSubOctaveCheck)
{
    using T = typename TypeParam::T;
    Rig<T, TypeParam::N> rig(44100.0);
    const std::vector<kwxTunerReading> r =
        kwxRunTuner(*rig.tuner, harmonicTone(noteHz(19), 44100.0, 3.0, 3.0), kBlock);
    EXPECT_NEAR(double(rig.tuner->coarseFrequency()), noteHz(19), 44100.0 / 16384.0);
    for (std::size_t i = r.size() - std::size_t(0.5 * 44100 / kBlock); i < r.size(); ++i) {
        ASSERT_EQ(r[i].note, 19) << i;
        ASSERT_NEAR(r[i].cents, 0.0, 0.5) << i;
    }
    wxString name;
    rig.tuner->setStockParameterInt(UTL_TUNER_NAME_INDEX, r.back().note);
    rig.tuner->getStockParameterString(UTL_TUNER_NOTE_NAME, name);
    EXPECT_EQ(name, wxString("E 1"));
}

// ---- accuracy over the guitar's range ----

struct ToneRow {
    const char* name;
    int note;
};
constexpr ToneRow kTones[] = {{"A1", 12}, {"B1", 14}, {"C2", 15}, {"D2", 17}, {"E2", 19}, {"A2", 24},
                              {"D3", 29}, {"G3", 34}, {"B3", 38}, {"E4", 43}, {"E5", 55}};

struct EngineRow {
    const char* name;
    bool bDouble;
    double fs;
};
constexpr EngineRow kRates[] = {{"float44k1", false, 44100.0}, {"float48k", false, 48000.0},
                                {"double176k4", true, 176400.0}};

// Where a tone is as far from the note below as from its own note, in cents under its own note.
const double kLowerBoundaryCents = 1200.0 * std::log2((1.0 + std::pow(2.0, -1.0 / 12.0)) / 2.0);

struct AccuracyCase {
    ToneRow tone;
    EngineRow engine;
};
void PrintTo(const AccuracyCase& c, std::ostream* os)
{
    *os << c.tone.name << " (note " << c.tone.note << "), " << c.engine.name;
}

class TunerAccuracy : public ::testing::TestWithParam<AccuracyCase> {
public:
    template <class T, int N>
    void check(const AccuracyCase& c)
    {
        // Tolerances in cents: clean tones are read to half a cent; noise 30 dB down keeps that, 20 dB down
        // doubles it.
        struct Noise {
            const char* name;
            double belowDb;
            double tolerance;
        };
        const Noise noises[] = {{"clean", 0.0, 0.5}, {"noise -30 dB", 30.0, 0.5}, {"noise -20 dB", 20.0, 1.0}};
        unsigned seed = 1;
        for (double detune : {0.0, -49.0, -25.0, -10.0, 10.0, 25.0, 49.0}) {
            const std::vector<double> clean =
                harmonicTone(noteHz(c.tone.note) * std::pow(2.0, detune / 1200.0), c.engine.fs, 3.0);
            for (const Noise& n : noises) {
                SCOPED_TRACE(std::string(n.name) + ", detune " + std::to_string(detune));
                std::vector<double> s = clean;
                if (n.belowDb > 0)
                    addNoise(s, n.belowDb, seed++);
                Rig<T, N> rig(c.engine.fs);
                const std::vector<kwxTunerReading> r = kwxRunTuner(*rig.tuner, s, kBlock);
                const std::size_t last = std::size_t(0.5 * c.engine.fs / kBlock);
                // The deviation is taken against the true note, so that a reading of the neighbour counts by
                // how far it really is off. Notes are nearest by distance in hertz: the boundary below a note
                // lies 49.28 cents under it, and a tolerance reaching past it lets the lower note be read.
                const bool bLowerAllowed = detune - n.tolerance < kLowerBoundaryCents;
                double worst = 0;
                for (std::size_t i = r.size() - last; i < r.size(); ++i) {
                    ASSERT_TRUE(r[i].note == c.tone.note || (bLowerAllowed && r[i].note == c.tone.note - 1))
                        << "block " << i << " reads " << r[i].note;
                    worst = std::max(worst, std::fabs(100.0 * (r[i].note - c.tone.note) + r[i].cents - detune));
                }
                EXPECT_LE(worst, n.tolerance);
            }
        }
    }
};

TEST_P(TunerAccuracy, TheNoteIsRightAndTheCentsWithinTolerance)
{
    if (GetParam().engine.bDouble)
        check<double, 1>(GetParam());
    else
        check<float, 0>(GetParam());
}

std::vector<AccuracyCase> accuracyCases()
{
    std::vector<AccuracyCase> cases;
    for (const EngineRow& e : kRates)
        for (const ToneRow& t : kTones)
            cases.push_back({t, e});
    return cases;
}
INSTANTIATE_TEST_SUITE_P(GuitarRange, TunerAccuracy, ::testing::ValuesIn(accuracyCases()),
                         [](const ::testing::TestParamInfo<AccuracyCase>& info) {
                             return std::string(info.param.tone.name) + "_" + info.param.engine.name;
                         });

// ---- response ----

// The time after `start` from which every reading stays on the note within the tolerance.
double settledAfter(const std::vector<kwxTunerReading>& r, std::size_t start, int note, double tolerance, double fs)
{
    std::size_t lastWrong = start;
    for (std::size_t i = start; i < r.size(); ++i)
        if (r[i].note != note || std::fabs(r[i].cents) > tolerance)
            lastWrong = i + 1;
    return double(lastWrong - start) * kBlock / fs;
}

struct ResponseRow {
    const char* name;
    int fromNote; // -1: after a prepare, -2: after a second of silence
    int toNote;
    double within3; // seconds by which the reading is within 3 cents, and within 1 cent
    double within1;
};

template <class T, int N>
void checkResponse(double fs)
{
    const ResponseRow rows[] = {
        {"E2 after a prepare", -1, 19, 1.0, 1.2}, {"E4 after a prepare", -1, 43, 2.0, 2.5},
        {"E2 after silence", -2, 19, 2.0, 2.5},   {"E5 after silence", -2, 55, 2.0, 2.5},
        {"E4 to E2", 43, 19, 2.0, 2.5},           {"E2 to E4", 19, 43, 2.0, 2.5},
        {"E5 to A1", 55, 12, 2.0, 2.5},           {"A1 to E5", 12, 55, 2.0, 2.5},
    };
    for (const ResponseRow& row : rows) {
        SCOPED_TRACE(row.name);
        Rig<T, N> rig(fs);
        std::vector<double> s;
        if (row.fromNote >= 0)
            s = harmonicTone(noteHz(row.fromNote), fs, 3.0);
        else if (row.fromNote == -2)
            s.assign(std::size_t(fs), 0.0);
        const std::size_t start = s.size() / kBlock;
        append(s, harmonicTone(noteHz(row.toNote), fs, 3.5));
        const std::vector<kwxTunerReading> r = kwxRunTuner(*rig.tuner, s, kBlock);
        const double t3 = settledAfter(r, start, row.toNote, 3.0, fs);
        const double t1 = settledAfter(r, start, row.toNote, 1.0, fs);
        std::printf("[ tuner    ] %-20s %s %6.0f Hz: within 3 cents after %.3f s, within 1 cent after %.3f s\n",
                    row.name, N == 0 ? "float " : "double", fs, t3, t1);
        EXPECT_LE(t3, row.within3);
        EXPECT_LE(t1, row.within1);
    }
}

TYPED_TEST(TunerPitchTest, TheReadingSettlesInTimeAfterAPrepareSilenceOrAnotherString)
{
    for (double fs : {44100.0, 48000.0})
        checkResponse<typename TypeParam::T, TypeParam::N>(fs);
}

// ---- precision, block splits, the audio thread ----

TEST(TunerPitchPrecision, FloatAndDoubleReadTheSameNotesAndCents)
{
    for (int note : {12, 19, 43, 55}) {
        SCOPED_TRACE(note);
        const std::vector<double> s = harmonicTone(noteHz(note) * std::pow(2.0, 17.0 / 1200.0), 44100.0, 3.0);
        Rig<float, 0> single(44100.0);
        Rig<double, 1> twin(44100.0);
        const std::vector<kwxTunerReading> a = kwxRunTuner(*single.tuner, s, kBlock);
        const std::vector<kwxTunerReading> b = kwxRunTuner(*twin.tuner, s, kBlock);
        for (std::size_t i = std::size_t(44100 / kBlock); i < a.size(); ++i) {
            ASSERT_EQ(a[i].note, b[i].note) << i;
            ASSERT_NEAR(a[i].cents, b[i].cents, 0.05) << i;
        }
    }
}

// The results after every sample, for any split of the input into blocks.
template <class T, int N>
std::vector<kwxTunerReading> readingsPerSample(const std::vector<double>& s, int blockSize)
{
    Rig<T, N> rig(44100.0);
    auto& t = *rig.tuner;
    std::vector<kwxTunerReading> all;
    kwxcAlignedBuffer<T> buffers[2];
    buffers[0].grow(blockSize);
    buffers[1].grow(blockSize);
    for (std::size_t start = 0; start < s.size(); start += std::size_t(blockSize)) {
        const int n = int(std::min<std::size_t>(std::size_t(blockSize), s.size() - start));
        for (int i = 0; i < n; ++i)
            buffers[0][i] = buffers[1][i] = T(s[start + i]);
        t.OnProcess(buffers, n, 2);
        // Within a block the results can be read only at its end: compare at the common boundaries.
        if ((start + std::size_t(n)) % 3584 == 0)
            all.push_back({t.noteIndex(), float(t.cents()), float(t.peakClarity())});
    }
    return all;
}

TYPED_TEST(TunerPitchTest, AnyBlockSplitGivesTheSameResults)
{
    using T = typename TypeParam::T;
    std::vector<double> s = harmonicTone(noteHz(24) * std::pow(2.0, -7.0 / 1200.0), 44100.0, 1.0);
    append(s, harmonicTone(noteHz(38), 44100.0, 1.0));
    addNoise(s, 30.0, 7);
    s.resize(s.size() / 3584 * 3584);
    const std::vector<kwxTunerReading> whole = readingsPerSample<T, TypeParam::N>(s, 3584);
    for (int blockSize : {1, 7, 256, 512}) {
        SCOPED_TRACE(blockSize);
        EXPECT_EQ((readingsPerSample<T, TypeParam::N>(s, blockSize)), whole);
    }
}

TYPED_TEST(TunerPitchTest, NoAllocationWhileAnalysingAndNoNaNInTheResults)
{
    using T = typename TypeParam::T;
    Rig<T, TypeParam::N> rig(44100.0);
    auto& t = *rig.tuner;
    kwxcAlignedBuffer<T> buffers[2];
    buffers[0].grow(kBlock);
    buffers[1].grow(kBlock);
    const std::vector<double> s = harmonicTone(noteHz(31), 44100.0, 1.0);
    std::size_t analyses = 0;
    kwxAllocationCounter counter;
    for (int b = 0; b < 200; ++b) {
        for (int i = 0; i < kBlock; ++i)
            buffers[0][i] = buffers[1][i] = T(s[(std::size_t(b) * kBlock + std::size_t(i)) % s.size()]);
        const int before = t.collected();
        t.OnProcess(buffers, kBlock, 2);
        analyses += t.collected() < before ? 1 : 0;
        int note = 0;
        float cents = 0, clarity = 0;
        t.getStockParameterInt(UTL_TUNER_NOTE_INDEX, note);
        t.getStockParameterFloat(UTL_TUNER_CENTS, cents);
        t.getStockParameterFloat(UTL_TUNER_CLARITY, clarity);
        ASSERT_TRUE(std::isfinite(cents) && std::isfinite(clarity)) << b;
    }
    EXPECT_EQ(counter.count(), 0u);
    EXPECT_EQ(analyses, 3u);
}

// A NaN from upstream spoils the filter histories: the results stay finite (the tracker sees no crossing), and
// the next prepare clears the histories so the tuner measures again.
TYPED_TEST(TunerPitchTest, ANaNInputLeavesTheResultsFiniteAndAPrepareRecovers)
{
    using T = typename TypeParam::T;
    Rig<T, TypeParam::N> rig(44100.0);
    auto& t = *rig.tuner;
    std::vector<double> s(1, std::nan(""));
    append(s, sine(330.0, 44100.0, 1.0));
    kwxRunTuner(t, s, kBlock);
    EXPECT_TRUE(std::isfinite(double(t.cents())));
    EXPECT_TRUE(std::isfinite(double(t.smoothedFrequency())));
    float clarity = -1;
    t.getStockParameterFloat(UTL_TUNER_CLARITY, clarity);
    EXPECT_TRUE(std::isfinite(clarity));
    t.unprepare();
    t.prepare();
    kwxRunTuner(t, harmonicTone(noteHz(43), 44100.0, 2.5), kBlock);
    EXPECT_EQ(t.noteIndex(), 43);
}

} // namespace
