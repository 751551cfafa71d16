// Our VST 2.x declarations against plug-ins we did not write: effects from Debian's dpf-plugins-vst package
// (installed by tools/setup.sh) are opened, named, run for a block and closed through our test host.
#include "kwxVstTestHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// One row of the parameterised test. The values are compared exactly with what the plug-in
// reports, so a row describes the installed build, not a minimum.
struct kwxForeignPlugin {
    const char* path;
    const char* name; // effGetEffectName
    std::int32_t inputs;
    std::int32_t outputs;
    // When false, the level comparison is skipped and the output is checked just for being written
    // and finite.
    bool bSignalPassesAtDefaults; // a sine in gives a sine of similar level out
};

const kwxForeignPlugin kForeignPlugins[] = {
    {"/usr/lib/vst/3BandEQ-vst.so", "3 Band EQ", 2, 2, true},
    {"/usr/lib/vst/PingPongPan-vst.so", "Ping Pong Pan", 2, 2, true},
    {"/usr/lib/vst/MaFreeverb-vst.so", "MaFreeverb", 1, 1, false},
};

// GoogleTest finds this through the argument's namespace, so it must stay beside the struct.
// Without it, a failing case would show the parameter as raw bytes.
void PrintTo(const kwxForeignPlugin& plugin, std::ostream* out)
{
    *out << plugin.path;
}

class kwxVstForeignPluginTest : public ::testing::TestWithParam<kwxForeignPlugin> {};

// Sums in double so that many small squares keep their precision. The vector must not be empty,
// since the division would then be 0/0. A sine of amplitude 0.25 gives about 0.25 / sqrt(2) =
// 0.177.
double rms(const std::vector<float>& samples)
{
    double sum = 0.0;
    for (float sample : samples)
        sum += static_cast<double>(sample) * sample;
    return std::sqrt(sum / static_cast<double>(samples.size()));
}

} // namespace

