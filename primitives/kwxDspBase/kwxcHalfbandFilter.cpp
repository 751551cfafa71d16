// Polyphase IIR half-band low-pass for 2:1 decimation and 1:2 interpolation: two paths of allpass sections in z^-2,
// two channels. Every module core holds two; modules run them on the audio thread under the engine lock.
#include "kwxcHalfbandFilter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// Allpass coefficients per order, path A then path B, first section first. The float filter rounds them.
// The fourth path-B value of the order-12 design that is not steep (0.0633) breaks the ascending order; it is
// kept as the design table gives it.
struct kwxHalfbandDesign {
    int iOrder;
    bool bSteep;
    double a[6];
    double b[6];
};

const kwxHalfbandDesign kDesigns[] = {
    {12, true,
     {0.036681502163648017, 0.27463175937945411, 0.56109896978791951, 0.76974183386226602, 0.89226081800387891,
      0.96209454837808395},
     {0.13654762463195771, 0.42313861743656667, 0.67754004997416162, 0.83988962484963803, 0.9315419599631839,
      0.98781637073289708}},
    {10, true,
     {0.051457617441190984, 0.35978656070567017, 0.67254759310346934, 0.85908849282499389, 0.95402098678607872},
     {0.18621906251989334, 0.52995137284796401, 0.78102575274895136, 0.9141815687605308, 0.98547502301490697}},
    {8, true, {0.077115079832416222, 0.4820706250610472, 0.79682047133157974, 0.94125142777404713},
     {0.26596852652109459, 0.6651041532634957, 0.88410150855061587, 0.98200541418860754}},
    {6, true, {0.12714141362648529, 0.65282458863691173, 0.91769428343281145},
     {0.40056789819445626, 0.82041638919233428, 0.97631145158367727}},
    {4, true, {0.12073211751675449, 0.66320202241939952}, {0.39036218723450061, 0.89078683265349701}},
    {12, false,
     {0.01677466677723562, 0.13902148819717805, 0.33250111173947311, 0.53766105314488, 0.72141840242158051,
      0.88218584020781554},
     {0.065013192744459616, 0.23094129990840923, 0.43649423484203548, 0.063296095513993483, 0.80378086794111225,
      0.95996874048006942}},
    {10, false,
     {0.02366831419883467, 0.18989476227180174, 0.43157318062118555, 0.66320202241939952, 0.86001554249958201},
     {0.090565559049933866, 0.3078575723749043, 0.55167824025079337, 0.76521468637798085, 0.9524772837866754}},
    {8, false, {0.035832788431062107, 0.2720401433964576, 0.57205719723570025, 0.82712476199732399},
     {0.1340901419430669, 0.42432487127186852, 0.70629214213863944, 0.94150309417375511}},
    {6, false, {0.060297390957124372, 0.41259072036105632, 0.77271565374292339},
     {0.21597144456092948, 0.60435862646583627, 0.92388613865329061}},
    {4, false, {0.079866426236357507, 0.54535365107113221}, {0.28382934487410993, 0.83441189148073791}},
};

// The order-2 design, for every order without a table of its own.
const double kSingleA = 0.23647102099689224;
const double kSingleB = 0.71454214971260011;

// Tiny outputs are flushed so that the recursive histories never run in denormal arithmetic: float when the
// exponent field is 0, double when it is 0 or 1.
inline float flushTiny(float x)
{
    std::uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return (bits & 0x7f800000u) == 0 ? 0.0f : x;
}

inline double flushTiny(double x)
{
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return ((bits >> 52) & 0x7ffu) <= 1 ? 0.0 : x;
}

// One step of a section over its histories (newest first), wherever they are held: the section's own arrays, or
// locals while a block runs.
template <class T>
[[gnu::always_inline]] inline T allpassStep(T x, T a, T& x0, T& x1, T& x2, T& y0, T& y1, T& y2)
{
    x2 = x1;
    x1 = x0;
    x0 = x;
    y2 = y1;
    y1 = y0;
    const T out = flushTiny(static_cast<T>(x2 + (x - y2) * a));
    y0 = out;
    return out;
}

const kwxHalfbandDesign* findDesign(int iOrder, bool bSteep)
{
    for (const kwxHalfbandDesign& design : kDesigns)
        if (design.iOrder == iOrder && design.bSteep == bSteep)
            return &design;
    return nullptr;
}

} // namespace

