#include "kwxcOversampleLowpass.h"

#include <cstring>

// The helpers pass vectors by value only inside this file, always inlined; no call crosses the ABI with them.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace {

// 8th-order Butterworth low-pass by the bilinear transform, corner at one eighth of the oversampled rate,
// unity gain at DC; every constant rounded to ten decimals, and these rounded values are the filter. The sum
// of the weighted inputs is scaled by the reciprocal of the scale, computed once, rather than each input
// divided by it.
constexpr double kInputScale = 9266.871417;
constexpr double kInverseScale = 1.0 / kInputScale;
constexpr double kFeedback[8] = {
    // weights of y[n-8] .. y[n-1], oldest first, matching the history order
    -0.0155076153, 0.1863424777, -1.0016965796, 3.1560252607,
    -6.4001540603, 8.5998150648, -7.5362341101, 3.9837842732,
};

// Two channels in the two lanes of one SSE2 register (every x86-64 processor has it).
typedef double Pair __attribute__((vector_size(16)));

// Where a block's samples come from and go to: one channel, or two channels in the two lanes.
struct MonoSamples {
    double* p;
    [[gnu::always_inline]] double load(int i) const { return p[i]; }
    [[gnu::always_inline]] void store(int i, double y) const { p[i] = y; }
};
struct PairSamples {
    double* a;
    double* b;
    [[gnu::always_inline]] Pair load(int i) const { return Pair{a[i], b[i]}; }
    [[gnu::always_inline]] void store(int i, Pair y) const
    {
        a[i] = y[0];
        b[i] = y[1];
    }
};

// A block goes through a section in chunks: the feed-forward sums of a chunk first, then its recursion.
constexpr int kChunk = 64;

// The binomial weights 1, 8, 28, 56, 70, 56, 28, 8, 1 over x[0] (oldest) .. x[8] (newest), grouped as the
// plain form groups them, times the reciprocal scale. No recursion: the processor runs many at once.
template <class V>
[[gnu::always_inline]] inline V feedForward(const V* x)
{
    return ((x[8] + x[0]) + 8.0 * (x[7] + x[1]) + 28.0 * (x[6] + x[2]) + 56.0 * (x[5] + x[3]) + 70.0 * x[4]) *
           kInverseScale;
}

// One output of the recursion, with the last eight outputs held in a ring: y[(K + j) % 8] is the j-th
// oldest, and the step overwrites the oldest (index K) with the newest. Eight steps with K = 0 .. 7 bring the
// ring back to its start; inside them every index is a constant, so the outputs stay in registers and
// nothing is shifted. The terms are added oldest first: only the last addition waits for the previous output.
template <int K, class V>
[[gnu::always_inline]] inline V feedBack(V* y, V sum)
{
    for (int j = 0; j < 8; ++j)
        sum += kFeedback[j] * y[(K + j) & 7];
    y[K] = sum;
    return sum;
}

// A ring left at offset r by a chunk whose length is not a multiple of eight is turned back to offset 0.
template <class V>
void unrotate(V* y, int r)
{
    V t[8];
    for (int j = 0; j < 8; ++j)
        t[j] = y[(r + j) & 7];
    for (int j = 0; j < 8; ++j)
        y[j] = t[j];
}

