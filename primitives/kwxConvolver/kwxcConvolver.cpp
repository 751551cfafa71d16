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

#include <algorithm>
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

// The FIR sum of output q over the history h (sample q just written at h[q]): s = sum over j of
// imp[(j + L - 1 - q) mod L] h[j]: the two stretches j <= q and j > q folded into one circular index.
// Every product goes into accumulator slot j mod (2 x LANES), slots in rising j, and the slots are summed in one
// fixed order: the result does not depend on how outputs are grouped, so any split of a stream into blocks gives
// the same bits. G outputs q .. q + G - 1 are formed together: each history vector is loaded once for all of them
// (the taps of successive outputs are one element apart), which relieves the loads that bound a single dot
// product. The new samples of outputs q + 1 .. q + G - 1 are already in h; older[k] is what h[q + 1 + k] held
// before, which the earlier outputs of the group still read. Chunks that hold the index wrap of any of the G
// outputs, their new samples, or the end of the history are gathered lane by lane (zeros beyond the end).
// The "avx2" target is left out on purpose: the resolver ranks it above "fma" and it has no multiply-add, so
// every processor with both would miss it. Multiply and add are contracted here only.
#define KWX_FIR_OUTPUTS(T, LANES, G, NAME)                                                                     \
    __attribute__((target_clones("fma", "default"), optimize("fp-contract=fast"))) void NAME(                  \
        const T* __restrict imp, const T* __restrict h, int L, int q, const T* __restrict older,              \
        T* __restrict out)                                                                                     \
    {                                                                                                          \
        typedef T Vector __attribute__((vector_size(LANES * sizeof(T))));                                      \
        constexpr int C = 2 * LANES;                                                                           \
        Vector acc[G][2] = {};                                                                                 \
        /* A whole chunk whose taps are contiguous for every output: below q + 1, or above q + G. */           \
        auto direct = [&](int j0, bool bBelow) __attribute__((always_inline)) {                                \
            Vector h0, h1;                                                                                     \
            __builtin_memcpy(&h0, h + j0, sizeof h0);                                                          \
            __builtin_memcpy(&h1, h + j0 + LANES, sizeof h1);                                                  \
            for (int m = 0; m < G; ++m) {                                                                      \
                const T* w = imp + (bBelow ? j0 + L - 1 - q - m : j0 - q - 1 - m);                             \
                Vector w0, w1;                                                                                 \
                __builtin_memcpy(&w0, w, sizeof w0);                                                           \
                __builtin_memcpy(&w1, w + LANES, sizeof w1);                                                   \
                acc[m][0] += w0 * h0;                                                                          \
                acc[m][1] += w1 * h1;                                                                          \
            }                                                                                                  \
        };                                                                                                     \
        /* A chunk gathered lane by lane: the index wrap, the group's new samples, or the history's end. */    \
        auto gathered = [&](int j0) __attribute__((always_inline)) {                                           \
            const int valid = L - j0 < C ? L - j0 : C;                                                         \
            /* The history as output q reads it: the group's later samples still hold their older values. */   \
            T hb[C] = {};                                                                                      \
            for (int i = 0; i < valid; ++i)                                                                    \
                hb[i] = h[j0 + i];                                                                             \
            for (int j = q + 1; j < q + G; ++j)                                                                \
                if (j >= j0 && j < j0 + valid)                                                                 \
                    hb[j - j0] = older[j - q - 1];                                                             \
            for (int m = 0; m < G; ++m) {                                                                      \
                if (m > 0 && q + m >= j0 && q + m < j0 + valid)                                                \
                    hb[q + m - j0] = h[q + m];                                                                 \
                /* Lanes up to the wrap read the taps ending at L - 1, the lanes behind it those from 0. */     \
                T wb[C] = {};                                                                                  \
                int split = q + m + 1 - j0;                                                                    \
                split = split < 0 ? 0 : (split > valid ? valid : split);                                       \
                const T* below = imp + (j0 + L - 1 - q - m);                                                   \
                const T* above = imp + (j0 - q - m - 1);                                                       \
                for (int i = 0; i < split; ++i)                                                                \
                    wb[i] = below[i];                                                                          \
                for (int i = split; i < valid; ++i)                                                            \
                    wb[i] = above[i];                                                                          \
                Vector w0, w1, h0, h1;                                                                         \
                __builtin_memcpy(&w0, wb, sizeof w0);                                                          \
                __builtin_memcpy(&w1, wb + LANES, sizeof w1);                                                  \
                __builtin_memcpy(&h0, hb, sizeof h0);                                                          \
                __builtin_memcpy(&h1, hb + LANES, sizeof h1);                                                  \
                acc[m][0] += w0 * h0;                                                                          \
                acc[m][1] += w1 * h1;                                                                          \
            }                                                                                                  \
        };                                                                                                     \
        int j0 = 0;                                                                                            \
        for (; j0 + C <= L && j0 + C - 1 <= q; j0 += C)                                                        \
            direct(j0, true);                                                                                  \
        for (; j0 < L && j0 <= q + G; j0 += C)                                                                 \
            gathered(j0);                                                                                      \
        for (; j0 + C <= L; j0 += C)                                                                           \
            direct(j0, false);                                                                                 \
        for (; j0 < L; j0 += C)                                                                                \
            gathered(j0);                                                                                      \
        for (int m = 0; m < G; ++m) {                                                                          \
            const Vector total = acc[m][0] + acc[m][1];                                                        \
            T sum = T(0);                                                                                      \
            for (int k = 0; k < LANES; ++k)                                                                    \
                sum += total[k];                                                                               \
            out[m] = sum;                                                                                      \
        }                                                                                                      \
    }
