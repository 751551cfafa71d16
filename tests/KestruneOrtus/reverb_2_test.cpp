// The reverb reverb_2: identity, ids, defaults and block, the length law and damping, onset after the
// predelay, decay time against the comb model, stereo decorrelation, the character filters against cookbook
// sections built here, mix, rate changes, tweak pages and filter editor, block splits, float against double,
// silence, subnormals and allocation, and the block run against the per-frame step bit for bit. Both precisions on the fake engine at 44100 Hz unless named.
#include "reverb_2.h"

#include "../primitives/kwxModeling/kwxTestEngines.h"
#include "kwxAllocationCounter.h"
#include "kwxAllocationsWhilePlaying.h"
#include "kwxFakeEngine.h"
#include "kwxModuleFixture.h"
#include "kwxPluckedTone.h"
#include "kwxTweakPageRecorder.h"

#include <gtest/gtest.h>
#include <wx/gdicmn.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <memory>
#include <numbers>
#include <random>
#include <set>
#include <vector>

namespace {

using cplx = std::complex<double>;

// Typed over kwxtest::Engines, so each test below runs once per precision; N is 0 for the float
// module and 1 for the double one. Signals go in and come out as vectors of double in both cases,
// which is exact for float samples and lets one set of checks serve both.
template <class E>
class Reverb2Test : public kwxtest::ModuleFixture<reverb_2, E> {
public:
    using Base = kwxtest::ModuleFixture<reverb_2, E>;
    using typename Base::Module;
    using typename Base::T;