// The recursion over m feed-forward sums f, writing the outputs to out.
template <class V>
[[gnu::always_inline]] inline void runRecursion(V* y, const V* f, int m, V* out)
{
    int i = 0;
    for (; i + 8 <= m; i += 8) {
        out[i] = feedBack<0>(y, f[i]);
        out[i + 1] = feedBack<1>(y, f[i + 1]);
        out[i + 2] = feedBack<2>(y, f[i + 2]);
        out[i + 3] = feedBack<3>(y, f[i + 3]);
        out[i + 4] = feedBack<4>(y, f[i + 4]);
        out[i + 5] = feedBack<5>(y, f[i + 5]);
        out[i + 6] = feedBack<6>(y, f[i + 6]);
        out[i + 7] = feedBack<7>(y, f[i + 7]);
    }
    const int rest = m - i;
    if (rest == 0)
        return;
    out[i] = feedBack<0>(y, f[i]);
    if (rest > 1)
        out[i + 1] = feedBack<1>(y, f[i + 1]);
    if (rest > 2)
        out[i + 2] = feedBack<2>(y, f[i + 2]);
    if (rest > 3)
        out[i + 3] = feedBack<3>(y, f[i + 3]);
    if (rest > 4)
        out[i + 4] = feedBack<4>(y, f[i + 4]);
    if (rest > 5)
        out[i + 5] = feedBack<5>(y, f[i + 5]);
    if (rest > 6)
        out[i + 6] = feedBack<6>(y, f[i + 6]);
    unrotate(y, rest);
}

// The run state of one channel group while a block runs, oldest first: the first section's last eight
// inputs, its last eight outputs (the second section's inputs) and the second section's last eight outputs.
template <class V>
struct Histories {
    V input[8];
    V middle[8];
    V output[8];
};

// A decay into silence ends in exact zeros instead of subnormal numbers, which are slow on most processors
// and which the recursion can otherwise keep alive: at the end of each chunk, history values below 1e-200
// (4000 dB under full scale) become 0. From 1e-200 no output can fall to a subnormal within one chunk.
constexpr double kTiny = 1e-200;

[[gnu::always_inline]] inline void flushTiny(double& v)
{
    v = (v < kTiny && v > -kTiny) ? 0.0 : v;
}

[[gnu::always_inline]] inline void flushTiny(Pair& v)
{
    for (int c = 0; c < 2; ++c)
        v[c] = (v[c] < kTiny && v[c] > -kTiny) ? 0.0 : v[c];
}

template <class V>
[[gnu::always_inline]] inline void flushTiny(Histories<V>& h)
{
    for (int j = 0; j < 8; ++j) {
        flushTiny(h.input[j]);
        flushTiny(h.middle[j]);
        flushTiny(h.output[j]);
    }
}

// n samples through both sections, in place, a chunk at a time. In each chunk the first section's
// feed-forward sums come first, then its recursion, then the same for the second section: a section's
// output waits only for its own recursion, and the processor overlaps the rest.
template <class V, class IO>
[[gnu::always_inline]] inline void runBlock(Histories<V>& h, int n, const IO& io)
{
    for (int i0 = 0; i0 < n; i0 += kChunk) {
        const int m = n - i0 < kChunk ? n - i0 : kChunk;
        V x[8 + kChunk]; // the first section's inputs, its history ahead of them
        V u[8 + kChunk]; // the second section's inputs (the first section's outputs), likewise
        V f[kChunk];
        V* out = x + 8; // the second section's outputs replace the chunk's inputs
        for (int j = 0; j < 8; ++j) {
            x[j] = h.input[j];
            u[j] = h.middle[j];
        }
        for (int i = 0; i < m; ++i)
            x[8 + i] = io.load(i0 + i);
        for (int i = 0; i < m; ++i)
            f[i] = feedForward(x + i);
        for (int j = 0; j < 8; ++j)
            h.input[j] = x[m + j];
        runRecursion(h.middle, f, m, u + 8);
        for (int i = 0; i < m; ++i)
            f[i] = feedForward(u + i);
        runRecursion(h.output, f, m, out);
        for (int i = 0; i < m; ++i)
            io.store(i0 + i, out[i]);
        flushTiny(h);
    }
}

// Four lanes: two channels, each with its two sections. Without AVX the compiler splits it into two SSE2 halves.
typedef double Quad __attribute__((vector_size(32)));

// The histories of C channels as the class keeps them, oldest first, and where their samples are.
template <int C>
struct ChannelStates {
    double* input[C];
    double* middle[C];
    double* output[C];
    double* samples[C];
};