KWX_FIR_OUTPUTS(float, 8, 1, firOutput)
KWX_FIR_OUTPUTS(double, 4, 1, firOutput)
KWX_FIR_OUTPUTS(float, 8, 4, firOutputs4)
KWX_FIR_OUTPUTS(double, 4, 4, firOutputs4)
#undef KWX_FIR_OUTPUTS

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
    // Only regular files are opened: a FIFO or a device would block the loading thread (at prepare, under the
    // engine lock).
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
        m_direct[c].release();
        m_tail[c].release();
        for (kwxcAlignedBuffer<T>* b : {&m_tailInput[c], &m_tailOutput[c], &m_tailOverlap[c]})
            b->release();
        m_iTailFill[c] = 0;
    }
    m_pTailFft.reset();
    m_tailProduct.release();
    m_tailScratch.release();
    m_iLength = 0;
}

// ---------------------------------------------------------------------------------------------------------------
// Convolution

// With the taps reversed (element i holds tap L - 1 - i), the sample written k samples ago meets element L - 1 - k.
// Runs of four samples that do not pass the end of the history are formed together; the result of each sample is
// the same either way. Each sum passes the 0 dB output section.
template <typename T, int N>
void kwxcConvolver<T, N>::convolve(T* buffer, int frames, int channel)
{
    if (m_iLength <= 0 || frames <= 0 || channel < 0 || channel > 1)
        return;
    if (m_direct[channel].isEmpty())
        convolveDirect(buffer, frames, channel);
    else if (m_pTailFft)
        convolvePartitioned(buffer, frames, channel);
    else
        convolveSliding(buffer, frames, channel);
}

template <typename T, int N>
void kwxcConvolver<T, N>::convolveDirect(T* buffer, int frames, int channel)
{
    const int L = m_iLength;
    if (L <= 0 || frames <= 0 || channel < 0 || channel > 1)
        return;
    const T* taps = m_pImpulse[channel].get();
    T* history = m_pHistory[channel].get();
    int pos = m_iPosition[channel];
    for (int i = 0; i < frames;) {
        T sums[4];
        int formed = 1;
        if (frames - i >= 4 && pos <= L - 4) {
            const T older[3] = {history[pos + 1], history[pos + 2], history[pos + 3]};
            for (int m = 0; m < 4; ++m)
                history[pos + m] = kwxFlushDenormal(buffer[i + m]);
            firOutputs4(taps, history, L, pos, older, sums);
            formed = 4;
        } else {
            history[pos] = kwxFlushDenormal(buffer[i]);
            firOutput(taps, history, L, pos, nullptr, sums);
        }
        for (int m = 0; m < formed; ++m)
            buffer[i + m] = m_outputFilter.processBiquad(sums[m], channel);
        i += formed;
        pos += formed;
        if (pos == L)
            pos = 0;
    }
    m_iPosition[channel] = pos;
}

template <typename T, int N>
void kwxcConvolver<T, N>::convolveSliding(T* buffer, int frames, int channel)
{
    m_direct[channel].run(buffer, buffer, frames);
    for (int i = 0; i < frames; ++i)
        buffer[i] = m_outputFilter.processBiquad(buffer[i], channel);
}