    // A module with the wet signal only and the modulation off (time-invariant), then prepared.
    std::unique_ptr<Module> makeWet(float lengthMs, bool bFlatFilters = false, float predelayMs = 0.0f)
    {
        // Built unprepared, because the record is written directly here and not through the
        // setters. The prepare at the end is what turns these fields into feedback, predelay and
        // filter coefficients, so fields changed after it would not take effect by themselves.
        auto m = this->make(false);
        Reverb2Parameters& p = m->parameters();
        p.lengthMs = lengthMs;
        // At 100 no dry signal is mixed in, so an impulse fed to the module gives the impulse
        // response of the reverb path alone, without the input sample at index 0.
        p.amount = 100.0f;
        p.modulation = 0.0f;
        p.predelayMs = predelayMs;
        // Only the three character sections become neutral. The damping low pass stays in the path
        // at its default, so "flat" responses are still darkened by it; tests that need it gone
        // divide two such responses.
        if (bFlatFilters)
            for (GenfilterParameters& f : p.character)
                f.type = GENFILTER_NEUTRAL;
        m->prepare();
        return m;
    }
    // Runs both channels in blocks; channel 1 gets `right` (or the left input) in stereo.
    std::vector<double> run(Module& m, const std::vector<double>& in, int blockSize = 256, int channels = 2,
                            std::vector<double>* pRight = nullptr)
    {
        return Base::runBlocks(m, in, nullptr, channels, blockSize, pRight);
    }
    // A unit sample at index 0 followed by zeros. n must be at least 1, since the first element is
    // written unconditionally.
    static std::vector<double> impulse(std::size_t n)
    {
        std::vector<double> v(n, 0.0);
        v[0] = 1.0;
        return v;
    }
};
TYPED_TEST_SUITE(Reverb2Test, kwxtest::Engines);

// RT60 from the Schroeder integral, the line fitted from -5 to -25 dB, times 3.
double rt60(const std::vector<double>& h, double fs)
{
    // Energy decay curve: edc[i] is the energy from sample i to the end. Summing backwards gives
    // it in one pass and leaves a smooth falling curve where the squared response itself would be
    // ragged.
    std::vector<double> edc(h.size());
    double sum = 0;
    // The test decrements after comparing, so the body sees size - 1 down to 0 and the unsigned
    // index ends the loop without being used after it wraps.
    for (std::size_t i = h.size(); i-- > 0;) {
        sum += h[i] * h[i];
        edc[i] = sum;
    }
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    int n = 0;
    for (std::size_t i = 0; i < h.size(); ++i) {
        // Decibels relative to the whole energy, so the curve starts at 0 dB. Trailing zeros give
        // minus infinity, which the range test below drops; a wholly silent response gives NaN,
        // which passes through the sums and fails the caller's comparisons.
        const double db = 10 * std::log10(edc[i] / edc[0]);
        // The first 5 dB hold the onset, where the combs have not yet overlapped, and below -25 dB
        // the cut end of the recording starts to bend the curve, so neither takes part in the fit.
        if (db > -5 || db < -25)
            continue;
        const double t = double(i) / fs;
        sx += t;
        sy += db;
        sxx += t * t;
        sxy += t * db;
        ++n;
    }
    // Least-squares slope in dB per second over the n points kept.
    const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    // A fall of 20 dB takes -20 / slope seconds, and three times that is the 60 dB time. With a
    // slope of -100 dB/s this gives 3 * 0.2 = 0.6 s.
    return 3 * (-20.0 / slope);
}

// The cookbook sections of this system's design (angular factor 6.283, A = 10^(dB/40)), in double precision.
cplx response(double b0, double b1, double b2, double a0, double a1, double a2, double f, double fs)
{
    // The unit delay at frequency f. Here the true 2 pi is used, while the designs below place
    // their centres with 6.283; the two must stay apart, as one is the evaluation and the other
    // copies the module's coefficients.
    const cplx z1 = std::polar(1.0, -2 * std::numbers::pi * f / fs);
    // The coefficients need no division by a0 first, since a common factor cancels between
    // numerator and denominator.
    return (b0 + b1 * z1 + b2 * z1 * z1) / (a0 + a1 * z1 + a2 * z1 * z1);
}
cplx lowShelf(double f0, double dB, double slope, double f, double fs)
{
    // For 7 dB, A is 10^(7/40) = 1.496. The section's gain at 0 Hz comes out as A * A = 2.239, the
    // full 7 dB. The float constant is widened, not retyped as a double, so that it keeps the
    // rounding of 6.283f.
    const double A = std::sqrt(std::pow(10.0, dB / 20)), w = double(6.283f) * f0 / fs;
    const double c = std::cos(w), s = std::sin(w);
    // The root is real for slopes up to 1, because A * A + 1 is never below (A - 1) squared for a
    // positive A. For 7 dB and slope 0.7 it is sqrt(3.238 / 0.7 - 0.246), about 2.09.
    const double beta = std::sqrt((A * A + 1) / slope - (A - 1) * (A - 1));
    return response(A * ((A + 1) - (A - 1) * c + beta * s), 2 * A * ((A - 1) - (A + 1) * c),
                    A * ((A + 1) - (A - 1) * c - beta * s), (A + 1) + (A - 1) * c + beta * s,
                    -2 * ((A - 1) + (A + 1) * c), (A + 1) + (A - 1) * c - beta * s, f, fs);
}
cplx peak(double f0, double dB, double q, double f, double fs)
{
    const double A = std::sqrt(std::pow(10.0, dB / 20)), w = double(6.283f) * f0 / fs;
    // At the centre frequency only the alpha terms remain, alpha * A over alpha / A, so the gain
    // there is A * A, the band gain asked for. Far from the centre the terms cancel to 1.
    const double alpha = std::sin(w) / (2 * q), c = std::cos(w);
    return response(1 + alpha * A, -2 * c, 1 - alpha * A, 1 + alpha / A, -2 * c, 1 - alpha / A, f, fs);
}
cplx lowPass(double f0, double q, double f, double fs)
{
    // The gain is 1 at 0 Hz and equals q at the corner, so the damping filter's q of 0.5 means -6
    // dB at its frequency.
    const double w = double(6.283f) * f0 / fs, alpha = std::sin(w) / (2 * q), c = std::cos(w);
    return response((1 - c) / 2, 1 - c, (1 - c) / 2, 1 + alpha, -2 * c, 1 - alpha, f, fs);
}
cplx spectrumAt(const std::vector<double>& h, double f, double fs)
{
    // One frequency of the Fourier sum, taken directly. That allows a frequency that is no
    // multiple of fs / n and needs no transform length; the cost is one pass over h for each call.
    cplx s = 0;
    for (std::size_t i = 0; i < h.size(); ++i)
        s += h[i] * std::polar(1.0, -2 * std::numbers::pi * f * double(i) / fs);
    return s;
}

// ---- shell ----

TYPED_TEST(Reverb2Test, IdentityIdsAndDefaults)
{
    auto m = this->make(false);
    EXPECT_STREQ(m->getModuleName(), "reverb_2");
    EXPECT_EQ(m->getCategory(), 1);
    EXPECT_EQ(m->getChannelMode(), KWX_CHANNEL_MODE_STEREO);
    // With no parent window the module must hand back no panel and must not fail, so the
    // processing tests can run without a GUI.
    EXPECT_EQ(m->createGUI(nullptr, wxPoint(0, 0)), nullptr);
    std::set<int> answered;
    // Asks for ids 0 to 511 and collects the ones the module answers, so a parameter that is
    // added, dropped or renumbered in that range shows up as a difference in the set.
    for (int id = 0; id < 512; ++id) {
        float f = 0;
        int i = 0;
        bool b = false;
        if (m->OnGetStockParameter(id, f, i, b))
            answered.insert(id);
    }
    EXPECT_EQ(answered, (std::set<int>{24, 140, 144, 162, 168}));
    // Id 141 is not in the set above, and a set on an unknown id must report 0.
    EXPECT_EQ(m->OnSetStockParameter(141, 1.0f, 0, false), 0);
    // Pairs of id and default: 24 length, 162 amount, 140 predelay, 144 modulation, 168 damping.
    // They are compared for equality, which works because these small whole numbers are exact in
    // float.
    const float expected[][2] = {{24, 600}, {162, 5}, {140, 70}, {144, 2}, {168, 5}};
    for (const auto& e : expected)
        EXPECT_EQ(TestFixture::getFloat(*m, int(e[0])), e[1]) << e[0];
    const Reverb2Parameters& p = m->parameters();
    EXPECT_EQ(p.character[0].frequencyHz, 170.0f);
    EXPECT_EQ(p.character[0].bandGainDB, 7.0f);
    EXPECT_EQ(p.character[0].q, 0.7f);
    EXPECT_EQ(p.character[0].type, GENFILTER_LOWSHELF);
    EXPECT_EQ(p.character[1].frequencyHz, 350.0f);
    EXPECT_EQ(p.character[2].bandGainDB, 6.0f);
    EXPECT_EQ(p.character[2].type, GENFILTER_PEAKING);
    // A NaN field reads 0.5, a denormal 0.
    m->parameters().damping = std::nanf("");
    // 1e-40 lies below the smallest normal float, about 1.18e-38, so the field really holds a
    // subnormal. Both values are written past the setters, so it is the read that has to clean
    // them.
    m->parameters().modulation = 1e-40f;
    EXPECT_EQ(TestFixture::getFloat(*m, 168), 0.5f);
    EXPECT_EQ(TestFixture::getFloat(*m, 144), 0.0f);
}

TYPED_TEST(Reverb2Test, LengthLawAndDamping)
{
    // Length in ms and the feedback gain expected for it.
    struct Row {
        float ms;
        double g;
    };
    // The law is held between 0.05 and 0.95: 2137 ms already reaches the upper end and 3000 stays
    // there, so the loop gain remains below 1 and the tail always dies. NaN and negative lengths
    // land on the lower end.
    for (const Row& r : {Row{0, 0.05}, Row{100, 0.5113}, Row{600, 0.7669}, Row{1000, 0.8404}, Row{2137, 0.95},
                         Row{3000, 0.95}, Row{std::nanf(""), 0.05}, Row{-100, 0.05}, Row{-1e30f, 0.05}})
        EXPECT_NEAR(double(reverb2Feedback(r.ms)), r.g, 1e-4) << r.ms;
    auto m = this->make();
    m->setStockParameterFloat(24, 1000.0f);
    EXPECT_NEAR(double(m->channel(0).m_fFeedback), 0.8404, 1e-4);
    // One set call must reach both channels and the combs inside them. Comparing a comb of channel
    // 1 with the value of channel 0 catches an update that stops at the first channel or does not
    // go down to the combs.
    EXPECT_EQ(m->channel(1).m_apComb[5]->m_fGain, m->channel(0).m_fFeedback);
    struct Damp {
        float v;
        double hz;
    };
    // The rows lie on 10000 - 950 * v Hz: 5 gives 10000 - 4750 = 5250 and 10 gives 500. Outside 0
    // to 10 the corner is held at the nearest end, so 25 gives 500 and -4 gives 10000.
    for (const Damp& d : {Damp{0, 10000}, Damp{5, 5250}, Damp{10, 500}, Damp{25, 500}, Damp{-4, 10000}}) {
        m->setStockParameterFloat(168, d.v);
        EXPECT_NEAR(double(m->dampingFilter().m_frequency), d.hz, 1e-3) << d.v;
        EXPECT_EQ(m->parameters().damping, d.v); // stored as given
    }
    EXPECT_EQ(m->dampingFilter().m_type, GENFILTER_LOWPASS);
}

TYPED_TEST(Reverb2Test, PrepareAndSettersBeforeIt)
{
    // Starts unprepared to pin the life cycle: the setters store, prepare builds from what is
    // stored, unprepare drops the lines, and a later prepare builds again from values set in
    // between.
    auto m = this->make(false);
    // Before the first prepare the setters only store.
    m->setStockParameterFloat(24, 100.0f);
    m->setStockParameterFloat(140, 100.0f);
    m->setStockParameterFloat(144, 4.0f);
    // No tap, predelay line or delay voice may exist yet. A setter that touched them here would
    // work on a null pointer.
    EXPECT_FALSE(m->channel(0).hasTaps());
    EXPECT_EQ(m->predelay(0), nullptr);
    EXPECT_FALSE(m->channel(0).m_delayChannel.m_bPrepared);
    m->parameters().lengthMs = -50.0f; // a stored negative length counts as 0
    m->parameters().modulation = -80.0f;
    m->prepare();
    // 100 ms at 44100 Hz is 4410 samples. The value was set before there was a line to apply it
    // to, so this shows that prepare reads the stored record.
    EXPECT_EQ(m->predelay(0)->m_iLength, 4410);
    EXPECT_EQ(m->predelay(1)->m_iLength, 4410);
    EXPECT_NEAR(double(m->channel(0).m_fFeedback), 0.05, 1e-7);
    // A negative modulation gives a depth of 0, not a depth of the same magnitude; the predelay
    // below treats its sign the other way and uses the magnitude.
    EXPECT_EQ(m->channel(0).m_delayChannel.m_fModAmount, 0);
    EXPECT_NEAR(double(m->channel(1).m_delayChannel.m_fRate), 1.2, 1e-6);
    m->setStockParameterFloat(144, 10.0f);
    EXPECT_NEAR(double(m->channel(1).m_delayChannel.m_fModAmount), 0.1875, 1e-6);
    // Predelay: magnitude, at most a second; 0 passes through.
    struct Row {
        float ms;
        int samples;
    };
    // The last two rows are limits: a huge value is held at one second, 44100 samples, and NaN
    // counts as 0.5 ms, which is 22.05 samples, cut to 22.
    for (const Row& r : {Row{0, 0}, Row{100, 4410}, Row{-100, 4410}, Row{1e30f, 44100}, Row{std::nanf(""), 22}}) {
        m->setStockParameterFloat(140, r.ms);
        EXPECT_EQ(m->predelay(0)->m_iLength, r.samples) << r.ms;
    }
    m->unprepare();
    EXPECT_EQ(m->predelay(0), nullptr);
    m->setStockParameterFloat(140, 50.0f); // stored only
    EXPECT_EQ(m->parameters().predelayMs, 50.0f);
    // The 50 ms stored while unprepared now count: 0.05 * 44100 = 2205 samples, in channel 1 as
    // well.
    m->prepare();
    EXPECT_EQ(m->predelay(1)->m_iLength, 2205);
}

TYPED_TEST(Reverb2Test, PayloadRoundTripsAndDefaultsKeepTails)
{
    auto m = this->make(false);
    // Random bytes fill the whole 160-byte payload, so many fields hold values no knob could give,
    // perhaps NaN patterns. They must come back byte for byte, which means loading may not clean
    // or clamp the record.
    std::vector<unsigned char> bytes(160);
    std::mt19937 rng(9);
    for (unsigned char& b : bytes)
        b = static_cast<unsigned char>(rng());
    EXPECT_EQ(m->OnSetPreset(bytes.data(), 160), 1);
    unsigned char* back = m->OnGetPreset();
    EXPECT_EQ(std::memcmp(back, bytes.data(), 160), 0);
    // The array belongs to the caller and is released with delete[]; the second one below needs
    // the same.
    delete[] back;
    // No data means defaults, but only for the fields. The unused bytes keep what the last preset
    // held: bytes 20 to 35 of each 36-byte filter record, which start at offset 12, and the 32
    // bytes from 128 to the end.
    m->OnSetPreset(nullptr, 0);
    back = m->OnGetPreset();
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(std::memcmp(back + 12 + 36 * k + 20, bytes.data() + 12 + 36 * k + 20, 16), 0) << k;
    EXPECT_EQ(std::memcmp(back + 128, bytes.data() + 128, 32), 0);
    EXPECT_EQ(m->parameters().lengthMs, 600.0f);
    EXPECT_EQ(m->parameters().character[1].q, 0.5f);
    delete[] back;
    // Sizes around and far from 160 must be refused and leave the defaults. A record has 8 bytes
    // ahead of the payload. The filler 0x33 read as a float is about 4e-8, so a payload taken by
    // mistake could not pass for 600 or 5.
    for (int payload : {100, 159, 161, 400}) {
        std::vector<unsigned char> record(8 + payload, 0x33);
        m->setPreset(record.data(), static_cast<int>(record.size()), KWX_MODULE_PRESET_TYPE_10);
        EXPECT_EQ(m->parameters().lengthMs, 600.0f) << payload;
        EXPECT_EQ(m->parameters().damping, 5.0f) << payload;
    }
}

TYPED_TEST(Reverb2Test, TweakPagesAndFilterEditor)
{
    // Pages and bindings are built on an unprepared module, so neither call may rely on the delay
    // lines or on a sample rate.
    auto m = this->make(false);
    kwxTweakPageRecorder r;
    EXPECT_EQ(m->buildTweakStages(&r), 1);
    ASSERT_EQ(r.pages.size(), 6u);
    const char* captions[] = {"Allpass taps", "Comb taps", "", "Character 1 control", "Character 2 control",
                              "Character 3 control"};
    const int columns[] = {1, 1, 2, 3, 3, 3};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(r.pages[i].caption, captions[i]);
        EXPECT_EQ(r.pages[i].column, columns[i]);
    }
    EXPECT_EQ(r.pages[0].icon, "tweak_taps.png");
    EXPECT_EQ(r.pages[1].icon, "tweak_taps.png");
    EXPECT_EQ(r.pages[2].icon, "tweak_arrow_right.png");
    EXPECT_EQ(r.pages[0].a, -1);
    EXPECT_EQ(r.pages[0].b, -1);
    for (int k = 0; k < 3; ++k) {
        // The filter pages follow the two tap pages and the arrow page, hence the offset of 3.
        // Record and section are compared by address: the page edits the module's live data, and a
        // copy would leave the sound unchanged.
        const auto& p = r.pages[3 + k];
        EXPECT_EQ(p.adder, TestFixture::N == 0 ? "genfilter" : "genfilter_double");
        EXPECT_EQ(p.record, &m->parameters().character[k]);
        EXPECT_EQ(p.part, &m->characterFilter(k));
        EXPECT_EQ(p.a, 1);
        EXPECT_EQ(p.b, 0);
    }
    kwxFilterEditorRecorder editor;
    // Five calls, three bindings: 3 and -1 are out of range and must be ignored without touching
    // the editor.
    for (int index : {0, 1, 2, 3, -1})
        m->attachFilterEditor(&editor, index);
    ASSERT_EQ(editor.bindings.size(), 3u);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(editor.bindings[k].record, &m->parameters().character[k]);
        EXPECT_EQ(editor.bindings[k].sections, &m->characterFilter(k));
        EXPECT_EQ(editor.bindings[k].bDouble, TestFixture::N == 1);
        EXPECT_EQ(editor.bindings[k].iCount, 1);
        EXPECT_EQ(editor.bindings[k].iOptions, 0);
    }
}

