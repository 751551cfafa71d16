// Measurements of the generated impulses, computed here from the samples (FFTW, direct sums): band levels
// over a 65536-point spectrum, spans above a level, octave-band decay times, channel correlation.
// Tests only.
#pragma once

#include "kwxmmFileHandling/kwxmmFileHandling.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <string>
#include <vector>

namespace kwxImpulseMeasure {

constexpr double kRate = 44100.0;
constexpr int kSpectrumSize = 65536;

struct Wave {
    int rate = 0;
    int channels = 0;
    int encoding = 0;
    std::vector<std::vector<double>> channel; // de-interleaved
    std::vector<float> interleaved;
};

inline Wave readWave(const std::string& path)
{
    Wave wave;
    kwxmmFileHandling file(path, KWX_MM_RIFF, false);
    if (!file.isOpen())
        return wave;
    wave.rate = file.getSampleRate();
    wave.channels = file.getChannels();
    wave.encoding = file.getEncodingInteger();
    int frames = 0;
    float* samples = file.readSamplesAsFloat(2000000, &frames, KWX_CHUNK_DATA);
    if (samples == nullptr || wave.channels < 1)
        return wave;
    wave.interleaved.assign(samples, samples + std::size_t(frames) * wave.channels);
    delete[] samples;
    wave.channel.assign(std::size_t(wave.channels), std::vector<double>(std::size_t(frames)));
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < wave.channels; ++c)
            wave.channel[std::size_t(c)][std::size_t(i)] = wave.interleaved[std::size_t(i) * wave.channels + c];
    return wave;
}

// Power spectrum of x zero-padded (or cut) to n points.
inline std::vector<double> powerSpectrum(const std::vector<double>& x, int n = kSpectrumSize)
{
    std::vector<double> in(std::size_t(n), 0.0);
    std::copy_n(x.begin(), std::min<std::size_t>(x.size(), std::size_t(n)), in.begin());
    std::vector<std::complex<double>> out(std::size_t(n / 2 + 1));
    fftw_plan plan = fftw_plan_dft_r2c_1d(n, in.data(), reinterpret_cast<fftw_complex*>(out.data()), FFTW_ESTIMATE);
    fftw_execute(plan);
    fftw_destroy_plan(plan);
    std::vector<double> power(out.size());
    for (std::size_t k = 0; k < out.size(); ++k)
        power[k] = std::norm(out[k]);
    return power;
}

// Mean power between two frequencies, in dB.
inline double bandLevel(const std::vector<double>& power, double low, double high, int n = kSpectrumSize)
{
    const double bin = kRate / n;
    const int first = std::max(1, int(std::ceil(low / bin)));
    const int last = std::min(int(power.size()) - 1, int(std::floor(high / bin)));
    double sum = 0.0;
    for (int k = first; k <= last; ++k)
        sum += power[std::size_t(k)];
    return 10.0 * std::log10(sum / std::max(1, last - first + 1) + 1e-300);
}

// L(f): the mean over the sixth of an octave centred on f.
inline double L(const std::vector<double>& power, double f)
{
    return bandLevel(power, f * std::pow(2.0, -1.0 / 12.0), f * std::pow(2.0, 1.0 / 12.0));
}

// Frames from the first to the last sample above threshold (0 when none is).
inline int spanAbove(const std::vector<double>& x, double threshold)
{
    int first = -1, last = -1;
    for (int i = 0; i < int(x.size()); ++i)
        if (std::fabs(x[std::size_t(i)]) > threshold) {
            if (first < 0)
                first = i;
            last = i;
        }
    return first < 0 ? 0 : last - first + 1;
}

// x kept between two frequencies (every other bin zeroed), back in time.
inline std::vector<double> bandPass(const std::vector<double>& x, double low, double high)
{
    int n = 1;
    while (n < int(x.size()))
        n *= 2;
    std::vector<double> in(std::size_t(n), 0.0);
    std::copy(x.begin(), x.end(), in.begin());
    std::vector<std::complex<double>> spectrum(std::size_t(n / 2 + 1));
    fftw_plan forward = fftw_plan_dft_r2c_1d(n, in.data(), reinterpret_cast<fftw_complex*>(spectrum.data()),
                                             FFTW_ESTIMATE);
    fftw_execute(forward);
    fftw_destroy_plan(forward);
    for (std::size_t k = 0; k < spectrum.size(); ++k) {
        const double f = double(k) * kRate / n;
        if (f < low || f > high)
            spectrum[k] = 0.0;
    }
    fftw_plan inverse = fftw_plan_dft_c2r_1d(n, reinterpret_cast<fftw_complex*>(spectrum.data()), in.data(),
                                             FFTW_ESTIMATE);
    fftw_execute(inverse);
    fftw_destroy_plan(inverse);
    in.resize(x.size());
    for (double& v : in)
        v /= n;
    return in;
}