TEST_P(kwxVstForeignPluginTest, OpensNamesProcessesABlockAndCloses)
{
    const kwxForeignPlugin& plugin = GetParam();
    // A machine without the package reports a skip, so a missing plug-in is not mistaken for a
    // broken declaration.
    if (!std::filesystem::exists(plugin.path))
        GTEST_SKIP() << plugin.path << " is not installed (Debian package dpf-plugins-vst)";

    kwxVstTestHost host(plugin.path);
    ASSERT_TRUE(host.isLoaded()) << host.loadError();
    AEffect* effect = host.createEffectAnyEntry();
    ASSERT_NE(effect, nullptr);

    EXPECT_EQ(effect->magic, kEffectMagic);
    EXPECT_EQ(host.dispatchText(effect, effGetEffectName), plugin.name);
    EXPECT_EQ(effect->numInputs, plugin.inputs);
    EXPECT_EQ(effect->numOutputs, plugin.outputs);
    // These two are ASSERTs because the test calls through the pointer further down; a mismatch in
    // the descriptive fields above can be reported while the test goes on.
    ASSERT_NE(effect->flags & effFlagsCanReplacing, 0);
    ASSERT_NE(effect->processReplacing, nullptr);
    EXPECT_GT(effect->numParams, 0);
    EXPECT_GE(host.dispatch(effect, effGetVstVersion), 2400);
    EXPECT_EQ(host.dispatchText(effect, effGetVendorString), "DISTRHO");
    const std::vector<kwxVstHostCall> versionCalls = host.calls(audioMasterVersion);
    ASSERT_FALSE(versionCalls.empty()) << "the entry asked the host through our callback";


    // Hosts open an effect before anything else reaches its parameters (these build their object here).
    host.dispatch(effect, effOpen);
    // The parameter entries of the record: a normalised write reads back.
    EXPECT_FALSE(host.dispatchText(effect, effGetParamName, 0).empty());
    // Kept so that it can be put back after the write: the level check further down expects the
    // plug-in at its defaults.
    const float before = effect->getParameter(effect, 0);
    EXPECT_GE(before, 0.0f);
    EXPECT_LE(before, 1.0f);
    // The tolerance leaves room for rounding if the plug-in converts the normalised value to its
    // own unit and back.
    effect->setParameter(effect, 0, 0.75f);
    EXPECT_NEAR(effect->getParameter(effect, 0), 0.75f, 1e-3f);
    effect->setParameter(effect, 0, before);

    // Rate and block size are sent before the effect is switched on. The rate travels in the float
    // argument, the block size in the value argument.
    host.dispatch(effect, effSetSampleRate, 0, 0, nullptr, 48000.0f);
    host.dispatch(effect, effSetBlockSize, 0, 1024);
    host.dispatch(effect, effMainsChanged, 0, 1);

    // Equal to the announced block size, which a process call must not exceed.
    const int frames = 1024;
    std::vector<std::vector<float>> inputs(plugin.inputs, std::vector<float>(frames));
    // 1234 lies far outside anything the 0.25 sine should produce, so a sample that still holds it
    // was not written.
    std::vector<std::vector<float>> outputs(plugin.outputs, std::vector<float>(frames, 1234.0f));
    // The plug-in takes arrays of channel pointers. They point into the vectors above, which must
    // not be resized before the process call.
    std::vector<float*> in, out;
    for (auto& channel : inputs) {
        // 1 kHz at 48 kHz is 48 samples a period, so the block holds about 21 periods and its RMS
        // is close to that of an endless sine.
        for (int i = 0; i < frames; ++i)
            channel[i] = static_cast<float>(0.25 * std::sin(2.0 * kPi * 1000.0 * i / 48000.0));
        in.push_back(channel.data());
    }
    for (auto& channel : outputs)
        out.push_back(channel.data());
    effect->processReplacing(effect, in.data(), out.data(), frames);

    const double inputLevel = rms(inputs[0]);
    for (const auto& channel : outputs) {
        // The fill value is itself finite, so this loop cannot tell an untouched buffer; the
        // comparison after it does.
        for (float sample : channel)
            ASSERT_TRUE(std::isfinite(sample));
        EXPECT_NE(channel[0], 1234.0f) << "the block was written";
        // The bounds are about 12 dB either way: with an input of about 0.177, an output between
        // roughly 0.044 and 0.71 passes.
        if (plugin.bSignalPassesAtDefaults) {
            EXPECT_GT(rms(channel), inputLevel * 0.25);
            EXPECT_LT(rms(channel), inputLevel * 4.0);
        }
    }

    host.dispatch(effect, effMainsChanged, 0, 0);
    host.closeEffect(effect);
}

INSTANTIATE_TEST_SUITE_P(DpfPlugins, kwxVstForeignPluginTest, ::testing::ValuesIn(kForeignPlugins),
                         [](const ::testing::TestParamInfo<kwxForeignPlugin>& info) {
                             // GoogleTest accepts letters, digits and underscores in these names,
                             // so "3BandEQ-vst" becomes "3BandEQvst". Two rows must not reduce to
                             // the same name.
                             std::string name = std::filesystem::path(info.param.path).stem().string();
                             std::string clean;
                             for (char c : name)
                                 if (std::isalnum(static_cast<unsigned char>(c)))
                                     clean += c;
                             return clean;
                         });