// ---- processing ----

TYPED_TEST(Reverb2Test, OnsetFollowsThePredelay)
{
    struct Row {
        float ms;
        int first;
    };
    // The first sound comes after the predelay plus the shortest comb, 1116 samples: 70 ms is 3087
    // samples, so the first is at 4203. With a predelay of 0 only the comb remains.
    for (const Row& r : {Row{70, 3087 + 1116}, Row{0, 1116}, Row{100, 4410 + 1116}}) {
        auto m = this->makeWet(600, false, r.ms);
        const std::vector<double> y = this->run(*m, TestFixture::impulse(8000));
        // The search is for exact non-zero, which is valid because lines that have not yet been
        // reached by the impulse give true zeros. The longest row ends at 5526, well inside the
        // 8000 samples; -1 would mean no sound at all.
        int first = -1;
        for (int i = 0; i < 8000 && first < 0; ++i)
            if (y[i] != 0.0)
                first = i;
        EXPECT_EQ(first, r.first) << r.ms;
    }
}

TYPED_TEST(Reverb2Test, DecayTimeLiesWithinTheCombModel)
{
    struct Row {
        float ms;
        double lo, hi;
    };
    for (const Row& r : {Row{100, 0.261, 0.348}, Row{600, 0.659, 0.880}, Row{3000, 3.41, 4.55}}) {
        SCOPED_TRACE(r.ms);
        // A comb of D samples loses 20 * log10(g) dB per round trip, so its 60 dB time is -3 * D /
        // (fs * log10(g)). The shortest comb, 1116, gives the lower limit and the longest, 1491,
        // the upper one: at 600 ms, g = 0.7669 gives 0.659 s and 0.880 s.
        const double g = reverb2Feedback(r.ms);
        EXPECT_NEAR(-3 * 1116 / (44100 * std::log10(g)), r.lo, 0.005);
        EXPECT_NEAR(-3 * 1491 / (44100 * std::log10(g)), r.hi, 0.005);
        std::vector<double> rates;
        for (double fs : {44100.0, 48000.0, 96000.0}) {
            // The engine's rate has to be set before makeWet, since the prepare in there sizes the
            // lines from it.
            this->m_engine.m_fProcessingRate = float(fs);
            auto m = this->makeWet(r.ms, true);
            // 1.6 times the longest decay lets even the slowest comb fall by 96 dB, so cutting the
            // response there does not bend the part of the curve that rt60 fits.
            const std::vector<double> h = this->run(*m, TestFixture::impulse(std::size_t(fs * r.hi * 1.6)));
            rates.push_back(rt60(h, fs));
            // The limits are computed for 44100 Hz. The other rates are compared with this result
            // after the loop, which shows that the delay lengths follow the rate.
            if (fs == 44100.0) {
                EXPECT_GE(rates.back(), r.lo);
                EXPECT_LE(rates.back(), r.hi);
                // Without a loop filter every octave decays alike.
                for (double centre : {250.0, 1000.0, 4000.0}) {
                    std::vector<double> band(h.size());
                    // A cookbook band pass of one octave (Q 1.414) run forwards, in double precision.
                    const double w = 2 * std::numbers::pi * centre / fs, alpha = std::sin(w) / (2 * 1.414);
                    const double a0 = 1 + alpha, b0 = alpha / a0, a1 = -2 * std::cos(w) / a0, a2 = (1 - alpha) / a0;
                    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
                    for (std::size_t i = 0; i < h.size(); ++i) {
                        // The middle feed-forward coefficient of this band pass is 0 and the last
                        // is -b0, so x1 appears only as the store for x2.
                        const double y = b0 * h[i] - b0 * x2 - a1 * y1 - a2 * y2;
                        x2 = x1;
                        x1 = h[i];
                        y2 = y1;
                        y1 = y;
                        band[i] = y;
                    }
                    EXPECT_NEAR(rt60(band, fs) / rates.back(), 1.0, 0.10) << centre;
                }
            }
        }
        EXPECT_NEAR(rates[1] / rates[0], 1.0, 0.03);
        EXPECT_NEAR(rates[2] / rates[0], 1.0, 0.03);
        this->m_engine.m_fProcessingRate = 44100.0f;
    }
}

