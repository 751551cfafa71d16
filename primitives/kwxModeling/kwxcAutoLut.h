// COUNT tables of SIZE equidistant samples of a curve over one input range, read with linear interpolation
// inside and straight-line extrapolation outside. Owners build on their set-up thread; lookup runs per sample.
#pragma once

#include "kwxcAlignedBuffer.h"
#include "kwxcLutTransferFunction.h"
#include "kwxLog/kwxLog.h"

#include <cstdint>

template <int SIZE, int COUNT, class T, int N>
class kwxcAutoLut {
public:
    static_assert(SIZE >= 2 && COUNT >= 1);

    // Curve values above this are never stored: the table continues the last difference in a straight line.
    static constexpr double kSaturation = 190000.0;

    kwxcAutoLut() = default;
    virtual ~kwxcAutoLut();
    kwxcAutoLut(const kwxcAutoLut&) = delete;
    kwxcAutoLut& operator=(const kwxcAutoLut&) = delete;

    // Samples source->transfer into table r over [xmin, xmax): entry i at xmin + i * step. Building table 0
    // points every table at it until that table is built itself. False (logged) when memory is short; the
    // table then reads as silence (0 everywhere) until it is built again.
    bool build(T xmin, T xmax, kwxcLutTransferFunction<T, N>* source, bool normalize, int r);
    // The same, but a table that already has its own store is refilled in place: no memory is released or
    // asked for, so owners may rebuild a prepared table on the audio thread. A table without a store builds.
    bool rebuild(T xmin, T xmax, kwxcLutTransferFunction<T, N>* source, bool normalize, int r);
    // Makes table r a copy of table r of another table set (entries, range and end slopes), refilling its own
    // store in place when it has one. False (logged) when memory is short or the other table is not built.
    bool copyFrom(const kwxcAutoLut& other, int r);
    // Makes the whole table set a copy of another: every table's entries, which store each lookup reads, the
    // range and both end slopes, so lookups answer bit for bit as the other's. Stores of the right size are
    // refilled in place (no memory asked for); false (logged) when memory is short, every table then silent.
    bool assignFrom(const kwxcAutoLut& other);

    // Interpolated value of table r at x; outside the range the end segments are continued.
    T lookup(T x, int r) const
    {
        const T a = position(x);
        return lookupAtPosition(a, r);
    }
    // The same at a position in entries, (x - xmin) * scale.
    T lookupAtPosition(T a, int r) const { return readAtPosition(m_pTables[r], a, m_fSlopeLow, m_fSlopeHigh); }
    // The read of one table's entries t at position a, with the end slopes given: the one form of every lookup,
    // also for owners whose block runs hold a table's pointer and slopes in locals.
    static T readAtPosition(const T* t, T a, T slopeLow, T slopeHigh)
    {
        // The comparisons come before any conversion to int, so NaN and huge positions stay defined.
        if (!(a >= T(0)))
            return a * slopeLow + t[0];
        if (a >= T(SIZE - 1))
            return (a - T(SIZE - 1)) * slopeHigh + t[SIZE - 1];
        const int i = static_cast<int>(a);
        const T f = a - T(i);
        return (T(1) - f) * t[i] + f * t[i + 1];
    }
    T position(T x) const { return (x - m_fXmin) * m_fScale; }

    // Input at which table r first reaches y; 0 with *found false when the table does not rise or never
    // reaches y. found may be null.
    T inverse(T y, int r, bool* found) const;

    // Multiplies table r by factor (skipped for 1) and recomputes both end slopes from table r.
    void scale(int r, T factor);

    void freeTables();

    bool isBuilt(int r) const { return !m_buffers[r].isEmpty(); }
    // The entries of table r's own store (null until built); writable for owners that reshape a table.
    T* tableData(int r) { return m_buffers[r].data(); }
    const T* tableData(int r) const { return m_buffers[r].data(); }
    // The entries that lookup of table r reads (table 0 until table r is built).
    const T* lookupTable(int r) const { return m_pTables[r]; }
    static constexpr int size() { return SIZE; }
    static constexpr int count() { return COUNT; }
    T getXmin() const { return m_fXmin; }
    T getXmax() const { return m_fXmax; }
    T getStep() const { return m_fStep; }
    T getScale() const { return m_fScale; }
    T getSlopeLow() const { return m_fSlopeLow; }
    T getSlopeHigh() const { return m_fSlopeHigh; }

private:
    // What a table reads when its memory could not be had: zeros, and 0 slopes beside it.
    static const T* silentTable()
    {
        static const T zeros[SIZE] = {};
        return zeros;
    }
    void failBuild(int r, const T* pOld);
    void fillFromCurve(T* t, kwxcLutTransferFunction<T, N>* source);
    void normalizeLastEntry(T* t);
    void refreshSlopes(const T* t);

    // tables
    kwxcAlignedBuffer<T> m_buffers[COUNT]; // one store per table
    const T* m_pTables[COUNT] = {};         // what lookup reads, per table
    // range, shared by all tables
    T m_fSlopeHigh = 0;                     // last difference of the table built or scaled last
    T m_fSlopeLow = 0;                      // first difference of that table
    T m_fStep = 0;                          // input distance between two entries
    T m_fScale = 0;                         // 1 / step: entries per input unit
    T m_fXmin = 0;                          // input of entry 0
    T m_fXmax = 0;                          // end of the range; the last entry lies at xmax - step
};

