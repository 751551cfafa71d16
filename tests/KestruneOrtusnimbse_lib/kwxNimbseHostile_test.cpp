// Every catalogue module against what a damaged bank or one upstream glitch hands it: a non-finite sample, a
// hostile number in any 4-byte field of its stored block, and the same in the edition engine behind a level tool
// with an absurd stored gain or a module that passes one infinite sample on; and silence after a preparation, which
// must stay silence. Each module is measured alone.
#include "KortusNative_nimbse.h"
#include "power_01.h"

#include "kwxDspBase/kwxcAlignedBuffer.h"
#include "kwxAudioPlugin/engine/kwxcModuleCore.h"
#include "kwxByteCursor/kwxByteCursor.h"
#include "kwxEngineTestSupport.h"
#include "kwxFakeEngine.h"
#include "kwxMessage/kwxMessage.h"
#include "kwxmmFileHandling/kwxInstallation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr float kRate = 44100.0f;
constexpr int kBlock = 256;

template <class T>
struct kwxPrecision;
template <>
struct kwxPrecision<float> {
    using Engine = KortusNative_nimbse<float, 0>;
    static Vo_miscCoreAccess* make(const MODULE_CORE_INFO& info, Engine* pEngine)
    {
        return info.floatAllocator(pEngine);
    }
};
template <>
struct kwxPrecision<double> {
    using Engine = KortusNative_nimbse<double, 1>;
    static Vo_miscCoreAccess* make(const MODULE_CORE_INFO& info, Engine* pEngine)
    {
        return info.doubleAllocator(pEngine);
    }
};

// One module of the catalogue outside any chain, on a prepared engine of its precision, fed block by block in its
// default channel mode.
template <class T>
class kwxLoneModule {
public:
    using Engine = typename kwxPrecision<T>::Engine;

    kwxLoneModule(Engine& engine, int index)
        : m_module(kwxPrecision<T>::make(*engine.getModuleCoreList()[index], &engine))
    {
        m_module->applyDefaultChannelMode();
        m_iChannels = std::clamp(m_module->getChannelMode(), 1, 2);
        m_buffers[0].grow(kBlock);
        m_buffers[1].grow(kBlock);
    }
    ~kwxLoneModule() { m_module->unprepare(); }

    Vo_miscCoreAccess& module() { return *m_module; }

    // The module's own block with `value` stored at `offset`.
    void storeFloat(std::size_t offset, float value)
    {
        store(offset, [value](kwxByteWriter& w) { w.writeFloat(value); });
    }
    void storeInt(std::size_t offset, std::int32_t value)
    {
        store(offset, [value](kwxByteWriter& w) { w.writeInt32(value); });
    }

    // x through the module in blocks; both channels get x. Returns channel 0 and, when stereo, channel 1 after it.
    std::vector<double> play(const std::vector<double>& x)
    {
        std::vector<double> out;
        out.reserve(x.size() * static_cast<std::size_t>(m_iChannels));
        std::vector<double> right;
        for (std::size_t at = 0; at < x.size(); at += kBlock) {
            const int n = static_cast<int>(std::min<std::size_t>(kBlock, x.size() - at));
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                    m_buffers[c][i] = static_cast<T>(x[at + i]);
            m_module->OnProcess(m_buffers, n, m_iChannels);
            for (int i = 0; i < n; ++i)
                out.push_back(static_cast<double>(m_buffers[0][i]));
            if (m_iChannels == 2)
                for (int i = 0; i < n; ++i)
                    right.push_back(static_cast<double>(m_buffers[1][i]));
        }
        out.insert(out.end(), right.begin(), right.end());
        return out;
    }

private:
    void store(std::size_t offset, const std::function<void(kwxByteWriter&)>& write)
    {
        unsigned char* pBlock = m_module->OnGetPreset();
        std::vector<unsigned char> image(pBlock, pBlock + m_module->getPresetPayloadSize());
        delete[] pBlock;
        kwxByteWriter writer(image.data() + offset, 4);
        write(writer);
        m_module->OnSetPreset(image.data(), static_cast<int>(image.size()));
    }

    std::unique_ptr<Vo_miscCoreAccess> m_module;
    int m_iChannels = 1;
    kwxcAlignedBuffer<T> m_buffers[2];
};