TYPED_TEST(Reverb2Test, StereoTailsAreDecorrelated)
{
    auto m = this->makeWet(1000, true);
    std::vector<double> right;
    // Both channels get the same impulse, so a difference between the outputs can only come from
    // the channels' own delays.
    const std::vector<double> left = this->run(*m, TestFixture::impulse(44100), 256, 2, &right);
    // The first 50 ms are skipped, as the sparse early echoes would weigh too much. The end stops
    // 441 samples short so that i + k stays inside the right channel at the largest lag: 43658 +
    // 441 = 44099.
    const int from = 2205, to = 44100 - 441, lag = 441;
    double el = 0, er = 0;
    for (int i = from; i < to; ++i) {
        el += left[i] * left[i];
        er += right[i] * right[i];
    }
    double largest = 0;
    // Lags up to 10 ms either way are tried, because two tails that are only shifted copies would
    // look unrelated at lag 0. Dividing by the energies makes 1 the value for identical signals.
    for (int k = -lag; k <= lag; ++k) {
        double s = 0;
        for (int i = from; i < to; ++i)
            s += left[i] * right[i + k];
        largest = std::max(largest, std::fabs(s) / std::sqrt(el * er));
    }
    EXPECT_LE(largest, 0.35);
}

TYPED_TEST(Reverb2Test, CharacterAndDampingFiltersShapeTheWetSpectrum)
{
    const double fs = 44100;
    const std::size_t n = 44100 * 2;
    auto shaped = this->makeWet(100);
    // The same reverb without the character sections. The module is linear and time-invariant
    // here, so dividing the two spectra removes the combs, all-passes and damping and leaves just
    // the three sections.
    auto flat = this->makeWet(100, true);
    const std::vector<double> hs = this->run(*shaped, TestFixture::impulse(n));
    const std::vector<double> hf = this->run(*flat, TestFixture::impulse(n));
    for (double f : {100.0, 350.0, 1500.0, 5000.0}) {
        // The defaults of the three sections: a shelf at 170 Hz and peaks at 350 and 1500 Hz. In
        // series their responses multiply, so the order does not matter.
        const cplx expected = lowShelf(170, 7, 0.7, f, fs) * peak(350, 3, 0.5, f, fs) * peak(1500, 6, 0.5, f, fs);
        const double measured = 20 * std::log10(std::abs(spectrumAt(hs, f, fs) / spectrumAt(hf, f, fs)));
        EXPECT_NEAR(measured, 20 * std::log10(std::abs(expected)), 0.05) << f;
    }
    auto dark = this->makeWet(100, true);
    // No damping setting removes the low pass, so its two ends are compared with each other: the
    // corner at 500 Hz against 10000 Hz, both with q 0.5. The expected value is the same quotient
    // of two designs.
    dark->setStockParameterFloat(168, 10.0f);
    auto bright = this->makeWet(100, true);
    bright->setStockParameterFloat(168, 0.0f);
    const std::vector<double> hd = this->run(*dark, TestFixture::impulse(n));
    const std::vector<double> hb = this->run(*bright, TestFixture::impulse(n));
    for (double f : {100.0, 350.0, 1500.0, 5000.0}) {
        const double expected = std::abs(lowPass(500, 0.5, f, fs) / lowPass(10000, 0.5, f, fs));
        const double measured = std::abs(spectrumAt(hd, f, fs) / spectrumAt(hb, f, fs));
        EXPECT_NEAR(20 * std::log10(measured), 20 * std::log10(expected), 0.05) << f;
    }
}

