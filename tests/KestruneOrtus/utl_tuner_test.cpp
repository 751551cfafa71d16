// The tuner module: its block and preset handling, the note table and its names, the panel's stock ids, the
// silence switch with and without a panel, in both precisions on the fake engine.
#include "utl_tunerProbe.h"

#include "../primitives/kwxModeling/kwxTestEngines.h"
#include "kwxAllocationCounter.h"
#include "kwxFakeEngine.h"
#include "kwxModuleFixture.h"

#include <gtest/gtest.h>
#include <wx/gdicmn.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <set>
#include <vector>

namespace {

// Gives the typed tests two helpers around a probed tuner module: one asks for a note name through
// the paired stock ids, the other streams sines through OnProcess and reduces the comparison to
// two flags. T is the engine's sample type, so sample comparisons run in the precision under test.
template <class E>
class UtlTunerTest : public kwxtest::ModuleFixture<kwxTunerProbe, E> {
public:
    using Base = kwxtest::ModuleFixture<kwxTunerProbe, E>;
    using typename Base::Module;
    using typename Base::T;

    static std::string nameOf(Module& m, int index)
    {
        // Starts as a non-empty word so that a query which leaves the string alone cannot pass for
        // one that returns an empty name.
        wxString s = "unset";
        m.setStockParameterInt(UTL_TUNER_NAME_INDEX, index);
        m.getStockParameterString(UTL_TUNER_NOTE_NAME, s);
        return s.ToStdString();
    }
    // A block of a 200 Hz sine on channel 0 and a 300 Hz sine on channel 1, processed in place; returns
    // whether every sample came out as it went in, and whether every sample came out as 0.
    static void runStereo(Module& m, int channels, bool* pIdentical, bool* pSilent)
    {
        // Both channels are filled even when only one is processed, so a mono run can also show
        // that channel 1 stays untouched.
        kwxcAlignedBuffer<T> buffers[2];
        std::vector<T> in[2];
        *pIdentical = true;
        *pSilent = true;
        for (int block = 0; block < 80; ++block) { // over 20000 samples: two block analyses
            for (int c = 0; c < 2; ++c) {
                buffers[c].grow(256);
                in[c].resize(256);
                // The phase runs on across blocks through block * 256 + i, so the module sees one
                // continuous tone. At 44100 Hz a step of 0.0285 rad gives 0.0285 x 44100 / 2 pi =
                // 200 Hz.
                for (int i = 0; i < 256; ++i)
                    buffers[c][i] = in[c][i] = T(0.3 * std::sin((c ? 0.0427 : 0.0285) * (block * 256 + i)));
            }
            m.OnProcess(buffers, 256, channels);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 256; ++i) {
                    // Silence is asked only of the channels handed to the module: in a mono run
                    // channel 1 still holds its sine and would spoil the flag. Identity is asked
                    // of both, and by memcmp, so even a changed sign of zero counts as a
                    // difference.
                    const bool bTouched = c < channels;
                    *pIdentical = *pIdentical && std::memcmp(&buffers[c][i], &in[c][i], sizeof(T)) == 0;
                    *pSilent = *pSilent && (!bTouched || buffers[c][i] == T(0));
                }
        }
    }
};
// Each TYPED_TEST runs once per entry of Engines. The fixture's base depends on the type
// parameter, so its members are reached through this-> or TestFixture::.
TYPED_TEST_SUITE(UtlTunerTest, kwxtest::Engines);

