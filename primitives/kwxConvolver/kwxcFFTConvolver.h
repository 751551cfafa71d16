// Partitioned FFT convolver of two channels, FFT of `size` = 2^log2 points, the one Vo_fftconv; long impulses play
// their later taps in larger partitions (kwxcTailPartitions) at the same latency. Owners load it from prepare and
// process it on the audio thread, both under the engine lock; it has no lock.
#pragma once

#include "Vo_fftconv.h"
#include "fft/FFTReal.h"
#include "kwxFifo.h"
#include "kwxQuickDoubleHalf.h"
#include "kwxcAlignedBuffer.h"
#include "kwxcPartitionSpectra.h"
#include "kwxcTailPartitions.h"

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>

// The most frames a load reads from an impulse file.
constexpr int kMaxImpulseFrames = 1000000;

template <typename T, int N, int log2, int size>
class kwxcFFTConvolver : public Vo_fftconv<T, N> {
public:
    static_assert(size == (1 << log2) && log2 >= 7 && log2 <= 14);
    static constexpr int kBlock = size / 2;
    // The rate the impulse spectra are scaled to: the convolved signal is 22050 / rate times the convolution.
    static constexpr double kImpulseReferenceRate = 22050.0;
    // Impulses of kTailFrom taps or more get the tail partitions (sizes up to 1024; larger blocks stay uniform).
    // The first 32 B taps play in partitions of B, the rest in partitions of 16 B; from kFarTailFrom taps on,
    // taps from 128 B on play in partitions of 64 B.
    static constexpr bool kUsesTail = size <= 1024;
    static constexpr int kTailFrom = 64 * kBlock;
    static constexpr int kFarTailFrom = 512 * kBlock;

    kwxcFFTConvolver();
    ~kwxcFFTConvolver() override;
    kwxcFFTConvolver(const kwxcFFTConvolver&) = delete;
    kwxcFFTConvolver& operator=(const kwxcFFTConvolver&) = delete;

    // Vo_fftconv
    void processBlock(T** buffers, int frames, int channels) override;
    T processSample(T x, int channel, int channels) override;
    void loadImpulse(float sampleRate, const FFTConvolverParameters* params, const std::string& folder) override;
    void setMix(float mix) override;
    void reset() override;

    // Conditions the decoded impulse (frames x channels interleaved) for `rate` and rebuilds the partition spectra
    // of both channels with a silent delay line; *frames receives the conditioned length. Answers false (and leaves
    // the convolver empty) when memory runs out. `name` (the file) is named in the warning when the tail is cut.
    bool prepareImpulse(const T* samples, int* frames, int channels, float fileRate, float rate,
                        const std::string& name = "the impulse");
    // The block engine of one channel, in place: frames samples in, as many out, delayed by `size` samples at
    // the processing rate (half the rate when the record's halfRate is 2006). A null buffer feeds silence.
    void convolve(T* buffer, int frames, int channel, int channels);
    void pushInputBlock(const T* block, int channel);
    void multiplyAccumulate(T* out, int channel);

