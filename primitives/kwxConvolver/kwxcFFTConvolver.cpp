// The FFT convolver object: construction, impulse loading and preparation, the per-sample path, mix and reset,
// and the block engine (input FIFO, blocks through the partition spectra, overlap-add, half-rate path).
#include "kwxcFFTConvolver.h"

#include "kwxCrackers.h"
#include "kwxLog/kwxLog.h"
#include "kwxMessage/kwxMessage.h"
#include "kwxcImpulseConditioner.h"
#include "kwxmmFileHandling/kwxmmFileHandling.h"

#include <wx/app.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <vector>

namespace {

// Message box style of the load failure: one OK button (the information icon is added by kwxMessage).
constexpr long kLoadFailureStyle = 4;

// Capacities of the FIFOs. The engine works in chunks of at most B samples, so the input FIFO never holds more
// than 2B - 1 samples and the output FIFO never more than 3B + B: sized once, they never grow on the audio thread.
template <int kBlock>
constexpr int kInputFifoCapacity = 2 * kBlock;
template <int kBlock>
constexpr int kOutputFifoCapacity = 4 * kBlock;

// What tells one state of a file from another: device, inode, size and modification time.
void fileIdentity(const struct stat& status, std::int64_t (&identity)[5])
{
    identity[0] = std::int64_t(status.st_dev);
    identity[1] = std::int64_t(status.st_ino);
    identity[2] = std::int64_t(status.st_size);
    identity[3] = std::int64_t(status.st_mtim.tv_sec);
    identity[4] = std::int64_t(status.st_mtim.tv_nsec);
}

} // namespace

template <typename T, int N, int log2, int size>
kwxcFFTConvolver<T, N, log2, size>::kwxcFFTConvolver()
    : m_params {}, m_fadeGain {T(0), T(0)}, m_iSampleBlockPos {0, 0}, m_iChannelCount(0), m_fWetGain(0.0f),
      m_fDryGain(0.0f)
{
    m_pFft = std::make_unique<FFTReal<T>>(size);
    this->log2Size = log2;
    this->active = false;
    // The fixed workspace of the block engine, so that processing never allocates.
    bool ok = m_fftScratch.grow(size) && MakePartitionWindow();
    for (int c = 0; c < 2; ++c) {
        ok = ok && m_overlapBlock[c].grow(size) && m_dryCopy[c].grow(kBlock);
        ok = ok && m_inputFifo[c].m_storage.grow(kInputFifoCapacity<kBlock>);
        ok = ok && m_outputFifo[c].m_storage.grow(kOutputFifoCapacity<kBlock>);
    }
    if (!ok)
        throw std::bad_alloc();
}

template <typename T, int N, int log2, int size>
kwxcFFTConvolver<T, N, log2, size>::~kwxcFFTConvolver() = default;

// ---------------------------------------------------------------------------------------------------------------
// Loading

template <typename T, int N, int log2, int size>
void kwxcFFTConvolver<T, N, log2, size>::loadImpulse(float sampleRate, const FFTConvolverParameters* params,
                                                     const std::string& folder)
{
    KWX_TRACE_SCOPE(sizeof(T) == 4 ? "kwxcFFTConvolver<float, 0>::loadImpulse"
                                   : "kwxcFFTConvolver<double, 1>::loadImpulse");
    if (params == nullptr) {
        KWX_LOG(KWX_LOG_ERROR, "No impulse record given");
        return;
    }
    const FFTConvolverParameters record = *params;
    const bool bHalfRate = record.halfRate == kFFTConvolverFlagOn;
    const float processingRate = bHalfRate ? sampleRate * 0.5f : sampleRate;
    // The mix applies even when the file fails.
    setMix(sanitizeNumber(record.mix));
    SetUpChannels(2);

    std::string path;
    bool ok = false;
    try {
        ok = ResolvePath(record, folder, path);
        if (ok && HoldsImpulseOf(path, processingRate)) {
            RestartImpulse();
            m_params = record;
            return;
        }
        ok = ok && ReadImpulseFile(path, processingRate);
    } catch (const std::bad_alloc&) {
        // Whatever was half rebuilt goes: the convolver is left empty and consistent.
        ReleaseImpulse();
        KWX_LOG(KWX_LOG_ERROR, "Out of memory while loading impulse file %s", path.c_str());
    }
    if (!ok) {
        ReportLoadFailure(path);
        return;
    }
    // Only a load that prepared its impulse switches the engine to the new record's rate and half-rate flag:
    // old spectra never run under a new flag.
    m_params = record;
}