// A guitar-like tone: a plucked low A with overtones and a slow decay, peak near `peak`.
std::vector<double> guitarTone(double peak, double seconds)
{
    std::vector<double> x(static_cast<std::size_t>(seconds * kRate));
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double w = 2.0 * std::numbers::pi * 110.0 * t;
        x[i] = peak * std::exp(-0.5 * t)
               * (0.6 * std::sin(w) + 0.3 * std::sin(2 * w + 0.3) + 0.1 * std::sin(3 * w + 1.1));
    }
    return x;
}

double rms(const std::vector<double>& y, std::size_t from, std::size_t to)
{
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i)
        sum += y[i] * y[i];
    return std::sqrt(sum / static_cast<double>(to - from));
}

// The first sample at or after `from` that is not finite; y.size() when none.
std::size_t firstNonFinite(const std::vector<double>& y, std::size_t from = 0)
{
    for (std::size_t i = from; i < y.size(); ++i)
        if (!std::isfinite(y[i]))
            return i;
    return y.size();
}

double peakOf(const std::vector<double>& y)
{
    double peak = 0.0;
    for (double v : y)
        peak = std::max(peak, std::fabs(v));
    return peak;
}

// Installation and data folders for the engines; no box is shown.
class kwxHostileFixture {
public:
    kwxHostileFixture()
    {
        kwxInstallationDir = KWX_TEST_DATA_DIR; // impulses and reverbs, read at preparation
        kwxMessageSetAnswerHook([](long, const char*, const char*) { return wxID_OK; });
    }
    ~kwxHostileFixture() { kwxMessageSetAnswerHook({}); }
    static bool hasData() { return std::filesystem::exists(std::string(KWX_TEST_DATA_DIR) + "/reverbs"); }

private:
    kwxInstallationDirScope m_install;
    kwxDataDirScope m_data;
};

template <class Engine>
void prepareEngine(Engine& engine)
{
    engine.postCtor(-1, -1);
    engine.setExternalSampleRate(kRate);
    engine.setChannels(2);
    engine.prepareProcessing();
}

template <class T>
class HostileInput : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!kwxHostileFixture::hasData())
            GTEST_SKIP() << "no generated data folder at " << KWX_TEST_DATA_DIR;
        m_fixture = std::make_unique<kwxHostileFixture>();
    }
    std::unique_ptr<kwxHostileFixture> m_fixture;
};
using kwxSampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(HostileInput, kwxSampleTypes);

} // namespace

// One NaN and one infinite sample inside the first block of a -18 dB FS tone: from the second block on the output
// is finite, and half a second in it plays within 1 dB of a module that never saw them.
TYPED_TEST(HostileInput, NonFiniteSamplesLeaveEveryModulePlaying)
{
    using Engine = typename kwxPrecision<TypeParam>::Engine;
    Engine engine(nullptr);
    prepareEngine(engine);
    const int modules = static_cast<int>(engine.getModuleCoreList().size());
    ASSERT_EQ(modules, 16);
    const std::vector<double> tone = guitarTone(std::pow(10.0, -18.0 / 20.0), 0.75);
    std::vector<double> spoiled = tone;
    spoiled[10] = std::numeric_limits<double>::quiet_NaN();
    spoiled[11] = std::numeric_limits<double>::infinity();
    const std::size_t from = static_cast<std::size_t>(0.5 * kRate), to = tone.size();
    for (int index = 0; index < modules; ++index) {
        kwxLoneModule<TypeParam> fresh(engine, index), hit(engine, index);
        const std::string name = fresh.module().getModuleName();
        SCOPED_TRACE(name);
        fresh.module().prepare();
        hit.module().prepare();
        const std::vector<double> expected = fresh.play(tone);
        const std::vector<double> played = hit.play(spoiled);
        const std::size_t channels = played.size() / tone.size();
        for (std::size_t c = 0; c < channels; ++c) {
            const std::size_t base = c * tone.size();
            const std::vector<double> y(played.begin() + base, played.begin() + base + tone.size());
            const std::vector<double> e(expected.begin() + base, expected.begin() + base + tone.size());
            EXPECT_EQ(firstNonFinite(y, kBlock), y.size()) << "channel " << c;
            const double expectedRms = rms(e, from, to);
            if (expectedRms > 1e-6) {
                EXPECT_NEAR(20.0 * std::log10(rms(y, from, to) / expectedRms), 0.0, 1.0) << "channel " << c;
            }
        }
        // A prepare after the glitch leaves nothing behind either.
        hit.module().unprepare();
        hit.module().prepare();
        EXPECT_EQ(firstNonFinite(hit.play(tone)), tone.size() * channels) << "after a new prepare";
    }
}