// Definitions stay in the header so that curves of any size can have a table; the instances the
// system uses are compiled once, in kwxcAutoLut.cpp.

template <int SIZE, int COUNT, class T, int N>
kwxcAutoLut<SIZE, COUNT, T, N>::~kwxcAutoLut()
{
    freeTables();
}

template <int SIZE, int COUNT, class T, int N>
bool kwxcAutoLut<SIZE, COUNT, T, N>::build(T xmin, T xmax, kwxcLutTransferFunction<T, N>* source,
                                             bool normalize, int r)
{
    kwxcAlignedBuffer<T>& buffer = m_buffers[r];
    const T* pOld = buffer.data();
    buffer.release();
    m_fXmin = xmin;
    m_fXmax = xmax;
    m_fSlopeHigh = 0;
    m_fSlopeLow = 0;
    m_fStep = (xmax - xmin) * (T(1) / T(SIZE));
    m_fScale = T(1) / m_fStep;
    if (!buffer.grow(SIZE)) {
        failBuild(r, pOld);
        return false;
    }
    T* t = buffer.data(); // zero-filled by grow
    if (r == 0) {
        for (const T*& table : m_pTables)
            table = t;
    }
    m_pTables[r] = t;

    fillFromCurve(t, source);
    if (normalize)
        normalizeLastEntry(t);
    refreshSlopes(t);
    return true;
}

template <int SIZE, int COUNT, class T, int N>
bool kwxcAutoLut<SIZE, COUNT, T, N>::rebuild(T xmin, T xmax, kwxcLutTransferFunction<T, N>* source,
                                               bool normalize, int r)
{
    kwxcAlignedBuffer<T>& buffer = m_buffers[r];
    if (buffer.isEmpty() || !buffer.isOwned() || buffer.size() < SIZE)
        return build(xmin, xmax, source, normalize, r);
    m_fXmin = xmin;
    m_fXmax = xmax;
    m_fSlopeHigh = 0;
    m_fSlopeLow = 0;
    m_fStep = (xmax - xmin) * (T(1) / T(SIZE));
    m_fScale = T(1) / m_fStep;
    buffer.clear();
    T* t = buffer.data();
    // Tables without a store of their own read table 0, as after build; the others keep their own.
    if (r == 0) {
        for (int k = 1; k < COUNT; ++k) {
            if (m_buffers[k].isEmpty())
                m_pTables[k] = t;
        }
    }
    m_pTables[r] = t;

    fillFromCurve(t, source);
    if (normalize)
        normalizeLastEntry(t);
    refreshSlopes(t);
    return true;
}

template <int SIZE, int COUNT, class T, int N>
bool kwxcAutoLut<SIZE, COUNT, T, N>::copyFrom(const kwxcAutoLut& other, int r)
{
    const T* source = other.m_buffers[r].data();
    if (source == nullptr || &other == this)
        return source != nullptr;
    kwxcAlignedBuffer<T>& buffer = m_buffers[r];
    if (buffer.isEmpty() || !buffer.isOwned() || buffer.size() < SIZE) {
        const T* pOld = buffer.data();
        buffer.release();
        if (!buffer.grow(SIZE)) {
            failBuild(r, pOld);
            return false;
        }
    }
    T* t = buffer.data();
    for (int i = 0; i < SIZE; ++i)
        t[i] = source[i];
    if (r == 0) {
        for (int k = 1; k < COUNT; ++k) {
            if (m_buffers[k].isEmpty())
                m_pTables[k] = t;
        }
    }
    m_pTables[r] = t;
    m_fXmin = other.m_fXmin;
    m_fXmax = other.m_fXmax;
    m_fStep = other.m_fStep;
    m_fScale = other.m_fScale;
    refreshSlopes(t);
    return true;
}

template <int SIZE, int COUNT, class T, int N>
bool kwxcAutoLut<SIZE, COUNT, T, N>::assignFrom(const kwxcAutoLut& other)
{
    if (&other == this)
        return true;
    for (int r = 0; r < COUNT; ++r) {
        const T* source = other.m_buffers[r].data();
        kwxcAlignedBuffer<T>& buffer = m_buffers[r];
        if (source == nullptr) {
            buffer.release();
            continue;
        }
        if (buffer.isEmpty() || !buffer.isOwned() || buffer.size() < SIZE) {
            buffer.release();
            if (!buffer.grow(SIZE)) {
                // Every table reads silence then, never a released store.
                kwxLog(__FILE__, __LINE__, KWX_LOG_ERROR, "No memory for a curve table of %d entries", SIZE);
                freeTables();
                for (const T*& table : m_pTables)
                    table = silentTable();
                m_fSlopeHigh = m_fSlopeLow = 0;
                return false;
            }
        }
        T* t = buffer.data();
        for (int i = 0; i < SIZE; ++i)
            t[i] = source[i];
    }
    // A lookup pointer of the other names one of its stores (the same store here) or a shared silent table.
    for (int r = 0; r < COUNT; ++r) {
        m_pTables[r] = other.m_pTables[r];
        for (int k = 0; k < COUNT; ++k)
            if (other.m_pTables[r] != nullptr && other.m_pTables[r] == other.m_buffers[k].data())
                m_pTables[r] = m_buffers[k].data();
    }
    m_fSlopeHigh = other.m_fSlopeHigh;
    m_fSlopeLow = other.m_fSlopeLow;
    m_fStep = other.m_fStep;
    m_fScale = other.m_fScale;
    m_fXmin = other.m_fXmin;
    m_fXmax = other.m_fXmax;
    return true;
}