// A relative name must stay inside the folder; a complete name must lie inside it too. Names come from presets,
// banks and host chunks: the 256-byte field is read only up to its first NUL or its end.
template <typename T, int N, int log2, int size>
bool kwxcFFTConvolver<T, N, log2, size>::ResolvePath(const FFTConvolverParameters& params, const std::string& folder,
                                                     std::string& path) const
{
    const std::string name(params.fileName, strnlen(params.fileName, sizeof params.fileName));
    const bool bRelative = params.relativePath == kFFTConvolverFlagOn;
    path = bRelative ? folder + name : name;
    if (name.empty()) {
        KWX_LOG(KWX_LOG_ERROR, "The impulse record names no file");
        return false;
    }
    for (size_t start = 0; start <= name.size();) {
        const size_t end = std::min(name.find('/', start), name.size());
        if (name.compare(start, end - start, "..") == 0) {
            KWX_LOG(KWX_LOG_ERROR, "Impulse file name %s leaves the reverbs folder", path.c_str());
            return false;
        }
        start = end + 1;
    }
    const bool bAbsolute = name[0] == '/';
    // Below the folder, not merely named like it: "/x/reverbs-private/a.wav" is not inside "/x/reverbs".
    const bool bInsideFolder = !folder.empty() && name.compare(0, folder.size(), folder) == 0
                               && (folder.back() == '/' || (name.size() > folder.size() && name[folder.size()] == '/'));
    if (bRelative ? bAbsolute : !(bAbsolute && bInsideFolder)) {
        KWX_LOG(KWX_LOG_ERROR, "Impulse file name %s is not inside the reverbs folder", path.c_str());
        return false;
    }
    return true;
}

template <typename T, int N, int log2, int size>
void kwxcFFTConvolver<T, N, log2, size>::SetUpChannels(int channels)
{
    if (m_iChannelCount == channels)
        return;
    for (int c = 0; c < 2; ++c) {
        m_inputFifo[c].m_storage.clear();
        m_inputFifo[c].m_iCount = 0;
        // The 3B zeros are the latency on which the overlap-add relies.
        m_outputFifo[c].m_storage.clear();
        m_outputFifo[c].m_iCount = 3 * kBlock;
        m_fadeGain[c] = T(0);
    }
    m_iChannelCount = channels;
}

template <typename T, int N, int log2, int size>
bool kwxcFFTConvolver<T, N, log2, size>::MakePartitionWindow()
{
    m_partitionWindow.release();
    if (!m_partitionWindow.grow(size))
        return false;
    for (int k = 0; k < kBlock; ++k)
        m_partitionWindow[k] = T(1);
    return true;
}

