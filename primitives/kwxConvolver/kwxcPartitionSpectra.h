// One convolver channel's impulse-partition spectra and frequency-domain delay line, with the multiply-accumulate.
// Owned by kwxcFFTConvolver: built on the loading thread, pushed and accumulated on the audio thread.
#pragma once

#include "fft/FFTReal.h"
#include "kwxcAlignedBuffer.h"

#include <cstdint>

// Every spectrum is `size` values in the packed layout of FFTReal. Partitions and input blocks are B = size / 2
// samples followed by B zeros, so each product is the spectrum of a linear convolution without wrap-around.
template <typename T, int N, int size>
class kwxcPartitionSpectra {
public:
    static constexpr int kBlock = size / 2;

    // P = frames / B + 1 partitions of `impulse` (frames samples), each multiplied by `window` (size values)
    // and `scale`, transformed; the delay line becomes P silent spectra. `scratch` holds `size` values.
    // Answers false when the stores cannot be had: the object is then empty (P = 0). A maxPartitions above 0
    // caps P: the impulse's later taps are left out.
    bool build(const T* impulse, int frames, T scale, const T* window, FFTReal<T>& fft, T* scratch,
               int maxPartitions = 0);
    // Back to the empty state of construction; frees the stores.
    void release();
    // Silences the history: every delay-line spectrum becomes zero; order and impulse stay.
    void clearHistory();

    // The spectrum of `block` (B samples, zero-padded) becomes the newest delay-line entry, in the slice of the
    // oldest. Nothing happens while no impulse is built.
    void pushInputBlock(const T* block, FFTReal<T>& fft, T* scratch);
    // out (size values) = inverse FFT of the sum over j of impulse partition j times delay-line entry j.
    // The result carries the impulse's scale and nothing else. With no partitions, out is all zero.
    void multiplyAccumulate(T* out, FFTReal<T>& fft, T* scratch) const;
    // sum (size values) += impulse partition j times delay-line entry j, for j = first .. last - 1, in pairs as
    // multiplyAccumulate adds them; the caller transforms the sum back once every partition is in.
    void accumulateRange(T* sum, int first, int last) const;

    int partitionCount() const { return m_iPartitionCount; }
    // The size values of impulse partition `partition` (0 .. P - 1).
    T* impulseSpectrum(int partition);
    // Entry 0 is the newest block's spectrum, entry P - 1 the oldest; null while nothing is built.
    T* delayLineEntry(int age);

private:
    void FillPartition(T* slot, const T* impulse, int frames, int partition, T scale, const T* window,
                       FFTReal<T>& fft, T* scratch);

    // run state
    kwxcAlignedBuffer<T> m_impulseSpectraStore; // P x size: partition j at j x size
    kwxcAlignedBuffer<T> m_delayLineStore;      // P x size: slices of the delay line
    std::int32_t m_iPartitionCount = 0;         // P
    std::int32_t m_iNewestSlice = 0;            // the slice that holds entry 0; entry k is slice (newest + k) mod P
};