// The failed table, and every table that still read the released store of table r, read silence: no lookup
// ever goes through a null or freed pointer.
template <int SIZE, int COUNT, class T, int N>
void kwxcAutoLut<SIZE, COUNT, T, N>::failBuild(int r, const T* pOld)
{
    kwxLog(__FILE__, __LINE__, KWX_LOG_ERROR, "No memory for a curve table of %d entries", SIZE);
    for (const T*& table : m_pTables) {
        if (table == nullptr || (pOld != nullptr && table == pOld))
            table = silentTable();
    }
    m_pTables[r] = silentTable();
}

// Calls the curve once per entry until a value exceeds the saturation level; from there the table
// continues the last difference below it. The input is accumulated in T, as the step is.
template <int SIZE, int COUNT, class T, int N>
void kwxcAutoLut<SIZE, COUNT, T, N>::fillFromCurve(T* t, kwxcLutTransferFunction<T, N>* source)
{
    T x = m_fXmin;
    bool saturated = false;
    for (int i = 0; i < SIZE; ++i) {
        T v = 0;
        if (!saturated) {
            v = source->transfer(x);
            saturated = v > T(kSaturation);
        }
        if (!saturated) {
            t[i] = v;
            if (i > 0)
                m_fSlopeHigh = v - t[i - 1];
        } else if (i > 0) {
            t[i] = t[i - 1] + m_fSlopeHigh;
        }
        x = x + m_fStep;
    }
}

template <int SIZE, int COUNT, class T, int N>
void kwxcAutoLut<SIZE, COUNT, T, N>::normalizeLastEntry(T* t)
{
    if (t[SIZE - 1] == T(0))
        return;
    const T f = T(10) / t[SIZE - 1];
    if (f == T(1))
        return;
    for (int i = 0; i < SIZE; ++i)
        t[i] *= f;
}

template <int SIZE, int COUNT, class T, int N>
void kwxcAutoLut<SIZE, COUNT, T, N>::refreshSlopes(const T* t)
{
    m_fSlopeHigh = t[SIZE - 1] - t[SIZE - 2];
    m_fSlopeLow = t[1] - t[0];
}

// The returned position is i minus the value difference d counted as a fraction of one entry: exact
// for a table that rises by one unit per entry, and a small error for the steep, smooth tables the
// system builds, whose steps are far larger than one unit near the points searched for.
template <int SIZE, int COUNT, class T, int N>
T kwxcAutoLut<SIZE, COUNT, T, N>::inverse(T y, int r, bool* found) const
{
    if (found != nullptr)
        *found = false;
    const T* t = m_buffers[r].data();
    if (t == nullptr || t[0] >= t[SIZE - 1])
        return 0;
    for (int i = 1; i < SIZE; ++i) {
        if (y <= t[i]) {
            if (found != nullptr)
                *found = true;
            const T d = t[i] - y;
            return m_fXmin + (T(i) - d) / m_fScale;
        }
    }
    return 0;
}

template <int SIZE, int COUNT, class T, int N>
void kwxcAutoLut<SIZE, COUNT, T, N>::scale(int r, T factor)
{
    T* t = m_buffers[r].data();
    if (t == nullptr)
        return;
    if (factor != T(1)) {
        for (int i = 0; i < SIZE; ++i)
            t[i] *= factor;
    }
    refreshSlopes(t);
}

template <int SIZE, int COUNT, class T, int N>
void kwxcAutoLut<SIZE, COUNT, T, N>::freeTables()
{
    for (int r = 0; r < COUNT; ++r) {
        m_buffers[r].release();
        m_pTables[r] = nullptr;
    }
}

// The tube stage, the output transformer, the diode clipper and the phaser's two curves.
extern template class kwxcAutoLut<4096, 2, float, 0>;
extern template class kwxcAutoLut<4096, 2, double, 1>;
extern template class kwxcAutoLut<2048, 1, float, 0>;
extern template class kwxcAutoLut<2048, 1, double, 1>;
extern template class kwxcAutoLut<8192, 1, float, 0>;
extern template class kwxcAutoLut<8192, 1, double, 1>;
extern template class kwxcAutoLut<1024, 1, float, 0>;
extern template class kwxcAutoLut<1024, 1, double, 1>;
extern template class kwxcAutoLut<128, 1, float, 0>;
extern template class kwxcAutoLut<128, 1, double, 1>;
