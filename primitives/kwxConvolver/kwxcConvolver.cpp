// The cabinet module's impulse object: reading a speaker impulse file and preparing its taps.
#include "kwxcConvolver.h"

#include "kwxCrackers.h"
#include "kwxLog/kwxLog.h"
#include "kwxMessage/kwxMessage.h"
#include "kwxResample.h"
#include "kwxmmFileHandling/kwxFile.h"
#include "kwxmmFileHandling/kwxmmFileHandling.h"

#include <wx/app.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <new>
#include <type_traits>
#include <vector>

namespace {

// The shaping shelf of the impulse and the output section: a low shelf at 450 Hz, slope 0.7, 0 dB.
constexpr float kShelfFrequencyHz = 450.0f;
constexpr float kShelfSlope = 0.7f;

// Style of the load-failure box: one OK button with the error icon, as the file layer's boxes.
constexpr long kLoadFailureStyle = 0x204;

bool isRegularReadableFile(const std::string& path, bool& bExistsAsOther)
{
    struct stat status{};
    bExistsAsOther = false;
    if (::stat(path.c_str(), &status) != 0)
        return false;
    if (!S_ISREG(status.st_mode)) {
        bExistsAsOther = !S_ISDIR(status.st_mode);
        return false;
    }
    return ::access(path.c_str(), R_OK) == 0;
}

// The box text for the path. A FIFO or device is never opened (the open would block), so it is not handed to
// the file layer's explanation, which tries an open of its own.
void explainImpulseFailure(const std::string& path)
{
    bool bExistsAsOther = false;
    isRegularReadableFile(path, bExistsAsOther);
    if (bExistsAsOther)
        kwxMessage(kLoadFailureStyle, "Unknown error opening file %s", path.c_str());
    else
        kwxFile::explainOpenFailure(path);
}

// One stretch of the FIR sum: a[0] b[0] + ... + a[n-1] b[n-1], both runs contiguous, in four vector
// accumulators so that the multiply-adds of successive vectors overlap. The "avx2" target is left out on purpose:
// the resolver ranks it above "fma" and it has no multiply-add, so every processor with both would miss it.
// Multiply and add are contracted into one instruction here only (the build keeps ISO contraction elsewhere).
#define KWX_FIR_STRETCH(T, LANES)                                                                              \
    __attribute__((target_clones("fma", "default"), optimize("fp-contract=fast"))) T firStretch(               \
        const T* __restrict a, const T* __restrict b, int n)                                                   \
    {                                                                                                          \
        typedef T Vector __attribute__((vector_size(LANES * sizeof(T))));                                      \
        Vector acc[4] = {};                                                                                    \
        int i = 0;                                                                                             \
        for (; i + 4 * LANES <= n; i += 4 * LANES) {                                                           \
            for (int j = 0; j < 4; ++j) {                                                                      \
                Vector x, y;                                                                                   \
                __builtin_memcpy(&x, a + i + j * LANES, sizeof x);                                             \
                __builtin_memcpy(&y, b + i + j * LANES, sizeof y);                                             \
                acc[j] += x * y;                                                                               \
            }                                                                                                  \
        }                                                                                                      \
        for (; i + LANES <= n; i += LANES) {                                                                   \
            Vector x, y;                                                                                       \
            __builtin_memcpy(&x, a + i, sizeof x);                                                             \
            __builtin_memcpy(&y, b + i, sizeof y);                                                             \
            acc[0] += x * y;                                                                                   \
        }                                                                                                      \
        const Vector total = (acc[0] + acc[1]) + (acc[2] + acc[3]);                                            \
        T sum = 0;                                                                                             \
        for (int k = 0; k < LANES; ++k)                                                                        \
            sum += total[k];                                                                                   \
        for (; i < n; ++i)                                                                                     \
            sum += a[i] * b[i];                                                                                \
        return sum;                                                                                            \
    }
KWX_FIR_STRETCH(float, 8)
KWX_FIR_STRETCH(double, 4)
#undef KWX_FIR_STRETCH

} // namespace