// RT60 of the octave band around centre: Schroeder's backward integral, a least-squares line through the
// part between -5 and -25 dB, three times the time of its 20 dB fall.
inline double rt60(const std::vector<double>& x, double centre)
{
    const std::vector<double> band = bandPass(x, centre / std::sqrt(2.0), centre * std::sqrt(2.0));
    std::vector<double> decay(band.size());
    double sum = 0.0;
    for (std::size_t i = band.size(); i-- > 0;) {
        sum += band[i] * band[i];
        decay[i] = sum;
    }
    const double total = decay[0];
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    int count = 0;
    for (std::size_t i = 0; i < decay.size(); ++i) {
        const double db = 10.0 * std::log10(decay[i] / total + 1e-300);
        if (db > -5.0 || db < -25.0)
            continue;
        const double t = double(i) / kRate;
        sx += t;
        sy += db;
        sxx += t * t;
        sxy += t * db;
        ++count;
    }
    if (count < 2)
        return 0.0;
    const double slope = (count * sxy - sx * sy) / (count * sxx - sx * sx); // dB per second
    return 3.0 * (-20.0 / slope);
}

inline double energyDB(const std::vector<double>& x)
{
    double sum = 0.0;
    for (double v : x)
        sum += v * v;
    return 10.0 * std::log10(sum + 1e-300);
}

// Energy of the octave band around centre, in dB.
inline double octaveEnergyDB(const std::vector<double>& x, double centre)
{
    return energyDB(bandPass(x, centre / std::sqrt(2.0), centre * std::sqrt(2.0)));
}

// Largest |normalised cross-correlation| of a and b from frame `from` on, lags within +-maxLag.
inline double maxCrossCorrelation(const std::vector<double>& a, const std::vector<double>& b, int from, int maxLag)
{
    const int n = int(std::min(a.size(), b.size()));
    double ea = 0, eb = 0;
    for (int i = from; i < n; ++i) {
        ea += a[std::size_t(i)] * a[std::size_t(i)];
        eb += b[std::size_t(i)] * b[std::size_t(i)];
    }
    // Through the spectrum: the product of one spectrum with the other's conjugate.
    int size = 1;
    while (size < 2 * (n - from))
        size *= 2;
    std::vector<double> xa(std::size_t(size), 0.0), xb(std::size_t(size), 0.0);
    for (int i = from; i < n; ++i) {
        xa[std::size_t(i - from)] = a[std::size_t(i)];
        xb[std::size_t(i - from)] = b[std::size_t(i)];
    }
    std::vector<std::complex<double>> fa(std::size_t(size / 2 + 1)), fb(std::size_t(size / 2 + 1));
    fftw_plan pa = fftw_plan_dft_r2c_1d(size, xa.data(), reinterpret_cast<fftw_complex*>(fa.data()), FFTW_ESTIMATE);
    fftw_execute(pa);
    fftw_destroy_plan(pa);
    fftw_plan pb = fftw_plan_dft_r2c_1d(size, xb.data(), reinterpret_cast<fftw_complex*>(fb.data()), FFTW_ESTIMATE);
    fftw_execute(pb);
    fftw_destroy_plan(pb);
    for (std::size_t k = 0; k < fa.size(); ++k)
        fa[k] *= std::conj(fb[k]);
    std::vector<double> correlation(static_cast<std::size_t>(size), 0.0);
    fftw_plan pc = fftw_plan_dft_c2r_1d(size, reinterpret_cast<fftw_complex*>(fa.data()), correlation.data(),
                                        FFTW_ESTIMATE);
    fftw_execute(pc);
    fftw_destroy_plan(pc);
    double best = 0.0;
    for (int lag = -maxLag; lag <= maxLag; ++lag) {
        const double c = correlation[std::size_t((lag + size) % size)] / size;
        best = std::max(best, std::fabs(c) / std::sqrt(ea * eb));
    }
    return best;
}

} // namespace kwxImpulseMeasure
