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