namespace {

const float kHostileValues[] = {std::numeric_limits<float>::quiet_NaN(),
                                std::numeric_limits<float>::infinity(),
                                -std::numeric_limits<float>::infinity(),
                                1e30f,
                                -1e30f,
                                -100.0f,
                                1e6f,
                                -1.0f};

// One module's stored block, or one share of its fields (every parts-th field from the part-th on): the large
// amplifier blocks are swept in several shares so that the sanitizer runs spread them over the processors.
struct kwxStoredSweep {
    const char* module;
    int part;
    int parts;
};

class HostileStoredValues : public ::testing::TestWithParam<kwxStoredSweep> {
protected:
    void SetUp() override
    {
        if (!kwxHostileFixture::hasData())
            GTEST_SKIP() << "no generated data folder at " << KWX_TEST_DATA_DIR;
        m_fixture = std::make_unique<kwxHostileFixture>();
    }
    std::unique_ptr<kwxHostileFixture> m_fixture;
};

// Every catalogue module with the number of shares its block is swept in.
const std::pair<const char*, int> kCatalogueSweeps[] = {
    {"fx_gr8", 1},       {"reverb_2", 1},          {"amp_tolvekEmberlin", 8}, {"amp_tolvekVarnok", 5},
    {"pre_tolvekEmberlin", 5}, {"power_tolvekEmberlin", 2}, {"power_01", 1}, {"convolver", 1},
    {"ped_screamer", 1}, {"compressor_simple", 1}, {"chorus", 1},             {"wah", 1},
    {"fx_03", 1},        {"delay2", 1},            {"utl_tuner", 1},          {"utl_levels", 1}};

std::vector<kwxStoredSweep> storedSweeps()
{
    std::vector<kwxStoredSweep> sweeps;
    for (const auto& [module, parts] : kCatalogueSweeps)
        for (int part = 0; part < parts; ++part)
            sweeps.push_back({module, part, parts});
    return sweeps;
}

std::string sweepName(const ::testing::TestParamInfo<kwxStoredSweep>& info)
{
    const kwxStoredSweep& sweep = info.param;
    if (sweep.parts == 1)
        return sweep.module;
    return std::string(sweep.module) + "_" + std::to_string(sweep.part + 1) + "of" + std::to_string(sweep.parts);
}

// Controls whose range plays the tone past +12 dB at its top: a hostile value there may be as loud as the top, no
// louder (the stored value's offset, the value at the control's top, or at the end that plays loudest).
struct kwxLoudField {
    const char* module;
    int offset;
    float top;
};
const kwxLoudField kLoudFields[] = {
    {"utl_levels", 0, 32.0f},              // gain, dB
    {"compressor_simple", 44, 16.0f},      // output level, dB
    {"ped_screamer", 8, 32.0f},            // output volume, dB
    {"power_01", 4, 32.0f},                // output level, dB
    {"amp_tolvekEmberlin", 1860, 32.0f},   // output level, dB
    {"pre_tolvekEmberlin", 1860, 32.0f},   // output level, dB
    {"power_tolvekEmberlin", 1860, 32.0f}, // output level, dB
    {"amp_tolvekVarnok", 2184, 32.0f},     // output level, dB
    {"pre_tolvekEmberlin", 1988, 10.0f},   // nominal input level, V
    {"pre_tolvekEmberlin", 52, -5.0f},     // first triode's bias adjustment, V: the editor's end near cut-off
    {"pre_tolvekEmberlin", 232, -5.0f},    // second triode's bias adjustment, V
    {"amp_tolvekVarnok", 1448, 150.0f},    // output stage mu
    {"power_tolvekEmberlin", 1264, 150.0f}, // output stage mu
};

// The loudest a stored field may play the tone: +12 dB FS, or as loud as a control's top.
template <class Play>
double allowedPeak(const char* module, int offset, Play play)
{
    for (const kwxLoudField& field : kLoudFields)
        if (std::string(field.module) == module && field.offset == offset)
            return std::max(4.0, 1.001 * peakOf(play(field.top)));
    return 4.0;
}

} // namespace

