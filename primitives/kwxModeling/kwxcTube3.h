// One tube gain stage: plate-current tables at full and sagged supply inside its grid, cathode, coupling and
// character filters. Owners design it on their set-up thread and run the per-sample routines on the audio thread.
#pragma once

#include "kwxcAutoLut.h"
#include "kwxcGenfilter.h"
#include "kwxcLutTransferFunction.h"
#include "kwxcTubeParameters.h"
#include "kwxcTubePlateModel.h"

#include <concepts>
#include <memory>

class kwxcTubeSpare;

// The interface through which modules and the tube editor reach a stage of either precision. Results are
// double for both precisions (a single-precision value widens exactly).
class Vo_kwxcTube {
public:
    // Designs the stage from the record at the sample rate. May repair the record's bias-shift frequency.
    virtual void setParameters(float sampleRate, TubeParameters* record) = 0;
    // Fills a record with a tube type's defaults; the stage itself is not touched.
    virtual void loadDefaults(int tubeType, TubeParameters* record) = 0;
    // Results of the last design: Miller corner (Hz), cathode bypass corner (Hz, -1 without a cathode
    // capacitor) and the unbypassed stage's low-frequency loss (dB, 0 without a cathode capacitor).
    virtual double getMillerFrequency() = 0;
    virtual double getBypassFrequency() = 0;
    virtual double getBypassGainDB() = 0;

    // A design away from the running stage (the tube editor's Apply), so the engine lock is held for copies
    // only: under the lock copyToSpare, outside it the spare's setParameters, under the lock takeFromSpare.
    // While the engine's processing stays suspended in between, the result equals setParameters here.
    // A spare of this stage's precision, not yet a copy; the caller owns it. Null: no spare design here.
    virtual std::unique_ptr<kwxcTubeSpare> createSpare() { return nullptr; }
    // This stage's whole state into the spare, or the spare's into this stage. Copies only, once the spare
    // has its tables; false (nothing usable) when the spare is of another precision or memory is short.
    virtual bool copyToSpare(kwxcTubeSpare&) { return false; }
    virtual bool takeFromSpare(kwxcTubeSpare&) { return false; }

protected:
    ~Vo_kwxcTube() = default;
};

// A stage owned by a caller for designs outside the engine lock; the caller's thread only.
class kwxcTubeSpare {
public:
    virtual ~kwxcTubeSpare() = default;
    // The spare as a stage: its setParameters designs, its readouts answer for that design.
    virtual Vo_kwxcTube& stage() = 0;
};

// Names of the stage's filters, for editors and tests that look at one of them.
enum kwxcTubeFilterId {
    TUBE_FILTER_OUTPUT,
    TUBE_FILTER_INPUT_CHARACTER,
    TUBE_FILTER_PULL_CHARACTER,
    TUBE_FILTER_CATHODE_SHELF,
    TUBE_FILTER_OUTPUT_CHARACTER,
    TUBE_FILTER_CATHODE_LOWPASS,
    TUBE_FILTER_CATHODE_LOWPASS_2X,
    TUBE_FILTER_MILLER_LOWPASS,
    TUBE_FILTER_CATHODE_HIGHPASS,
    TUBE_FILTER_CATHODE_HIGHPASS_2X,
    TUBE_FILTER_OUTPUT_LOWPASS,
    TUBE_FILTER_FEEDBACK_LOWPASS,
    TUBE_FILTER_FEEDBACK_LOWPASS_2X,
    TUBE_FILTER_UPSAMPLE_LOWPASS,
    TUBE_FILTER_DOWNSAMPLE_LOWPASS,
    TUBE_FILTER_COUNT
};

template <class T, int N>
class kwxcTube3 : public kwxcLutTransferFunction<T, N>, public Vo_kwxcTube {
public:
    using Filter = kwxcGenfilter<T, N>;
    using Lut = kwxcAutoLut<4096, 2, T, N>;
    static constexpr int kTableSize = 4096;

