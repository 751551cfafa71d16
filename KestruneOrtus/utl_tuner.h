// The tuner of the rack: passes the audio through untouched (or silenced) and, while its panel exists, measures
// the pitch of channel 0 against a 96-note table. Created by the catalogue; OnProcess on the audio thread.
#pragma once

#include "fft/FFTReal.h"
#include "kwxModeling/kwxcGenfilter.h"
#include "kwxModuleCatalogue.h"
#include "kwxStoredPreset.h"
#include "kwxcModuleCore.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// Stock parameter ids. 19 and 20 have stock-table entries; the others pass only between module and panel.
enum UtlTunerStockId : int {
    UTL_TUNER_SILENCE = 19,      // "Enable or disable feature 1": the silence switch
    UTL_TUNER_NOISE = 20,        // "Enable or disable feature 2": the panel's noise button, acknowledged only
    UTL_TUNER_CENTS = 175,       // float, read only
    UTL_TUNER_NOTE_INDEX = 176,  // int, read only; -1 = no note
    UTL_TUNER_REFERENCE_A = 177, // float, Hz
    UTL_TUNER_CLARITY = 204,     // float, read only
    UTL_TUNER_NAME_INDEX = 251,  // int, write only: the entry whose name the next text query returns
    UTL_TUNER_NOTE_NAME = 252,   // text, read only; consumes the index set through 251
};

// The preset block: 44 bytes, little-endian, the same in both precisions. Offsets: 0 referenceA (double, Hz),
// 8 silence (int32, 2006 = on), 12 reserved[32]. The struct itself is padded to 48 bytes: it is always
// serialised field by field.
struct UtlTunerParameters {
    double referenceA = 440.0;
    std::int32_t silence = 0;
    std::uint8_t reserved[32] = {}; // kept and stored as loaded

    static constexpr std::size_t STORED_SIZE = 44;
};

bool writeUtlTunerParameters(const UtlTunerParameters& record, std::uint8_t* pBytes, std::size_t size);
bool readUtlTunerParameters(const std::uint8_t* pBytes, std::size_t size, UtlTunerParameters* pRecord);

// The module's preset block is the record alone.
using UtlTunerPreset = kwxStoredRecordPreset<UtlTunerParameters, writeUtlTunerParameters, readUtlTunerParameters>;

// One note of the table: its frequency and its name, a NUL-terminated text such as "A# 2".
struct NoteEntry {
    double frequencyHz = 0.0;
    char name[8] = {};
};

constexpr int UTL_TUNER_NOTE_COUNT = 96;

// The 96 notes from referenceA / 16 upwards in semitones, A first; octave numbers change at A.
void buildTunerNoteTable(double referenceA, NoteEntry* pTable);
// The nearest note to frequency s (a tie goes to the lower one); -1 when no entry lies at or above s, or when
// that entry is not a usable frequency.
int findNearestNote(const NoteEntry* pTable, double s);
// The deviation of s from f in cents, positive when s is sharp.
double centsBetween(double s, double f);

template <class T, int N>
class utl_tuner : public kwxcModuleCore<T, N> {
public:
    // Samples per block analysis, and the buffers' capacity (a little more than they use).
    static constexpr int kBlockSize = 16384;
    static constexpr int kBufferCapacity = 16484;

    explicit utl_tuner(Vo_miscNativeAccess* pEngine);
    ~utl_tuner() override;

    const char* getModuleName() override { return "utl_tuner"; }
    int getCategory() override { return KWX_CATEGORY_TOOLS; }
    int getDefaultChannelMode() override { return KWX_CHANNEL_MODE_MONO; }
    void OnPrepare() override;
    // The module's face in the rack; without it the module measures nothing.
    kwxModulePanel* createGUI(wxWindow* pParent, const wxPoint& position) override;
    void OnProcess(kwxcAlignedBuffer<T>* pChannels, int iFrames, int iChannels) override;
    int OnSetPreset(const void* pBlock, int iSize) override
    {
        return UtlTunerPreset::set(m_params, pBlock, iSize, [this] { loadDefaults(); });
    }
    int getPresetPayloadSize() override { return UtlTunerPreset::kPayloadSize; }
    bool acceptsPresetSize(int iPayloadSize) override;
    unsigned char* OnGetPreset() override { return UtlTunerPreset::copy(m_params); }
    int OnSetStockParameter(int id, float fValue, int iValue, bool bValue) override;
    int OnGetStockParameter(int id, float& fValue, int& iValue, bool& bValue) override;
    int OnGetStockParameterString(int id, wxString& out) override;