// Our event list and MIDI event layout against a synthesizer we did not write: silent until a Note On arrives.
TEST(kwxVstForeignSynth, NoteOnThroughOurEventListMakesTheSynthSound)
{
    const char* path = "/usr/lib/vst/Kars-vst.so";
    if (!std::filesystem::exists(path))
        GTEST_SKIP() << path << " is not installed (Debian package dpf-plugins-vst)";
    kwxVstTestHost host(path);
    ASSERT_TRUE(host.isLoaded()) << host.loadError();
    AEffect* effect = host.createEffectAnyEntry();
    ASSERT_NE(effect, nullptr);
    EXPECT_NE(effect->flags & effFlagsIsSynth, 0);
    EXPECT_EQ(effect->numInputs, 0);
    // An ASSERT because outputs[0] is read below.
    ASSERT_GE(effect->numOutputs, 1);

    host.dispatch(effect, effOpen);
    host.dispatch(effect, effSetSampleRate, 0, 0, nullptr, 48000.0f);
    host.dispatch(effect, effSetBlockSize, 0, 1024);
    host.dispatch(effect, effMainsChanged, 0, 1);
    EXPECT_FALSE(host.calls(audioMasterWantMidi).empty()) << "asked for MIDI when switched on";

    const int frames = 1024;
    std::vector<std::vector<float>> outputs(effect->numOutputs, std::vector<float>(frames));
    std::vector<float*> out;
    for (auto& channel : outputs)
        out.push_back(channel.data());
    // A null input array goes with the input count of 0 checked above.
    effect->processReplacing(effect, nullptr, out.data(), frames);
    EXPECT_EQ(rms(outputs[0]), 0.0) << "silent before any note";

    // Zeroing also leaves the frame offset at 0, so the note starts with the first frame of the
    // next block.
    VstMidiEvent noteOn{};
    noteOn.type = kVstMidiType;
    noteOn.byteSize = sizeof(VstMidiEvent);
    // 0x90 is Note On for the first MIDI channel, followed by key 60 and velocity 100. The cast is
    // needed because 0x90 does not fit a signed char.
    noteOn.midiData[0] = static_cast<char>(0x90);
    noteOn.midiData[1] = 60;
    noteOn.midiData[2] = 100;
    kwxVstEventList list{reinterpret_cast<VstEvent*>(&noteOn)};
    // Events are delivered before the process call of the block they belong to; noteOn and list
    // both stay alive until that call has returned.
    host.dispatch(effect, effProcessEvents, 0, 0, list.get());
    effect->processReplacing(effect, nullptr, out.data(), frames);
    EXPECT_GT(rms(outputs[0]), 0.01) << "the note sounds";

    host.dispatch(effect, effMainsChanged, 0, 0);
    host.closeEffect(effect);
}

// Opcode numbers that a wrong value would send to another request, checked against what DPF's effects and
// synthesizer answer: category, capability, parameter label and automation, program names both ways.
TEST(kwxVstForeignOpcodes, CategoryCapabilityLabelAndProgramNamesAnswerWhatTheEffectsAre)
{
    struct Row {
        const char* path;
        std::intptr_t category;
        bool bReceivesMidi;
        const char* label0;
    };
    // An effect and a synthesizer side by side: a wrong opcode number that happens to give the
    // right answer for one is likely to fail on the other.
    const Row rows[] = {
        {"/usr/lib/vst/3BandEQ-vst.so", kPlugCategEffect, false, "dB"},
        {"/usr/lib/vst/Kars-vst.so", kPlugCategSynth, true, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        // The skip returns from the whole test, so rows after a missing plug-in are not run.
        if (!std::filesystem::exists(row.path))
            GTEST_SKIP() << row.path << " is not installed (Debian package dpf-plugins-vst)";
        kwxVstTestHost host(row.path);
        ASSERT_TRUE(host.isLoaded()) << host.loadError();
        AEffect* effect = host.createEffectAnyEntry();
        ASSERT_NE(effect, nullptr);
        host.dispatch(effect, effOpen);

        EXPECT_EQ(host.dispatch(effect, effGetPlugCategory), row.category);
        // A writable array, because the dispatcher's pointer argument is not const and a string
        // literal would not convert.
        char receiveMidi[] = "receiveVstMidiEvent";
        // Comparing with 1 first lets both 0 (not known) and -1 (no) count as not receiving MIDI.
        EXPECT_EQ(host.dispatch(effect, effCanDo, 0, 0, receiveMidi) == 1, row.bReceivesMidi);
        char unknown[] = "kwxNoSuchCapability";
        EXPECT_EQ(host.dispatch(effect, effCanDo, 0, 0, unknown), 0);
        EXPECT_EQ(host.dispatchText(effect, effGetParamLabel, 0), row.label0);
        EXPECT_EQ(host.dispatch(effect, effCanBeAutomated, 0), 1);
        EXPECT_FALSE(host.dispatchText(effect, effGetParamDisplay, 0).empty());
        const std::string program = host.dispatchText(effect, effGetProgramName);
        EXPECT_FALSE(program.empty());
        // The current name can be compared with index 0 because a newly opened effect is expected
        // on program 0, which the next check confirms.
        EXPECT_EQ(host.dispatchText(effect, effGetProgramNameIndexed, 0), program);
        EXPECT_EQ(host.dispatch(effect, effGetProgram), 0);
        host.closeEffect(effect);
    }
}