template <class T>
T kwxcHalfbandSection<T>::process(T x, int c)
{
    return allpassStep(x, a, x0[c], x1[c], x2[c], y0[c], y1[c], y2[c]);
}

template <class T>
kwxcHalfbandCascade<T>::kwxcHalfbandCascade(const double* pCoefficients, int iCount)
    : m_sections(static_cast<std::size_t>(iCount))
{
    for (int i = 0; i < iCount; ++i)
        m_sections[static_cast<std::size_t>(i)].a = static_cast<T>(pCoefficients[i]);
}

template <class T>
T kwxcHalfbandCascade<T>::process(T x, int c)
{
    for (kwxcHalfbandSection<T>& section : m_sections)
        x = section.process(x, c);
    return x;
}

namespace {

template <class T>
kwxcHalfbandCascade<T> makePath(int iOrder, bool bSteep, bool bPathB)
{
    const kwxHalfbandDesign* pDesign = findDesign(iOrder, bSteep);
    if (pDesign == nullptr)
        return kwxcHalfbandCascade<T>(bPathB ? &kSingleB : &kSingleA, 1);
    return kwxcHalfbandCascade<T>(bPathB ? pDesign->b : pDesign->a, iOrder / 2);
}

} // namespace

template <class T, int N>
kwxcHalfbandFilter<T, N>::kwxcHalfbandFilter(int iOrder, bool bSteep)
    : m_pathA(makePath<T>(iOrder, bSteep, false)), m_pathB(makePath<T>(iOrder, bSteep, true))
{
}

template <class T, int N>
T kwxcHalfbandFilter<T, N>::filter(T x, int c)
{
    const T yA = m_pathA.process(x, c);
    const T out = (yA + m_oldout[c]) * T(0.5);
    m_oldout[c] = m_pathB.process(x, c);
    return out;
}

namespace {

// One section's histories as locals while a block runs: inputs and outputs, newest first.
template <class T>
struct SectionRun {
    T a, x0, x1, x2, y0, y1, y2;

    [[gnu::always_inline]] void load(const kwxcHalfbandSection<T>& s, int c)
    {
        a = s.a;
        x0 = s.x0[c], x1 = s.x1[c], x2 = s.x2[c];
        y0 = s.y0[c], y1 = s.y1[c], y2 = s.y2[c];
    }
    [[gnu::always_inline]] void store(kwxcHalfbandSection<T>& s, int c) const
    {
        s.x0[c] = x0, s.x1[c] = x1, s.x2[c] = x2;
        s.y0[c] = y0, s.y1[c] = y1, s.y2[c] = y2;
    }
    [[gnu::always_inline]] T process(T x) { return allpassStep(x, a, x0, x1, x2, y0, y1, y2); }
};

} // namespace

template <class T, int N>
void kwxcHalfbandFilter<T, N>::filterBlock(T* p, int n, int c)
{
    if (n <= 0 || c < 0 || c > 1)
        return;
    // The two paths always hold as many sections; the usual counts run with their histories in registers.
    const int sections = m_pathA.count() == m_pathB.count() ? m_pathA.count() : 0;
    switch (sections) {
    case 1:
        FilterBlockWith<1>(p, n, c);
        return;
    case 2:
        FilterBlockWith<2>(p, n, c);
        return;
    case 3:
        FilterBlockWith<3>(p, n, c);
        return;
    default:
        for (int i = 0; i < n; ++i)
            p[i] = filter(p[i], c);
        return;
    }
}

template <class T, int N>
template <int K>
void kwxcHalfbandFilter<T, N>::FilterBlockWith(T* p, int n, int c)
{
    SectionRun<T> a[K], b[K];
    for (int k = 0; k < K; ++k) {
        a[k].load(m_pathA.section(k), c);
        b[k].load(m_pathB.section(k), c);
    }
    T oldout = m_oldout[c];
    for (int i = 0; i < n; ++i) {
        const T x = p[i];
        T yA = x, yB = x;
        for (int k = 0; k < K; ++k)
            yA = a[k].process(yA);
        for (int k = 0; k < K; ++k)
            yB = b[k].process(yB);
        p[i] = (yA + oldout) * T(0.5);
        oldout = yB;
    }
    m_oldout[c] = oldout;
    for (int k = 0; k < K; ++k) {
        a[k].store(m_pathA.section(k), c);
        b[k].store(m_pathB.section(k), c);
    }
}