template <typename T, int N>
kwxcConvolver<T, N>::kwxcConvolver() : m_outputFilter(GENFILTER_PEAKING, T(44100))
{
}

template <typename T, int N>
kwxcConvolver<T, N>::kwxcConvolver(const std::string& path, float targetRate, float thresholdDB)
    : m_outputFilter(GENFILTER_PEAKING, T(44100))
{
    KWX_TRACE_SCOPE(N == 0 ? "kwxcConvolver<float, 0>::kwxcConvolver" : "kwxcConvolver<double, 1>::kwxcConvolver");
    if (!(targetRate > 0.0f && std::isfinite(targetRate))) {
        KWX_LOG(KWX_LOG_ERROR, "No impulse can be prepared for a sample rate of %g Hz", double(targetRate));
        return;
    }
    bool ok = false;
    try {
        ok = ReadImpulseFile(path, targetRate, thresholdDB);
    } catch (const std::bad_alloc&) {
        Release();
        KWX_LOG(KWX_LOG_ERROR, "Out of memory while loading impulse file %s", path.c_str());
    }
    if (!ok)
        ReportLoadFailure(path);
}

template <typename T, int N>
kwxcConvolver<T, N>::~kwxcConvolver() = default;

// False when the file could not be used; an impulse trimmed away is a successful read of an empty impulse.
template <typename T, int N>
bool kwxcConvolver<T, N>::ReadImpulseFile(const std::string& path, float targetRate, float thresholdDB)
{
    // Only regular files are opened: a FIFO or a device would block the loading thread under the engine lock.
    bool bExistsAsOther = false;
    if (!isRegularReadableFile(path, bExistsAsOther))
        return false;
    kwxmmFileHandling reader(path, KWX_MM_RIFF, false);
    if (!reader.isOpen())
        return false;
    const int channels = reader.getChannels();
    if (channels < 1 || channels > 2)
        return false;
    const float fileRate = float(reader.getSampleRate());
    if (!(fileRate >= kMinFileRate && fileRate <= kMaxFileRate)) {
        KWX_LOG(KWX_LOG_ERROR, "Impulse file %s states an unusable sample rate of %d Hz", path.c_str(),
                reader.getSampleRate());
        return false;
    }
    int framesRead = 0;
    std::unique_ptr<float[]> samples(reader.readSamplesAsFloat(kMaxFileFrames, &framesRead, KWX_CHUNK_DATA));
    if (!samples || framesRead <= 0) {
        KWX_LOG(KWX_LOG_VERBOSE, "No impulse file loaded.");
        return false;
    }
    KWX_LOG(KWX_LOG_VERBOSE, "Loading impulse file with %d impulses.", framesRead);
    if constexpr (std::is_same_v<T, float>) {
        prepareImpulse(samples.get(), framesRead, channels, fileRate, targetRate, thresholdDB);
    } else {
        const std::vector<T> converted(samples.get(), samples.get() + std::size_t(framesRead) * channels);
        samples.reset();
        prepareImpulse(converted.data(), framesRead, channels, fileRate, targetRate, thresholdDB);
    }
    return true;
}

// Logged at once; the box reaches the user through the GUI thread after the engine lock is released, never as a
// modal box inside the lock, which would stall audio.
template <typename T, int N>
void kwxcConvolver<T, N>::ReportLoadFailure(const std::string& path) const
{
    KWX_LOG(KWX_LOG_ERROR, "Could not open file");
    wxAppConsole* app = wxAppConsole::GetInstance();
    if (app != nullptr && app->IsGUI())
        app->CallAfter([path] { explainImpulseFailure(path); });
    else
        explainImpulseFailure(path);
}