TYPED_TEST(UtlTunerTest, NewModuleHoldsItsDefaultsAndAnswersItsIdsOnly)
{
    auto m = this->make(false);
    EXPECT_STREQ(m->getModuleName(), "utl_tuner");
    EXPECT_EQ(m->getCategory(), 6);
    EXPECT_EQ(m->getChannelMode(), KWX_CHANNEL_MODE_MONO);
    EXPECT_EQ(m->getPresetPayloadSize(), 44);
    EXPECT_EQ(m->createGUI(nullptr, wxPoint(0, 0)), nullptr);
    EXPECT_TRUE(m->canAnalyse());
    unsigned char* p = m->OnGetPreset();
    // Payload layout: bytes 0-7 hold the reference as a double, 8-11 the silence switch as a
    // 32-bit integer, 12-43 the reserved bytes; 8 + 4 + 32 = 44.
    double a = 0;
    std::int32_t silence = -1;
    std::memcpy(&a, p, 8);
    std::memcpy(&silence, p + 8, 4);
    EXPECT_EQ(a, 440.0);
    EXPECT_EQ(silence, 0);
    for (int i = 12; i < 44; ++i)
        ASSERT_EQ(p[i], 0) << i;
    // OnGetPreset hands over a new array that the caller must release with delete[].
    delete[] p;

    std::set<int> readable, writable;
    for (int id = 0; id < 512; ++id) {
        float f = 0;
        int i = 0;
        bool b = false;
        if (m->OnGetStockParameter(id, f, i, b))
            readable.insert(id);
        // These writes take effect, so the module no longer holds its defaults after the loop;
        // default checks belong above it.
        if (m->OnSetStockParameter(id, 0.0f, -1, false))
            writable.insert(id);
    }
    // Ids 175, 176 and 204 can only be read, as they report results; 251 can only be written, as
    // it carries the index for a name query.
    EXPECT_EQ(readable, (std::set<int>{19, 20, 175, 176, 177, 204}));
    EXPECT_EQ(writable, (std::set<int>{19, 20, 177, 251}));
    wxString text;
    // The return value tells whether the id is handled, not whether a name was found: 252 answers
    // 1 although the scan last left index -1 in 251.
    EXPECT_EQ(m->getStockParameterString(251, text), 0);
    EXPECT_EQ(m->getStockParameterString(252, text), 1);
}

// The telling rows at 440 Hz, computed apart: 27.5 Hz x 2^(v/12), names from A with the octave changing at A.
TYPED_TEST(UtlTunerTest, TheNoteTableIsNamedFromAAndFollowsTheReference)
{
    auto m = this->make();
    struct Row {
        int v;
        const char* name;
        double hz;
    };
    // The letter comes from v % 12 counted from A and the number from v / 12. Entry 51 = 4 x 12 +
    // 3 is therefore "C 4", although it sounds at 523.251 Hz.
    for (const Row& r : {Row{0, "A 0", 27.5}, Row{3, "C 0", 32.703}, Row{19, "E 1", 82.407}, Row{43, "E 3", 329.628},
                         Row{48, "A 4", 440.0}, Row{51, "C 4", 523.251}, Row{95, "G# 7", 6644.875}}) {
        SCOPED_TRACE(r.name);
        // The listed frequencies are rounded to three decimals, hence 5e-4; the formula on the
        // next line allows the much tighter relative bound.
        EXPECT_NEAR(m->noteTable()[r.v].frequencyHz, r.hz, 5e-4);
        EXPECT_NEAR(m->noteTable()[r.v].frequencyHz, 27.5 * std::pow(2.0, r.v / 12.0), 1e-9 * r.hz);
        EXPECT_EQ(this->nameOf(*m, r.v), r.name);
    }
    EXPECT_EQ(this->nameOf(*m, 1), "A# 0");
    EXPECT_EQ(this->nameOf(*m, 94), "G 7");

    // A stored reference counts from the next prepare; id 177 at once.
    UtlTunerParameters stored;
    stored.referenceA = 432.0;
    std::uint8_t image[44];
    ASSERT_TRUE(writeUtlTunerParameters(stored, image, sizeof image));
    m->OnSetPreset(image, 44);
    // The preset has changed the stored reference only; the table is still the one built for 440
    // Hz.
    EXPECT_DOUBLE_EQ(m->noteTable()[48].frequencyHz, 440.0);
    m->unprepare();
    m->prepare();
    EXPECT_DOUBLE_EQ(m->noteTable()[48].frequencyHz, 432.0);
    m->setStockParameterFloat(UTL_TUNER_REFERENCE_A, 442.0f);
    float a = 0;
    m->getStockParameterFloat(UTL_TUNER_REFERENCE_A, a);
    EXPECT_EQ(a, 442.0f);
    EXPECT_DOUBLE_EQ(m->noteTable()[48].frequencyHz, 442.0);
    // Entry 0 lies 48 semitones, four octaves, below entry 48, so it is the reference divided by
    // 2^4: 442 / 16 = 27.625 Hz.
    EXPECT_DOUBLE_EQ(m->noteTable()[0].frequencyHz, 442.0 / 16);
}