template <class T, int N>
void kwxcHalfbandFilter<T, N>::clearNonFiniteHistory()
{
    for (int c = 0; c < 2; ++c) {
        bool finite = std::isfinite(m_oldout[c]);
        for (kwxcHalfbandCascade<T>* path : {&m_pathA, &m_pathB})
            for (int i = 0; i < path->count(); ++i) {
                const kwxcHalfbandSection<T>& s = path->section(i);
                for (T v : {s.x0[c], s.x1[c], s.x2[c], s.y0[c], s.y1[c], s.y2[c]})
                    finite = finite && std::isfinite(v);
            }
        if (finite)
            continue;
        m_oldout[c] = 0;
        for (kwxcHalfbandCascade<T>* path : {&m_pathA, &m_pathB})
            for (int i = 0; i < path->count(); ++i) {
                kwxcHalfbandSection<T>& s = path->section(i);
                s.x0[c] = s.x1[c] = s.x2[c] = s.y0[c] = s.y1[c] = s.y2[c] = 0;
            }
    }
}

template <class T, int N>
int kwxcHalfbandFilter<T, N>::decimate(T* p, int n, int c, T& carry, bool& bPending)
{
    if (n <= 0)
        return 0;
    // The filter keeps state for two channels; a block of another is silenced and yields no half-rate samples.
    if (c < 0 || c > 1) {
        std::fill(p, p + n, T(0));
        return 0;
    }
    // Filtered in stream order (a carried sample first), then averaged in pairs; a sample left over is carried
    // unfiltered, as its partner is still to come.
    const int start = bPending ? 1 : 0;
    const int filtered = start + (n - start) / 2 * 2;
    const bool bLeftOver = filtered < n;
    const T leftOver = bLeftOver ? p[filtered] : T(0);
    int iOut = 0;
    if (bPending) {
        const T first = filter(carry, c);
        filterBlock(p, filtered, c);
        p[iOut++] = (first + p[0]) * T(0.5);
    } else {
        filterBlock(p, filtered, c);
    }
    for (int iIn = start; iIn + 1 < filtered; iIn += 2)
        p[iOut++] = (p[iIn] + p[iIn + 1]) * T(0.5);
    bPending = bLeftOver;
    if (bLeftOver)
        carry = leftOver;
    return iOut;
}

template <class T, int N>
void kwxcHalfbandFilter<T, N>::interpolate(T* b, int m, int n, int c, T& carry, bool& bPending)
{
    if (n <= 0)
        return;
    // The held stream: an optional carried copy, then every input twice. Written from the back so that no input
    // is overwritten before it is copied; positions at or beyond n are not written, the one just beyond is carried.
    const int iOffset = bPending ? 1 : 0;
    const std::int64_t iStream64 = iOffset + 2 * std::int64_t(m);
    // A count that does not give n samples, or a channel without filter state, is a caller's slip: the block is
    // silent and the held stream starts afresh, and nothing is read or written past the block.
    if (m < 0 || (n != iStream64 && n != iStream64 - 1) || c < 0 || c > 1) {
        std::fill(b, b + n, T(0));
        bPending = false;
        return;
    }
    const int iStream = static_cast<int>(iStream64);
    const T first = carry;
    bPending = false;
    for (int j = m - 1; j >= 0; --j) {
        const T x = b[j];
        for (int k = iOffset + 2 * j + 1; k >= iOffset + 2 * j; --k) {
            if (k < n)
                b[k] = x;
            else if (k == n) {
                carry = x;
                bPending = true;
            }
        }
    }
    if (iOffset == 1)
        b[0] = first;
    const int iHeld = n < iStream ? n : iStream;
    filterBlock(b, iHeld, c);
}

template struct kwxcHalfbandSection<float>;
template struct kwxcHalfbandSection<double>;
template class kwxcHalfbandCascade<float>;
template class kwxcHalfbandCascade<double>;
template class kwxcHalfbandFilter<float, 0>;
template class kwxcHalfbandFilter<double, 1>;
