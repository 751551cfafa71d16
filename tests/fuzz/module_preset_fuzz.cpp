// Every catalogue module's stored record on arbitrary bytes: a module picked by the input is loaded with the rest
// of the input through setPreset, as a chunk, a bank or a module parameter file hands it over, then prepared and
// played a short -12 dB FS tone. A crash, a sanitizer report, an output sample that is not finite or one beyond
// +60 dB FS is a finding. Seeds: each module's default record and every record of the factory bank
// (module_preset_seeds writes them).
#include "kwxFuzzModules.h"

#include "kwxDspBase/kwxcAlignedBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

constexpr int kBlock = 256;
constexpr int kBlocks = 4;
constexpr double kHugePeak = 1000.0; // +60 dB FS: beyond any control's top for this input

template <class T>
void playAndCheck(Vo_miscCoreAccess& module)
{
    kwxcAlignedBuffer<T> buffers[2];
    if (!buffers[0].grow(kBlock) || !buffers[1].grow(kBlock))
        return;
    const int channels = std::clamp(module.getChannelMode(), 1, 2);
    const double amplitude = std::pow(10.0, -12.0 / 20.0);
    for (int b = 0; b < kBlocks; ++b) {
        for (int i = 0; i < kBlock; ++i) {
            const double t = static_cast<double>(b * kBlock + i) / kwxFuzzSampleRate;
            buffers[0][i] = buffers[1][i] = static_cast<T>(amplitude * std::sin(2.0 * 3.141592653589793 * 220.0 * t));
        }
        module.OnProcess(buffers, kBlock, channels);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < kBlock; ++i) {
                const double y = static_cast<double>(buffers[c][i]);
                if (!std::isfinite(y) || std::fabs(y) > kHugePeak) {
                    std::fprintf(stderr, "module %s: block %d, channel %d, sample %d plays %g\n",
                                 module.getModuleName(), b, c, i, y);
                    std::abort();
                }
            }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::uint8_t selector = data[0];
    const int index = (selector & kwxFuzzModuleMask) % kwxFuzzModuleCount();
    const bool bDouble = (selector & kwxFuzzDouble) != 0;
    const int type = (selector & kwxFuzzLongHead) != 0 ? KWX_MODULE_PRESET_TYPE_11 : KWX_MODULE_PRESET_TYPE_10;
    std::unique_ptr<Vo_miscCoreAccess> module(kwxFuzzCreateModule(index, bDouble));
    module->applyDefaultChannelMode();
    module->setPreset(data + 1, static_cast<int>(std::min<std::size_t>(size - 1, 1 << 24)), type);
    module->prepare();
    if (bDouble)
        playAndCheck<double>(*module);
    else
        playAndCheck<float>(*module);
    module->unprepare();
    return 0;
}
