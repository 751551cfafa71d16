// The rendered impulse response of a module and its wave file: block counts, normalisation and -48 dB trims
// against the closed forms, the file's bytes field by field, and the replacement that keeps an earlier file
// when writing fails.
#include "kwxImpulseResponseRender.h"

#include "kwxAllocationCounter.h"
#include "kwxAnalysisTestModule.h"
#include "kwxTestSupport.h"
#include "kwxUnprivileged.h"
#include "kwxmmFileHandling/kwxmmFileHandling.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <numbers>

namespace {

// The test module with its right channel scaled after processing (right at half, right = -left, non-finite).
template <class T, int N>
class kwxScaledRightModule : public kwxAnalysisTestModule<T, N> {
public:
    using kwxAnalysisTestModule<T, N>::kwxAnalysisTestModule;
    // The base class runs first, so the right channel is scaled after the closed form has produced
    // it. A NaN scale also passes the != 1.0 test, because NaN compares unequal to everything, and
    // then turns every right sample into NaN.
    void OnProcess(kwxcAlignedBuffer<T>* pChannels, int iFrames, int iChannels) override
    {
        kwxAnalysisTestModule<T, N>::OnProcess(pChannels, iFrames, iChannels);
        if (iChannels > 1 && m_dRightScale != 1.0)
            for (int n = 0; n < iFrames; ++n)
                pChannels[1][n] = static_cast<T>(pChannels[1][n] * m_dRightScale);
    }
    // At 1.0 the loop is skipped, which leaves the base class's output bit for bit as it was.
    double m_dRightScale = 1.0;
};

kwxClosedFormSettings behaviour(kwxClosedForm form)
{
    kwxClosedFormSettings s;
    s.behaviour = form;
    return s;
}

template <class Module>
class kwxImpulseResponseRenderTest : public ::testing::Test {
protected:
    // The rate is set before prepare(), so the module is never prepared with whatever rate the
    // fake engine starts with.
    void SetUp() override
    {
        m_engine.m_fProcessingRate = 44100.0f;
        m_module.prepare();
    }
    // Renders with the behaviour; the samples stay in m_samples.
    bool render(const kwxClosedFormSettings& s, double rightScale = 1.0)
    {
        // Everything the module sees is set, and the call record emptied, before rendering, so
        // m_calls afterwards describes this render alone.
        m_module.setSettings(s);
        m_module.m_dRightScale = rightScale;
        m_module.m_calls.clear();
        int channels = 0;
        // The render hands over a new[] array, which the float[] unique_ptr deletes; reset also
        // frees the samples of the previous render. A null result means failure, while a response
        // that trims to nothing comes back as a non-null pointer with a frame count of 0.
        m_samples.reset(kwxRenderImpulseResponse(&m_module, &m_iFrames, &channels));
        // These three checks hold for failed renders too: the channel count is written, the skip
        // counter is back at zero and the engine lock is released on every way out.
        EXPECT_EQ(channels, 2);
        EXPECT_EQ(m_engine.m_iSkipCounter, 0);
        EXPECT_FALSE(m_engine.isLockHeld());
        return m_samples != nullptr;
    }