    kwxcTube3();
    virtual ~kwxcTube3();
    kwxcTube3(const kwxcTube3&) = delete;
    kwxcTube3& operator=(const kwxcTube3&) = delete;

    // Plate current in amperes at grid voltage x and the plate voltage of the table being built.
    T transfer(T x) override;

    // Vo_kwxcTube
    void setParameters(float sampleRate, TubeParameters* record) override;
    void loadDefaults(int tubeType, TubeParameters* record) override;
    double getMillerFrequency() override;
    double getBypassFrequency() override;
    double getBypassGainDB() override;
    std::unique_ptr<kwxcTubeSpare> createSpare() override;
    bool copyToSpare(kwxcTubeSpare& spare) override;
    bool takeFromSpare(kwxcTubeSpare& spare) override;
    // The whole state of another stage of this precision: tables, filters with their histories, settings,
    // derived values and run state. False (tables silent, logged) when memory is short.
    bool copyStateFrom(const kwxcTube3& other);

    // Designs the two character filters for a preset at the base rate and copies the input one into its
    // twin; a value outside 0..15 keeps the previous preset.
    void setCharacter(T sampleRate, int character);

    // Per-sample routines; each returns the inverted stage signal. supplyWeight 1 reads the full-supply
    // table, 0 the sagged one. channel is 0 or 1.
    T processSample(T x, T supplyWeight, int channel);
    T processSampleOversampled(T x, T supplyWeight, int channel);
    double processFlushed(double x, double supplyWeight, int channel)
        requires std::same_as<T, double>;
    T processPushPull(T x, T secondInput, T supplyWeight, int channel);
    // Block forms of the three routines: n samples of one channel at one supply weight, from in to out (the
    // same buffer allowed), each output what the per-sample routine gives for that sample, bit for bit.
    // Owners that run a stage over a block call these: the push-pull form runs in passes (a little faster than
    // sample by sample), the other two run the per-sample routines' steps with the state held in locals.
    void processBlock(const T* in, T* out, int n, T supplyWeight, int channel);
    void processBlockOversampled(const T* in, T* out, int n, T supplyWeight, int channel);
    void processPushPullBlock(const T* in, const T* secondIn, T* out, int n, T supplyWeight, int channel);
    // The analysis dialogs' pass over a private stage (GUI thread, one measurement at a time): count samples
    // through channel 0 in place, by the record's configuration, at supply weight 1: a plate follower as
    // processSample, a push-pull pair as processPushPull(x, -x), a single-ended stage as the one-tube branch
    // followed by the stage's test high pass; any other configuration leaves the samples. With samples null it settles: the
    // test high pass is designed for the stage's rate (30 Hz, Q 0.5), then count zeros run through and are
    // dropped. count <= 0 processes nothing. Nothing is reset: each call goes on from where the last one left.
    void processTestBlock(float* samples, int count)
        requires std::same_as<T, float>;
    const Filter& getTestHighPass() const { return m_testHighPass; }
    // The phase inverter of a linked pair, run on the positive-input stage: the partner takes b - a.
    void processLongTailedPair(T a, T b, T* positiveOut, T* negativeOut, T supplyWeight, int channel);
    // 1 with the unity-gain switch on, else stage gain times output gain. For level compensation.
    T getStageGain() const;
    // Links a designed partner and gives both stages the pair's cathode shelf; lowPassFrequency is kept for
    // callers and has no effect.
    void setupLongTailedPair(kwxcTube3* partner, T lowPassFrequency);

