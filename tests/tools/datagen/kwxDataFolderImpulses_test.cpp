// The data folder's cabinet and reverb impulses, measured on the files the build wrote.
#include "kwxImpulseMeasure.h"

#include "kwxTestSupport.h"
#include "kwxcConvolver.h"
#include "kwxcFFTConvolver.h"
#include "kwxMessage/kwxMessage.h"

#include <wx/defs.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <cstring>
#include <string>
#include <vector>

using namespace kwxImpulseMeasure;

namespace {

// The encoded files lie in the data folder; their unencoded twins lie under the same relative
// names in a sibling folder whose name ends in "-plain", as .wav.
const std::string kData = KWX_TEST_DATA_DIR;
const std::string kPlain = std::string(KWX_TEST_DATA_DIR) + "-plain";

// bOpen chooses the limits for the lower corner in the test of the response.
struct CabinetFile {
    std::string name; // below impulses/, without ".ewav"
    bool bOpen;
};

// Three fixed names and 4 cabinets x 3 microphones, 15 files. The tests that loop over the list
// take up a name added here, so a new file must meet their limits too.
const std::vector<CabinetFile>& cabinetFiles()
{
    static const std::vector<CabinetFile> files = [] {
        std::vector<CabinetFile> list = {{"Default 4x12", false},
                                         {"Tolvek Collection/Emberlin 4x12/sx57 (b)", false},
                                         {"Tolvek Collection/Varnok 4x12/mdx441 (a)", false}};
        // The first four letters decide: "Open 2x12" is open, "Closed 2x12" is not.
        for (const char* cabinet : {"Closed 4x12", "Closed 2x12", "Open 2x12", "Open 1x12"})
            for (const char* mic : {"Dynamic near on axis", "Dynamic near off axis", "Condenser far"})
                list.push_back({std::string("Kestrune Cabinets/") + cabinet + "/" + mic,
                                std::strncmp(cabinet, "Open", 4) == 0});
        return list;
    }();
    return files;
}

// Paths below reverbs/, without ".ewav".
const char* const kReverbs[] = {"Amps/Emberlin", "Rooms/Small room", "Plates/Plate"};

std::vector<double> cabinet(const std::string& name)
{
    const Wave wave = readWave(kData + "/impulses/" + name + ".ewav");
    // A file without channels gives an empty vector, which the size checks of the callers that
    // have one turn into a failure.
    return wave.channel.empty() ? std::vector<double>() : wave.channel[0];
}

// The payload of the first "data" chunk as stored.
std::vector<unsigned char> rawDataChunk(const std::string& path)
{
    const std::vector<unsigned char> bytes = kwxReadFileBytes(path);
    // The chunks of a RIFF file start after 12 bytes: "RIFF", a 32-bit size and "WAVE".
    std::size_t at = 12;
    while (at + 8 <= bytes.size()) {
        // Little-endian: the bytes 00 20 00 00 give 0x2000 = 8192, the size of 2048 mono floats.
        // The top byte is widened to unsigned before its shift, as a shift by 24 could run into
        // the sign bit of an int.
        const std::uint32_t size = bytes[at + 4] | bytes[at + 5] << 8 | bytes[at + 6] << 16 | std::uint32_t(bytes[at + 7]) << 24;
        // The bound keeps the copy inside the file when a chunk claims more bytes than are left.
        if (std::memcmp(&bytes[at], "data", 4) == 0 && at + 8 + size <= bytes.size())
            return std::vector<unsigned char>(bytes.begin() + long(at) + 8, bytes.begin() + long(at) + 8 + size);
        // Chunks are padded to an even length: one of 5 bytes moves on by 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    return {};
}

// Lowest frequency (1/24-octave steps from 20 Hz) where L reaches L(1k) - 3 dB.
double lowerCorner(const std::vector<double>& power)
{
    const double reference = L(power, 1000.0) - 3.0;
    // The steps run 20, 20.6, 21.2 Hz and so on, about 3 % apart, so the answer may lie up to one
    // step above the true crossing.
    for (double f = 20.0; f < 1000.0; f *= std::pow(2.0, 1.0 / 24.0))
        if (L(power, f) >= reference)
            return f;
    // Nothing below 1 kHz reached the limit; the value lies above both upper bounds of the
    // response test and fails it.
    return 1000.0;
}

// Mean of L over 3-6 kHz relative to L(1k).
double upperMidsRelative(const std::vector<double>& power)
{
    double sum = 0.0;
    int count = 0;
    // The points are counted because rounding decides whether the last step still reaches 6000 Hz.
    for (double f = 3000.0; f <= 6000.0; f *= std::pow(2.0, 1.0 / 24.0), ++count)
        sum += L(power, f);
    // Negative when the upper mids lie below 1 kHz.
    return sum / count - L(power, 1000.0);
}

} // namespace

TEST(DataFolderImpulses, EveryFileIsAnEncodedFloatWaveEqualToItsPlainTwin)
{
    // Path below the data folder, and the channel count expected: cabinets are mono, reverbs
    // stereo.
    std::vector<std::pair<std::string, int>> files;
    for (const CabinetFile& file : cabinetFiles())
        files.push_back({"impulses/" + file.name, 1});
    for (const char* reverb : kReverbs)
        files.push_back({std::string("reverbs/") + reverb, 2});
    for (const auto& [name, channels] : files) {
        SCOPED_TRACE(name);
        const Wave encoded = readWave(kData + "/" + name + ".ewav");
        const Wave plain = readWave(kPlain + "/" + name + ".wav");
        EXPECT_EQ(encoded.rate, 44100);
        EXPECT_EQ(encoded.channels, channels);
        EXPECT_NE(encoded.encoding, 0);
        EXPECT_EQ(plain.encoding, 0);
        // Two empty files would compare equal below, so emptiness ends the test here.
        ASSERT_FALSE(encoded.interleaved.empty());
        // Exact equality of floats: the encoding must give back the samples bit for bit, not
        // nearly.
        EXPECT_EQ(encoded.interleaved, plain.interleaved);
        const std::vector<unsigned char> raw = rawDataChunk(kData + "/" + name + ".ewav");
        // The comparison below reads raw.size() bytes from both buffers, so the sizes must agree
        // first.
        ASSERT_EQ(raw.size(), encoded.interleaved.size() * sizeof(float));
        EXPECT_NE(std::memcmp(raw.data(), encoded.interleaved.data(), raw.size()), 0) << "data stored unencoded";
        double peak = 0.0;
        bool bFinite = true;
        for (float v : encoded.interleaved) {
            // Gathered in a flag, so a bad file gives one message instead of one per sample. The
            // peak would not show a NaN, because std::max keeps its first argument when the
            // comparison is false.
            bFinite = bFinite && std::isfinite(v);
            peak = std::max(peak, double(std::fabs(v)));
        }
        EXPECT_TRUE(bFinite);
        // The lower limit rejects a near-silent file, the upper one keeps a margin below full
        // scale.
        EXPECT_GE(peak, 0.5);
        EXPECT_LE(peak, 0.9);
    }
}

TEST(DataFolderImpulses, CabinetsHaveASpeakersResponse)
{
    for (const CabinetFile& file : cabinetFiles()) {
        SCOPED_TRACE(file.name);
        const std::vector<double> h = cabinet(file.name);
        // 2048 frames are about 46 ms at 44100 Hz. A file that could not be read stops here,
        // before its spectrum is taken.
        ASSERT_EQ(h.size(), 2048u);
        const std::vector<double> power = powerSpectrum(h);
        const double reference = L(power, 1000.0);
        const double corner = lowerCorner(power);
        // The two ranges overlap from 90 to 140 Hz; that an open cabinet has less bass than a
        // closed one is held by the pair test below.
        if (file.bOpen) {
            EXPECT_GE(corner, 90.0);
            EXPECT_LE(corner, 200.0);
        } else {
            EXPECT_GE(corner, 70.0);
            EXPECT_LE(corner, 140.0);
        }
        // The break-up: the loudest sixth-octave of 1-6 kHz lies at 2-4 kHz, 2-10 dB above 1 kHz.
        double loudest = -1e9, at = 0.0;
        // Steps of 1/48 octave put eight in a sixth-octave, so a peak is not stepped over. Of
        // equal levels the lowest frequency is kept.
        for (double f = 1000.0; f <= 6000.0; f *= std::pow(2.0, 1.0 / 48.0))
            if (L(power, f) > loudest) {
                loudest = L(power, f);
                at = f;
            }
        // The scan is wider than this range on both sides, so a response that merely rises or
        // falls across 1-6 kHz has its maximum at an end and fails.
        EXPECT_GE(at, 2000.0);
        EXPECT_LE(at, 4000.0);
        EXPECT_GE(loudest - reference, 2.0);
        EXPECT_LE(loudest - reference, 10.0);
        // Above the cone's range the response falls steeply (the level at 8 kHz is held in the test of the
        // close-miked top end).
        EXPECT_LE(L(power, 10000.0), L(power, 8000.0) - 8.0);
        // Measured against 1 kHz, unlike the line before, so that a gentle slope further down
        // cannot pass on its last step alone.
        EXPECT_LE(L(power, 12000.0), reference - 20.0);
    }
}

TEST(DataFolderImpulses, CabinetPairsDifferAsTheirBuildAndMicrophoneDo)
{
    // Reads the file and transforms it anew at each call.
    auto power = [](const std::string& cabinetName, const char* mic) {
        return powerSpectrum(cabinet("Kestrune Cabinets/" + cabinetName + "/" + mic));
    };
    // The order matters: the second loop takes them by index as on axis, off axis and far.
    const char* mics[] = {"Dynamic near on axis", "Dynamic near off axis", "Condenser far"};
    for (const char* mic : mics)
        for (const char* open : {"Open 2x12", "Open 1x12"})
            for (const char* closed : {"Closed 4x12", "Closed 2x12"}) {
                SCOPED_TRACE(std::string(open) + " against " + closed + ", " + mic);
                const std::vector<double> o = power(open, mic), c = power(closed, mic);
                // Each level is taken relative to its own 1 kHz, so the loudness of the files
                // cancels out. With the closed cabinet 6 below at 80 Hz, the open one must be at
                // least 10 below.
                EXPECT_LE(L(o, 80.0) - L(o, 1000.0), L(c, 80.0) - L(c, 1000.0) - 4.0);
            }
    for (const char* name : {"Closed 4x12", "Closed 2x12", "Open 2x12", "Open 1x12"}) {
        SCOPED_TRACE(name);
        const std::vector<double> on = power(name, mics[0]), off = power(name, mics[1]), far = power(name, mics[2]);
        // Turning the microphone off the axis must cost at least 3 in the upper mids.
        EXPECT_LE(upperMidsRelative(off), upperMidsRelative(on) - 3.0);
        // The proximity effect: a directional microphone close to the speaker lifts the bass, here
        // by at least 2 at 120 Hz against the far one.
        EXPECT_GE(L(on, 120.0) - L(on, 1000.0), L(far, 120.0) - L(far, 1000.0) + 2.0);
    }
}

TEST(DataFolderImpulses, CabinetsSurviveTheLoadersTrimAndEndFaded)
{
    for (const CabinetFile& file : cabinetFiles()) {
        SCOPED_TRACE(file.name);
        const std::vector<double> h = cabinet(file.name);
        ASSERT_EQ(h.size(), 2048u);
        // What is left must be long enough to hold the response, yet well short of the 2048 frames
        // stored.
        const int trimmed = spanAbove(h, 0.02480);
        EXPECT_GE(trimmed, 100);
        EXPECT_LE(trimmed, 1000);
        // A lower threshold must give a longer span: the response goes on fading below the trim
        // level instead of being cut there.
        EXPECT_GT(spanAbove(h, 0.003906), trimmed);
        // The last tenth is 204 frames, 1844 to 2047. ASSERT stops at the first loud one rather
        // than reporting up to 204.
        for (std::size_t i = h.size() - h.size() / 10; i < h.size(); ++i)
            ASSERT_LT(std::fabs(h[i]), 0.003906) << "frame " << i;
    }
}

TEST(DataFolderImpulses, EmberlinSpringsDecayDarkAndApart)
{
    const Wave wave = readWave(kData + "/reverbs/Amps/Emberlin.ewav");
    // The code below indexes channels 0 and 1.
    ASSERT_EQ(wave.channels, 2);
    const double seconds = double(wave.channel[0].size()) / kRate;
    EXPECT_GE(seconds, 2.0);
    EXPECT_LE(seconds, 3.0);
    for (const std::vector<double>& x : wave.channel) {
        const double rt1k = rt60(x, 1000.0);
        EXPECT_GE(rt1k, 1.2);
        EXPECT_LE(rt1k, 2.2);
        // The dark part: with 1.6 s at 1 kHz, 4 kHz may last 1.2 s at most.
        EXPECT_LE(rt60(x, 4000.0), 0.75 * rt1k);
        // Both ends of the spectrum, the 63 Hz and 8 kHz octaves, must hold at least 20 dB less
        // energy than the octave at 1 kHz.
        EXPECT_LE(octaveEnergyDB(x, 63.0), octaveEnergyDB(x, 1000.0) - 20.0);
        EXPECT_LE(octaveEnergyDB(x, 8000.0), octaveEnergyDB(x, 1000.0) - 20.0);
        // Onset: no silent pre-delay for the loader to cut.
        int onset = 0;
        // The bound is tested before the sample is read. A silent channel runs to its end, and
        // that count then fails the limit.
        while (onset < int(x.size()) && std::fabs(x[std::size_t(onset)]) <= 0.0248)
            ++onset;
        // 5 ms at 44100 Hz is 220.5 frames, cut to 220.
        EXPECT_LE(onset, int(0.005 * kRate));
        double peak = 0.0;
        for (double v : x)
            peak = std::max(peak, std::fabs(v));
        // The last frame lies more than 60 dB below the peak, so the file does not end in an
        // audible step.
        EXPECT_LT(std::fabs(x.back()), peak * 1e-3);
    }
    // The two sides must match in energy within 1 dB, but, by the next check, not in waveform: one
    // signal copied to both sides would not do.
    EXPECT_NEAR(energyDB(wave.channel[0]), energyDB(wave.channel[1]), 1.0);
    EXPECT_LE(maxCrossCorrelation(wave.channel[0], wave.channel[1], int(0.020 * kRate), int(0.010 * kRate)), 0.3);
}

TEST(DataFolderImpulses, RoomAndPlateDecayTimes)
{
    struct Row {
        const char* name;
        double minimum, maximum;
        double trebleRatio; // RT60(4k) / RT60(1k) at least; 0: not checked
    };
    // The plate's ratio is a lower limit, where the springs had an upper one: with 2.0 s at 1 kHz,
    // 4 kHz must last at least 1.4 s.
    const Row rows[] = {{"Rooms/Small room", 0.3, 0.7, 0.0}, {"Plates/Plate", 1.5, 3.0, 0.7}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Wave wave = readWave(kData + "/reverbs/" + row.name + ".ewav");
        ASSERT_EQ(wave.channels, 2);
        for (const std::vector<double>& x : wave.channel) {
            const double rt1k = rt60(x, 1000.0);
            EXPECT_GE(rt1k, row.minimum);
            EXPECT_LE(rt1k, row.maximum);
            // The room is held to its decay at 1 kHz alone.
            if (row.trebleRatio > 0.0) {
                EXPECT_GE(rt60(x, 4000.0), row.trebleRatio * rt1k);
            }
        }
    }
}

TEST(DataFolderImpulses, TheFFTConvolverLoadsTheEmberlinSpringsInBothPrecisions)
{
    // The braces clear the whole structure, and the copy below stops one byte short of the field,
    // so the name stays terminated.
    FFTConvolverParameters params{};
    std::strncpy(params.fileName, "Amps/Emberlin.ewav", sizeof params.fileName - 1);
    // The name is relative to the folder given to loadImpulse, which therefore ends in a slash.
    params.relativePath = kFFTConvolverFlagOn;
    params.halfRate = kFFTConvolverFlagOn;
    params.mix = 5.0f;
    kwxcFFTConvolver<float, 0, 9, 512> single;
    single.loadImpulse(44100.0f, &params, kData + "/reverbs/");
    EXPECT_GT(single.partitionCount(), 0);
    EXPECT_EQ(single.channelCount(), 2);
    kwxcFFTConvolver<double, 1, 9, 512> twice;
    // 176400 is four times the file's own 44100, so this load also meets a rate that is not the
    // file's.
    twice.loadImpulse(176400.0f, &params, kData + "/reverbs/");
    EXPECT_GT(twice.partitionCount(), 0);
    EXPECT_EQ(twice.channelCount(), 2);
}

// The cabinet module's default name, and the amplifiers' default cabinets as its legacy repair finds them:
// the names the amplifiers give are missing, the names with the repaired microphone text exist.
TEST(DataFolderImpulses, TheFixedNamesAreWhereTheModulesLookForThem)
{
    EXPECT_TRUE(std::filesystem::is_regular_file(kData + "/impulses/Default 4x12.ewav"));
    struct Row {
        const char* given;
        const char* old;
        const char* repaired;
    };
    const Row rows[] = {{"Tolvek Collection/Emberlin 4x12/sx-57 (b).ewav", "sx-57", "sx57"},
                        {"Tolvek Collection/Varnok 4x12/mdx-441 (a).ewav", "mdx-441", "mdx441"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.given);
        std::string name = row.given;
        // If the given name existed, the modules would have nothing to repair.
        EXPECT_FALSE(std::filesystem::exists(kData + "/impulses/" + name));
        // Turns "sx-57 (b)" into "sx57 (b)". The old text must occur in the given name, since
        // replace() throws when find() has no hit.
        name.replace(name.find(row.old), std::strlen(row.old), row.repaired);
        EXPECT_TRUE(std::filesystem::is_regular_file(kData + "/impulses/" + name));
    }
    EXPECT_TRUE(std::filesystem::is_regular_file(kData + "/reverbs/Amps/Emberlin.ewav"));
}

// Every cabinet the build wrote loads into the cabinet module's impulse loader at the two common rates, in
// both precisions, without a message; the module's own tests load the three fixed names through its repair.
TEST(DataFolderImpulses, EveryCabinetLoadsIntoTheCabinetLoader)
{
    std::vector<std::string> boxes;
    // Collects the text of a message and answers OK, so that none waits for a user.
    kwxMessageSetAnswerHook([&](long, const char*, const char* text) {
        boxes.push_back(text);
        return wxID_OK;
    });
    for (const CabinetFile& file : cabinetFiles()) {
        const std::string path = kData + "/impulses/" + file.name + ".ewav";
        // 44100 is the rate of the files themselves; 48000 differs from it.
        for (float rate : {44100.0f, 48000.0f}) {
            SCOPED_TRACE(file.name + " at " + std::to_string(int(rate)));
            kwxcConvolver<float, 0> single(path, rate, -32.0f);
            kwxcConvolver<double, 1> twice(path, rate, -32.0f);
            EXPECT_GT(single.m_iLength, 0);
            // The precision of the samples must not change the length.
            EXPECT_EQ(twice.m_iLength, single.m_iLength);
        }
    }
    // The hook refers to the local list, so it has to come off before the list goes. That is why
    // the loop uses EXPECT: a failed ASSERT would return past this line.
    kwxMessageSetAnswerHook({});
    // A message fails the test even where the impulse loaded in spite of it.
    EXPECT_TRUE(boxes.empty());
}

namespace {

// The sixth-octave level at f relative to the loudest sixth-octave of 100 Hz to 10 kHz.
double relativeToPeak(const std::vector<double>& power, double f)
{
    // The scan covers more than six octaves in 1/48 steps, over 300 levels, and is repeated for
    // each call.
    double loudest = -1e9;
    for (double g = 100.0; g <= 10000.0; g *= std::pow(2.0, 1.0 / 48.0))
        loudest = std::max(loudest, L(power, g));
    return L(power, f) - loudest;
}

// The largest difference of two responses, each taken relative to its level at 1 kHz, over 2-6 kHz.
double largestUpperMidsDifference(const std::vector<double>& a, const std::vector<double>& b)
{
    double largest = 0.0;
    // A response 6 above its 1 kHz level at some frequency, against one 1 above its own, differs
    // by 5 there, however loud the two are. One frequency is enough to set the result.
    for (double f = 2000.0; f <= 6000.0; f *= std::pow(2.0, 1.0 / 48.0))
        largest = std::max(largest, std::fabs((L(a, f) - L(a, 1000.0)) - (L(b, f) - L(b, 1000.0))));
    return largest;
}

} // namespace

// Another speaker or another microphone is heard in the upper mids, and a close-miked 12-inch speaker keeps
// the top end a real one has at 8 kHz.
TEST(DataFolderImpulses, SpeakersAndMicrophonesDifferInTheUpperMidsAndCloseMikedTopEndIsKept)
{
    const char* cabinets[] = {"Closed 4x12", "Closed 2x12", "Open 2x12", "Open 1x12"};
    const char* mics[] = {"Dynamic near on axis", "Dynamic near off axis", "Condenser far"};
    auto power = [](const char* cabinetName, const char* mic) {
        return powerSpectrum(cabinet(std::string("Kestrune Cabinets/") + cabinetName + "/" + mic));
    };
    for (const char* mic : mics)
        for (std::size_t a = 0; a < 4; ++a)
            for (std::size_t b = a + 1; b < 4; ++b) {
                SCOPED_TRACE(std::string(cabinets[a]) + " against " + cabinets[b] + ", " + mic);
                EXPECT_GE(largestUpperMidsDifference(power(cabinets[a], mic), power(cabinets[b], mic)), 6.0);
            }
    for (const char* name : cabinets)
        for (std::size_t a = 0; a < 3; ++a)
            for (std::size_t b = a + 1; b < 3; ++b) {
                SCOPED_TRACE(std::string(name) + ": " + mics[a] + " against " + mics[b]);
                EXPECT_GE(largestUpperMidsDifference(power(name, mics[a]), power(name, mics[b])), 6.0);
            }
    for (const CabinetFile& file : cabinetFiles()) {
        // The far microphone is exempt from the top-end limits; the three fixed names and the
        // eight near ones, 11 files, remain.
        if (file.name.find("Condenser far") != std::string::npos)
            continue;
        SCOPED_TRACE(file.name);
        const std::vector<double> p = powerSpectrum(cabinet(file.name));
        // Held from both sides and against the loudest band rather than 1 kHz: neither a dull top
        // end nor a bright one passes.
        EXPECT_GE(relativeToPeak(p, 8000.0), -25.0);
        EXPECT_LE(relativeToPeak(p, 8000.0), -15.0);
    }
}