// A name query is a pair: set 251, read 252; the read consumes the index.
TYPED_TEST(UtlTunerTest, ANameQueryIsConsumedAndIndicesOutsideTheTableGiveNoName)
{
    auto m = this->make();
    m->setStockParameterInt(UTL_TUNER_NAME_INDEX, 48);
    // The second string starts filled, so finding it empty shows that the repeated read wrote an
    // empty name.
    wxString first, second = "unset";
    m->getStockParameterString(UTL_TUNER_NOTE_NAME, first);
    m->getStockParameterString(UTL_TUNER_NOTE_NAME, second);
    EXPECT_EQ(first, wxString("A 4"));
    EXPECT_TRUE(second.empty());
    // Valid indices are 0 to 95, so -1 and 96 are the nearest misses on either side.
    for (int index : {-1, 96, 1000, std::numeric_limits<int>::min()})
        EXPECT_EQ(this->nameOf(*m, index), "") << index;
}

TYPED_TEST(UtlTunerTest, SwitchesAndResultsReadBackAsThePanelExpects)
{
    auto m = this->make();
    bool b = false;
    // The noise switch is accepted, hence the 1, but it reads back as off.
    EXPECT_EQ(m->setStockParameterBool(UTL_TUNER_NOISE, true), 1);
    m->getStockParameterBool(UTL_TUNER_NOISE, b);
    EXPECT_FALSE(b);
    m->setStockParameterBool(UTL_TUNER_SILENCE, true);
    m->getStockParameterBool(UTL_TUNER_SILENCE, b);
    EXPECT_TRUE(b);
    EXPECT_TRUE(m->isSilencing());
    // The block stores the switch as KWX_ON_FLAG or 0, so code that compares or writes the field
    // must use that value and not a plain true.
    EXPECT_EQ(m->parameters().silence, KWX_ON_FLAG);
    m->setStockParameterBool(UTL_TUNER_SILENCE, false);
    EXPECT_EQ(m->parameters().silence, 0);
    // Starting from -5 shows that each getter really writes its result, since a tuner that has
    // measured nothing reports zeros.
    int note = -5;
    float cents = -5, clarity = -5;
    m->getStockParameterInt(UTL_TUNER_NOTE_INDEX, note);
    m->getStockParameterFloat(UTL_TUNER_CENTS, cents);
    m->getStockParameterFloat(UTL_TUNER_CLARITY, clarity);
    EXPECT_EQ(note, 0);
    EXPECT_EQ(cents, 0.0f);
    EXPECT_EQ(clarity, 0.0f);
}

TYPED_TEST(UtlTunerTest, PresetSizesAndPartialPayloads)
{
    auto m = this->make();
    EXPECT_TRUE(m->acceptsPresetSize(44));
    EXPECT_TRUE(m->acceptsPresetSize(48));
    EXPECT_FALSE(m->acceptsPresetSize(49));

    UtlTunerParameters stored;
    stored.referenceA = 415.3;
    stored.silence = KWX_ON_FLAG;
    // The pattern runs from 1 to 31 x 7 + 1 = 218 without repeats, so it cannot be confused with
    // the 0xEE used below and shows exactly which bytes were replaced.
    for (int i = 0; i < 32; ++i)
        stored.reserved[i] = std::uint8_t(i * 7 + 1);
    std::uint8_t image[48] = {};
    ASSERT_TRUE(writeUtlTunerParameters(stored, image, 44));
    m->OnSetPreset(image, 48); // four bytes more than the block: only 44 are read
    unsigned char* p = m->OnGetPreset();
    EXPECT_EQ(std::memcmp(p, image, 44), 0);
    delete[] p;

    // 20 bytes replace the reference, the switch and the first 8 reserved bytes only.
    UtlTunerParameters other;
    other.referenceA = 450.0;
    other.silence = 0;
    for (int i = 0; i < 32; ++i)
        other.reserved[i] = 0xEE;
    std::uint8_t otherImage[44];
    writeUtlTunerParameters(other, otherImage, 44);
    // 20 bytes are 8 for the reference, 4 for the switch and 8 reserved: reserved[7] becomes 0xEE
    // while reserved[8] keeps 8 x 7 + 1 = 57.
    m->OnSetPreset(otherImage, 20);
    EXPECT_EQ(m->parameters().referenceA, 450.0);
    EXPECT_EQ(m->parameters().silence, 0);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(m->parameters().reserved[i], i < 8 ? 0xEE : std::uint8_t(i * 7 + 1)) << i;
    m->OnSetPreset(otherImage, 0);
    m->OnSetPreset(otherImage, -3);
    EXPECT_EQ(m->parameters().reserved[20], std::uint8_t(20 * 7 + 1));

    // Defaults: reference and switch only; the reserved bytes stay.
    m->OnSetPreset(nullptr, 0);
    EXPECT_EQ(m->parameters().referenceA, 440.0);
    EXPECT_EQ(m->parameters().silence, 0);
    EXPECT_EQ(m->parameters().reserved[20], std::uint8_t(20 * 7 + 1));
}