    // What editors and analysis pages read after a design.
    bool hasTriodeType() const { return isTriodeType(m_parameters.tubeType); }
    const TubeParameters& getParameters() const { return m_parameters; }
    const Lut& getLut() const { return m_lut; }
    // Writable tables, for analysis pages that reshape a curve between designs; the next design then samples
    // the plate law again, whatever its record.
    Lut& getLut();
    const Filter& getFilter(kwxcTubeFilterId id) const;
    T getGridMin() const { return m_fGridMin; }
    T getGridMax() const { return m_fGridMax; }
    T getGridBias(int table, int channel) const { return m_fGridBias[table][channel]; }
    T getFirstPlateCurrent() const { return m_fFirstPlateCurrent; }
    T getFirstTableScale() const { return m_fFirstTableScale; }
    T getSmallSignalGain() const { return m_fStageGain; }
    T getInverseStageGain() const { return m_fInverseStageGain; }
    T getOutputGain() const { return m_fOutputGain; }
    T getPentodeGain() const { return m_fPentodeGain; }
    T getTableSlope() const { return m_fTableSlope; }
    T getClipGridVoltage(int table) const { return m_fClipGridVoltage[table]; }
    T getGridCurrentFactor() const { return m_fGridCurrentFactor; }
    T getLinearSlope(int table) const { return m_fLinearSlope[table]; }
    T getLinearOffset(int table) const { return m_fLinearOffset[table]; }
    T getCathodeVoltage(int channel) const { return m_fCathodeVoltage[channel]; }
    T getDcReference() const { return m_fDcReference; }
    bool isDcReferenceSet() const { return m_bDcReferenceSet; }
    T getFeedbackScale() const { return m_fFeedbackScale; }
    T getSampleRate() const { return m_fSampleRate; }
    bool isBypassed() const { return m_bIsBypassed; }
    int getConfiguration() const { return m_iConfiguration; }
    int getCurrentTable() const { return m_iCurrentTable; }
    kwxcTube3* getLongTailedPartner() const { return m_pLongTailedPartner; }
    const kwxcTubePlateModel<T, N>& getPlateModel() const { return m_plateModel; }

private:
    struct PassResult {
        T current;   // crossfaded table output
        T biasShift; // low-passed deviation from the straight-line model
    };
    struct Design;          // working values of one setParameters
    struct PassRun;         // what the table passes read, and one channel's cathode voltage, held for a block
    struct PlateRun;        // what the base-rate routine reads and writes of one channel, held for a block
    struct OversampledRun;  // the same for the oversampled routine, with its rate filters
    struct KeptPlateDesign; // the inputs and results of the last plate-table design, beside its tables

    // design steps, in order
    TubeParameters cleanRecord(const TubeParameters& record, T& sampleRate) const;
    void computeSmallSignalValues(Design& d);
    bool reuseKeptPlateDesign(const Design& d);
    void designPlateTables(Design& d);
    void keepPlateDesign(const Design& d);
    void findGridCutoff();
    void buildPlateTable(Design& d, int t);
    void chooseBiasAndScale(Design& d, int t);
    void normalizeTriodeTable(Design& d, int t);
    void softLimitTable(Design& d, int t);
    void centrePushPullTable(int t);
    void fitSteepestLine(int t);
    void makeIdentityTable(int t);
    void clearNonFiniteHistories();
    void designOutputFilter(Design& d);
    void designGridAndCathodeFilters(Design& d);
    void designRateFilters(Design& d);
    void applyCharacterAndHeadroom(Design& d);
    void neutraliseDisabledStage();
    void settleBiasShiftLoop();
    bool isDesignFinite() const;

