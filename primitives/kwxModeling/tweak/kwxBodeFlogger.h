// Measures the frequency and phase response of a path its caller runs sample by sample: the reference probe
// feeds a logarithmic sweep in, the other probes record what came out, in takes of N samples after a pause.
// The tube stage editor's Bode analysis drives it on the GUI thread; one caller, one thread, nothing locked.
#pragma once

#include "kwxDspBase/kwxcAlignedBuffer.h"
#include "fft/FFTReal.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

class wxWindow;

// One probe point: the take it records and its last complete take. Both are views of the probe's two stores; a
// completed take is published by the views changing stores, not by a copy, so the recording view then holds the
// take before the one just published (where a copy would hold that one). A take in progress therefore reads as
// recording below position and published from position on.
struct kwxBodeProbe {
    int line = 0;     // the caller's probe number; kwxBodeReferenceLine is the reference
    std::string name; // empty when none was given
    kwxAlignedBuffer recording;
    kwxAlignedBuffer published;
    int takes = 0;
    int position = 0; // next sample of the take; negative while the pause runs
    kwxAlignedBuffer stores[2];
    int recordingStore = 0;

    // The views onto the stores: recording onto recordingStore, published onto the other.
    void attachViews()
    {
        recording.attach(stores[recordingStore].data(), stores[recordingStore].size());
        published.attach(stores[1 - recordingStore].data(), stores[1 - recordingStore].size());
    }
};

// A response relative to the reference: N/2 values each, owned by the caller; both null when a probe index
// was not valid.
struct kwxBodeResponse {
    std::unique_ptr<double[]> magnitude; // dB (8.656 ln of the amplitude ratio)
    std::unique_ptr<double[]> phase;     // radians, unwrapped in half turns
};

constexpr int kwxBodeReferenceLine = -1;

// Probes of finished runs, kept by a caller that runs loggers again and again (the tube stage editor), so a new
// run records into memory already in use instead of fresh pages. A logger given the store takes its probes from
// it, cleared as new, and hands them back when it ends; it also lends its transform and spectra, and keeps the
// sweep's unit samples for the next run.
// One logger at a time per store, on the GUI thread.
class kwxBodeTakeStore {
public:
    static constexpr std::size_t kKeptProbes = 4;
    // A kept probe, or null when none is left.
    std::unique_ptr<kwxBodeProbe> takeProbe();
    // Kept up to kKeptProbes; further ones are freed.
    void keepProbe(std::unique_ptr<kwxBodeProbe> probe);
    std::size_t keptCount() const { return m_probes.size(); }

    // The response's transform and spectra, made on first use and kept (every value written before it is read).
    std::unique_ptr<FFTReal<double>> fft;
    kwxAlignedBuffer spectra[2];
    // The sweep's unit samples: the same in every run of one length, so a run reads back what an earlier one
    // computed (sweepCount of them, for sweepLength).
    kwxAlignedBuffer sweep;
    int sweepCount = 0;
    int sweepLength = 0;

private:
    std::vector<std::unique_ptr<kwxBodeProbe>> m_probes;
};

template <class T, int N>
class kwxBodeFlogger {
public:
    static constexpr int kDefaultLength = 32768;
    static constexpr int kPause = 8192;
    static constexpr double kSweepEnd = 22050.0; // the increment grows by this factor over one take
    static constexpr double kTwoPi = 6.283;      // 1 Hz at 44100 Hz is kTwoPi / 44100 per sample
    static constexpr double kLevelTarget = 0.01;
    static constexpr double kLevelFallback = 1.0;
    static constexpr double kApproach = 0.5;

    // store: where the probes come from and go back to (null: made and freed by this logger).
    explicit kwxBodeFlogger(kwxBodeTakeStore* store = nullptr);
    virtual ~kwxBodeFlogger();
    kwxBodeFlogger(const kwxBodeFlogger&) = delete;
    kwxBodeFlogger& operator=(const kwxBodeFlogger&) = delete;

    // One sample of probe `line`; the reference writes its sweep sample into *value first. record false: nothing.
    void log(T* value, bool record, int line, const char* name);
    // count samples of probe `line` at once, the same as count calls of log in a row; the reference writes its
    // sweep samples into values first. A reference take that completes inside a block adapts the level to the
    // other probes' recordings as they stand then, so a caller that interleaves probes ends each block before
    // the sample that completes a take (samplesBeforeTakeEnd) and logs that sample alone: its takes then equal
    // those of logging sample by sample, bit for bit.
    void logBlock(T* values, int count, bool record, int line, const char* name);
    // Samples probe `line` takes before the one that completes its take (0: the next one completes it); a
    // probe not logged yet has its whole pause and take ahead.
    int samplesBeforeTakeEnd(int line) const;
    // The last take of probe index `probe` against that of `reference` (indexes in order of creation).
    kwxBodeResponse computeBode(int probe, int reference) const;
    // One curve dialog per probe after the first, each against the first, closed by the user in turn.
    void showBode(wxWindow* parent, const std::string& title) const;