// Each 4-byte field of the module's stored block set to each hostile number, loaded, prepared and played with a
// -12 dB FS tone: every sample finite and none above +12 dB FS (a level control: none above its top).
TEST_P(HostileStoredValues, EveryFieldOfTheBlockStaysBounded)
{
    using Engine = KortusNative_nimbse<float, 0>;
    Engine engine(nullptr);
    prepareEngine(engine);
    const kwxStoredSweep sweep = GetParam();
    const int index = engine.findModuleCore(sweep.module);
    ASSERT_GE(index, 0);
    const std::vector<double> tone = guitarTone(std::pow(10.0, -12.0 / 20.0), 0.15);
    const int payload = kwxLoneModule<float>(engine, index).module().getPresetPayloadSize();
    ASSERT_GT(payload, 0);
    std::vector<std::string> findings;
    for (int offset = 4 * sweep.part; offset + 4 <= payload; offset += 4 * sweep.parts) {
        auto play = [&](float value) {
            kwxLoneModule<float> lone(engine, index);
            lone.storeFloat(static_cast<std::size_t>(offset), value);
            lone.module().prepare();
            return lone.play(tone);
        };
        const double allowed = allowedPeak(sweep.module, offset, play);
        for (float value : kHostileValues) {
            const std::vector<double> y = play(value);
            const std::size_t broken = firstNonFinite(y);
            const double peak = broken == y.size() ? peakOf(y) : 0.0;
            if (broken == y.size() && peak <= allowed)
                continue;
            std::ostringstream line;
            line << "offset " << offset << " = " << value << ": ";
            if (broken != y.size())
                line << "non-finite from sample " << broken;
            else
                line << "peak " << peak;
            findings.push_back(line.str());
        }
    }
    std::ostringstream report;
    for (const std::string& line : findings)
        report << "\n  " << line;
    EXPECT_TRUE(findings.empty()) << findings.size() << " hostile stored values:" << report.str();
}

INSTANTIATE_TEST_SUITE_P(CatalogueModules, HostileStoredValues, ::testing::ValuesIn(storedSweeps()), sweepName);

// A feedback loop whose tube stages are all switched off (here by a record of an unknown tube type, as a damaged
// bank holds it) has nothing left that limits: at the coefficient's ends it must still play the tone finite and
// within +12 dB FS, not oscillate. The three loop stages' offsets (tube type at the record's start) and the
// coefficient's.
TEST(HostileLoops, AFeedbackLoopOfSwitchedOffStagesStaysBounded)
{
    if (!kwxHostileFixture::hasData())
        GTEST_SKIP() << "no generated data folder at " << KWX_TEST_DATA_DIR;
    kwxHostileFixture fixture;
    struct Loop {
        const char* module;
        int stages[3];
        int coefficient;
    };
    const Loop loops[] = {{"amp_tolvekVarnok", {4 + 6 * 180, 4 + 7 * 180, 4 + 8 * 180}, 2180},
                          {"amp_tolvekEmberlin", {5 * 180, 6 * 180, 7 * 180}, 1852},
                          {"power_tolvekEmberlin", {5 * 180, 6 * 180, 7 * 180}, 1852}};
    using Engine = KortusNative_nimbse<float, 0>;
    Engine engine(nullptr);
    prepareEngine(engine);
    const std::vector<double> tone = guitarTone(std::pow(10.0, -12.0 / 20.0), 0.15);
    for (const Loop& loop : loops) {
        for (float coefficient : {10.0f, -10.0f}) {
            SCOPED_TRACE(std::string(loop.module) + " at coefficient " + std::to_string(coefficient));
            kwxLoneModule<float> lone(engine, engine.findModuleCore(loop.module));
            for (int offset : loop.stages)
                lone.storeInt(static_cast<std::size_t>(offset), 1000);
            lone.storeFloat(static_cast<std::size_t>(loop.coefficient), coefficient);
            lone.module().prepare();
            const std::vector<double> y = lone.play(tone);
            EXPECT_EQ(firstNonFinite(y), y.size());
            EXPECT_LE(peakOf(y), 4.0);
        }
    }
}

