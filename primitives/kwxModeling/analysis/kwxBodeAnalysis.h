// The computation behind the Bode presenter's "Update display!": probe 1 over the reference as level and
// unwrapped phase, the simulator run laid over it, the error modes and the filter responses. Headless; the
// presenter calls it on the GUI thread and hands the result to its graph.
#pragma once

#include "kwxBodeFilterCode.h"
#include "kwxcAlignedBuffer.h"

#include <cstdint>
#include <memory>
#include <vector>

template <typename T>
class FFTReal;

// The nine work curves, in the order the presenter keeps them.
enum kwxBodeCurve : int {
    BODE_CURVE_MAGNITUDE = 0,
    BODE_CURVE_PHASE,
    BODE_CURVE_PROBE2,
    BODE_CURVE_ERROR,
    BODE_CURVE_ZERO,
    BODE_CURVE_MEAN,
    BODE_CURVE_FILTER1,
    BODE_CURVE_FILTER2,
    BODE_CURVE_FILTER3,
    BODE_CURVE_COUNT
};

// What an update asks: the stored selections and mode, and the filters applied to probe 1.
struct kwxBodeUpdate {
    int reference = -1;
    int probe1 = -1;
    int probe2 = -1;
    bool smooth = false;
    int mode = 0; // 0 probe 1 with probe 2, 1 probe 1 minus probe 2, 2 probe 2 minus probe 1 with the filters
    bool integrate[kwxBodeFilterSlots] = {false, false, false};
};

// A probe as the analysis reads it: count samples.
struct kwxBodeSignal {
    const double* samples = nullptr;
    std::int32_t count = 0;
};

// A simulator run as the analysis reads it: count points in stored order.
struct kwxBodeRunPoints {
    const double* frequencies = nullptr; // Hz
    const double* levelsDb = nullptr;
    std::int32_t count = 0;
};

struct kwxBodeAnalysisInput {
    std::vector<kwxBodeSignal> probes;
    std::vector<kwxBodeRunPoints> runs;
    std::int32_t length = 0; // N: samples of every probe and the transform length
    float sampleRate = 44100.0f;
    kwxBodeUpdate update;
    int slot2Type = BODE_FILTER_NONE; // the type of filter 2: types 5 and 6 run its second-order section
};

// What an update does to one graph slot.
enum kwxBodeSlotAction : int { BODE_SLOT_KEEP = 0, BODE_SLOT_SHOW, BODE_SLOT_HIDE };

struct kwxBodeSlotPlan {
    kwxBodeSlotAction action = BODE_SLOT_KEEP;
    int curve = -1; // a kwxBodeCurve when shown
    std::uint8_t red = 0, green = 0, blue = 0;
    int scale = 0;
};

struct kwxBodeAxisRange {
    float minX = 0.0f, maxX = 1.0f, minY = 0.0f, maxY = 1.0f;
};

inline constexpr int kwxBodeGraphSlots = 6;
// The x window the graph draws (Hz).
inline constexpr float kwxBodeDrawMinHz = 10.0f;
inline constexpr float kwxBodeDrawMaxHz = 30000.0f;

struct kwxBodeAnalysisResult {
    int bins = 0; // N/2, the values of every curve
    kwxBodeAxisRange axes[2];
    kwxBodeSlotPlan slots[kwxBodeGraphSlots];
    double meanError = 0.0;
};

// atan(im / re), the quadrant not resolved: within [-pi/2, pi/2], +-pi/2 when re is 0.
float kwxBodePhaseAngle(float im, float re);
// The phase of A over B brought within 0.65 x pi of previous by steps of pi (the span of kwxBodePhaseAngle).
float kwxBodePhaseDifference(float imA, float reA, float imB, float reB, float previous);
// The running mean of the level: bin k averages bins k - w .. k + w - 1 (w = k / 5 + 5) that exist.
void kwxBodeSmooth(const double* in, double* out, int bins);

// The work buffers of updates, kept by their caller (the presenter) from one update to the next: once they fit
// N, an update allocates nothing and touches no fresh page. The impulse's spectrum, which depends on N alone, is
// kept with them. GUI thread, like the updates.
class kwxBodeAnalysisScratch {
public:
    kwxBodeAnalysisScratch();
    ~kwxBodeAnalysisScratch();
    kwxBodeAnalysisScratch(const kwxBodeAnalysisScratch&) = delete;
    kwxBodeAnalysisScratch& operator=(const kwxBodeAnalysisScratch&) = delete;

    // Buffers for transforms of n points; false (and nothing kept) without memory.
    bool fit(std::int32_t n);
    // Per bin, the level in dB that a unit modulus reads over the impulse's scaled modulus (|X(k)| x 10000,
    // 0.0001 where 0): 8.656 ln(10000 / that modulus). Made on first use for this N.
    const double* impulseOffsetDb();

    std::int32_t length = 0;
    std::unique_ptr<FFTReal<double>> fft;
    kwxAlignedBuffer signal, spectrumA, spectrumB, spectrumY;
    kwxAlignedBuffer smoothed;                             // per bin
    kwxcAlignedBuffer<float> angleDifference; // per bin, in the 32-bit steps' precision
    std::vector<double> sums;
    std::vector<int> specials;

private:
    kwxAlignedBuffer m_impulseOffsetDb;
    bool m_bImpulseKnown = false;
};

// One update. On a request it cannot serve (no probes, a selection outside the list, N not a power of two from
// 4, a selected probe of another length) it logs one line, leaves the curves alone and answers false. Else it
// gives the nine curves bins values each (a curve the update does not fill reads 0), runs the filters (their
// memories cleared by the caller) and fills result; true. The curves keep their memory when they already hold
// bins values; the scratch is the caller's, kept between updates.
bool kwxRunBodeAnalysis(const kwxBodeAnalysisInput& input, kwxBodeFilter (&filters)[kwxBodeFilterSlots],
                        kwxAlignedBuffer (&curves)[BODE_CURVE_COUNT], kwxBodeAnalysisResult& result,
                        kwxBodeAnalysisScratch& scratch);
// The same with a scratch of its own, released when it returns.
bool kwxRunBodeAnalysis(const kwxBodeAnalysisInput& input, kwxBodeFilter (&filters)[kwxBodeFilterSlots],
                        kwxAlignedBuffer (&curves)[BODE_CURVE_COUNT], kwxBodeAnalysisResult& result);