template <class V>
[[gnu::always_inline]] inline void flushTinyLanes(V& v)
{
    for (int l = 0; l < static_cast<int>(sizeof(V) / sizeof(double)); ++l)
        v[l] = (v[l] < kTiny && v[l] > -kTiny) ? 0.0 : v[l];
}

// C channels with their two sections side by side in 2C lanes, a chunk apart: lane c runs channel c's first
// section on chunk k while lane C + c runs its second section on the first section's outputs of chunk k - 1,
// so the two recursions overlap as two channels do. Every lane computes what the two-pass form computes,
// step for step, and flushes at the same chunk ends. n is a multiple of the chunk, at least one chunk.
template <class V, int C>
[[gnu::always_inline]] inline void runPipelined(const ChannelStates<C>& st, int n)
{
    V in[8], ring[8]; // lanes 0 .. C-1: the first sections' histories; C .. 2C-1: the second sections'
    for (int j = 0; j < 8; ++j) {
        for (int c = 0; c < C; ++c) {
            in[j][c] = st.input[c][j];
            in[j][C + c] = st.middle[c][j];
            ring[j][c] = st.middle[c][j];
            ring[j][C + c] = st.output[c][j];
        }
    }
    double middle[C][kChunk]; // the first sections' outputs of the last chunk, the second sections' inputs
    const int chunks = n / kChunk;
    for (int k = 0; k <= chunks; ++k) {
        // Lanes with no chunk to run (the second sections first, the first sections last) run on zeros and
        // are then put back.
        const bool firstIdle = k == chunks, secondIdle = k == 0;
        V savedIn[8], savedRing[8];
        for (int j = 0; j < 8; ++j) {
            savedIn[j] = in[j];
            savedRing[j] = ring[j];
        }
        V x[8 + kChunk];
        V f[kChunk];
        V out[kChunk];
        for (int j = 0; j < 8; ++j)
            x[j] = in[j];
        // The first sections read the chunk, the second ones the first sections' last outputs (idle: zeros).
        static constexpr double kZeros[kChunk] = {};
        const double* a[C];
        const double* b[C];
        for (int c = 0; c < C; ++c) {
            a[c] = firstIdle ? kZeros : st.samples[c] + k * kChunk;
            b[c] = secondIdle ? kZeros : middle[c];
        }
        for (int i = 0; i < kChunk; ++i) {
            if constexpr (C == 1)
                x[8 + i] = V{a[0][i], b[0][i]};
            else
                x[8 + i] = V{a[0][i], a[1][i], b[0][i], b[1][i]};
        }
        for (int i = 0; i < kChunk; ++i)
            f[i] = feedForward(x + i);
        for (int j = 0; j < 8; ++j)
            in[j] = x[kChunk + j];
        runRecursion(ring, f, kChunk, out);
        for (int j = 0; j < 8; ++j) {
            flushTinyLanes(in[j]);
            flushTinyLanes(ring[j]);
            for (int c = 0; c < C; ++c) {
                if (firstIdle) {
                    in[j][c] = savedIn[j][c];
                    ring[j][c] = savedRing[j][c];
                }
                if (secondIdle) {
                    in[j][C + c] = savedIn[j][C + c];
                    ring[j][C + c] = savedRing[j][C + c];
                }
            }
        }
        for (int i = 0; i < kChunk; ++i) {
            for (int c = 0; c < C; ++c) {
                if (k > 0)
                    st.samples[c][(k - 1) * kChunk + i] = out[i][C + c];
                middle[c][i] = out[i][c];
            }
        }
    }
    for (int j = 0; j < 8; ++j) {
        for (int c = 0; c < C; ++c) {
            st.input[c][j] = in[j][c];
            st.middle[c][j] = ring[j][c];
            st.output[c][j] = ring[j][C + c];
        }
    }
}

