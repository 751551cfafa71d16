// Polyphase IIR half-band low-pass for 2:1 decimation and 1:2 interpolation: two paths of allpass sections in z^-2,
// two channels. Every module core holds two; modules run them on the audio thread under the engine lock.
#pragma once

#include <cstdint>
#include <vector>

// One second-order allpass section (a + z^-2) / (1 + a z^-2), with the last three inputs and outputs per channel.
template <class T>
struct kwxcHalfbandSection {
    T a = 0;
    T x0[2] = {0, 0}, x1[2] = {0, 0}, x2[2] = {0, 0};
    T y0[2] = {0, 0}, y1[2] = {0, 0}, y2[2] = {0, 0};

    T process(T x, int c);
};

// One path: its sections in processing order.
template <class T>
class kwxcHalfbandCascade {
public:
    kwxcHalfbandCascade(const double* pCoefficients, int iCount);

    T process(T x, int c);
    int count() const { return static_cast<int>(m_sections.size()); }
    kwxcHalfbandSection<T>& section(int i) { return m_sections[static_cast<std::size_t>(i)]; }
    const kwxcHalfbandSection<T>& section(int i) const { return m_sections[static_cast<std::size_t>(i)]; }

private:
    std::vector<kwxcHalfbandSection<T>> m_sections;
};

template <class T, int N = (sizeof(T) == sizeof(double) ? 1 : 0)>
class kwxcHalfbandFilter {
public:
    // Orders 4, 6, 8, 10 and 12 give order / 2 sections per path; any other order the single-section design.
    kwxcHalfbandFilter(int iOrder, bool bSteep);

    // One sample of channel c (0 or 1) through the filter.
    T filter(T x, int c);
    // n samples of channel c (0 or 1) through the filter in place: the same numbers as n calls of filter, with
    // the histories held in registers over the block.
    void filterBlock(T* p, int n, int c);

    // 2:1 decimation of n samples of channel c in place: each output is the mean of the filter outputs of two
    // consecutive inputs. A sample left without partner is carried to the next call. Returns the outputs written
    // (none, with the block zeroed, for a channel other than 0 and 1).
    int decimate(T* p, int n, int c, T& carry, bool& bPending);
    // 1:2 interpolation of channel c in place: the m inputs of b are held twice (zero-order hold), preceded by a
    // carried copy when one is pending, and the first n of that stream are filtered into b. n is 2m, 2m - 1
    // (the last copy is carried), or with a pending copy 2m + 1 or 2m (the last copy is carried). b holds n samples.
    // Any other count, or a channel other than 0 and 1, gives n zeros and drops the pending copy.
    void interpolate(T* b, int m, int n, int c, T& carry, bool& bPending);

    // Clears the histories of each channel that holds a value that is not finite (a NaN or infinite sample);
    // finite histories stay. Set-up thread only.
    void clearNonFiniteHistory();

    kwxcHalfbandCascade<T>& pathA() { return m_pathA; }
    kwxcHalfbandCascade<T>& pathB() { return m_pathB; }
    // Path B's previous output per channel.
    T oldout(int c) const { return m_oldout[c]; }

private:
    template <int K>
    void FilterBlockWith(T* p, int n, int c);

    kwxcHalfbandCascade<T> m_pathA; // the direct path
    kwxcHalfbandCascade<T> m_pathB; // the delayed path
    T m_oldout[2] = {0, 0};
};