TYPED_TEST(Reverb2Test, AmountZeroIsTheInputAndMonoRunsChannelZero)
{
    auto m = this->make(false);
    m->parameters().amount = 0.0f;
    m->prepare();
    std::vector<double> in(20000);
    // Each value is first rounded to the module's sample type. Otherwise the float module would
    // return the rounded sample and the exact comparison below would fail by the rounding alone.
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = double(typename TestFixture::T(0.3 * std::sin(0.01 * double(i)) + 0.05));
    std::vector<double> right;
    const std::vector<double> y = this->run(*m, in, 256, 2, &right);
    for (std::size_t i = 0; i < in.size(); ++i) {
        ASSERT_EQ(y[i], in[i]) << i;
        ASSERT_EQ(right[i], in[i]) << i;
    }
    // Amount 100: the wet signal only, silent until the predelay and the first comb have passed.
    // (A fresh module: a prepare keeps the filters' and the delay voice's state.)
    auto wet = this->make(false);
    wet->parameters().amount = 100.0f;
    wet->prepare();
    const std::vector<double> w = this->run(*wet, in, 256, 1);
    // 4203 is the default predelay of 3087 samples plus the first comb of 1116. The input starts
    // at 0.05, not at zero, so a leak of the dry signal would be seen at the first sample.
    for (int i = 0; i < 4203; ++i)
        ASSERT_EQ(w[i], 0.0) << i;
    // Mono: the second channel's state stays idle.
    auto mono = this->make(false);
    mono->setChannelMode(KWX_CHANNEL_MODE_MONO);
    mono->parameters().amount = 100.0f;
    mono->prepare();
    const std::vector<double> z = this->run(*mono, in, 256, 1);
    // Channel 0 must sound the same whether the module is in mono mode or in its default mode with
    // one channel run, so the mode may not change the processing of that channel.
    EXPECT_EQ(z, w);
    EXPECT_EQ(mono->characterFilter(0).m_y1[1], 0);
    // A write index that has not moved shows that the second channel's lines were not run at all,
    // not just that their output was dropped.
    EXPECT_EQ(mono->channel(1).m_apComb[0]->m_iInputWrite, 0);
}