// With AVX the four lanes of a stereo block are one register; both variants compute the same numbers (no
// fused multiply-add in either).
__attribute__((target_clones("avx2", "default"))) void runPipelinedPair(const ChannelStates<2>& st, int n)
{
    runPipelined<Quad, 2>(st, n);
}

void runPipelinedMono(const ChannelStates<1>& st, int n)
{
    runPipelined<Pair, 1>(st, n);
}

} // namespace

kwxcOversampleLowpass::kwxcOversampleLowpass()
{
    std::memset(m_dInput, 0, sizeof(m_dInput));
    std::memset(m_dMiddle, 0, sizeof(m_dMiddle));
    std::memset(m_dOutput, 0, sizeof(m_dOutput));
}

double kwxcOversampleLowpass::step(int channel, double v)
{
    filterBlock(channel, &v, 1);
    return v;
}

// Whole chunks with the two sections side by side, the rest section after section.
void kwxcOversampleLowpass::filterBlock(int channel, double* samples, int n)
{
    const int piped = n >= 2 * kChunk ? n - n % kChunk : 0;
    if (piped > 0)
        runPipelinedMono({{m_dInput[channel]}, {m_dMiddle[channel]}, {m_dOutput[channel]}, {samples}}, piped);
    if (n == piped)
        return;
    Histories<double> h;
    for (int j = 0; j < 8; ++j) {
        h.input[j] = m_dInput[channel][j];
        h.middle[j] = m_dMiddle[channel][j];
        h.output[j] = m_dOutput[channel][j];
    }
    runBlock(h, n - piped, MonoSamples{samples + piped});
    for (int j = 0; j < 8; ++j) {
        m_dInput[channel][j] = h.input[j];
        m_dMiddle[channel][j] = h.middle[j];
        m_dOutput[channel][j] = h.output[j];
    }
}

void kwxcOversampleLowpass::filterBlockPair(double* channel0, double* channel1, int n)
{
    const int piped = n >= 2 * kChunk ? n - n % kChunk : 0;
    if (piped > 0) {
        runPipelinedPair({{m_dInput[0], m_dInput[1]},
                          {m_dMiddle[0], m_dMiddle[1]},
                          {m_dOutput[0], m_dOutput[1]},
                          {channel0, channel1}},
                         piped);
    }
    if (n == piped)
        return;
    Histories<Pair> h;
    for (int j = 0; j < 8; ++j) {
        h.input[j] = Pair{m_dInput[0][j], m_dInput[1][j]};
        h.middle[j] = Pair{m_dMiddle[0][j], m_dMiddle[1][j]};
        h.output[j] = Pair{m_dOutput[0][j], m_dOutput[1][j]};
    }
    runBlock(h, n - piped, PairSamples{channel0 + piped, channel1 + piped});
    for (int j = 0; j < 8; ++j) {
        for (int c = 0; c < 2; ++c) {
            m_dInput[c][j] = h.input[j][c];
            m_dMiddle[c][j] = h.middle[j][c];
            m_dOutput[c][j] = h.output[j][c];
        }
    }
}

void kwxcInterpolate4x(double* b, int frames, double& previous)
{
    if (frames < 1)
        return;
    // Downwards, so no host sample is overwritten before it has moved.
    for (int j = frames - 1; j >= 0; --j)
        b[4 * j + 3] = b[j];
    double p = previous;
    previous = b[4 * frames - 1];
    for (int j = 0; j < frames; ++j) {
        const int k = 4 * j;
        const double s = b[k + 3];
        const double d = (p + s) / 2.0;
        b[k] = (p + d) / 2.0;
        b[k + 1] = d;
        b[k + 2] = (s + d) / 2.0;
        p = s;
    }
}

void kwxcDecimate4x(double* b, int frames)
{
    for (int k = 0; k < frames; ++k)
        b[k] = 0.25 * (((b[4 * k] + b[4 * k + 1]) + b[4 * k + 2]) + b[4 * k + 3]);
}