// The head is the first kHeadTaps taps, played directly from a window of its own. The tail, taps kHeadTaps
// onwards, plays one block late: each block of kHeadTaps inputs, once collected, is transformed into the tail's
// delay line, and the product's first half, with the previous product's second half, is the tail's output for
// the next block's samples. The sample kHeadTaps back is then the tail's first tap, so the sum has no latency.
template <typename T, int N>
void kwxcConvolver<T, N>::convolvePartitioned(T* buffer, int frames, int channel)
{
    constexpr int B = kHeadTaps;
    T* input = m_tailInput[channel].data();
    const T* tail = m_tailOutput[channel].data();
    int fill = m_iTailFill[channel];
    for (int i = 0; i < frames;) {
        const int n = std::min(frames - i, B - fill);
        T* x = buffer + i;
        for (int m = 0; m < n; ++m)
            input[fill + m] = kwxFlushDenormal(x[m]);
        m_direct[channel].run(x, x, n);
        for (int m = 0; m < n; ++m)
            x[m] = m_outputFilter.processBiquad(x[m] + tail[fill + m], channel);
        i += n;
        fill += n;
        if (fill == B) {
            finishTailBlock(channel);
            fill = 0;
        }
    }
    m_iTailFill[channel] = fill;
}

template <typename T, int N>
void kwxcConvolver<T, N>::finishTailBlock(int channel)
{
    constexpr int B = kHeadTaps;
    m_tail[channel].pushInputBlock(m_tailInput[channel].data(), *m_pTailFft, m_tailScratch.data());
    T* product = m_tailProduct.data();
    m_tail[channel].multiplyAccumulate(product, *m_pTailFft, m_tailScratch.data());
    T* tail = m_tailOutput[channel].data();
    T* overlap = m_tailOverlap[channel].data();
    for (int r = 0; r < B; ++r) {
        tail[r] = product[r] + overlap[r];
        overlap[r] = product[B + r];
    }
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
    if (length < kPartitionedFrom) {
        for (int c = 0; c < 2; ++c)
            if (!m_direct[c].prepare(m_pImpulse[c].get(), length))
                KWX_LOG(KWX_LOG_ERROR, "No memory for the window of an impulse of %d taps; playing it from its history",
                        length);
    } else if (!PartitionTail(length)) {
        // The direct form plays every length; it only costs more.
        KWX_LOG(KWX_LOG_ERROR, "No memory for the partitions of an impulse of %d taps; playing it directly", length);
        for (int c = 0; c < 2; ++c) {
            m_tail[c].release();
            m_direct[c].release();
        }
        m_pTailFft.reset();
    }
    return true;
}

// The tail's partition spectra (scaled by the inverse transform's 1 / size) and the buffers of the
// partitioned form, all silent.
template <typename T, int N>
bool kwxcConvolver<T, N>::PartitionTail(int length)
{
    constexpr int B = kHeadTaps;
    constexpr int size = 2 * B;
    m_pTailFft.reset(new (std::nothrow) FFTReal<T>(size));
    if (!m_pTailFft || !m_tailProduct.grow(size) || !m_tailScratch.grow(size))
        return false;
    std::unique_ptr<T[]> taps(new (std::nothrow) T[std::size_t(length - B)]);
    // The spectra read size taps from a partition's start; the mask keeps its B and zero-pads the rest.
    std::unique_ptr<T[]> mask(new (std::nothrow) T[size]);
    if (!taps || !mask)
        return false;
    std::fill(mask.get(), mask.get() + B, T(1));
    std::fill(mask.get() + B, mask.get() + size, T(0));
    for (int c = 0; c < 2; ++c) {
        for (int k = B; k < length; ++k)
            taps[std::size_t(k - B)] = m_pImpulse[c][length - 1 - k];
        if (!m_tail[c].build(taps.get(), length - B, T(1) / T(size), mask.get(), *m_pTailFft, m_tailScratch.data()))
            return false;
        for (kwxcAlignedBuffer<T>* b : {&m_tailInput[c], &m_tailOutput[c], &m_tailOverlap[c]}) {
            if (!b->grow(B))
                return false;
            b->clear();
        }
        if (!m_direct[c].prepare(m_pImpulse[c].get() + (length - B), B))
            return false;
        m_iTailFill[c] = 0;
    }
    return true;
}

template class kwxcConvolver<float, 0>;
template class kwxcConvolver<double, 1>;
