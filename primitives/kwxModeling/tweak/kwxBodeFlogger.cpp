// The Bode probe logger: sweep generation, takes, level adaptation and the response of a probe against the
// reference from two forward FFTs. GUI thread.
#include "kwxBodeFlogger.h"

#include "fft/FFTReal.h"
#include "kwxAutoGraph.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <limits>

namespace {

// The constants of the response computation are the single-precision ones, widened.
constexpr double kZeroReference = double(0.0001f); // the reference magnitude (scaled) of an empty bin
constexpr double kSilentDB = -double(std::numeric_limits<float>::max());
constexpr double kHalfPi = double(1.5707963f);
constexpr double kPi = double(3.1415925f);
constexpr double kUnwrapThreshold = 0.95 * kPi;
constexpr double kMagnitudeScale = 10000.0;
constexpr double kDBPerNeper = 4.328 * 2.0;

// Angle of a bin within a half turn: atan of I / R, or a quarter turn by the sign of I on the imaginary axis.
double halfTurnAngle(double re, double im)
{
    if (re != 0.0)
        return std::atan(im / re);
    return im < 0.0 ? -kHalfPi : kHalfPi;
}

// The curve dialog of one probe: magnitude on the first axis, phase on the second, 0 .. 22050 Hz with the low
// frequencies widened; always shown (key 13), returns when the user has closed it.
void showProbeCurves(wxWindow* parent, const double* magnitude, const double* phase, int count,
                     const std::string& title)
{
    kwxAutoGraph::showCurves(parent, magnitude, static_cast<unsigned>(count), 0.0f, 22050.0f,
                             kwxAutoGraph::kAlwaysShowKey, phase, 8.0f, "dB", "Radians", "Hz",
                             wxString::FromUTF8(title));
}

} // namespace

std::unique_ptr<kwxBodeProbe> kwxBodeTakeStore::takeProbe()
{
    if (m_probes.empty())
        return nullptr;
    std::unique_ptr<kwxBodeProbe> probe = std::move(m_probes.back());
    m_probes.pop_back();
    return probe;
}

void kwxBodeTakeStore::keepProbe(std::unique_ptr<kwxBodeProbe> probe)
{
    if (probe != nullptr && m_probes.size() < kKeptProbes)
        m_probes.push_back(std::move(probe));
}

template <class T, int N>
kwxBodeFlogger<T, N>::kwxBodeFlogger(kwxBodeTakeStore* store) : m_pStore(store)
{
    if constexpr (std::is_same_v<T, double>) {
        if (m_pStore != nullptr) {
            m_pSweep = &m_pStore->sweep;
            if (m_pStore->sweepLength == m_iLength && m_pSweep->size() >= m_iLength)
                m_iSweepCached = std::min(m_pStore->sweepCount, m_iLength);
        }
    }
    restartSweep();
}

template <class T, int N>
kwxBodeFlogger<T, N>::~kwxBodeFlogger()
{
    if (m_pStore != nullptr) {
        for (auto& p : m_probes)
            m_pStore->keepProbe(std::move(p));
        if constexpr (std::is_same_v<T, double>) {
            m_pStore->sweepCount = m_iSweepCached;
            m_pStore->sweepLength = m_iLength;
        }
    }
    m_probes.clear();
    m_iLength = 0;
}

// ---- logging ----

template <class T, int N>
kwxBodeProbe& kwxBodeFlogger<T, N>::createProbe(int line, const char* name)
{
    std::unique_ptr<kwxBodeProbe> p = m_pStore != nullptr ? m_pStore->takeProbe() : nullptr;
    if (p != nullptr) {
        // As a new probe: both takes silent, nothing counted.
        p->stores[0].clear();
        p->stores[1].clear();
        p->recordingStore = 0;
        p->takes = 0;
    } else {
        p = std::make_unique<kwxBodeProbe>();
    }
    p->line = line;
    p->name = name != nullptr ? name : "";
    p->stores[0].grow(m_iLength);
    p->stores[1].grow(m_iLength);
    p->attachViews();
    p->position = -kPause;
    m_probes.push_back(std::move(p));
    m_pLastProbe = m_probes.back().get();
    if (line == kwxBodeReferenceLine && m_pReference == nullptr)
        m_pReference = m_pLastProbe;
    return *m_pLastProbe;
}

// The first take computes each unit sample and keeps it for the later takes, which repeat it.
template <class T, int N>
T kwxBodeFlogger<T, N>::computeSweepSample(int position)
{
    const T unit = std::sin(m_phase);
    if (position == m_iSweepCached && m_pSweep->grow(m_iLength))
        (*m_pSweep)[m_iSweepCached++] = unit;
    m_phase += m_increment;
    m_increment *= m_multiplier;
    return m_amplitude * unit;
}

template <class T, int N>
void kwxBodeFlogger<T, N>::completeTake(kwxBodeProbe& probe)
{
    publishTake(probe);
    if (probe.line == kwxBodeReferenceLine)
        adaptLevel();
}

template <class T, int N>
void kwxBodeFlogger<T, N>::publishTake(kwxBodeProbe& probe)
{
    probe.recordingStore = 1 - probe.recordingStore;
    probe.attachViews();
    probe.position = -kPause;
    ++probe.takes;
}