// Silence into a freshly prepared module stays silence: no thump over the first 100 ms from any catalogue module in
// its defaults, nor from the power amplifier's single-ended stage, in both precisions.
TYPED_TEST(HostileInput, EveryModuleIsSilentAfterPrepare)
{
    using Engine = typename kwxPrecision<TypeParam>::Engine;
    Engine engine(nullptr);
    prepareEngine(engine);
    // 100 ms at the rate the modules run at (four times the host's in the mix-down engine).
    const std::vector<double> silence(static_cast<std::size_t>(0.1 * engine.getProcessingSampleRate()), 0.0);
    auto peakDB = [](const std::vector<double>& y) { return 20.0 * std::log10(std::max(peakOf(y), 1e-30)); };
    const int modules = static_cast<int>(engine.getModuleCoreList().size());
    for (int index = 0; index < modules; ++index) {
        kwxLoneModule<TypeParam> lone(engine, index);
        SCOPED_TRACE(lone.module().getModuleName());
        lone.module().prepare();
        EXPECT_LT(peakDB(lone.play(silence)), -80.0);
    }
    kwxFakeEngine fake;
    fake.m_fProcessingRate = engine.getProcessingSampleRate();
    power_01<TypeParam, sizeof(TypeParam) == 8 ? 1 : 0> amp(&fake);
    amp.parameters().outputStage.configuration = TUBE_SINGLE_ENDED;
    amp.prepare();
    kwxcAlignedBuffer<TypeParam> buffer;
    ASSERT_TRUE(buffer.grow(kBlock));
    std::vector<double> played;
    for (std::size_t at = 0; at < silence.size(); at += kBlock) {
        std::fill(buffer.data(), buffer.data() + kBlock, TypeParam(0));
        amp.OnProcess(&buffer, kBlock, 1);
        played.insert(played.end(), buffer.data(), buffer.data() + kBlock);
    }
    EXPECT_LT(peakDB(played), -80.0) << "power_01, single ended";
}

namespace {

// A module that passes its input on, but puts one infinite sample into the first block after it is armed: an
// upstream glitch.
template <class T, int N>
class kwxGlitchModule : public kwxcModuleCore<T, N> {
public:
    explicit kwxGlitchModule(Vo_miscNativeAccess* pEngine) : kwxcModuleCore<T, N>(pEngine) {}
    const char* getModuleName() override { return "test_glitch"; }
    int getCategory() override { return KWX_CATEGORY_TOOLS; }
    int getModuleType() override { return KWX_MODULE_TYPE_ORDINARY; }
    kwxModulePanel* createGUI(wxWindow*, const wxPoint&) override { return nullptr; }
    int OnSetPreset(const void*, int) override { return 1; }
    int getPresetPayloadSize() override { return 4; }
    unsigned char* OnGetPreset() override { return this->copyParameterBlock(m_block); }
    void OnPrepare() override {}
    void OnUnprepare() override {}
    void OnMidiMessage(unsigned char, unsigned char, unsigned char) override {}
    int OnSetStockParameter(int, float, int, bool) override { return 0; }
    int OnGetStockParameter(int, float&, int&, bool&) override { return 0; }
    void OnProcess(kwxcAlignedBuffer<T>* pChannels, int iFrames, int iChannels) override
    {
        if (!m_bArmed || iFrames < 1)
            return;
        m_bArmed = false;
        for (int c = 0; c < iChannels; ++c)
            pChannels[c][iFrames / 2] = std::numeric_limits<T>::infinity();
    }
    void arm() { m_bArmed = true; }

private:
    bool m_bArmed = false;
    unsigned char m_block[4] = {};
};

// The edition engine with the glitch module in its catalogue.
template <typename T, int N>
class kwxGlitchEdition : public KortusNative_nimbse<T, N> {
public:
    kwxGlitchEdition() : KortusNative_nimbse<T, N>(nullptr) {}
    void LoadModuleCoreList() override
    {
        KortusNative_nimbse<T, N>::LoadModuleCoreList();
        REGISTER_CORE(this->m_catalogue, "test_glitch", kwxGlitchModule, KWX_CATEGORY_TOOLS);
    }
    using KortusNative_nimbse<T, N>::m_chain;
};

// A tone through the engine in blocks; answers whether every output block from `from` on was finite, and
// counts the blocks that were not.
template <class Engine>
int nonFiniteBlocks(Engine& engine, int blocks, int from, const std::function<void(int)>& before = {})
{
    std::vector<float> left(kBlock), right(kBlock), out(2 * kBlock);
    int broken = 0;
    for (int b = 0; b < blocks; ++b) {
        if (before)
            before(b);
        for (int i = 0; i < kBlock; ++i) {
            const double t = static_cast<double>(b * kBlock + i) / kRate;
            left[i] = right[i] = static_cast<float>(0.1 * std::sin(2.0 * std::numbers::pi * 196.0 * t));
        }
        float* inputs[2] = {left.data(), right.data()};
        float* outputs[2] = {out.data(), out.data() + kBlock};
        engine.process(inputs, outputs, kBlock);
        if (b >= from && firstNonFinite(std::vector<double>(out.begin(), out.end())) != out.size())
            ++broken;
    }
    return broken;
}

} // namespace