// Only regular files are opened: a FIFO or a device would block the preparing thread while it holds the engine
// lock. The reader decodes ".ewav" files itself.
template <typename T, int N, int log2, int size>
bool kwxcFFTConvolver<T, N, log2, size>::ReadImpulseFile(const std::string& path, float processingRate)
{
    struct stat status;
    if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        KWX_LOG(KWX_LOG_ERROR, "Impulse file %s is missing or not a regular file", path.c_str());
        return false;
    }
    kwxmmFileHandling reader(path, KWX_MM_RIFF, false);
    if (!reader.isOpen())
        return false;
    const int channels = reader.getChannels();
    const float fileRate = float(reader.getSampleRate());
    if (channels < 1 || channels > 2)
        return false;
    using Conditioner = kwxcImpulseConditioner<T, N>;
    if (!(fileRate >= Conditioner::kMinFileRate && fileRate <= Conditioner::kMaxFileRate)) {
        KWX_LOG(KWX_LOG_ERROR, "Impulse file %s states an unusable sample rate of %d Hz", path.c_str(),
                reader.getSampleRate());
        return false;
    }
    int framesRead = 0;
    std::unique_ptr<float[]> samples(reader.readSamplesAsFloat(kMaxImpulseFrames, &framesRead, KWX_CHUNK_DATA));
    if (!samples) {
        KWX_LOG(KWX_LOG_VERBOSE, "No impulse file loaded.");
        return false;
    }
    KWX_LOG(KWX_LOG_VERBOSE, "Loading impulse file with %d impulses.", framesRead);
    bool ok = false;
    if constexpr (std::is_same_v<T, float>) {
        ok = prepareImpulse(samples.get(), &framesRead, channels, fileRate, processingRate, path);
    } else {
        const std::vector<T> converted(samples.get(), samples.get() + std::size_t(framesRead) * channels);
        samples.reset();
        ok = prepareImpulse(converted.data(), &framesRead, channels, fileRate, processingRate, path);
    }
    if (ok) {
        m_loadedPath = path;
        fileIdentity(status, m_loadedFile);
        m_fLoadedRate = processingRate;
    }
    return ok;
}

// The spectra hold the impulse of this file as it is now, prepared for this rate.
template <typename T, int N, int log2, int size>
bool kwxcFFTConvolver<T, N, log2, size>::HoldsImpulseOf(const std::string& path, float processingRate) const
{
    if (!isPrepared() || m_loadedPath.empty() || path != m_loadedPath || processingRate != m_fLoadedRate)
        return false;
    struct stat status;
    if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    std::int64_t identity[5];
    fileIdentity(status, identity);
    return std::equal(identity, identity + 5, m_loadedFile);
}

// What a load of the same impulse leaves: the per-sample blocks and the delay lines silent, the queues and the
// fade as processing left them. (A load also starts the delay line's rotation at its first slice; over a silent
// line the rotation changes no sum.)
template <typename T, int N, int log2, int size>
void kwxcFFTConvolver<T, N, log2, size>::RestartImpulse()
{
    for (int c = 0; c < 2; ++c) {
        m_iSampleBlockPos[c] = 0;
        m_sampleBlockIn[c].clear();
        m_sampleBlockOut[c].clear();
        m_spectra[c].clearHistory();
    }
}

// Logged at once; the box reaches the user through the GUI thread after the engine lock is released, never as
// a modal box inside the lock (which would stall audio).
template <typename T, int N, int log2, int size>
void kwxcFFTConvolver<T, N, log2, size>::ReportLoadFailure(const std::string& path) const
{
    KWX_LOG(KWX_LOG_ERROR, "Could not load file %s", path.c_str());
    wxAppConsole* app = wxAppConsole::GetInstance();
    if (app != nullptr && app->IsGUI())
        app->CallAfter([path] { kwxMessage(kLoadFailureStyle, "Could not load file %s", path.c_str()); });
    else
        kwxMessage(kLoadFailureStyle, "Could not load file %s", path.c_str());
}

// ---------------------------------------------------------------------------------------------------------------
// Impulse preparation

template <typename T, int N, int log2, int size>
bool kwxcFFTConvolver<T, N, log2, size>::prepareImpulse(const T* samples, int* frames, int channels, float fileRate,
                                                        float rate, const std::string& name)
{
    kwxcImpulseConditioner<T, N> conditioner;
    const auto result = conditioner.condition(samples, *frames, channels, fileRate, rate, kMaxImpulseFrames);
    if (result == kwxcImpulseConditioner<T, N>::Result::refused) {
        KWX_LOG(KWX_LOG_ERROR, "Impulse at %g Hz cannot be prepared for %g Hz", double(fileRate), double(rate));
        return false;
    }
    // From here on the previous impulse is gone; running out of memory leaves the convolver empty.
    ReleaseImpulse();
    if (result == kwxcImpulseConditioner<T, N>::Result::outOfMemory) {
        KWX_LOG(KWX_LOG_ERROR, "Out of memory while conditioning the impulse");
        return false;
    }
    *frames = conditioner.frames();
    if (conditioner.cutFrom() > 0)
        KWX_LOG(KWX_LOG_WARNING, "Impulse file %s is too long: %lld samples cut to %d", name.c_str(),
                static_cast<long long>(conditioner.cutFrom()), conditioner.frames());
    bool ok = true;
    for (int c = 0; c < 2 && ok; ++c)
        ok = m_sampleBlockIn[c].grow(kBlock) && m_sampleBlockOut[c].grow(kBlock)
             && BuildPartitions(conditioner.channel(c), conditioner.frames(), rate, c);
    if (!ok) {
        ReleaseImpulse();
        KWX_LOG(KWX_LOG_ERROR, "Out of memory while building %d partition spectra", *frames / kBlock + 1);
        return false;
    }
    m_iSpannedPartitions = std::max(*frames, 0) / kBlock + 1;
    return true;
}