// The largest swing above the mean among the recording takes of the probes after the first sets the next
// sweep's level: at once when it must fall, halfway when it may rise.
template <class T, int N>
void kwxBodeFlogger<T, N>::adaptLevel()
{
    double best = 0;
    for (std::size_t i = 1; i < m_probes.size(); ++i) {
        const kwxBodeProbe& probe = *m_probes[i];
        // Four lanes, so the sum is not one chain of dependent additions (the order moves the mean by a few
        // units in the last place at most): sample n goes to lane n mod 4, samples after the last full group
        // of four to lane 0, each lane in the order of n.
        double peak[4] = {0, 0, 0, 0}, sum[4] = {0, 0, 0, 0};
        const int full = m_iLength & ~3;
        auto add = [&](int lane, double v) {
            peak[lane] = v > peak[lane] ? v : peak[lane];
            sum[lane] += v;
        };
        auto accumulate = [&](const double* take, int begin, int end) {
            int n = begin;
            for (; n < end && n < full && (n & 3) != 0; ++n)
                add(n & 3, take[n]);
            for (; n + 4 <= end && n + 4 <= full; n += 4)
                for (int j = 0; j < 4; ++j)
                    add(j, take[n + j]);
            for (; n < end; ++n)
                add(n < full ? (n & 3) : 0, take[n]);
        };
        // The take as it stands: recorded below the position, the last complete take from it on.
        const int split = std::clamp(probe.position, 0, m_iLength);
        accumulate(probe.recording.data(), 0, split);
        accumulate(probe.published.data(), split, m_iLength);
        const double highest = std::max(std::max(peak[0], peak[1]), std::max(peak[2], peak[3]));
        const double deviation = highest - ((sum[0] + sum[1]) + (sum[2] + sum[3])) / m_iLength;
        if (deviation > best)
            best = deviation;
    }
    const double level = best != 0 ? kLevelTarget / best : kLevelFallback;
    if (m_amplitude > level)
        m_amplitude = T(level);
    else
        m_amplitude = T((level + m_amplitude) * kApproach);
    restartSweep();
}

template <class T, int N>
void kwxBodeFlogger<T, N>::restartSweep()
{
    m_phase = 0;
    m_increment = T(kTwoPi / 44100.0);
    m_multiplier = T(std::pow(kSweepEnd, 1.0 / m_iLength));
}

// ---- response ----

template <class T, int N>
kwxBodeResponse kwxBodeFlogger<T, N>::computeBode(int probe, int reference) const
{
    const int count = getProbeCount();
    kwxBodeResponse response;
    if (probe < 0 || probe >= count || reference < 0 || reference >= count || m_iLength < 4)
        return response;
    const int n = m_iLength, half = n / 2;
    // The takes are transformed where they lie; every value of the spectra and the curves is written before
    // it is read, so none is cleared first. A store lends its transform and spectra.
    std::unique_ptr<FFTReal<double>> ownFft;
    std::unique_ptr<double[]> ownSpectra[2];
    FFTReal<double>* fft = nullptr;
    double* spectrumA = nullptr;
    double* spectrumB = nullptr;
    if (m_pStore != nullptr && (m_pStore->fft != nullptr || (m_pStore->fft = std::make_unique<FFTReal<double>>(n)))
        && m_pStore->fft->get_length() == n && m_pStore->spectra[0].grow(n) && m_pStore->spectra[1].grow(n)) {
        fft = m_pStore->fft.get();
        spectrumA = m_pStore->spectra[0].data();
        spectrumB = m_pStore->spectra[1].data();
    } else {
        ownFft = std::make_unique<FFTReal<double>>(n);
        ownSpectra[0] = std::make_unique_for_overwrite<double[]>(static_cast<std::size_t>(n));
        ownSpectra[1] = std::make_unique_for_overwrite<double[]>(static_cast<std::size_t>(n));
        fft = ownFft.get();
        spectrumA = ownSpectra[0].get();
        spectrumB = ownSpectra[1].get();
    }
    fft->do_fft(spectrumA, m_probes[probe]->published.data());
    fft->do_fft(spectrumB, m_probes[reference]->published.data());

    response.magnitude = std::make_unique_for_overwrite<double[]>(static_cast<std::size_t>(half));
    response.phase = std::make_unique_for_overwrite<double[]>(static_cast<std::size_t>(half));
    double previous = 0;
    for (int k = 0; k < half; ++k) {
        // The packed layout holds the negated imaginary parts; bin 0 has none.
        const double ra = spectrumA[k], ia = k > 0 ? -spectrumA[half + k] : 0.0;
        const double rb = spectrumB[k], ib = k > 0 ? -spectrumB[half + k] : 0.0;
        double mb = std::sqrt(rb * rb + ib * ib) * kMagnitudeScale;
        if (mb == 0.0)
            mb = kZeroReference;
        const double ratio = std::sqrt(ra * ra + ia * ia) * kMagnitudeScale / mb;
        // A take that is not finite gives NaN, which the graph leaves out, rather than the silence value.
        response.magnitude[k] = ratio > 0 ? kDBPerNeper * std::log(ratio) : std::isnan(ratio) ? ratio : kSilentDB;
        // atan covers half a turn, so the difference is folded back in half turns against the previous bin.
        double d = halfTurnAngle(ra, ia) - halfTurnAngle(rb, ib);
        while (d - previous > kUnwrapThreshold)
            d -= kPi;
        while (d - previous < -kUnwrapThreshold)
            d += kPi;
        response.phase[k] = d;
        if (std::isfinite(d))
            previous = d;
    }
    return response;
}

template <class T, int N>
void kwxBodeFlogger<T, N>::showBode(wxWindow* parent, const std::string& title) const
{
    for (int i = 1; i < getProbeCount(); ++i) {
        kwxBodeResponse r = computeBode(i, 0);
        if (r.magnitude == nullptr)
            continue;
        const int half = m_iLength / 2;
        if (half > 1) {
            r.magnitude[0] = r.magnitude[1];
            r.phase[0] = r.phase[1];
        }
        showProbeCurves(parent, r.magnitude.get(), r.phase.get(), half, title);
    }
}

template class kwxBodeFlogger<double, 1>;