// In the engine, behind a level tool whose stored gain is 1e30 dB or behind a module that passes one infinite
// sample on, every effect plays finite blocks: the tool's gain is held to its range, and each effect takes the
// glitch as silence from the next block on.
TYPED_TEST(HostileInput, EngineChainsStayFiniteBehindHostileUpstream)
{
    using Edition = kwxGlitchEdition<TypeParam, sizeof(TypeParam) == 8 ? 1 : 0>;
    Edition catalogue;
    catalogue.postCtor(-1, -1);
    const int levels = catalogue.findModuleCore("utl_levels");
    const int glitch = catalogue.findModuleCore("test_glitch");
    ASSERT_GE(levels, 0);
    ASSERT_GE(glitch, 0);
    const int modules = static_cast<int>(catalogue.getModuleCoreList().size()) - 1;
    for (int index = 0; index < modules; ++index) {
        if (index == levels)
            continue;
        const std::string name = catalogue.getModuleCoreList()[index]->name.ToStdString();
        SCOPED_TRACE(name);
        {
            Edition engine;
            prepareEngine(engine);
            engine.clearPreset(); // a new engine may start on a factory program
            engine.insertModuleLast(levels);
            engine.insertModuleLast(index);
            ASSERT_EQ(engine.m_chain.size(), 2u);
            unsigned char stored[4];
            kwxByteWriter(stored, 4).writeFloat(1e30f);
            engine.m_chain[0]->OnSetPreset(stored, 4);
            engine.m_chain[0]->unprepare();
            engine.m_chain[0]->prepare();
            EXPECT_EQ(nonFiniteBlocks(engine, 100, 0), 0) << "behind a level tool storing 1e30 dB";
        }
        {
            Edition engine;
            prepareEngine(engine);
            engine.clearPreset();
            engine.insertModuleLast(glitch);
            engine.insertModuleLast(index);
            ASSERT_EQ(engine.m_chain.size(), 2u);
            using Glitch = kwxGlitchModule<TypeParam, sizeof(TypeParam) == 8 ? 1 : 0>;
            auto* pGlitch = dynamic_cast<Glitch*>(engine.m_chain[0]);
            ASSERT_NE(pGlitch, nullptr);
            EXPECT_EQ(nonFiniteBlocks(engine, 100, 51, [&](int b) {
                          if (b == 50) {
                              wxCriticalSectionLocker lock(*engine.getCriticalSection());
                              pGlitch->arm();
                          }
                      }),
                      0)
                << "behind one infinite sample";
        }
    }
}

