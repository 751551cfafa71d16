// The far part of one convolver channel's impulse in partitions of M = S B samples, their work spread over the
// S blocks of B that fill one partition. Owned by kwxcFFTConvolver: built on the loading thread, stepped once per
// block of B on the audio thread.
#pragma once

#include "fft/FFTReal.h"
#include "kwxcAlignedBuffer.h"
#include "kwxcPartitionSpectra.h"

#include <memory>

// Block B = size / 2 of the convolver; the tail's transforms have tailSize = 2 M points. The tail holds impulse
// taps from kTailStart = 2 M on: a block's contribution is due 2 M + 2 B samples after it arrived (the
// convolver's latency is 2 B), so the tail may gather S blocks, take S more to accumulate the products one S-th
// at a time, and its result still lands on the block being queued at the last of those steps.
template <typename T, int N, int size, int tailSize>
class kwxcTailPartitions {
public:
    static constexpr int kBlock = size / 2;
    static constexpr int kTailBlock = tailSize / 2; // M
    static constexpr int kSteps = kTailBlock / kBlock; // S
    static_assert(kSteps >= 2 && kSteps * kBlock == kTailBlock, "the tail's partitions are whole blocks");
    static constexpr int kTailStart = 2 * kTailBlock; // first impulse tap the tail holds

    // firstStep (0 .. S - 1): the step a silent stream starts at. Any start works (the first partition simply
    // gathers fewer blocks); owners stagger their tails so that no two of them end a partition on one block.
    explicit kwxcTailPartitions(int firstStep = 0) : m_iFirstStep(firstStep % kSteps) {}

    // taps (frames samples, taps 0 .. frames - 1 of the tail, i.e. impulse taps kTailStart on) times `scale`,
    // which must already carry 1 / tailSize; at most maxPartitions partitions when above 0 (a farther tail
    // takes the rest). Answers false when memory runs out: the tail is then empty.
    bool build(const T* taps, int frames, T scale, int maxPartitions = 0);
    void release();
    // Silences the history and restarts the schedule; the impulse stays.
    void clearHistory();
    bool isBuilt() const { return m_spectra.partitionCount() > 0; }
    int partitionCount() const { return m_spectra.partitionCount(); }

    // One block of B input samples in; the tail's B output samples for the block being queued are added to out
    // (null: computed, not played).
    void step(const T* block, T* out);

private:
    void accumulateSlice();
    void finishPartitionResult();

    std::unique_ptr<FFTReal<T>> m_pFft;
    kwxcPartitionSpectra<T, N, tailSize> m_spectra;
    // derived values: M ones then M zeros, applied to every partition
    kwxcAlignedBuffer<T> m_window;
    // workspace of the transforms
    kwxcAlignedBuffer<T> m_scratch;
    // run state: the spectral sum being accumulated, the M samples being gathered, the result of the last
    // partition step waiting to be played (a ring of 2 M samples from m_iRingPos on), and the step in 0 .. 15
    kwxcAlignedBuffer<T> m_sum;
    kwxcAlignedBuffer<T> m_gather;
    kwxcAlignedBuffer<T> m_result;
    kwxcAlignedBuffer<T> m_ring;
    int m_iRingPos = 0;
    int m_iFirstStep = 0;
    int m_iStep = 0;
};
