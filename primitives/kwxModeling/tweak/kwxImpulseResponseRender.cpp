// The module's impulse response as a wave file: settling, an impulse of 1.0 through one module under the engine
// lock, peak normalisation, -48 dB trims, and a float stereo wave that replaces an earlier file only when complete.
#include "kwxImpulseResponseRender.h"

#include "kwxModuleMeasurement.h"
#include "kwxcAlignedBuffer.h"
#include "kwxLog/kwxLog.h"
#include "kwxmmFileHandling/kwxmmFileHandling.h"

#include <wx/filename.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

namespace {

constexpr int kBlock = 1024;
constexpr int kImpulseFrame = 100;
constexpr int kRiffKind = 1;

// Every block of both channels through the module in place.
bool processBlocks(kwxModuleMeasurement& measurement, float* left, float* right, int blocks)
{
    for (int b = 0; b < blocks; ++b) {
        float* channels[2] = {left + kBlock * b, right + kBlock * b};
        if (!measurement.process(channels, kBlock, 2))
            return false;
    }
    return true;
}

// The settling pass on silence (discarded), then the impulse pass in place.
bool renderChannels(kwxModuleMeasurement& measurement, kwxcAlignedBuffer<float>& left, kwxcAlignedBuffer<float>& right,
                    int blocks)
{
    kwxModuleMeasurement::LockScope lock(measurement);
    left.clear(0, -1);
    right.clear(0, -1);
    if (!processBlocks(measurement, left.data(), right.data(), blocks))
        return false;
    left.clear(0, -1);
    right.clear(0, -1);
    left[kImpulseFrame] = 1.0f;
    right[kImpulseFrame] = 1.0f;
    return processBlocks(measurement, left.data(), right.data(), blocks);
}

bool allFinite(const float* samples, int count)
{
    for (int i = 0; i < count; ++i)
        if (!std::isfinite(samples[i]))
            return false;
    return true;
}

bool audible(const float* frame, float threshold)
{
    return std::fabs(frame[0] + frame[1]) * 0.5f >= threshold;
}

bool writeWithFileHandler(kwxmmFileHandling& file, const float* samples, int frames, int channels, int rate)
{
    return file.writeFloatWav(samples, frames, channels, rate);
}

} // namespace

int kwxNormaliseAndTrimImpulse(float* pInterleaved, int iFrames)
{
    const int count = 2 * iFrames;
    float peak = 0.0f;
    for (int i = 0; i < count; ++i)
        peak = std::max(peak, std::fabs(pInterleaved[i]));
    if (peak != 0.0f) {
        const float scale = 1.0f / peak;
        for (int i = 0; i < count; ++i)
            pInterleaved[i] *= scale;
    }
    // -48 dB in the program's decibel scale, the exponent taken in single precision.
    const float exponent = -48.0f / 8.656f;
    const float threshold = std::exp(exponent);
    int first = 0;
    while (first < iFrames && !audible(pInterleaved + 2 * first, threshold))
        ++first;
    int end = iFrames;
    while (end > first && !audible(pInterleaved + 2 * (end - 1), threshold))
        --end;
    const int kept = end - first;
    if (kept > 0 && first > 0)
        std::memmove(pInterleaved, pInterleaved + 2 * first, sizeof(float) * 2 * static_cast<std::size_t>(kept));
    return kept;
}

float* kwxRenderImpulseResponse(Vo_miscCoreAccess* pCore, int* pFrames, int* pChannels)
{
    *pFrames = 0;
    *pChannels = 2;
    kwxModuleMeasurement measurement(pCore);
    if (!measurement.isRunning())
        return nullptr;
    const float rate = measurement.getRate();
    if (!(rate < 1.0e9f))
        return nullptr; // the frame count would not fit
    const int blocks = (static_cast<int>(rate) + kBlock - 1) / kBlock;
    const int frames = std::max(blocks, 1) * kBlock;
    std::unique_ptr<float[]> output(new (std::nothrow) float[2 * static_cast<std::size_t>(frames)]);
    kwxcAlignedBuffer<float> left(frames), right(frames);
    if (!output || left.isEmpty() || right.isEmpty()) {
        kwxLog(__FILE__, __LINE__, KWX_LOG_ERROR, "No memory for an impulse response of %d frames", frames);
        return nullptr;
    }
    if (!renderChannels(measurement, left, right, std::max(blocks, 1)))
        return nullptr;
    for (int n = 0; n < frames; ++n) {
        output[2 * static_cast<std::size_t>(n)] = left[n];
        output[2 * static_cast<std::size_t>(n) + 1] = right[n];
    }
    if (!allFinite(output.get(), 2 * frames)) {
        kwxLog(__FILE__, __LINE__, KWX_LOG_ERROR, "The module answered the impulse with non-finite samples; nothing saved");
        return nullptr;
    }
    *pFrames = kwxNormaliseAndTrimImpulse(output.get(), frames);
    return output.release();
}

// The name is cut at its last dot by hand: the toolkit reads ".wav" as a hidden file without extension, which
// would be saved as ".wav.wav".
wxString kwxImpulseWavePath(const wxString& typed)
{
    const wxFileName name(typed);
    const wxString fullName = name.GetFullName();
    const int iLastDot = fullName.Find('.', true);
    const wxString stem = iLastDot == wxNOT_FOUND ? fullName : fullName.Left(static_cast<size_t>(iLastDot));
    if (stem.find_first_not_of('.') == wxString::npos)
        return wxString();
    wxFileName path(name.GetPath(wxPATH_GET_VOLUME), stem, "wav");
    return path.GetFullPath();
}

kwxImpulseWaveResult kwxWriteImpulseWave(const wxString& path, const float* pSamples, int iFrames, int iRate,
                                         kwxImpulseWaveWriter writer)
{
    kwxmmFileHandling file(path, kRiffKind, true);
    if (!file.isOpen())
        return kwxImpulseWaveResult::CannotCreate;
    const kwxImpulseWaveWriter write = writer != nullptr ? writer : writeWithFileHandler;
    if (!write(file, pSamples, iFrames, 2, iRate)) {
        file.discardWriting(); // the earlier file stays, the temporary goes
        return kwxImpulseWaveResult::WriteFailed;
    }
    return file.Close() ? kwxImpulseWaveResult::Saved : kwxImpulseWaveResult::WriteFailed;
}
