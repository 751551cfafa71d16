// Impulse conditioning: channel layout, head and tail search, trim, resampling, RMS normalisation, flush.
#include "kwxcImpulseConditioner.h"

#include "kwxCrackers.h"
#include "kwxLog/kwxLog.h"
#include "kwxResample.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The convolver's log rows carry its source name, wherever the step is coded.
constexpr const char* kConvolverSource = "primitives/kwxConvolver/kwxcFFTConvolver";

float levelOf(float dB)
{
    return std::exp(dB / 8.656f);
}

} // namespace

template <typename T, int N>
const float kwxcImpulseConditioner<T, N>::kHeadThreshold = levelOf(-32.0f);
template <typename T, int N>
const float kwxcImpulseConditioner<T, N>::kTailThreshold = levelOf(-96.0f);
template <typename T, int N>
const float kwxcImpulseConditioner<T, N>::kTargetRms = levelOf(-55.0f);

template <typename T, int N>
typename kwxcImpulseConditioner<T, N>::Result
kwxcImpulseConditioner<T, N>::condition(const T* samples, int frames, int channels, float fileRate, float rate,
                                        int maxFrames)
{
    m_bTrimmed = false;
    m_iCutFrom = 0;
    if (!(fileRate >= kMinFileRate && fileRate <= kMaxFileRate) || !(rate > 0.0f && std::isfinite(rate)))
        return Result::refused;
    frames = std::clamp(frames, 0, maxFrames);
    if (!LayOutChannels(samples, frames, channels))
        return Result::outOfMemory;
    ReplaceNonFinite();
    const int head = FindHead();
    const int tail = FindTail(head);
    // Nothing above the head threshold: the impulse is used as read.
    if (tail < head) {
        CapLength();
        return Result::conditioned;
    }
    Trim(head, tail);
    m_bTrimmed = true;
    if (m_iFrames > 3 && !Resample(fileRate, rate, maxFrames))
        return Result::outOfMemory;
    CapLength();
    for (int c = 0; c < 2; ++c) {
        Normalise(c);
        FlushDenormals(c);
    }
    return Result::conditioned;
}

template <typename T, int N>
bool kwxcImpulseConditioner<T, N>::LayOutChannels(const T* samples, int frames, int channels)
{
    m_iFrames = 0;
    for (auto& channel : m_channel) {
        channel.release();
        if (!channel.grow(std::max(frames, 1)))
            return false;
    }
    m_iFrames = frames;
    if (channels != 1 && channels != 2)
        return true;
    for (int j = 0; j < frames; ++j) {
        m_channel[0][j] = samples[channels * j];
        m_channel[1][j] = samples[channels * j + channels - 1];
    }
    return true;
}

// A NaN or infinity would make every spectrum bin, and then every wet sample, non-finite.
template <typename T, int N>
void kwxcImpulseConditioner<T, N>::ReplaceNonFinite()
{
    int replaced = 0;
    for (int c = 0; c < 2; ++c)
        for (int j = 0; j < m_iFrames; ++j)
            if (!std::isfinite(m_channel[c][j])) {
                m_channel[c][j] = T(0);
                ++replaced;
            }
    if (replaced > 0)
        kwxLog(kConvolverSource, __LINE__, KWX_LOG_WARNING,
               "Impulse file holds %d samples that are not finite numbers; they are set to 0", replaced);
}

template <typename T, int N>
int kwxcImpulseConditioner<T, N>::FindHead() const
{
    const T threshold = T(kHeadThreshold);
    for (int i = 0; i < m_iFrames; ++i)
        if (std::abs(m_channel[0][i]) > threshold || std::abs(m_channel[1][i]) > threshold)
            return i;
    return m_iFrames;
}

template <typename T, int N>
int kwxcImpulseConditioner<T, N>::FindTail(int head) const
{
    const T threshold = T(kTailThreshold);
    for (int j = m_iFrames - 1; j >= head; --j)
        if (std::abs(m_channel[0][j]) > threshold || std::abs(m_channel[1][j]) > threshold)
            return j;
    return head - 1;
}