template <typename T, int N>
void kwxcConvolver<T, N>::Release()
{
    for (int c = 0; c < 2; ++c) {
        m_pImpulse[c].reset();
        m_pHistory[c].reset();
        m_iPosition[c] = 0;
        m_work[c].release();
    }
    m_iLength = 0;
}

// ---------------------------------------------------------------------------------------------------------------
// Convolution

// With the taps reversed (element i holds tap L - 1 - i), the sample written k samples ago meets element L - 1 - k.
// The sum runs in two contiguous stretches: history 0 .. pos against elements L - 1 - pos .. L - 1, then history
// pos + 1 .. L - 1 against elements 0 .. L - 2 - pos. The result passes the 0 dB output section.
template <typename T, int N>
void kwxcConvolver<T, N>::convolve(T* buffer, int frames, int channel)
{
    const int L = m_iLength;
    if (L <= 0 || frames <= 0 || channel < 0 || channel > 1)
        return;
    const T* taps = m_pImpulse[channel].get();
    T* history = m_pHistory[channel].get();
    int pos = m_iPosition[channel];
    for (int i = 0; i < frames; ++i) {
        history[pos] = kwxFlushDenormal(buffer[i]);
        const T newer = firStretch(taps + (L - 1 - pos), history, pos + 1);
        const T older = firStretch(taps, history + pos + 1, L - 1 - pos);
        if (++pos == L)
            pos = 0;
        buffer[i] = m_outputFilter.processBiquad(newer + older, channel);
    }
    m_iPosition[channel] = pos;
}

// ---------------------------------------------------------------------------------------------------------------
// Preparation

template <typename T, int N>
void kwxcConvolver<T, N>::prepareImpulse(const T* samples, int frames, int channels, float fileRate,
                                         float targetRate, float thresholdDB)
{
    Release();
    if (samples == nullptr || frames <= 0 || channels < 1 || channels > 2)
        return;
    if (!(fileRate >= kMinFileRate && fileRate <= kMaxFileRate) || !(targetRate > 0.0f && std::isfinite(targetRate))) {
        KWX_LOG(KWX_LOG_ERROR, "An impulse at %g Hz cannot be prepared for %g Hz", double(fileRate), double(targetRate));
        return;
    }
    m_outputFilter.setupLS(T(targetRate), T(kShelfFrequencyHz), T(0), T(kShelfSlope));
    int first = 0;
    int last = 0;
    int length = 0;
    const bool ok = ShelfPass(samples, frames, channels, fileRate) && FindKeptSpan(frames, thresholdDB, first, last)
                    && Resample(first, last - first + 1, fileRate, targetRate, length) && length > 0;
    if (ok) {
        Normalise(0, length);
        Normalise(1, length);
    }
    if (!ok || !Store(length))
        Release();
    for (kwxcAlignedBuffer<T>& work : m_work)
        work.release();
}

// Left (or mono) and right through a 0 dB low shelf at the file's rate, in direct form I with flushed outputs:
// it passes the impulse apart from rounding and the flush. Non-finite samples enter as 0.
template <typename T, int N>
bool kwxcConvolver<T, N>::ShelfPass(const T* samples, int frames, int channels, float fileRate)
{
    if (!m_work[0].grow(frames) || !m_work[1].grow(frames)) {
        KWX_LOG(KWX_LOG_ERROR, "No memory for an impulse of %d frames", frames);
        return false;
    }
    kwxcGenfilter<T, N> shelf(GENFILTER_PEAKING, T(44100));
    shelf.setupLS(T(fileRate), T(kShelfFrequencyHz), T(0), T(kShelfSlope));
    int replaced = 0;
    auto finite = [&replaced](T x) {
        if (std::isfinite(x))
            return x;
        ++replaced;
        return T(0);
    };
    T* left = m_work[0].data();
    T* right = m_work[1].data();
    for (int i = 0; i < frames; ++i) {
        if (channels == 1) {
            left[i] = right[i] = shelf.processBiquad(finite(samples[i]), 0);
        } else {
            left[i] = shelf.processBiquad(finite(samples[2 * i]), 0);
            right[i] = shelf.processBiquad(finite(samples[2 * i + 1]), 1);
        }
    }
    if (replaced > 0)
        KWX_LOG(KWX_LOG_WARNING, "The impulse holds %d samples that are not finite numbers; they are read as 0",
                replaced);
    return true;
}