TYPED_TEST(Reverb2Test, ARateChangeBeforeAnyAudioPlaysLikeAFreshModule)
{
    this->m_engine.m_fProcessingRate = 44100.0f;
    auto moved = this->make();
    this->m_engine.m_fProcessingRate = 96000.0f;
    // The change of rate goes through unprepare and prepare. What was sized for 44100 Hz must not
    // survive it, and the fresh module built at 96000 Hz is the measure.
    moved->unprepare();
    moved->prepare();
    auto fresh = this->make();
    // The delay voice spans 25 ms: 0.025 * 96000 = 2400 samples. A length left over from the first
    // prepare would differ.
    EXPECT_EQ(moved->channel(0).m_delayChannel.m_iLength, 2400);
    std::vector<double> in(96000, 0.0);
    for (int i = 0; i < 2000; ++i)
        in[i] = std::sin(0.03 * i);
    std::vector<double> r1, r2;
    EXPECT_EQ(this->run(*moved, in, 256, 2, &r1), this->run(*fresh, in, 256, 2, &r2));
    EXPECT_EQ(r1, r2);
    this->m_engine.m_fProcessingRate = 44100.0f;
}

// ---- general ----

TYPED_TEST(Reverb2Test, SilenceAfterTheTailIsExactZeroAndNothingIsSubnormal)
{
    using T = typename TestFixture::T;
    auto m = this->make();
    // Double precision flushes at 2^-1021: from a level of 0.5 the longest comb (1491 samples, g 0.7669) needs
    // 2666 round trips, just over 90 s.
    const double seconds = TestFixture::N == 0 ? 15 : 91;
    std::vector<double> in(std::size_t(44100 * (seconds + 2)), 0.0);
    for (int i = 0; i < 4410; ++i)
        in[i] = 0.5 * std::sin(0.03 * i);
    std::vector<double> right;
    const std::vector<double> y = this->run(*m, in, 256, 2, &right);
    std::size_t lastNonZero = 0;
    for (std::size_t i = 0; i < y.size(); ++i) {
        // The sample is cast back to T before it is classified. A subnormal float widened to
        // double is a normal double, so testing y[i] directly would miss it.
        ASSERT_NE(std::fpclassify(T(y[i])), FP_SUBNORMAL) << i;
        ASSERT_NE(std::fpclassify(T(right[i])), FP_SUBNORMAL) << i;
        if (y[i] != 0.0 || right[i] != 0.0)
            lastNonZero = i;
    }
    // The recording runs 2 s past the limit, so a tail that does not end is seen as such and not
    // hidden by the end of the data.
    EXPECT_LT(double(lastNonZero) / 44100, seconds);
    this->RecordProperty("last_non_zero_seconds", std::to_string(double(lastNonZero) / 44100));
}

