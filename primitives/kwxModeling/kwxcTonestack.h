// A passive tone-control network as at most eight RC sections, each a pair of first-order filters, summed
// in parallel or cascaded as band splits. Modules design it in prepare and control handlers; processSample
// runs on the audio thread.
#pragma once

#include "kwxModeling/kwxcGenfilter.h"
#include "kwxModeling/kwxcTonestackDesign.h"
#include "kwxModeling/kwxcTonestackParameters.h"

#include <cstdint>

// The two filters of one section; only their first-order sections run.
template <typename T, int N>
struct TonestackFilterPair {
    kwxcGenfilter<T, N> highPass{1, T(44100)};
    kwxcGenfilter<T, N> lowPass{1, T(44100)};
    bool highPassActive = false;
    bool lowPassActive = false;
};

template <typename T, int N>
struct kwxcTonestackRun;

template <typename T, int N>
class kwxcTonestack {
public:
    kwxcTonestack();
    virtual ~kwxcTonestack() = default;

    // Stores the rate, copies the record and designs. An id that names no model is logged here.
    void setup(T sampleRate, const TonestackParameters* record);
    // Rebuilds the sections from the working copy of the record and the load resistance. An id that names
    // no model is designed as "No tonestack". Writes no log row (control handlers may run on the audio thread).
    void design();
    // Configures the pairs from a layout built elsewhere (hand-built or fitted sections): the layout's
    // make-up gain is applied to every section gain. design() ends here too.
    void designLayout(const TonestackLayout<T>& layout);
    // Turns one analog section into its filter pair.
    static void setupSection(TonestackFilterPair<T, N>& pair, T sampleRate, const TonestackSection* section);

    T processSample(T x, int channel);

    // The working copy: owners write new control positions here, then call design.
    TonestackParameters& parameters() { return m_parameters; }
    const TonestackParameters& parameters() const { return m_parameters; }
    // External load in ohms (0 or less: the model's own); read by model 19 only.
    void setLoadResistance(T ohms) { m_fLoadResistance = ohms; }
    T loadResistance() const { return m_fLoadResistance; }

    int sectionCount() const { return m_layout.sectionCount; }
    const TonestackSection& section(int i) const { return m_layout.sections[i]; }
    T bandWeight(int i) const { return m_layout.bandWeights[i]; }
    bool parallelMode() const { return m_layout.parallelMode; }
    const TonestackFilterPair<T, N>& pair(int i) const { return m_pairs[i]; }

private:
    friend struct kwxcTonestackRun<T, N>;

    T processParallel(T x, int channel);
    T processBandSplit(T x, int channel);
    static T runPair(TonestackFilterPair<T, N>& pair, T x, int channel);

    // settings
    TonestackParameters m_parameters;
    T m_fSampleRate = T(44100);
    T m_fLoadResistance = 0;
    // derived values: sections, weights and mode of the last design; the pairs' coefficients
    TonestackLayout<T> m_layout;
    // run state lives in the pairs' filters (kept across designs)
    TonestackFilterPair<T, N> m_pairs[TONESTACK_MAX_SECTIONS];
};

// The tonestack's per-sample step with one channel's section memories held in locals, for an owner's run over a
// block in a loop of its own (see kwxcGenfilterRun.h): the same terms in the same order as processSample, bit
// for bit its result. Made, stepped and stored back on the audio thread by the owner.
template <typename T, int N>
struct kwxcTonestackRun {
    kwxcTonestackRun(const kwxcTonestack<T, N>& stack, int c)
        : count(stack.m_layout.sectionCount), parallel(stack.m_layout.parallelMode),
          restWeight(stack.m_layout.bandWeights[TONESTACK_REST_WEIGHT])
    {
        for (int i = 0; i < count; ++i) {
            const TonestackFilterPair<T, N>& pair = stack.m_pairs[i];
            load(2 * i, pair.lowPass, pair.lowPassActive, c);
            load(2 * i + 1, pair.highPass, pair.highPassActive, c);
            weight[i] = stack.m_layout.bandWeights[i];
        }
    }

    T step(T x)
    {
        T sum = 0;
        if (parallel) {
            for (int i = 0; i < count; ++i)
                sum += pair(i, x);
            return sum;
        }
        T rest = x;
        for (int i = 0; i < count; ++i) {
            const T band = pair(i, rest);
            sum += weight[i] * band;
            rest -= band;
        }
        return sum + restWeight * rest;
    }

    void store(kwxcTonestack<T, N>& stack, int c) const
    {
        for (int i = 0; i < count; ++i) {
            save(2 * i, stack.m_pairs[i].lowPass, c);
            save(2 * i + 1, stack.m_pairs[i].highPass, c);
        }
    }

private:
    void load(int k, const kwxcGenfilter<T, N>& f, bool isActive, int c)
    {
        active[k] = isActive;
        b0[k] = f.m_foB0;
        b1[k] = f.m_foB1;
        pole[k] = f.m_foPole;
        x1[k] = f.m_x1[c];
        y1[k] = f.m_y1[c];
    }
    void save(int k, kwxcGenfilter<T, N>& f, int c) const
    {
        f.m_x1[c] = x1[k];
        f.m_y1[c] = y1[k];
    }
    // kwxcGenfilter::processFirstOrder of filter k.
    T firstOrder(int k, T x)
    {
        const T y = kwxFlushDenormal(b0[k] * x + (b1[k] * x1[k] + pole[k] * y1[k]));
        y1[k] = y;
        x1[k] = x;
        return y;
    }
    // The low pass, then the high pass, each where it is active.
    T pair(int i, T x)
    {
        T y = x;
        if (active[2 * i])
            y = firstOrder(2 * i, y);
        if (active[2 * i + 1])
            y = firstOrder(2 * i + 1, y);
        return y;
    }

    const int count;
    const bool parallel;
    const T restWeight;
    T weight[TONESTACK_MAX_SECTIONS];
    bool active[2 * TONESTACK_MAX_SECTIONS];
    T b0[2 * TONESTACK_MAX_SECTIONS], b1[2 * TONESTACK_MAX_SECTIONS], pole[2 * TONESTACK_MAX_SECTIONS];
    T x1[2 * TONESTACK_MAX_SECTIONS], y1[2 * TONESTACK_MAX_SECTIONS];
};