namespace {

// A -18 dB FS sine of 220 Hz (at 44.1 kHz) through the engine in blocks: the output's non-finite samples and the
// RMS of its second half, both channels.
struct kwxTonePass {
    std::size_t nonFinite = 0;
    double tailRms = 0.0;
};

template <class Engine>
kwxTonePass playTone(Engine& engine, int blocks)
{
    const double amplitude = std::pow(10.0, -18.0 / 20.0);
    std::vector<float> left(kBlock), right(kBlock), outLeft(kBlock), outRight(kBlock);
    kwxTonePass pass;
    double sum = 0.0;
    std::size_t counted = 0;
    for (int b = 0; b < blocks; ++b) {
        for (int i = 0; i < kBlock; ++i) {
            const double t = static_cast<double>(b * kBlock + i) / kRate;
            left[i] = right[i] = static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * 220.0 * t));
        }
        float* inputs[2] = {left.data(), right.data()};
        float* outputs[2] = {outLeft.data(), outRight.data()};
        engine.process(inputs, outputs, kBlock);
        for (int i = 0; i < kBlock; ++i)
            for (float s : {outLeft[i], outRight[i]}) {
                if (!std::isfinite(s)) {
                    ++pass.nonFinite;
                } else if (b >= blocks / 2) {
                    sum += static_cast<double>(s) * s;
                    ++counted;
                }
            }
    }
    pass.tailRms = counted > 0 ? std::sqrt(sum / static_cast<double>(counted)) : 0.0;
    return pass;
}

} // namespace

// A host that hands the engine an absurd sample rate: rates that are not finite are refused, 0 and below take the
// default, rates outside the supported range run at its nearer end. The output stays finite at each of them, and
// the tone plays at its level again once a supported rate comes back. The chain holds every catalogue module.
TYPED_TEST(HostileInput, HostileSampleRatesKeepEverySampleFiniteAndTheToneComesBack)
{
    using Engine = typename kwxPrecision<TypeParam>::Engine;
    Engine engine(nullptr);
    prepareEngine(engine);
    engine.clearPreset();
    const int modules = static_cast<int>(engine.getModuleCoreList().size());
    for (int index = 0; index < modules; ++index)
        if (engine.getModuleCoreList()[index]->category != KWX_CATEGORY_WITHDRAWN)
            engine.insertModuleLast(index);
    ASSERT_GT(engine.chain().size(), 10u);
    engine.prepareProcessing();
    engine.OnStartStream();
    constexpr int kToneBlocks = 86; // half a second at 44.1 kHz
    const kwxTonePass reference = playTone(engine, kToneBlocks);
    ASSERT_EQ(reference.nonFinite, 0u);
    ASSERT_GT(reference.tailRms, 1e-3) << "the chain plays the tone at 44.1 kHz";
    const float lowest = Engine::kLowestSampleRate, highest = Engine::kHighestSampleRate;
    struct Row {
        float rate;
        float runsAt; // the rate the engine then runs at
    };
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const Row rows[] = {{0.0f, 44100.0f}, {-1.0f, 44100.0f}, {nan, kRate},      {inf, kRate},
                        {1.0f, lowest},   {7999.0f, lowest}, {lowest, lowest},  {highest, highest},
                        {1e6f, highest},  {1e9f, highest}};
    // As a host does it: the stream stopped, the rate set, the stream started again (which runs the start-up
    // fades through at the new rate).
    auto switchRate = [&engine](float rate) {
        engine.OnStopStream();
        engine.setExternalSampleRate(rate);
        engine.OnStartStream();
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "host rate " << row.rate);
        switchRate(row.rate);
        EXPECT_EQ(engine.getSampleRate(), row.runsAt) << "the rate the engine runs at";
        const kwxTonePass hostile = playTone(engine, kToneBlocks);
        EXPECT_EQ(hostile.nonFinite, 0u) << "non-finite samples at that rate";
        if (row.rate == lowest || row.rate == highest) {
            EXPECT_GT(hostile.tailRms, 0.1 * reference.tailRms) << "the tone is heard at a supported rate";
        }
        switchRate(kRate);
        const kwxTonePass back = playTone(engine, kToneBlocks);
        EXPECT_EQ(back.nonFinite, 0u) << "non-finite samples after 44.1 kHz came back";
        // Within 12 dB of the first pass: the delay and the reverb carry earlier tones' tails into it (up to 8 dB
        // more), while a stuck fade or a blown state lies far outside.
        EXPECT_NEAR(20.0 * std::log10(std::max(back.tailRms, 1e-30) / reference.tailRms), 0.0, 12.0)
            << "the tone's level after 44.1 kHz came back";
    }
    engine.OnStopStream();
}