TYPED_TEST(UtlTunerTest, AStoredSilenceReadsAtOnceAndSilencesFromTheNextPrepare)
{
    auto m = this->make();
    // The switch silences only while a panel exists, so without this the last check could not
    // succeed.
    m->attachPanel();
    UtlTunerParameters stored;
    stored.silence = KWX_ON_FLAG;
    std::uint8_t image[44];
    writeUtlTunerParameters(stored, image, 44);
    m->OnSetPreset(image, 44);
    bool b = false;
    m->getStockParameterBool(UTL_TUNER_SILENCE, b);
    EXPECT_TRUE(b);
    bool bIdentical = false, bSilent = false;
    // The parameter already reads as on, yet the sound passes: processing follows the state taken
    // over at prepare, not the stored block.
    this->runStereo(*m, 1, &bIdentical, &bSilent);
    EXPECT_TRUE(bIdentical);
    m->unprepare();
    m->prepare();
    this->runStereo(*m, 2, &bIdentical, &bSilent);
    EXPECT_TRUE(bSilent);
}

// The module never changes the sound, except that the silence switch zeroes it while a panel exists.
TYPED_TEST(UtlTunerTest, OutputIsTheInputBitForBitOrSilence)
{
    // One case and its expected flags. The input is a sine, so a run cannot be both identical and
    // silent.
    struct Row {
        const char* name;
        bool bPanel;
        bool bSilence;
        int channels;
        bool bIdentical;
        bool bSilent;
    };
    for (const Row& r : {Row{"no panel", false, false, 2, true, false},
                         Row{"no panel, silence on", false, true, 2, true, false},
                         Row{"panel, mono", true, false, 1, true, false},
                         Row{"panel, stereo", true, false, 2, true, false},
                         Row{"panel, silence on, mono", true, true, 1, false, true},
                         Row{"panel, silence on, stereo", true, true, 2, false, true}}) {
        SCOPED_TRACE(r.name);
        auto m = this->make();
        if (r.bPanel)
            m->attachPanel();
        m->setStockParameterBool(UTL_TUNER_SILENCE, r.bSilence);
        bool bIdentical = false, bSilent = false;
        this->runStereo(*m, r.channels, &bIdentical, &bSilent);
        EXPECT_EQ(bIdentical, r.bIdentical);
        EXPECT_EQ(bSilent, r.bSilent);
        // Without a panel nothing is measured at all.
        EXPECT_EQ(m->collected() == 0 && m->bandPass().m_frequency == 10, !r.bPanel);
    }
}

// Channel 1 never takes part: the readings follow channel 0 whatever channel 1 holds.
TYPED_TEST(UtlTunerTest, ChannelOneNeverTakesPart)
{
    using T = typename TestFixture::T;
    // Two modules get the same channel 0, but one has silence on channel 1 and the other a louder
    // 123 Hz tone. Any leak from channel 1 would make their readings part.
    auto a = this->make();
    auto b = this->make();
    a->attachPanel();
    b->attachPanel();
    kwxcAlignedBuffer<T> ba[2], bb[2];
    for (int c = 0; c < 2; ++c) {
        ba[c].grow(256);
        bb[c].grow(256);
    }
    for (int block = 0; block < 600; ++block) {
        for (int i = 0; i < 256; ++i) {
            const int n = block * 256 + i;
            // Processing is in place, so the input has to be written afresh for each block.
            ba[0][i] = bb[0][i] = T(0.2 * std::sin(2 * M_PI * 196.0 * n / 44100.0));
            ba[1][i] = T(0);
            bb[1][i] = T(0.5 * std::sin(2 * M_PI * 123.0 * n / 44100.0));
        }
        a->OnProcess(ba, 256, 2);
        b->OnProcess(bb, 256, 2);
        ASSERT_EQ(a->noteIndex(), b->noteIndex());
        ASSERT_EQ(a->cents(), b->cents());
    }
    // 27.5 x 2^(34/12) = 196 Hz. This also rules out two modules that agree because neither
    // measured anything; the 123 Hz tone would have given entry 26.
    EXPECT_EQ(a->noteIndex(), 34);
}