    // per-sample steps
    T gridSignal(T x, int c);
    T boundCathode(T v) const;
    // The base-rate and oversampled routines, per sample and over n samples of one channel, the block forms with
    // the state in locals, term for term the per-sample steps. kFullSupply: w is exactly 1, so the sagged
    // table's share is an exact zero and is not read.
    template <bool kFullSupply>
    PassResult singleTubePass(T v, T w, int c, Filter& feedbackFilter);
    template <bool kFullSupply>
    T sampleBaseRate(T x, T w, int c);
    template <bool kFullSupply>
    T sampleOversampled(T x, T w, int c);
    template <bool kFullSupply>
    void runBaseRate(const T* in, T* out, int n, T w, int c);
    template <bool kFullSupply>
    void runOversampled(const T* in, T* out, int n, T w, int c);
    T pushPullHalfPeriod(T push, T pull, T w, int c) const;
    void runSingleTubeBlock(const T* in, T* out, int n, T w, int c);
    // The same with each output passed through post (a step of its own) in the same loop.
    template <class Post>
    void runSingleTubeBlock(const T* in, T* out, int n, T w, int c, Post&& post);
    template <class HalfPeriod>
    void runPushPullBlock(const T* in, const T* secondIn, T* out, int n, int c, HalfPeriod halfPeriod);
    static constexpr int kBlockChunk = 64; // samples per pass of the push-pull block form
    static constexpr int kTestChunk = 256; // samples per block of the test pass
    void upsamplePushPull(const T* in, const T* secondIn, T (*push)[kBlockChunk], T (*pull)[kBlockChunk], int m,
                          int c);
    void decimatePushPull(const T (*halves)[kBlockChunk], T* out, int m, int c);
    void runTestChunk(T* x, int m);

    // tables
    Lut m_lut;
    kwxcTubePlateModel<T, N> m_plateModel; // law and operating point of the table being built
    std::unique_ptr<KeptPlateDesign> m_pKeptPlateDesign; // null until a design has built both tables
    // settings
    TubeParameters m_parameters; // copy of the record last given to setParameters
    int m_iCurrentTable = 0;     // table being designed; 2 after a design
    T m_fGridBias[2][2] = {};    // [table][channel]
    // filters, each with two channels of history
    Filter m_outputFilter;          // coupling high pass, or 15 kHz low pass when single ended
    Filter m_inputCharacterFilter;  // character at the input
    Filter m_pullCharacterFilter;   // its twin on the second push-pull input
    Filter m_cathodeShelf;          // cathode bypass boost
    Filter m_outputCharacterFilter; // character at the output
    Filter m_cathodeLowPass;
    Filter m_cathodeLowPass2x;
    Filter m_millerLowPass;
    Filter m_cathodeHighPass;
    Filter m_cathodeHighPass2x;
    Filter m_outputLowPass; // random corner 15.5 .. 17.5 kHz; designed, not in the signal path
    Filter m_feedbackLowPass;
    Filter m_feedbackLowPass2x;
    T m_fFeedbackScale = 0;
    // run state
    T m_fPreviousInput[2] = {};
    T m_fPreviousPushInput[2] = {};
    T m_fPreviousPullInput[2] = {};
    Filter m_upsampleLowPass;
    Filter m_downsampleLowPass;
    // The single-ended test pass's DC blocker. Each stage holds its own, so a measurement never inherits the
    // settling of another stage; until the first settling call it keeps this first design.
    Filter m_testHighPass{GENFILTER_PEAKING, T(44100)};
    bool m_bDcReferenceSet = false;
    T m_fDcReference = 0; // shared by both channels
    T m_fCathodeVoltage[2] = {};
    // derived values
    int m_iConfiguration = 0;
    bool m_bIsSingleEnded = false;
    bool m_bIsPushPull = false;
    T m_fGridMin = 1;
    T m_fGridMax = 0;
    bool m_bIsBypassed = false;
    T m_fSampleRate = 0;
    T m_fClipGridVoltage[2] = {};
    T m_fGridCurrentFactor = 0;
    kwxcTube3* m_pLongTailedPartner = nullptr;
    T m_fPentodeGain = 1;
    T m_fOutputGain = 1;
    bool m_bIsTriode = true;
    bool m_bIsPentode = false;
    T m_fFirstPlateCurrent = 0;
    T m_fFirstTableScale = 0;
    T m_fLinearSlope[2] = {};
    T m_fLinearOffset[2] = {};
    T m_fStageGain = 1;
    T m_fInverseStageGain = 1;
    T m_fTableSlope = 0;
    T m_fInverseTableSlope = 0;
    T m_fBypassGainDB = 0;
    T m_fBypassFrequency = 0;
    T m_fMillerFrequency = 0;
    bool m_bFallbackDesign = false; // designing the type's defaults after a record gave no finite design
};