template <typename T, int N>
void kwxcImpulseConditioner<T, N>::Trim(int head, int tail)
{
    m_iFrames = tail - head + 1;
    kwxLog(kConvolverSource, __LINE__, KWX_LOG_VERBOSE, "Triming impulse file to %d samples", m_iFrames);
    for (auto& channel : m_channel)
        std::memmove(channel.data(), channel.data() + head, sizeof(T) * std::size_t(m_iFrames));
}

template <typename T, int N>
bool kwxcImpulseConditioner<T, N>::Resample(float fileRate, float rate, int maxFrames)
{
    // The resampler refuses (rather than shortens) a result above its bound. So an input that would go beyond
    // kMaxConditionedFrames is first cut to the few frames more than reach it, and CapLength cuts the rest: the
    // large block is never asked for.
    const double ratio = double(rate) / double(fileRate);
    if (ratio * double(m_iFrames) > double(kMaxConditionedFrames)) {
        m_iCutFrom = std::int64_t(std::min(ratio * double(m_iFrames), 9.0e18));
        m_iFrames = std::min(m_iFrames, int(std::ceil(double(kMaxConditionedFrames) / ratio)) + 1);
    }
    // The longest result a load may make: the frame cap at the file's rate converted to the processing rate,
    // and never much more than kMaxConditionedFrames.
    const double bound = std::ceil(double(maxFrames) * ratio) + 1.0;
    const double capped = double(kMaxConditionedFrames) + 2.0 * std::ceil(ratio) + 2.0;
    const int maxOut = int(std::min({bound, capped, 2147483000.0}));
    kwxResample<T, N> resampler(fileRate, rate);
    int framesOut[2] = {m_iFrames, m_iFrames};
    // The rates were checked on entry and the bound covers every result, so a refusal means memory ran out.
    for (int c = 0; c < 2; ++c)
        if (!resampler.process(m_channel[c], m_iFrames, &framesOut[c], maxOut))
            return false;
    m_iFrames = std::min(framesOut[0], framesOut[1]);
    return true;
}

// The tail beyond kMaxConditionedFrames is cut (Resample cuts its input first when its result would go over).
template <typename T, int N>
void kwxcImpulseConditioner<T, N>::CapLength()
{
    if (m_iFrames <= kMaxConditionedFrames)
        return;
    if (m_iCutFrom == 0)
        m_iCutFrom = m_iFrames;
    m_iFrames = kMaxConditionedFrames;
}

template <typename T, int N>
void kwxcImpulseConditioner<T, N>::Normalise(int c)
{
    if (m_iFrames == 0)
        return;
    // In double: the squares of a float file's loudest values (above about 1.8e19) overflow a float sum, and
    // the gain of such a channel lies below the float range.
    T* x = m_channel[c].data();
    double peak = 0.0, sum = 0.0;
    for (int j = 0; j < m_iFrames; ++j) {
        const double v = double(x[j]);
        peak = std::max(peak, std::abs(v));
        sum += v * v;
    }
    const double rms = std::sqrt(sum / double(m_iFrames));
    // A silent channel stays silent; an RMS that is not a finite number scales nothing.
    if (peak == 0.0 || rms == 0.0 || !std::isfinite(rms))
        return;
    const double gain = double(kTargetRms) / rms;
    for (int j = 0; j < m_iFrames; ++j)
        x[j] = T(double(x[j]) * gain);
}

// Subnormal values and -0 become +0 (in double also the lowest normal binade, as the other DSP blocks flush).
template <typename T, int N>
void kwxcImpulseConditioner<T, N>::FlushDenormals(int c)
{
    T* x = m_channel[c].data();
    for (int j = 0; j < m_iFrames; ++j)
        x[j] = kwxFlushDenormal(x[j]);
}

template class kwxcImpulseConditioner<float, 0>;
template class kwxcImpulseConditioner<double, 1>;