    int getLength() const { return m_iLength; }
    int getProbeCount() const { return static_cast<int>(m_probes.size()); }
    const kwxBodeProbe& getProbe(int i) const { return *m_probes[i]; }
    T getAmplitude() const { return m_amplitude; }

private:
    kwxBodeProbe& findProbe(int line, const char* name);
    kwxBodeProbe& createProbe(int line, const char* name);
    T nextSweepSample(int position);
    void fillSweep(T* values, int position, int count);
    T computeSweepSample(int position);
    void completeTake(kwxBodeProbe& probe);
    void publishTake(kwxBodeProbe& probe);
    void adaptLevel();
    void restartSweep();

    std::vector<std::unique_ptr<kwxBodeProbe>> m_probes;
    kwxBodeTakeStore* m_pStore = nullptr;
    // The probe found last, so a run that logs its probes in a fixed order finds each at once.
    kwxBodeProbe* m_pLastProbe = nullptr;
    kwxBodeProbe* m_pReference = nullptr;
    int m_iLength = kDefaultLength;
    // sweep state, changed by the reference only
    T m_phase = 0;
    T m_increment = 0;
    T m_multiplier = 1;
    T m_amplitude = T(0.001);
    // The sweep restarts the same way every take, so its unit samples are computed in the first take and read
    // back in the later ones; m_iSweepCached counts the samples held.
    kwxcAlignedBuffer<T> m_ownSweep;
    kwxcAlignedBuffer<T>* m_pSweep = &m_ownSweep; // the store's when one is given
    int m_iSweepCached = 0;
};

// log and the sweep run twice per sample of a measurement, so they are defined here and inlined into the
// caller's loop; the rest is in the source file.

template <class T, int N>
inline void kwxBodeFlogger<T, N>::log(T* value, bool record, int line, const char* name)
{
    if (!record)
        return;
    kwxBodeProbe& probe = findProbe(line, name);
    if (line == kwxBodeReferenceLine)
        *value = probe.position < 0 ? T(0) : nextSweepSample(probe.position);
    if (probe.position >= 0)
        probe.recording[probe.position] = *value;
    if (++probe.position == m_iLength)
        completeTake(probe);
}

template <class T, int N>
inline kwxBodeProbe& kwxBodeFlogger<T, N>::findProbe(int line, const char* name)
{
    if (line == kwxBodeReferenceLine && m_pReference != nullptr)
        return *m_pReference;
    if (m_pLastProbe != nullptr && m_pLastProbe->line == line)
        return *m_pLastProbe;
    for (const auto& p : m_probes)
        if (p->line == line)
            return *(m_pLastProbe = p.get());
    return createProbe(line, name);
}

// amplitude x sin(phase), then the phase and its step move on; position is the reference's place in its take.
template <class T, int N>
inline T kwxBodeFlogger<T, N>::nextSweepSample(int position)
{
    if (position >= m_iSweepCached)
        return computeSweepSample(position);
    // With the whole take held the phase is never read again before the restart, so it is not carried on.
    if (m_iSweepCached < m_iLength) {
        m_phase += m_increment;
        m_increment *= m_multiplier;
    }
    return m_amplitude * (*m_pSweep)[position];
}

template <class T, int N>
inline void kwxBodeFlogger<T, N>::logBlock(T* values, int count, bool record, int line, const char* name)
{
    if (!record || count <= 0)
        return;
    kwxBodeProbe& probe = findProbe(line, name);
    const bool bReference = line == kwxBodeReferenceLine;
    // In pieces that end where the pause or the take ends.
    for (int done = 0; done < count;) {
        const int position = probe.position;
        const int n = std::min(count - done, position < 0 ? -position : m_iLength - position);
        T* v = values + done;
        if (position < 0) {
            if (bReference)
                std::fill(v, v + n, T(0));
        } else {
            if (bReference)
                fillSweep(v, position, n);
            std::copy(v, v + n, probe.recording.data() + position);
        }
        probe.position += n;
        done += n;
        if (probe.position == m_iLength)
            completeTake(probe);
    }
}

template <class T, int N>
inline int kwxBodeFlogger<T, N>::samplesBeforeTakeEnd(int line) const
{
    const kwxBodeProbe* probe = line == kwxBodeReferenceLine ? m_pReference : nullptr;
    for (std::size_t i = 0; probe == nullptr && i < m_probes.size(); ++i)
        if (m_probes[i]->line == line)
            probe = m_probes[i].get();
    const int position = probe != nullptr ? probe->position : -kPause;
    return m_iLength - 1 - position;
}

// The sweep samples of positions position .. position + count - 1 of the reference's take, as nextSweepSample
// gives them one by one.
template <class T, int N>
inline void kwxBodeFlogger<T, N>::fillSweep(T* values, int position, int count)
{
    if (m_iSweepCached == m_iLength) {
        const T* unit = m_pSweep->data() + position;
        for (int i = 0; i < count; ++i)
            values[i] = m_amplitude * unit[i];
        return;
    }
    for (int i = 0; i < count; ++i)
        values[i] = nextSweepSample(position + i);
}

extern template class kwxBodeFlogger<double, 1>;