// The head spectra at scale (22050 / rate) / size; from kTailFrom taps on, the head stops at the tail's first
// tap and the tail, at (22050 / rate) / (16 size), takes the rest; from kFarTailFrom taps on, the tail stops at
// the far tail's first tap and the far tail, at (22050 / rate) / (64 size), takes the rest.
template <typename T, int N, int log2, int size>
bool kwxcFFTConvolver<T, N, log2, size>::BuildPartitions(const T* impulse, int frames, float rate, int channel)
{
    const double gain = kImpulseReferenceRate / double(rate);
    const bool bTail = kUsesTail && frames >= kTailFrom;
    const int headPartitions = bTail ? Tail::kTailStart / kBlock : 0;
    if (!m_spectra[channel].build(impulse, frames, T(gain * (1.0 / size)), m_partitionWindow.data(), *m_pFft,
                                  m_fftScratch.data(), headPartitions))
        return false;
    if (!bTail)
        return true;
    const bool bFarTail = frames >= kFarTailFrom;
    const int middlePartitions = bFarTail ? (FarTail::kTailStart - Tail::kTailStart) / Tail::kTailBlock : 0;
    if (!m_tail[channel].build(impulse + Tail::kTailStart, frames - Tail::kTailStart,
                               T(gain * (1.0 / (16.0 * size))), middlePartitions))
        return false;
    return !bFarTail || m_farTail[channel].build(impulse + FarTail::kTailStart, frames - FarTail::kTailStart,
                                                  T(gain * (1.0 / (64.0 * size))));
}

template <typename T, int N, int log2, int size>
void kwxcFFTConvolver<T, N, log2, size>::ReleaseImpulse()
{
    m_loadedPath.clear();
    for (int c = 0; c < 2; ++c) {
        m_iSampleBlockPos[c] = 0;
        m_sampleBlockIn[c].release();
        m_sampleBlockOut[c].release();
        m_spectra[c].release();
        m_tail[c].release();
        m_farTail[c].release();
    }
    m_iSpannedPartitions = 0;
}

// ---------------------------------------------------------------------------------------------------------------
// Per-sample path, mix, reset

template <typename T, int N, int log2, int size>
T kwxcFFTConvolver<T, N, log2, size>::processSample(T x, int channel, int channels)
{
    if (!this->active || channel < 0 || channel > 1 || m_sampleBlockIn[channel].size() < kBlock)
        return T(0);
    T gain = m_fadeGain[channel];
    gain = gain < T(1) ? T(double(gain) + 0.001) : T(1);
    m_fadeGain[channel] = gain;
    const int position = m_iSampleBlockPos[channel];
    m_sampleBlockIn[channel][position] = gain * x;
    const T y = m_sampleBlockOut[channel][position];
    if (position + 1 < kBlock) {
        m_iSampleBlockPos[channel] = position + 1;
    } else {
        convolve(m_sampleBlockIn[channel].data(), kBlock, channel, channels);
        std::memcpy(m_sampleBlockOut[channel].data(), m_sampleBlockIn[channel].data(), sizeof(T) * kBlock);
        m_iSampleBlockPos[channel] = 0;
    }
    // The wet gain applies when a value leaves, so a new mix acts on the very next value.
    return y * T(m_fWetGain);
}

template <typename T, int N, int log2, int size>
void kwxcFFTConvolver<T, N, log2, size>::setMix(float mix)
{
    const double wet = double(0.1f) * double(mix);
    m_fWetGain = float(wet);
    m_fDryGain = float(1.0 - wet);
}

