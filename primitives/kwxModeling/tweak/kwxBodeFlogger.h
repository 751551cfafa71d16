// Measures the frequency and phase response of a path its caller runs sample by sample: the reference probe
// feeds a logarithmic sweep in, the other probes record what came out, in takes of N samples after a pause.
// The tube stage editor's Bode analysis drives it on the GUI thread; one caller, one thread, nothing locked.
#pragma once

#include "kwxAudioPlugin/engine/kwxcAlignedBuffer.h"

#include <memory>
#include <string>
#include <vector>

class wxWindow;

// One probe point: its recording take and the copy of its last complete take.
struct kwxBodeProbe {
    int line = 0;     // the caller's probe number; kwxBodeReferenceLine is the reference
    std::string name; // empty when none was given
    kwxAlignedBuffer recording;
    kwxAlignedBuffer published;
    int takes = 0;
    int position = 0; // next sample of the take; negative while the pause runs
};

// A response relative to the reference: N/2 values each, owned by the caller; both null when a probe index
// was not valid.
struct kwxBodeResponse {
    std::unique_ptr<double[]> magnitude; // dB (8.656 ln of the amplitude ratio)
    std::unique_ptr<double[]> phase;     // radians, unwrapped in half turns
};

constexpr int kwxBodeReferenceLine = -1;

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

    kwxBodeFlogger();
    virtual ~kwxBodeFlogger();
    kwxBodeFlogger(const kwxBodeFlogger&) = delete;
    kwxBodeFlogger& operator=(const kwxBodeFlogger&) = delete;

    // One sample of probe `line`; the reference writes its sweep sample into *value first. record false: nothing.
    void log(T* value, bool record, int line, const char* name);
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
    T computeSweepSample(int position);
    void completeTake(kwxBodeProbe& probe);
    void publishTake(kwxBodeProbe& probe);
    void adaptLevel();
    void restartSweep();

    std::vector<std::unique_ptr<kwxBodeProbe>> m_probes;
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
    kwxcAlignedBuffer<T> m_sweep;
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
    return m_amplitude * m_sweep[position];
}

extern template class kwxBodeFlogger<double, 1>;