// Without memory for its analysis the tuner is still made: it logs, measures nothing and keeps the sound, its
// silence switch included.
TYPED_TEST(UtlTunerTest, WithoutMemoryForTheAnalysisTheTunerStillPassesAndSilences)
{
    // Declared outside the inner scope so that the module outlives the forced allocation failure,
    // which covers its construction but not the later prepare.
    std::unique_ptr<typename TestFixture::Module> m;
    {
        kwxAllocationFailure noMemory;
        m = this->make(false);
    }
    ASSERT_NE(m, nullptr);
    EXPECT_FALSE(m->canAnalyse());
    m->prepare();
    m->attachPanel();
    bool bIdentical = false, bSilent = false;
    this->runStereo(*m, 2, &bIdentical, &bSilent);
    EXPECT_TRUE(bIdentical);
    // Still zero after 20480 samples with a panel attached: preparing with memory available again
    // does not bring the analysis back.
    EXPECT_EQ(m->collected(), 0);
    m->setStockParameterBool(UTL_TUNER_SILENCE, true);
    this->runStereo(*m, 2, &bIdentical, &bSilent);
    EXPECT_TRUE(bSilent);
}

TEST(UtlTunerNotes, NearestNoteTiesGoLowAndUnusableReferencesGiveNoNote)
{
    NoteEntry table[UTL_TUNER_NOTE_COUNT];
    // Entries run evenly from 100 Hz to 9600 Hz at index 95, which puts the midpoints on exact
    // values and makes real ties possible.
    for (int k = 0; k < UTL_TUNER_NOTE_COUNT; ++k)
        table[k].frequencyHz = 100.0 + 100.0 * k;
    EXPECT_EQ(findNearestNote(table, 150.0), 0);  // 50 Hz from both
    EXPECT_EQ(findNearestNote(table, 250.0), 1);
    EXPECT_EQ(findNearestNote(table, 250.5), 2);
    EXPECT_EQ(findNearestNote(table, 50.0), 0);   // below the table
    EXPECT_EQ(findNearestNote(table, 9600.0), 95);
    // The two ends differ: a frequency below the table takes entry 0, but one even slightly above
    // the last entry gives -1.
    EXPECT_EQ(findNearestNote(table, 9600.5), -1); // above the table

    EXPECT_DOUBLE_EQ(centsBetween(880.0, 440.0), 1200.0);
    EXPECT_DOUBLE_EQ(centsBetween(220.0, 440.0), -1200.0);
    EXPECT_EQ(centsBetween(440.0, 440.0), 0.0);

    // A stored reference of NaN, zero, a negative or an infinite value: no note and 0 cents, never NaN.
    kwxFakeEngine engine;
    for (double reference : {std::nan(""), 0.0, -440.0, std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(reference);
        kwxTunerProbe<float, 0> m(&engine);
        UtlTunerParameters stored;
        stored.referenceA = reference;
        std::uint8_t image[44];
        writeUtlTunerParameters(stored, image, 44);
        // The preset has to come before prepare, because a stored reference reaches the note table
        // only there.
        m.OnSetPreset(image, 44);
        m.prepare();
        m.attachPanel();
        std::vector<double> s(44100 * 2);
        for (std::size_t i = 0; i < s.size(); ++i)
            s[i] = 0.3 * std::sin(2 * M_PI * 220.0 * double(i) / 44100.0);
        const std::vector<kwxTunerReading> r = kwxRunTuner(m, s, 256);
        // A tuner that has measured nothing reports note 0, so -1 shows that the analysis ran and
        // found no usable note.
        EXPECT_EQ(r.back().note, -1);
        EXPECT_EQ(r.back().cents, 0.0f);
    }
}

} // namespace