    // State that owners and tests may read. partitionCount: the partitions of B the impulse spans; of those
    // the first headPartitionCount play in partitions of B (all of them without a tail).
    int partitionCount() const { return m_iSpannedPartitions; }
    int headPartitionCount() const { return m_spectra[0].partitionCount(); }
    bool hasTail() const { return m_tail[0].isBuilt(); }
    bool hasFarTail() const { return m_farTail[0].isBuilt(); }
    int channelCount() const { return m_iChannelCount; }
    float wetGain() const { return m_fWetGain; }
    float dryGain() const { return m_fDryGain; }
    T fadeGain(int channel) const { return m_fadeGain[channel]; }
    int inputFifoCount(int channel) const { return m_inputFifo[channel].m_iCount; }
    int outputFifoCount(int channel) const { return m_outputFifo[channel].m_iCount; }
    bool isPrepared() const { return m_sampleBlockIn[0].size() >= kBlock; }
    const FFTConvolverParameters& parameters() const { return m_params; }
    kwxQuickDoubleHalf<T, N>& halfRateFilter() { return m_halfRateFilter; }
    kwxcPartitionSpectra<T, N, size>& spectra(int channel) { return m_spectra[channel]; }

private:
    // loading steps
    bool ResolvePath(const FFTConvolverParameters& params, const std::string& folder, std::string& path) const;
    void SetUpChannels(int channels);
    bool MakePartitionWindow();
    bool ReadImpulseFile(const std::string& path, float processingRate);
    bool HoldsImpulseOf(const std::string& path, float processingRate) const;
    void RestartImpulse();
    void ReportLoadFailure(const std::string& path) const;
    void ReleaseImpulse();
    // block engine steps
    void ChangeChannelCount(int channels);
    void ConvolveChunk(T* buffer, int frames, int channel);
    bool AppendInput(int channel, const T* samples, int n);
    void TransformBlocks(int channel);
    bool OverlapAdd(int channel);
    void ReadOutput(int channel, T* buffer, int n);
    void restoreFullRate(T* buffer, int halfFrames, int frames, int channel);
    bool BuildPartitions(const T* impulse, int frames, float rate, int channel);
    bool isHalfRate() const { return m_params.halfRate == kFFTConvolverFlagOn; }

    // settings: the record of the last successful load (its halfRate steers the block engine)
    FFTConvolverParameters m_params;
    // run state of the half-rate path
    kwxQuickDoubleHalf<T, N> m_halfRateFilter;
    // derived values: B ones then B zeros, applied to every impulse partition
    kwxcAlignedBuffer<T> m_partitionWindow;
    // workspace of every transform (zero-padded input block, spectral sum); shared by both channels
    kwxcAlignedBuffer<T> m_fftScratch;
    // run state, per channel: input fade-in gain, rising by 0.001 per sample to 1
    T m_fadeGain[2];
    // the transform of `size` points
    std::unique_ptr<FFTReal<T>> m_pFft;
    // run state of the per-sample path: position in the block being collected, the block, the block played out
    std::int32_t m_iSampleBlockPos[2];
    kwxcAlignedBuffer<T> m_sampleBlockIn[2];
    kwxcAlignedBuffer<T> m_sampleBlockOut[2];
    // run state of the block engine: samples short of a block, the latest block result, queued output
    kwxFifo<T> m_inputFifo[2];
    kwxcAlignedBuffer<T> m_overlapBlock[2];
    kwxFifo<T> m_outputFifo[2];
    // the impulse partitions and the frequency-domain delay line of each channel
    kwxcPartitionSpectra<T, N, size> m_spectra[2];
    // the impulse from 32 B on in partitions of 16 B, from 128 B on in partitions of 64 B; sizes above 1024
    // hold stand-ins that are never built
    using Tail = std::conditional_t<kUsesTail, kwxcTailPartitions<T, N, size, 16 * size>,
                                    kwxcTailPartitions<T, N, 128, 2048>>;
    using FarTail = std::conditional_t<kUsesTail, kwxcTailPartitions<T, N, size, 64 * size>,
                                       kwxcTailPartitions<T, N, 128, 8192>>;
    Tail m_tail[2];
    // The far tail ends its partitions 8 blocks after the middle tail ends one, never on the same block.
    FarTail m_farTail[2] {FarTail(8), FarTail(8)};
    std::int32_t m_iSpannedPartitions = 0;
    // the channel count the FIFOs were set up for (0: never)
    std::int32_t m_iChannelCount;
    // derived values of the mix (float in both precisions)
    float m_fWetGain;
    float m_fDryGain;
    // workspace of processBlock: the dry input of the current chunk
    kwxcAlignedBuffer<T> m_dryCopy[2];
    // The file the spectra were read from (empty: none, or not from a file), its identity then (device, inode,
    // size, modification seconds and nanoseconds) and the rate it was prepared for: loading the same unchanged
    // file for the same rate again only restarts the delay lines, as after a module's re-prepare.
    std::string m_loadedPath;
    std::int64_t m_loadedFile[5] = {};
    float m_fLoadedRate = 0.0f;
};