// The first and the last frame in which either channel exceeds the threshold; false (the loader stays empty,
// nothing logged) when fewer than two frames do.
template <typename T, int N>
bool kwxcConvolver<T, N>::FindKeptSpan(int frames, float thresholdDB, int& first, int& last) const
{
    const float threshold = std::exp(thresholdDB / 8.656f);
    const T* left = m_work[0].data();
    const T* right = m_work[1].data();
    auto counts = [&](int i) { return std::abs(left[i]) > T(threshold) || std::abs(right[i]) > T(threshold); };
    first = 0;
    while (first < frames && !counts(first))
        ++first;
    last = frames - 1;
    while (last > first && !counts(last))
        --last;
    if (first >= frames || last == first)
        return false;
    KWX_LOG(KWX_LOG_VERBOSE, "Triming impulse file to %d samples", last - first + 1);
    return true;
}

// Moves the kept span to the start of both channels and converts it to the target rate.
template <typename T, int N>
bool kwxcConvolver<T, N>::Resample(int first, int frames, float fileRate, float targetRate, int& length)
{
    kwxResample<T, N> resampler(fileRate, targetRate);
    int lengths[2] = {0, 0};
    for (int c = 0; c < 2; ++c) {
        T* data = m_work[c].data();
        for (int i = 0; i < frames; ++i)
            data[i] = data[first + i];
        if (!resampler.process(m_work[c], frames, &lengths[c], kMaxTaps)) {
            KWX_LOG(KWX_LOG_ERROR, "The impulse of %d frames cannot be converted from %g Hz to %g Hz", frames,
                    double(fileRate), double(targetRate));
            return false;
        }
    }
    length = lengths[0];
    return lengths[0] == lengths[1];
}

// g = (sum of |x| + |sum of x|) / 2, formed in double: an impulse of one sign ends with unity gain at 0 Hz.
template <typename T, int N>
void kwxcConvolver<T, N>::Normalise(int c, int length)
{
    T* data = m_work[c].data();
    double magnitudes = 0.0;
    double sum = 0.0;
    for (int i = 0; i < length; ++i) {
        magnitudes += std::abs(double(data[i]));
        sum += double(data[i]);
    }
    const double gain = (magnitudes + std::abs(sum)) / 2.0;
    if (gain == 0.0 || !std::isfinite(gain))
        return;
    const double scale = 1.0 / gain;
    for (int i = 0; i < length; ++i)
        data[i] = T(double(data[i]) * scale);
}

// Both channels reversed into exact allocations of length taps, each tap through the flush, with zero histories.
template <typename T, int N>
bool kwxcConvolver<T, N>::Store(int length)
{
    for (int c = 0; c < 2; ++c) {
        m_pImpulse[c].reset(new (std::nothrow) T[std::size_t(length)]);
        m_pHistory[c].reset(new (std::nothrow) T[std::size_t(length)]());
        if (!m_pImpulse[c] || !m_pHistory[c]) {
            KWX_LOG(KWX_LOG_ERROR, "No memory for an impulse of %d taps", length);
            return false;
        }
        const T* data = m_work[c].data();
        for (int i = 0; i < length; ++i)
            m_pImpulse[c][i] = kwxFlushDenormal(data[length - 1 - i]);
        m_iPosition[c] = 0;
    }
    m_iLength = length;
    return true;
}

template class kwxcConvolver<float, 0>;
template class kwxcConvolver<double, 1>;