TYPED_TEST(Reverb2Test, AnyBlockSplitGivesTheSameOutput)
{
    std::vector<double> in(30000);
    std::mt19937 rng(13);
    std::uniform_real_distribution<double> u(-0.5, 0.5);
    for (double& v : in)
        v = u(rng);
    std::vector<std::vector<double>> outs;
    for (int block : {1, 13, 256, 4096}) {
        auto m = this->make();
        // Strong modulation makes the result depend on the delay voice's sweep, so a sweep that
        // advanced per block and not per frame would differ between the splits.
        m->setStockParameterFloat(144, 9.0f);
        std::vector<double> right;
        outs.push_back(this->run(*m, in, block, 2, &right));
        outs.push_back(right);
    }
    // Left outputs have even indices and right ones odd, so j % 2 picks the same channel of the
    // one-frame run, which serves as the reference.
    for (std::size_t j = 2; j < outs.size(); ++j)
        EXPECT_EQ(outs[j], outs[j % 2]) << j;
}

// The shortest and longest decay (feedback 0.05 and 0.95) and the default at 44.1, 48 and 96 kHz, stereo with
// different plucks per channel, the delay voice swept; mid-run the length, predelay and damping change. The block
// run cuts its block at that point, the reference changes before the same frame.
TYPED_TEST(Reverb2Test, BlockRunEqualsPerFrameStepBitForBit)
{
    using T = typename TestFixture::T;
    using Module = typename TestFixture::Module;
    struct Decay {
        float lengthMs, changedMs;
    };
    const Decay decays[] = {{0.0f, 3000.0f}, {3000.0f, 0.0f}, {600.0f, 1500.0f}};
    for (double fs : {44100.0, 48000.0, 96000.0}) {
        this->m_engine.m_fProcessingRate = float(fs);
        kwxPluckedTone<T> left(0.9, fs, 1 << 15), right(0.5, fs, 3 << 13);
        const std::size_t frames = left.samples().size();
        const std::size_t at = frames / 2 + 5;
        for (const Decay& d : decays) {
            // Reference and block run are built by the same steps, so both start from equal state
            // and a difference can only come from the processing. With the amount at 50, dry and
            // wet both reach the output.
            const auto makeOne = [&] {
                auto m = this->make(false);
                m->parameters().lengthMs = d.lengthMs;
                m->parameters().amount = 50.0f;
                m->prepare();
                return m;
            };
            const auto change = [&](Module& m) {
                m.setStockParameterFloat(24, d.changedMs);
                m.setStockParameterFloat(140, 12.0f);
                m.setStockParameterFloat(168, 8.0f);
            };
            auto reference = makeOne();
            std::vector<T> want[2] = {std::vector<T>(frames), std::vector<T>(frames)};
            for (std::size_t i = 0; i < frames; ++i) {
                if (i == at)
                    change(*reference);
                want[0][i] = reference->processFrame(left.samples()[i], 0);
                want[1][i] = reference->processFrame(right.samples()[i % right.samples().size()], 1);
            }
            // The first frame of each channel where the block run differs from the reference (-1: none).
            const auto firstDifferences = [&](int block, int channels) {
                auto m = makeOne();
                kwxcAlignedBuffer<T> buffers[2];
                buffers[0].grow(block);
                buffers[1].grow(block);
                std::vector<long> first(std::size_t(channels), -1);
                for (std::size_t start = 0; start < frames;) {
                    if (start == at)
                        change(*m);
                    std::size_t end = std::min(frames, start + std::size_t(block));
                    // A block that would span the change is cut there, so the next pass starts
                    // exactly at it and applies the change once. With the change at 16389 and
                    // blocks of 256, the block from 16384 is 5 frames long.
                    if (start < at && at < end)
                        end = at;
                    const int n = int(end - start);
                    for (int i = 0; i < n; ++i) {
                        buffers[0][i] = left.samples()[start + i];
                        buffers[1][i] = right.samples()[(start + i) % right.samples().size()];
                    }
                    // Processing is in place: the buffers hold the input before the call and the
                    // output after it, so they are refilled for each block.
                    m->OnProcess(buffers, n, channels);
                    // A NaN in either run counts as a difference, because it equals nothing. A
                    // zero of the other sign does not, as -0 == 0 holds.
                    for (int c = 0; c < channels; ++c)
                        for (int i = 0; i < n; ++i)
                            if (first[c] < 0 && !(buffers[c][i] == want[c][start + i]))
                                first[c] = long(start + i);
                    start = end;
                }
                return first;
            };
            for (int block : {1, 7, 64, 256, 1709}) {
                SCOPED_TRACE(testing::Message() << fs << " Hz, " << d.lengthMs << " ms, block " << block);
                EXPECT_EQ(firstDifferences(block, 2), std::vector<long>({-1, -1}));
            }
            // Mono runs channel 0 alone, by the same steps.
            EXPECT_EQ(firstDifferences(300, 1), std::vector<long>({-1}));
        }
    }
    this->m_engine.m_fProcessingRate = 44100.0f;
}