    // The engine is declared before the module because the module takes its address, and members
    // are destroyed in reverse order, so the engine outlives it.
    kwxFakeEngine m_engine;
    Module m_module{&m_engine};
    std::unique_ptr<float[]> m_samples;
    // Starts at -1, a count no render reports, so a 0 after the first render must have been
    // written by it.
    int m_iFrames = -1;
};

using Modules = ::testing::Types<kwxScaledRightModule<float, 0>, kwxScaledRightModule<double, 1>>;
// Each test below runs once with float and once with double samples. The fixture is then a
// dependent base class, which is why its members are reached through this->.
TYPED_TEST_SUITE(kwxImpulseResponseRenderTest, Modules);

TYPED_TEST(kwxImpulseResponseRenderTest, RenderIsNormalisedAndTrimmedAtMinus48ProgramDb)
{
    // The low pass answers an impulse with powers of p, here exp(-0.1425), about 0.867. The trim
    // level of -48 dB is about 0.0039, and p^m stays above it up to m = 38, which gives 39 frames.
    // With the right channel at half, the mean of both channels is 0.75 * p^m, which stays above
    // it up to m = 36, so 37 frames. With right = -left the mean is zero and nothing remains.
    const double p = std::exp(-2.0 * std::numbers::pi * 1000.0 / 44100.0);
    const struct {
        const char* name;
        kwxClosedForm form;
        double rightScale;
        int frames;
    } cases[] = {
        {"identity", kwxClosedForm::Identity, 1.0, 1},
        {"low pass", kwxClosedForm::LowPass, 1.0, 39},
        {"low pass, right at half", kwxClosedForm::LowPass, 0.5, 37},
        {"right = -left", kwxClosedForm::Identity, -1.0, 0},
        {"silence", kwxClosedForm::Silence, 1.0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(this->render(behaviour(c.form), c.rightScale));
        ASSERT_EQ(this->m_iFrames, c.frames);
        // 88 is twice 44, the number of 1024-frame blocks that cover one second at 44100 Hz (43.07
        // rounded up).
        ASSERT_EQ(this->m_module.m_calls.size(), 88u);
        for (const kwxAnalysisTestCall& call : this->m_module.m_calls) {
            EXPECT_EQ(call.iFrames, 1024);
            EXPECT_EQ(call.iChannels, 2);
            EXPECT_TRUE(call.bLockHeld);
            EXPECT_GE(call.iSkipCounter, 1);
        }
        // The samples are interleaved, left at 2m and right at 2m + 1. Both channels share one
        // normalising factor: the left peak becomes 1 while a right channel at half stays at 0.5,
        // so the balance survives.
        for (int m = 0; m < c.frames; ++m) {
            const double left = c.form == kwxClosedForm::Identity ? 1.0 : std::pow(p, m);
            EXPECT_NEAR(this->m_samples[2 * m], left, 1e-6) << m;
            EXPECT_NEAR(this->m_samples[2 * m + 1], c.rightScale * left, 1e-6) << m;
        }
    }
}

TYPED_TEST(kwxImpulseResponseRenderTest, BlockCountFollowsTheRateAndBadRendersGiveNothing)
{
    this->m_engine.m_fProcessingRate = 48000.0f;
    ASSERT_TRUE(this->render(behaviour(kwxClosedForm::Identity)));
    // One second at 48000 Hz takes 46.875 blocks, rounded up to 47, and twice that is 94.
    EXPECT_EQ(this->m_module.m_calls.size(), 94u);
    EXPECT_EQ(this->m_iFrames, 1);

    // The module runs here, but its non-finite output makes the render return null and set the
    // frame count to 0, rather than hand out NaN samples.
    EXPECT_FALSE(this->render(behaviour(kwxClosedForm::Identity), std::numeric_limits<double>::quiet_NaN()));
    EXPECT_EQ(this->m_iFrames, 0);

    // An unusable rate is turned down before the module is called at all, as the empty call record
    // shows.
    this->m_engine.m_fProcessingRate = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(this->render(behaviour(kwxClosedForm::Identity)));
    EXPECT_TRUE(this->m_module.m_calls.empty());

    this->m_engine.m_fProcessingRate = 44100.0f;
    {
        // Allocation fails only while this object lives, hence the narrow block. The render has to
        // notice it before its first module call, so the module's state is left alone.
        kwxAllocationFailure noMemory;
        EXPECT_FALSE(this->render(behaviour(kwxClosedForm::Identity)));
    }
    EXPECT_TRUE(this->m_module.m_calls.empty());
    EXPECT_EQ(this->m_iFrames, 0);
}

// Reads four bytes, lowest first, as wave files store them. The top byte is widened to unsigned
// before the shift, since as a plain int a value of 0x80 or more would be shifted into the sign
// bit. There is no range check: at + 3 must lie inside b.
std::uint32_t u32(const std::vector<unsigned char>& b, std::size_t at)
{
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
std::uint16_t u16(const std::vector<unsigned char>& b, std::size_t at)
{
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
// The bits are copied with memcpy because reading an integer through a float pointer is undefined
// in C++.
float f32(const std::vector<unsigned char>& b, std::size_t at)
{
    const std::uint32_t bits = u32(b, at);
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

// Counts the direct entries of the folder, subfolders included, without descending. The tests use
// it to show that no temporary file stays behind.
std::size_t filesIn(const std::filesystem::path& folder)
{
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

// The header takes 44 bytes and each stereo float frame 8, so one frame gives 52 bytes. A silent
// response with no frames is still saved, as a header alone.
TEST(kwxImpulseWaveTest, FileHoldsAFloatStereoWaveFieldByField)
{
    kwxTempDir dir;
    const float frame[2] = {1.0f, 1.0f};
    const struct {
        const char* name;
        int frames, rate;
        std::size_t bytes;
    } cases[] = {{"identity.wav", 1, 44100, 52}, {"identity48.wav", 1, 48000, 52}, {"silent.wav", 0, 44100, 44}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        ASSERT_EQ(kwxWriteImpulseWave(wxString::FromUTF8(path), frame, c.frames, c.rate), kwxImpulseWaveResult::Saved);
        const std::vector<unsigned char> b = kwxReadFileBytes(path);
        // This must stop the test on a mismatch, since the field reads below index the bytes
        // without checking.
        ASSERT_EQ(b.size(), c.bytes);
        EXPECT_EQ(std::memcmp(b.data(), "RIFF", 4), 0);
        EXPECT_EQ(u32(b, 4), c.bytes - 8);
        EXPECT_EQ(std::memcmp(b.data() + 8, "WAVEfmt ", 8), 0);
        EXPECT_EQ(u32(b, 16), 16u);
        // Format 3 is IEEE float. With two channels of 32 bits a frame is 8 bytes, so the byte
        // rate at 44100 Hz is 352800.
        EXPECT_EQ(u16(b, 20), 3u);
        EXPECT_EQ(u16(b, 22), 2u);
        EXPECT_EQ(u32(b, 24), static_cast<std::uint32_t>(c.rate));
        EXPECT_EQ(u32(b, 28), static_cast<std::uint32_t>(8 * c.rate));
        EXPECT_EQ(u16(b, 32), 8u);
        EXPECT_EQ(u16(b, 34), 32u);
        EXPECT_EQ(std::memcmp(b.data() + 36, "data", 4), 0);
        EXPECT_EQ(u32(b, 40), static_cast<std::uint32_t>(8 * c.frames));
        // The file without frames ends at byte 44, so reading samples from it would run past the
        // end.
        if (c.frames == 1) {
            EXPECT_EQ(f32(b, 44), 1.0f);
            EXPECT_EQ(f32(b, 48), 1.0f);
        }
    }
    EXPECT_EQ(filesIn(dir.path()), 3u);
}

// Stands in for the real writer through the last parameter of kwxWriteImpulseWave. It ignores the
// frame count and writes a single frame.
bool failingWriter(kwxmmFileHandling& file, const float* samples, int, int channels, int rate)
{
    file.writeFloatWav(samples, 1, channels, rate); // part of the file is written before the failure
    return false;
}

TEST(kwxImpulseWaveTest, FailedWriteKeepsTheEarlierFileAndLeavesNoTemporary)
{
    kwxTempDir dir;
    const std::string path = dir.file("x.wav");
    kwxWriteFileText(path, "earlier file");
    const float frame[2] = {1.0f, 1.0f};
    EXPECT_EQ(kwxWriteImpulseWave(wxString::FromUTF8(path), frame, 1, 44100, failingWriter),
              kwxImpulseWaveResult::WriteFailed);
    EXPECT_EQ(kwxReadFileText(path), "earlier file");
    // One entry means that the partly written data was removed as well as kept out of the earlier
    // file.
    EXPECT_EQ(filesIn(dir.path()), 1u);

    // A missing folder is reported as CannotCreate and is not made on the way.
    EXPECT_EQ(kwxWriteImpulseWave(wxString::FromUTF8(dir.file("missing/x.wav")), frame, 1, 44100),
              kwxImpulseWaveResult::CannotCreate);
    EXPECT_EQ(filesIn(dir.path()), 1u);

    // A good write to the same path replaces the 12 bytes of text with the 52-byte wave, again
    // without leaving a second file.
    EXPECT_EQ(kwxWriteImpulseWave(wxString::FromUTF8(path), frame, 1, 44100), kwxImpulseWaveResult::Saved);
    EXPECT_EQ(kwxReadFileBytes(path).size(), 52u);
    EXPECT_EQ(filesIn(dir.path()), 1u);
}

TEST(kwxImpulseWaveTest, FolderWithoutWritePermissionCannotBeCreatedIn)
{
    kwxTempDir dir;
    const std::filesystem::path locked = dir.path() / "locked";
    // The outer folder is opened to others so that the unprivileged user can reach the inner one,
    // which may be entered and read but not written.
    std::filesystem::create_directories(locked);
    ::chmod(dir.path().c_str(), 0755);
    ::chmod(locked.c_str(), 0555);
    const float frame[2] = {1.0f, 1.0f};
    // Root is not held back by permission bits, so the write has to run as another user for the
    // refusal to occur. The lambda reduces its outcome to a bool that the helper reports.
    const auto result = kwxRunUnprivileged([&] {
        return kwxWriteImpulseWave(wxString::FromUTF8((locked / "x.wav").string()), frame, 1, 44100) ==
               kwxImpulseWaveResult::CannotCreate;
    });
    ::chmod(locked.c_str(), 0755);
    // The permissions are already restored here, because GTEST_SKIP leaves the test at once and
    // the temporary folder still has to be removed.
    if (result == kwxUnprivilegedResult::NotRun)
        GTEST_SKIP() << "no unprivileged user to run as";
    EXPECT_EQ(result, kwxUnprivilegedResult::Passed);
    EXPECT_EQ(filesIn(locked), 0u);
}

// Only the part after the last dot is replaced, so room.a.WAV keeps "room.a" and gets the
// extension in lower case. A leading dot belongs to the name when another dot follows, as in
// .hidden.wav.
TEST(kwxImpulseWaveTest, TypedNamesAreSavedWithTheWaveExtension)
{
    EXPECT_EQ(kwxImpulseWavePath("/home/u/x.txt"), "/home/u/x.wav");
    EXPECT_EQ(kwxImpulseWavePath("/home/u/x"), "/home/u/x.wav");
    EXPECT_EQ(kwxImpulseWavePath("/home/u/x.wav"), "/home/u/x.wav");
    EXPECT_EQ(kwxImpulseWavePath("/home/u/room.a.WAV"), "/home/u/room.a.wav");
    EXPECT_EQ(kwxImpulseWavePath("/home/u/.hidden.wav"), "/home/u/.hidden.wav");
}

// Nothing before the extension is no name: the toolkit would read ".wav" as a hidden file and add ".wav".
TEST(kwxImpulseWaveTest, ANameWithNothingBeforeItsExtensionIsRefused)
{
    // An empty string is the refusal. It also covers a path that ends in a slash and names made of
    // dots alone.
    for (const char* typed : {"/home/u/.wav", "/home/u/.WAV", "/home/u/.txt", "/home/u/.", "/home/u/..", "/home/u/",
                              ".wav"}) {
        SCOPED_TRACE(typed);
        EXPECT_EQ(kwxImpulseWavePath(typed), wxString());
    }
}

} // namespace