    // What tests and the benchmark read.
    const UtlTunerParameters& parameters() const { return m_params; }
    const NoteEntry* noteTable() const { return m_noteTable; }
    bool isSilencing() const { return m_bSilence; }
    bool canAnalyse() const { return m_bAnalysisReady; }
    int collected() const { return m_iCollected; }
    T coarseFrequency() const { return m_coarseFrequency; }
    T smoothedFrequency() const { return m_smoothedFrequency; }
    T cents() const { return m_cents; }
    int noteIndex() const { return m_iNoteIndex; }
    T peakClarity() const { return m_peakClarity; }
    T lastBandPassed() const { return m_lastBandPassed; }
    const kwxcGenfilter<T, N>& lowPass() const { return m_lowPass; }
    const kwxcGenfilter<T, N>& highPass() const { return m_highPass; }
    const kwxcGenfilter<T, N>& bandPass() const { return m_bandPass; }

    // The period tracker's step for one band-passed channel-0 sample v (runs of samples go through runChain);
    // public so that tests can feed it exact values.
    void trackPeriod(T v);

private:
    // A new module's settings: concert pitch, no silencing.
    void loadDefaults();
    void allocateAnalysis();
    void setSilence(bool bOn);
    void measureChannel(const T* x, int iFrames);
    void runChain(const T* x, T* y, int n);
    void registerCrossing(double clock, T p, T v);
    void acceptFrequency(T s);
    // The block analysis, step by step.
    void analyseBlock();
    void windowBlock();
    void weighSpectrum();
    int findFundamentalBin() const;
    int strongestBinBelow(int limit, T* pValue) const;
    bool passesSubOctaveCheck(int g, T value) const;
    void measureClarity(int chosen);
    void retuneBandPass(double coarseHz);

    std::uint32_t m_guard0 = KWX_GUARD_BYTES;
    // settings
    NoteEntry m_noteTable[UTL_TUNER_NOTE_COUNT];
    int m_iNameIndex = -1;
    UtlTunerParameters m_params;
    bool m_bSilence = false;
    std::uint32_t m_guard1 = KWX_GUARD_BYTES;

    // workspace, made at construction: collected samples (then the plain magnitudes), the spectrum (then the
    // weighted magnitudes), the transform and the Hann window
    kwxcAlignedBuffer<T> m_analysisBuffer;
    kwxcAlignedBuffer<T> m_spectrum;
    std::unique_ptr<FFTReal<T>> m_pFFT;
    std::unique_ptr<T[]> m_pWindow;
    bool m_bAnalysisReady = false; // false when the workspace could not be had: the module only passes through
    std::uint32_t m_guard2 = KWX_GUARD_BYTES;

    // run state: block analysis
    int m_iCollected = 0;
    T m_coarseFrequency = T(10);
    T m_peakClarity = T(0);
    // run state: the filter chain low pass, high pass, band pass on channel 0
    kwxcGenfilter<T, N> m_bandPass{1, T(44100)};
    kwxcGenfilter<T, N> m_lowPass{1, T(44100)};
    kwxcGenfilter<T, N> m_highPass{1, T(44100)};
    // run state: period tracker and its results
    double m_sampleClock = 0.0;
    double m_lastCrossing = -1.0;
    T m_lastBandPassed = T(1);
    T m_smoothedFrequency = T(80);
    int m_iNoteIndex = 0;
    T m_cents = T(0);
    std::uint32_t m_guard3 = KWX_GUARD_BYTES;
};

void utl_tuner_register(std::vector<MODULE_CORE_INFO*>& cores);
