// What the plug-in suites share on the host's side: a fresh effect of a plug-in library for each test, the host's
// start of processing, the vendor command, the MIDI request of a new effect, output buffers and the library's
// exports. Driven by the test thread.
#pragma once

#include "kwxVstAudioThread.h"
#include "kwxVstTestHost.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

// Two output channels filled with a value no plug-in writes, so that an untouched frame shows.
struct kwxStereoOutput {
    explicit kwxStereoOutput(int frames, float fill = 1234.0f) : left(frames, fill), right(frames, fill) {}
    std::vector<float> left, right;
    float* channels[2] = {left.data(), right.data()};
};

// The dynamic symbols the library defines, as the system's symbol lister names them; empty when it cannot run.
inline std::set<std::string> kwxDefinedDynamicSymbols(const std::string& library)
{
    std::set<std::string> names;
    const std::string command = "nm -D --defined-only '" + library + "'";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe)
        return names;
    char line[1024];
    while (std::fgets(line, sizeof(line), pipe.get()) != nullptr) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        const std::size_t lastSpace = text.rfind(' ');
        names.insert(lastSpace == std::string::npos ? text : text.substr(lastSpace + 1));
    }
    return names;
}

class kwxVstPluginTest : public ::testing::Test {
protected:
    // vendorOpcode: the index of effVendorSpecific that the plug-in takes as its own command.
    kwxVstPluginTest(const char* library, std::int32_t vendorOpcode) : m_host(library), m_iVendorOpcode(vendorOpcode) {}

    void SetUp() override
    {
        ASSERT_TRUE(m_host.isLoaded()) << m_host.loadError();
        m_pEffect = m_host.createEffect();
        ASSERT_NE(m_pEffect, nullptr);
    }

    // What a host does before its first block: open, 48 kHz, blocks of up to 1024 frames, mains on.
    void startProcessing(AEffect* effect)
    {
        m_host.dispatch(effect, effOpen);
        m_host.dispatch(effect, effSetSampleRate, 0, 0, nullptr, 48000.0f);
        m_host.dispatch(effect, effSetBlockSize, 0, 1024);
        m_host.dispatch(effect, effMainsChanged, 0, 1);
    }
    std::intptr_t command(AEffect* effect, std::intptr_t which, void* ptr = nullptr, float opt = 0.0f)
    {
        return m_host.dispatch(effect, effVendorSpecific, m_iVendorOpcode, which, ptr, opt);
    }
    // A new effect asks for MIDI once, while its entry builds it.
    void expectAskedForMidiWhileBuilt()
    {
        const std::vector<kwxVstHostCall> wantMidi = m_host.calls(audioMasterWantMidi);
        ASSERT_EQ(wantMidi.size(), 1u);
        EXPECT_EQ(wantMidi[0].pEffect, m_pEffect);
        EXPECT_EQ(wantMidi[0].value, 1);
    }

    kwxVstTestHost m_host;
    AEffect* m_pEffect = nullptr;

private:
    std::int32_t m_iVendorOpcode;
};