template <typename T, int N, int log2, int size>
void kwxcFFTConvolver<T, N, log2, size>::reset()
{
    for (int c = 0; c < 2; ++c) {
        m_sampleBlockIn[c].clear();
        m_sampleBlockOut[c].clear();
        m_spectra[c].clearHistory();
        m_tail[c].clearHistory();
        m_farTail[c].clearHistory();
        // Counts stay: the output FIFO keeps its 3B queued samples, now zeros, so the delay is unchanged.
        m_inputFifo[c].m_storage.clear();
        m_outputFifo[c].m_storage.clear();
        m_fadeGain[c] = T(0);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Block engine

template <typename T, int N, int log2, int size>
void kwxcFFTConvolver<T, N, log2, size>::processBlock(T** buffers, int frames, int channels)
{
    const T wet = T(m_fWetGain), dry = T(m_fDryGain);
    for (int i = 0; i < std::min(channels, 2); ++i) {
        T* buffer = buffers[i];
        for (int start = 0; start < frames; start += kBlock) {
            const int n = std::min(kBlock, frames - start);
            T* dryCopy = m_dryCopy[i].data();
            std::memcpy(dryCopy, buffer + start, sizeof(T) * n);
            convolve(buffer + start, n, i, channels);
            for (int j = 0; j < n; ++j)
                buffer[start + j] = buffer[start + j] * wet + dryCopy[j] * dry;
        }
    }
}

template <typename T, int N, int log2, int size>
void kwxcFFTConvolver<T, N, log2, size>::convolve(T* buffer, int frames, int channel, int channels)
{
    if (channel < 0 || channel > 1 || frames <= 0) {
        if (channels != m_iChannelCount && channels >= 1 && channels <= 2)
            ChangeChannelCount(channels);
        return;
    }
    if (channels != m_iChannelCount && channels >= 1 && channels <= 2)
        ChangeChannelCount(channels);
    for (int start = 0; start < frames; start += kBlock) {
        const int n = std::min(kBlock, frames - start);
        ConvolveChunk(buffer ? buffer + start : nullptr, n, channel);
    }
}

// Any change clears the history of both channels and restarts the fade; only a first set-up or 1 -> 2 refills
// the FIFOs (so 2 -> 1 keeps what both channels have queued).
template <typename T, int N, int log2, int size>
void kwxcFFTConvolver<T, N, log2, size>::ChangeChannelCount(int channels)
{
    for (int c = 0; c < 2; ++c) {
        m_spectra[c].clearHistory();
        m_tail[c].clearHistory();
        m_farTail[c].clearHistory();
        m_fadeGain[c] = T(0);
    }
    if (m_iChannelCount <= 0 || (m_iChannelCount == 1 && channels == 2))
        SetUpChannels(channels);
    m_iChannelCount = channels;
}

template <typename T, int N, int log2, int size>
void kwxcFFTConvolver<T, N, log2, size>::ConvolveChunk(T* buffer, int frames, int channel)
{
    // Silence in, output discarded: the stream moves on as if a buffer of zeros had been given.
    if (buffer == nullptr) {
        buffer = m_dryCopy[channel].data();
        std::memset(buffer, 0, sizeof(T) * frames);
    }
    const bool bHalfRate = isHalfRate();
    const int n = bHalfRate ? m_halfRateFilter.half(buffer, frames, channel) : frames;
    if (!AppendInput(channel, buffer, n)) {
        std::memset(buffer, 0, sizeof(T) * frames);
        return;
    }
    TransformBlocks(channel);
    ReadOutput(channel, buffer, n);
    if (bHalfRate)
        restoreFullRate(buffer, n, frames, channel);
}

template <typename T, int N, int log2, int size>
bool kwxcFFTConvolver<T, N, log2, size>::AppendInput(int channel, const T* samples, int n)
{
    kwxFifo<T>& fifo = m_inputFifo[channel];
    if (fifo.m_storage.size() < fifo.m_iCount + n && !fifo.m_storage.grow(fifo.m_iCount + n + 1024))
        return false;
    std::memcpy(fifo.m_storage.data() + fifo.m_iCount, samples, sizeof(T) * n);
    fifo.m_iCount += n;
    fifo.m_bChanged = true;
    return true;
}

template <typename T, int N, int log2, int size>
void kwxcFFTConvolver<T, N, log2, size>::TransformBlocks(int channel)
{
    kwxFifo<T>& fifo = m_inputFifo[channel];
    while (fifo.m_iCount >= kBlock) {
        T* queued = fifo.m_storage.data();
        pushInputBlock(queued, channel);
        multiplyAccumulate(m_overlapBlock[channel].data(), channel);
        const bool bAdded = OverlapAdd(channel);
        // The tails' share of the block just queued (the last B samples of the output FIFO).
        kwxFifo<T>& out = m_outputFifo[channel];
        T* fresh = bAdded ? out.m_storage.data() + out.m_iCount - kBlock : nullptr;
        m_tail[channel].step(queued, fresh);
        m_farTail[channel].step(queued, fresh);
        fifo.m_iCount -= kBlock;
        std::memmove(queued, queued + kBlock, sizeof(T) * fifo.m_iCount);
    }
}

// The block's first half lands on the last B samples queued (the previous block's tail), its second half on B
// fresh zeros.
template <typename T, int N, int log2, int size>
bool kwxcFFTConvolver<T, N, log2, size>::OverlapAdd(int channel)
{
    kwxFifo<T>& fifo = m_outputFifo[channel];
    const int queued = fifo.m_iCount;
    if (queued < kBlock
        || (fifo.m_storage.size() < queued + kBlock && !fifo.m_storage.grow(queued + kBlock + 1024)))
        return false;
    T* tail = fifo.m_storage.data() + queued - kBlock;
    std::memset(tail + kBlock, 0, sizeof(T) * kBlock);
    const T* result = m_overlapBlock[channel].data();
    for (int k = 0; k < size; ++k)
        tail[k] += result[k];
    fifo.m_iCount = queued + kBlock;
    fifo.m_bChanged = true;
    return true;
}

template <typename T, int N, int log2, int size>
void kwxcFFTConvolver<T, N, log2, size>::ReadOutput(int channel, T* buffer, int n)
{
    kwxFifo<T>& fifo = m_outputFifo[channel];
    if (fifo.m_iCount < n) {
        std::memset(buffer, 0, sizeof(T) * n);
        return;
    }
    T* queued = fifo.m_storage.data();
    std::memcpy(buffer, queued, sizeof(T) * n);
    fifo.m_iCount -= n;
    std::memmove(queued, queued + n, sizeof(T) * fifo.m_iCount);
    fifo.m_bChanged = true;
}

template <typename T, int N, int log2, int size>
void kwxcFFTConvolver<T, N, log2, size>::pushInputBlock(const T* block, int channel)
{
    m_spectra[channel].pushInputBlock(block, *m_pFft, m_fftScratch.data());
}

template <typename T, int N, int log2, int size>
void kwxcFFTConvolver<T, N, log2, size>::multiplyAccumulate(T* out, int channel)
{
    m_spectra[channel].multiplyAccumulate(out, *m_pFft, m_fftScratch.data());
}

template <typename T, int N, int log2, int size>
void kwxcFFTConvolver<T, N, log2, size>::restoreFullRate(T* buffer, int halfFrames, int frames, int channel)
{
    m_halfRateFilter.doubleRate(buffer, halfFrames, frames, channel);
}

#define KWX_FFT_CONVOLVER(log2)                                                                                \
    template class kwxcFFTConvolver<float, 0, log2, 1 << log2>;                                               \
    template class kwxcFFTConvolver<double, 1, log2, 1 << log2>;
KWX_FFT_CONVOLVER(7)
KWX_FFT_CONVOLVER(8)
KWX_FFT_CONVOLVER(9)
KWX_FFT_CONVOLVER(10)
KWX_FFT_CONVOLVER(11)
KWX_FFT_CONVOLVER(12)
KWX_FFT_CONVOLVER(13)
KWX_FFT_CONVOLVER(14)
