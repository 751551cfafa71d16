// A render through the product engine alone, for the plug-in tests to compare the plug-in's output with: the
// engine the data folder's options name, built as the program and the plug-in build it, at its first program.
// Usage: kwx_engine_render RATE BLOCK INPUT OUTPUT. INPUT holds mono 32-bit floats, played into both inputs in
// blocks of BLOCK frames; OUTPUT gets the two output channels, frame by frame (left, right), as 32-bit floats.
#include "kwxFormatWrapper.h"

#include <wx/init.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

std::vector<float> readSamples(const char* path)
{
    std::ifstream file(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<float> samples(bytes.size() / sizeof(float));
    if (!samples.empty())
        std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return samples;
}

// The engine as a host starts it: its channels, the rate, the largest block, the stream started.
void startEngine(Vo_miscNativeAccess& engine, float rate, int block)
{
    engine.setChannels(engine.getIOChannelCount());
    engine.setExternalSampleRate(rate);
    engine.setMaxBlockSize(block);
    engine.OnStartStream();
}

std::vector<float> render(Vo_miscNativeAccess& engine, const std::vector<float>& input, int block)
{
    std::vector<float> in(static_cast<std::size_t>(block)), left(in.size()), right(in.size()), frames;
    for (std::size_t at = 0; at + in.size() <= input.size(); at += in.size()) {
        std::copy(input.begin() + static_cast<std::ptrdiff_t>(at),
                  input.begin() + static_cast<std::ptrdiff_t>(at + in.size()), in.begin());
        float* inputs[2] = {in.data(), in.data()};
        float* outputs[2] = {left.data(), right.data()};
        engine.process(inputs, outputs, block);
        for (std::size_t i = 0; i < in.size(); ++i) {
            frames.push_back(left[i]);
            frames.push_back(right[i]);
        }
    }
    return frames;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s RATE BLOCK INPUT OUTPUT\n", argv[0]);
        return 2;
    }
    const float rate = std::strtof(argv[1], nullptr);
    const int block = std::atoi(argv[2]);
    const std::vector<float> input = readSamples(argv[3]);
    if (!(rate > 0.0f) || block <= 0 || input.empty()) {
        std::fprintf(stderr, "no rate, block or input to render\n");
        return 2;
    }
    wxInitializer toolkit;
    if (!toolkit.IsOk())
        return 2;
    std::vector<float> output;
    {
        kwxFormatWrapperLive wrapper;
        createEngines(wrapper);
        Vo_miscNativeAccess* pEngine = wrapper.getSelectedEngine();
        if (pEngine == nullptr) {
            std::fprintf(stderr, "no engine\n");
            return 1;
        }
        startEngine(*pEngine, rate, block);
        output = render(*pEngine, input, block);
        pEngine->OnStopStream();
        deleteEngines(wrapper);
    }
    std::ofstream file(argv[4], std::ios::binary);
    file.write(reinterpret_cast<const char*>(output.data()), static_cast<std::streamsize>(output.size() * sizeof(float)));
    return file ? 0 : 1;
}