TYPED_TEST(Reverb2Test, NoAllocationWhileProcessingAndTurningTheControls)
{
    auto m = this->make();
    // Each remainder keeps its control inside the range, for example length 0 to 2999 and predelay
    // 0 to 999 ms. The predelay nearly reaches its one-second limit, so the line has to be large
    // enough from prepare on; growing it here would count as an allocation.
    const auto turn = [&](int b) {
        m->setStockParameterFloat(24, float(b * 7 % 3000));
        m->setStockParameterFloat(144, float(b % 11));
        m->setStockParameterFloat(168, float(b % 10));
        m->setStockParameterFloat(162, float(b % 100));
        m->setStockParameterFloat(140, float(b * 13 % 1000));
        return 1 + b % 2;
    };
    EXPECT_EQ(kwxAllocationsWhilePlaying<typename TestFixture::T>(*m, 400, 0.5, 0.05, turn), 0u);
}

// Plays the same tone through the float and the double module and returns the energy of their
// difference relative to the double output, in dB. -80 dB means an error of one part in 10000 in
// amplitude.
double reverbDifferenceDb(float modulation)
{
    kwxFakeEngine engine;
    reverb_2<float, 0> single(&engine);
    reverb_2<double, 1> twin(&engine);
    for (auto* p : {&single.parameters(), &twin.parameters()}) {
        p->modulation = modulation;
        p->amount = 50.0f;
    }
    // These modules are made without the fixture, so the channel mode is set here, before the
    // prepare.
    single.applyDefaultChannelMode();
    twin.applyDefaultChannelMode();
    single.prepare();
    twin.prepare();
    kwxcAlignedBuffer<float> fb[2];
    kwxcAlignedBuffer<double> db[2];
    for (int c = 0; c < 2; ++c) {
        fb[c].grow(256);
        db[c].grow(256);
    }
    double signal = 0, error = 0;
    for (int b = 0; b < 700; ++b) {
        for (int i = 0; i < 256; ++i) {
            const int n = b * 256 + i;
            // The envelope starts again each 22050 samples, half a second, while the phase of the
            // partials runs on with n. The 700 blocks, about 4 s, thus hold repeated attacks over
            // the tail of earlier ones.
            const double t = double(n % 22050) / 44100.0;
            double v = 0;
            for (int h = 1; h <= 6; ++h)
                v += std::sin(2 * std::numbers::pi * 110 * h * double(n) / 44100.0) / h;
            // Rounded to float once and given to both modules, so the rounding of the input is no
            // part of the error measured.
            const float x = float(0.2 * v * std::exp(-4 * t));
            fb[0][i] = fb[1][i] = x;
            db[0][i] = db[1][i] = x;
        }
        single.OnProcess(fb, 256, 2);
        twin.OnProcess(db, 256, 2);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i) {
                signal += db[c][i] * db[c][i];
                error += (fb[c][i] - db[c][i]) * (fb[c][i] - db[c][i]);
            }
    }
    return 10 * std::log10(error / signal);
}

TEST(Reverb2Precision, FloatAndDoubleAgree)
{
    // With the modulation off the two precisions must agree closely. With the delay voice swept
    // the outputs may differ more, so the second limit is 30 dB looser.
    EXPECT_LT(reverbDifferenceDb(0.0f), -80.0);
    EXPECT_LT(reverbDifferenceDb(2.0f), -50.0);
}

} // namespace
