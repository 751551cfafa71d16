// The filter editor: binding a record and its filters (clamping, sanitising, enabling and markers), the type list,
// the sliders' curves, redesigns against a twin filter, the lock around every write, the modal ends, the
// equaliser's and reverb's bindings measured from outside, the tweak window's filter pages, and screenshots.
#include "kwxTweakEditorRig.h"
#include "../../../KestruneOrtus/kwxModuleTestRig.h"

#include "TweakModuleGenfilter.h"
#include "fx_gr8.h"
#include "kwxAnalysisTestModule.h"
#include "kwxFrequencyResponseMeasurement.h"
#include "kwxModalDriver.h"
#include "kwxScreenshot.h"
#include "kwxSkinTestSupport.h"
#include "kwxTestEditor.h"
#include "kwxTweakModalRun.h"
#include "kwxTweakTestModule.h"
#include "reverb_2.h"
#include "tweakModuleDialog.h"
#include "kwxControl/kwxValueText.h"
#include "kwxModeling/kwxcGenfilter.h"
#include "kwxSlider/kwxSlider.h"
#include "kwxmmFileHandling/kwxInstallation.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/stattext.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using C = TweakModuleGenfilter::Control;
constexpr long kEditorStyle = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER;
constexpr float kRate = 44100.0f;

// A drag of the handle's centre to the track position t (0 .. 1, rounded to a pixel); the position used.
double dragTo(kwxSlider* slider, double t)
{
    // The distance the handle can travel, one handle width short of the track, so t = 1 puts its
    // right edge on the track's end. It divides the result below, so the slider needs a laid-out
    // track wider than its handle.
    const int span = slider->trackWidth - slider->handleWidth;
    // With a span of 150 pixels, t = 0.25 gives 37.5, which rounds to 38, and the function returns
    // 38 / 150 = 0.2533. Callers compare against that returned position and not against the t they
    // asked for.
    const int offset = static_cast<int>(std::lround(t * span));
    // The pressed state is set by hand because no button-down event comes first. With a grab
    // offset of 0 the pointer stands for the handle's centre, which is why half a handle is added
    // to the event's coordinates.
    slider->pressed = true;
    slider->grabOffset = 0;
    wxMouseEvent event(wxEVT_MOTION);
    event.m_x = slider->trackX + slider->handleWidth / 2 + offset;
    event.m_y = slider->trackY + slider->handleHeight / 2;
    slider->OnDragControl(event);
    slider->pressed = false;
    return static_cast<double>(offset) / span;
}

// The slider's value text as it draws it.
std::string shownText(kwxSlider* slider)
{
    // Builds the text from the slider's own format, value and label, so a test can check units and
    // decimals without reading pixels.
    return kwxFormatValueText(slider->valuePrintf, static_cast<double>(slider->getValue()), slider->label).utf8_string();
}

// Everything a filter holds: settings, coefficients and sample memories.
template <class T>
std::vector<T> filterState(const kwxcGenfilter<T, 0>& f)
{
    // A copy, so a snapshot stays as it was while the filter goes on changing. The order of the
    // fields has no meaning beyond being the same in both snapshots of a comparison; the type is
    // converted to T to fit in the same vector.
    return {f.m_sampleRate, f.m_frequency, f.m_q,   f.m_slope,  f.m_bandGainDB, f.m_gain, f.m_complementGain,
            T(f.m_type),    f.m_foPole,    f.m_foB0, f.m_foB1,  f.m_b0,         f.m_b1,   f.m_b2,
            f.m_a1,         f.m_a2,        f.m_y2[0], f.m_y2[1], f.m_y1[0],     f.m_y1[1], f.m_x2[0],
            f.m_x2[1],      f.m_x1[0],     f.m_x1[1]};
}
template <class T>
std::vector<T> coefficients(const kwxcGenfilter<T, 0>& f)
{
    // Settings and sample memories are left out, so two filters compare equal when they have the
    // same design, whatever signal went through them.
    return {f.m_foPole, f.m_foB0, f.m_foB1, f.m_b0, f.m_b1, f.m_b2, f.m_a1, f.m_a2};
}

bool sameBits(const std::vector<float>& a, const std::vector<float>& b)
{
    // Compares bytes and not values: a NaN equals an identical NaN, while 0.0 and -0.0 differ. The
    // size check comes first so that memcmp does not read past the shorter vector.
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// A peaking filter at the test rate, with sample memories from a short input.
kwxcGenfilter<float, 0> runningFilter(const GenfilterParameters& record)
{
    kwxcGenfilter<float, 0> f;
    f.setSampleRate(kRate);
    f.setupFromParameters(record);
    // 32 samples at 0.3 radians each are about one and a half periods of a 2.1 kHz sine. They
    // leave non-zero sample memories behind, so a redesign that cleared them would show up in
    // filterState().
    for (int i = 0; i < 32; ++i)
        f.processBiquad(std::sin(0.3f * static_cast<float>(i)), 0);
    return f;
}

GenfilterParameters peakingRecord()
{
    // Every value lies inside the editor's ranges, so binding this record changes nothing in it;
    // tests that want clamping overwrite single fields. The band gain is non-zero so that losing
    // it can be noticed.
    GenfilterParameters r;
    r.frequencyHz = 1000.0f;
    r.bandGainDB = 6.0f;
    r.q = 0.7f;
    r.outputGainDB = 0.0f;
    r.type = GENFILTER_PEAKING;
    return r;
}

// With the data folder set, so that the sliders find their handle pictures.
class FilterEditor : public ::testing::Test {
protected:
    // The old folder is copied before the body replaces it. Members are initialised in the order
    // of their declaration, so savedDataDir has to stay a plain copy that depends on nothing
    // declared after it.
    FilterEditor() : savedDataDir(kwxDataDir), editor(wxPoint(60, 40), wxSize(900, 700))
    {
        kwxDataDir = KWX_TEST_DATA_DIR;
        editor.Show();
    }
    ~FilterEditor() override
    {
        // Drops a modal answer that a test may have left installed, because its captures refer to
        // locals of that test and the next test would otherwise run it.
        kwxSetTweakModalAnswer({});
        kwxDataDir = savedDataDir;
    }

    std::string savedDataDir;
    kwxTestWindowEditor editor;
};

TEST_F(FilterEditor, BindingClampsAndSanitisesTheRecordWhileTheFiltersKeepTheirDesign)
{
    // Each field is bad in its own way, while the filter below is designed from the unchanged
    // peaking record. Record and filter therefore disagree from the start, 20000 Hz after clamping
    // against 1000 Hz, and a redesign during binding would be visible.
    GenfilterParameters record = peakingRecord();
    record.frequencyHz = 30000.0f;
    // A NaN fails every ordered comparison, so limiting to a range is not enough to remove it; the
    // binding has to replace it, here with 0.5.
    record.q = std::numeric_limits<float>::quiet_NaN();
    record.bandGainDB = 1e-40f; // denormal
    record.outputGainDB = -50.0f;
    kwxcGenfilter<float, 0> filter = runningFilter(peakingRecord());
    const std::vector<float> before = filterState(filter);
    TweakModuleGenfilter dialog(&editor, wxID_ANY, "Filter", wxDefaultPosition, wxSize(400, 300), kEditorStyle);
    dialog.set(&record, &filter, 1, 0);
    dialog.refreshControls();
    EXPECT_EQ(shownText(dialog.getSlider(C::CONTROL_FREQUENCY)), "20000.00 Hz");
    EXPECT_EQ(shownText(dialog.getSlider(C::CONTROL_Q)), "0.50");
    EXPECT_EQ(shownText(dialog.getSlider(C::CONTROL_BAND_GAIN)), "0.00 dB");
    EXPECT_EQ(shownText(dialog.getSlider(C::CONTROL_OUTPUT_GAIN)), "-32.00 dB");
    EXPECT_EQ(record.frequencyHz, 20000.0f);
    EXPECT_EQ(record.q, 0.5f);
    EXPECT_EQ(record.bandGainDB, 0.0f);
    EXPECT_EQ(record.outputGainDB, -32.0f);
    EXPECT_TRUE(sameBits(filterState(filter), before)) << "no redesign before a control moves";
    // The record already holds 20000 Hz, but the filter is still at 1000 Hz. An editor that
    // skipped this move because the record's value did not change would leave the filter with its
    // old design.
    kwxMoveSlider(dialog.getSlider(C::CONTROL_FREQUENCY), 20000.0f);
    EXPECT_EQ(filter.m_frequency, 20000.0f);
}

// Disabling and marking, per option word and type.
TEST_F(FilterEditor, OptionsDisableAndMarkControlsAndTheTypeDecidesTheBandGain)
{
    // One row per option word and filter type. The arrays follow the numeric order of the Control
    // values, because the loop below casts its index to a Control.
    struct Case {
        int flags;
        int type;
        bool enabled[5]; // frequency, band gain, Q, overall gain, type list
        const char* markers[5];
        const char* note;
    };
    // Bit i in the low half disables control i, and the same bit 16 places higher marks it.
    // 0x2000a has 0xa = 8 + 2 below, so band gain and overall gain are off, and 2 above, so the
    // band gain alone gets the star. 0x110011 does both to controls 0 and 4, the frequency and the
    // type list. Types 4 and 5 turn the band gain off without any option and without a mark.
    const Case cases[] = {
        {0, 1, {true, true, true, true, true}, {" ", " ", " ", " ", " "}, " "},
        {0, 4, {true, false, true, true, true}, {" ", " ", " ", " ", " "}, " "},
        {0, 5, {true, false, true, true, true}, {" ", " ", " ", " ", " "}, " "},
        {0x20002, 1, {true, false, true, true, true}, {" ", " *", " ", " ", " "}, "* Through controller"},
        {0x2000a, 1, {true, false, true, false, true}, {" ", " *", " ", " ", " "}, "* Through controller"},
        {0x110011, 2, {false, true, true, true, false}, {" *", " ", " ", " ", " *"}, "* Through controller"},
        {0x2, 4, {true, false, true, true, true}, {" ", " ", " ", " ", " "}, " "},
    };
    const wxColour mark(150, 0, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << std::hex << c.flags << " type " << std::dec << c.type);
        GenfilterParameters record = peakingRecord();
        record.type = c.type;
        kwxcGenfilter<float, 0> filter = runningFilter(record);
        TweakModuleGenfilter dialog(&editor, wxID_ANY, "Filter", wxDefaultPosition, wxSize(400, 300), kEditorStyle);
        dialog.set(&record, &filter, 1, c.flags);
        dialog.refreshControls();
        for (int i = 0; i < 5; ++i) {
            const auto control = static_cast<C>(i);
            // Indices 0 to 3 are sliders and 4 is the type list, which has its own getter; the
            // markers are reached through one getter for all five.
            wxWindow* shown = i < 4 ? static_cast<wxWindow*>(dialog.getSlider(control)) : dialog.getTypeList();
            EXPECT_EQ(shown->IsEnabled(), c.enabled[i]) << i;
            EXPECT_EQ(dialog.getMarker(control)->GetLabel(), c.markers[i]) << i;
            if (std::string(c.markers[i]) == " *") {
                EXPECT_EQ(dialog.getMarker(control)->GetForegroundColour(), mark) << i;
            }
        }
        EXPECT_EQ(dialog.getNote()->GetLabel(), c.note);
        if (std::string(c.note) != " ") {
            EXPECT_EQ(dialog.getNote()->GetForegroundColour(), mark);
        }
        // "Eq" gives the band gain back, unless the options hold it.
        ASSERT_TRUE(kwxChooseEntry(dialog.getTypeList(), "Eq"));
        EXPECT_EQ(record.type, 1);
        // The low option bit wins over the type: with 0x20002, 0x2000a and 0x2 the slider stays
        // off even for "Eq". In the 0x110011 row the choice still arrives although the list is
        // disabled, since the helper drives it and not a user.
        EXPECT_EQ(dialog.getSlider(C::CONTROL_BAND_GAIN)->IsEnabled(), (c.flags & 0x2) == 0);
    }
}

TEST_F(FilterEditor, TypeListHoldsSevenCodedEntriesAndAChoiceRetypesEveryFilter)
{
    GenfilterParameters record = peakingRecord();
    // 9 has no entry in the list. Unlike the out-of-range numbers of the sliders it is not
    // clamped: the list shows no selection and the record keeps the value until the user chooses a
    // type.
    record.type = 9;
    kwxcGenfilter<float, 0> filters[2] = {runningFilter(peakingRecord()), runningFilter(peakingRecord())};
    TweakModuleGenfilter dialog(&editor, wxID_ANY, "Filter", wxDefaultPosition, wxSize(400, 300), kEditorStyle);
    dialog.set(&record, filters, 2, 0);
    dialog.refreshControls();
    const std::vector<std::pair<std::string, int>> entries = {{"Eq", 1},      {"Low shelf", 2}, {"High shelf", 3},
                                                              {"Low pass", 4}, {"High pass", 5}, {"Notch", 6},
                                                              {"Band pass", 7}};
    EXPECT_EQ(kwxChoiceEntries(dialog.getTypeList()), entries);
    EXPECT_EQ(dialog.getTypeList()->GetSelection(), wxNOT_FOUND);
    EXPECT_EQ(record.type, 9);
    // A choice event without a selection changes nothing.
    wxCommandEvent none(wxEVT_CHOICE, TweakModuleGenfilter::kTypeListId);
    // -1 is wxNOT_FOUND. The event goes straight to the dialog's handler, because choosing an
    // entry through the list could not produce it.
    none.SetInt(-1);
    dialog.GetEventHandler()->ProcessEvent(none);
    EXPECT_EQ(record.type, 9);
    EXPECT_EQ(filters[0].m_type, GENFILTER_PEAKING);

    ASSERT_TRUE(kwxChooseEntry(dialog.getTypeList(), "Low shelf"));
    EXPECT_EQ(record.type, 2);
    // The twin starts from the same record, rate and input as the bound filters and then gets the
    // one setter call, so its coefficients can be compared exactly, without a tolerance.
    kwxcGenfilter<float, 0> twin = runningFilter(peakingRecord());
    twin.setType(2);
    for (const auto& f : filters) {
        EXPECT_EQ(f.m_type, GENFILTER_LOWSHELF);
        EXPECT_EQ(coefficients(f), coefficients(twin));
    }
    ASSERT_TRUE(kwxChooseEntry(dialog.getTypeList(), "High pass"));
    EXPECT_FALSE(dialog.getSlider(C::CONTROL_BAND_GAIN)->IsEnabled());
    EXPECT_EQ(record.bandGainDB, 6.0f) << "the band gain stays while its slider is off";
    EXPECT_EQ(filters[1].m_bandGainDB, 6.0f);
}

// The frequency and Q sliders' positions against the exponential curves 1 + 19999 (e^6t - 1) / (e^6 - 1) and
// 0.1 + 9.9 (e^4t - 1) / (e^4 - 1), at the pixel nearest to each position.
TEST_F(FilterEditor, SliderPositionsFollowTheirExponentialCurves)
{
    GenfilterParameters record = peakingRecord();
    TweakModuleGenfilter dialog(&editor, wxID_ANY, "Filter", wxDefaultPosition, wxSize(400, 300), kEditorStyle);
    // The cast tells the template which filter type is meant, which a bare nullptr could not. The
    // record alone is enough for this test.
    dialog.set(&record, static_cast<kwxcGenfilter<float, 0>*>(nullptr), 0, 0);
    dialog.refreshControls();
    // dragTo() works from the slider's track and handle sizes, so the dialog is shown and painted
    // before the first drag.
    dialog.Show();
    kwxPaintNow(&dialog);
    // Gives lo at t = 0 and hi at t = 1. For the frequency at t = 0.5: (e^3 - 1) / (e^6 - 1) =
    // 19.09 / 402.4 = 0.0474, times 19999 plus 1 gives 949.5 Hz.
    auto curve = [](double lo, double hi, double k, double t) {
        return lo + (hi - lo) * (std::exp(k * t) - 1.0) / (std::exp(k) - 1.0);
    };
    const struct {
        double t;
        double hz; // the curve at exactly t, rounded (the scale of the tolerance)
    } frequencies[] = {{0.25, 174.0}, {0.5, 949.5}, {0.75, 4424.8}};
    kwxSlider* frequency = dialog.getSlider(C::CONTROL_FREQUENCY);
    // Guards the division in dragTo() and makes sure the track is fine enough for three distinct
    // positions on the curve.
    ASSERT_GT(frequency->trackWidth - frequency->handleWidth, 100);
    for (const auto& p : frequencies) {
        const double used = dragTo(frequency, p.t);
        // The curve is evaluated at the pixel position used and not at p.t. On a slider 200 pixels
        // wide, half a pixel already shifts the frequency by about 1.5 percent or more, while the
        // tolerance is 0.1 percent.
        EXPECT_NEAR(frequency->getValue(), curve(1.0, 20000.0, 6.0, used), 1e-3 * p.hz) << p.t;
        EXPECT_FLOAT_EQ(record.frequencyHz, frequency->getValue());
    }
    kwxSlider* q = dialog.getSlider(C::CONTROL_Q);
    // The curve at exactly 0.5 is 1.280.
    const double used = dragTo(q, 0.5);
    EXPECT_NEAR(q->getValue(), curve(0.1, 10.0, 4.0, used), 1e-3);
    EXPECT_FLOAT_EQ(record.q, q->getValue());
    dialog.Hide();
}

TEST_F(FilterEditor, OneMoveRedesignsEveryFilterLikeATwinAndAMoveToTheHeldValueChangesNoBit)
{
    GenfilterParameters record = peakingRecord();
    kwxcGenfilter<float, 0> filters[2] = {runningFilter(record), runningFilter(record)};
    kwxcGenfilter<float, 0> twin = runningFilter(record);
    TweakModuleGenfilter dialog(&editor, wxID_ANY, "Filter", wxDefaultPosition, wxSize(400, 300), kEditorStyle);
    dialog.set(&record, filters, 2, 0);
    dialog.refreshControls();

    // Each row pairs a slider with the filter setter that should have the same effect. The moves
    // build on each other, so the twin gets every setter in the same order and is not reset
    // between rows.
    const struct {
        C control;
        float value;
        void (kwxcGenfilter<float, 0>::*setter)(float);
    } moves[] = {{C::CONTROL_FREQUENCY, 2000.0f, &kwxcGenfilter<float, 0>::setFrequency},
                 {C::CONTROL_BAND_GAIN, -9.0f, &kwxcGenfilter<float, 0>::setBandGainDB},
                 {C::CONTROL_Q, 2.5f, &kwxcGenfilter<float, 0>::setQ},
                 {C::CONTROL_OUTPUT_GAIN, 3.0f, &kwxcGenfilter<float, 0>::setGainDB}};
    for (const auto& m : moves) {
        SCOPED_TRACE(m.control);
        kwxMoveSlider(dialog.getSlider(m.control), m.value);
        (twin.*m.setter)(m.value);
        // Exact equality is fair here: the bound filters and the twin go through the same float
        // operations from the same start, so a difference means that the editor set something else
        // or used another order.
        for (const auto& f : filters)
            EXPECT_EQ(coefficients(f), coefficients(twin));
        // Back to the value the filters already hold: settings, coefficients and memories keep every bit.
        const std::vector<float> held[2] = {filterState(filters[0]), filterState(filters[1])};
        kwxMoveSlider(dialog.getSlider(m.control), m.value);
        EXPECT_TRUE(sameBits(filterState(filters[0]), held[0]));
        EXPECT_TRUE(sameBits(filterState(filters[1]), held[1]));
    }
    EXPECT_EQ(record.frequencyHz, 2000.0f);
    EXPECT_EQ(record.bandGainDB, -9.0f);
    EXPECT_EQ(record.q, 2.5f);
    EXPECT_EQ(record.outputGainDB, 3.0f);
}

// A count of 0 or no filters: the record and the band gain state change, never a filter.
TEST_F(FilterEditor, WithoutFiltersTheControlsChangeOnlyTheRecord)
{
    // The filter pointer is valid in both runs, so the count alone has to keep the editor away
    // from it. A negative count must not turn into a huge unsigned one in a loop over the filters.
    for (int count : {0, -1}) {
        SCOPED_TRACE(count);
        GenfilterParameters record = peakingRecord();
        kwxcGenfilter<float, 0> filter = runningFilter(record);
        const std::vector<float> before = filterState(filter);
        TweakModuleGenfilter dialog(&editor, wxID_ANY, "Filter", wxDefaultPosition, wxSize(400, 300), kEditorStyle);
        dialog.set(&record, &filter, count, 0);
        dialog.refreshControls();
        kwxMoveSlider(dialog.getSlider(C::CONTROL_FREQUENCY), 300.0f);
        kwxMoveSlider(dialog.getSlider(C::CONTROL_Q), 3.0f);
        ASSERT_TRUE(kwxChooseEntry(dialog.getTypeList(), "Low pass"));
        EXPECT_EQ(record.frequencyHz, 300.0f);
        EXPECT_EQ(record.q, 3.0f);
        EXPECT_EQ(record.type, 4);
        EXPECT_FALSE(dialog.getSlider(C::CONTROL_BAND_GAIN)->IsEnabled());
        EXPECT_TRUE(sameBits(filterState(filter), before));
    }
    GenfilterParameters record = peakingRecord();
    TweakModuleGenfilter dialog(&editor, wxID_ANY, "Filter", wxDefaultPosition, wxSize(400, 300), kEditorStyle);
    // The opposite case, a count of 1 with a null pointer, where the count alone would lead to a
    // null dereference. It also binds the double-precision filter type.
    dialog.set(&record, static_cast<kwxcGenfilter<double, 1>*>(nullptr), 1, 0);
    dialog.refreshControls();
    kwxMoveSlider(dialog.getSlider(C::CONTROL_BAND_GAIN), -4.0f);
    EXPECT_EQ(record.bandGainDB, -4.0f);
}

TEST_F(FilterEditor, LayoutSizesAndBothWaysOutKeepEveryChange)
{
    GenfilterParameters record = peakingRecord();
    kwxcGenfilter<float, 0> filter = runningFilter(record);
    TweakModuleGenfilter dialog(&editor, wxID_ANY, "Filter", wxDefaultPosition, wxSize(400, 300), kEditorStyle);
    dialog.set(&record, &filter, 1, 0);
    EXPECT_EQ(dialog.GetName(), "dialog");
    EXPECT_TRUE(dialog.GetExtraStyle() & wxWS_EX_BLOCK_EVENTS);
    EXPECT_EQ(dialog.getTypeList()->GetSize().x, 200);
    for (C c : {C::CONTROL_FREQUENCY, C::CONTROL_BAND_GAIN, C::CONTROL_Q}) {
        EXPECT_EQ(dialog.getSlider(c)->GetSize(), wxSize(200, 24)) << c;
        EXPECT_EQ(dialog.getSlider(c)->skinType, 0) << c;
    }
    EXPECT_EQ(dialog.getSlider(C::CONTROL_OUTPUT_GAIN)->GetSize(), wxSize(200, 16));
    EXPECT_EQ(dialog.getSlider(C::CONTROL_OUTPUT_GAIN)->skinType, 1);
    auto* done = dynamic_cast<wxButton*>(dialog.FindWindow(TweakModuleGenfilter::kDoneId));
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->GetLabel(), "Done");
    EXPECT_EQ(dialog.GetDefaultItem(), done);
    EXPECT_EQ(dialog.GetClientSize(), dialog.GetMinClientSize()); // the contents decide, not 400 x 300

    // Counts the showings across both ShowModal() calls: the first is ended by the close box, the
    // second by the button. The driver has to stay in scope until both have returned.
    int step = 0;
    kwxModalDriver<TweakModuleGenfilter> driver([&](TweakModuleGenfilter& shown) {
        ++step;
        if (step == 1) {
            kwxMoveSlider(shown.getSlider(C::CONTROL_FREQUENCY), 440.0f);
            shown.Close(); // the close box
        } else {
            kwxMoveSlider(shown.getSlider(C::CONTROL_Q), 4.0f);
            kwxClickButton(&shown, TweakModuleGenfilter::kDoneId);
        }
    });
    // The results differ, wxID_CANCEL against 0, but the changes are kept either way. A caller
    // cannot read wxID_CANCEL as a request to restore the old values, because they were written
    // during the move.
    EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
    EXPECT_EQ(record.frequencyHz, 440.0f);
    EXPECT_EQ(filter.m_frequency, 440.0f);
    EXPECT_EQ(dialog.ShowModal(), 0);
    EXPECT_EQ(record.q, 4.0f);
    EXPECT_EQ(record.frequencyHz, 440.0f);
    EXPECT_EQ(filter.m_q, 4.0f);
}

// A module core whose engine lock tells whether the bound record or filter changed while nobody held it: at
// every lock it compares them with what they were at the last unlock.
class LockCheckingCore : public kwxAnalysisTestModule<float, 0> {
public:
    // Both pointers are borrowed, so the record and the filter have to outlive the core. They must
    // also be filled in before it is built, since the constructor takes the first snapshot and a
    // later direct write would count as a change outside the lock.
    LockCheckingCore(kwxFakeEngine* pEngine, const GenfilterParameters* pRecord, const kwxcGenfilter<float, 0>* pFilter)
        : kwxAnalysisTestModule<float, 0>(pEngine), m_pRecord(pRecord), m_pFilter(pFilter)
    {
        m_outside = state();
    }
    void lockEngine() override
    {
        // The lock is taken before anything is compared, so the depth, the counters and the
        // snapshot are touched while it is held.
        kwxAnalysisTestModule<float, 0>::lockEngine();
        // Only the outermost lock compares: inside a nested one the holder may already have
        // written. If the frequency went from 1000 to 700 without the lock, the next outermost
        // lock finds other bytes than the last unlock left and counts one change. The depth rises
        // either way, as it is in the left operand.
        if (m_iDepth++ == 0 && !sameBits(state(), m_outside))
            ++changesOutside;
        ++locks;
    }
    void unlockEngine() override
    {
        // The snapshot is taken at the outermost unlock and before the lock is really given back,
        // so no other thread can write between the two.
        if (--m_iDepth == 0)
            m_outside = state();
        kwxAnalysisTestModule<float, 0>::unlockEngine();
    }
    std::vector<float> state() const
    {
        std::vector<float> s = filterState(*m_pFilter);
        // The record is read as five 4-byte fields in a row: four floats and the type. The type's
        // bits make no sensible float, which does not matter because sameBits() compares bytes; a
        // new field in the record would need a larger array here.
        float fields[5];
        std::memcpy(fields, m_pRecord, sizeof fields);
        s.insert(s.end(), fields, fields + 5);
        return s;
    }
    // Covers the time after the last unlock, where a stray write would not be followed by another
    // lock to notice it.
    bool unchangedSinceUnlock() const { return sameBits(state(), m_outside); }

    int changesOutside = 0;
    int locks = 0;

private:
    const GenfilterParameters* m_pRecord;
    const kwxcGenfilter<float, 0>* m_pFilter;
    std::vector<float> m_outside;
    int m_iDepth = 0;
};

TEST_F(FilterEditor, WithAnOwnerEveryRecordWriteAndRedesignHoldsItsEngineLock)
{
    kwxFakeEngine engine;
    GenfilterParameters record = peakingRecord();
    record.frequencyHz = 30000.0f; // the binding's write-back too
    kwxcGenfilter<float, 0> filter = runningFilter(peakingRecord());
    LockCheckingCore owner(&engine, &record, &filter);
    TweakModuleGenfilter dialog(&editor, wxID_ANY, "Filter", wxDefaultPosition, wxSize(400, 300), kEditorStyle);
    // The owner has to be known before set(), which already writes to the record when it clamps
    // 30000 Hz to 20000 Hz. In the reverse order that write would happen without the lock.
    dialog.setLockOwner(&owner);
    dialog.set(&record, &filter, 1, 0);
    dialog.refreshControls();
    kwxMoveSlider(dialog.getSlider(C::CONTROL_FREQUENCY), 700.0f);
    kwxMoveSlider(dialog.getSlider(C::CONTROL_BAND_GAIN), 5.0f);
    kwxMoveSlider(dialog.getSlider(C::CONTROL_Q), 1.5f);
    kwxMoveSlider(dialog.getSlider(C::CONTROL_OUTPUT_GAIN), -2.0f);
    ASSERT_TRUE(kwxChooseEntry(dialog.getTypeList(), "Notch"));
    EXPECT_TRUE(dialog.changeControl(C::CONTROL_FREQUENCY, 900.0f));
    EXPECT_EQ(owner.changesOutside, 0);
    EXPECT_TRUE(owner.unchangedSinceUnlock());
    // One for the binding, four for the sliders, one for the type and one for the direct change
    // make 7. It is a lower bound, because a single change may lock more than once.
    EXPECT_GE(owner.locks, 7);
    EXPECT_FALSE(engine.isLockHeld());
    EXPECT_EQ(record.frequencyHz, 900.0f);
    EXPECT_EQ(filter.m_type, GENFILTER_NOTCH);
    EXPECT_EQ(filter.m_frequency, 900.0f);
}

// Slider moves on this thread while a host thread saves the module's preset in a loop under the engine lock, as a
// chunk request does: every preset read holds one of the values the slider was given, never a torn one.
TEST_F(FilterEditor, SliderMovesWhileAHostThreadReadsThePresetThreads)
{
    kwxtest::ModuleRig<fx_gr8<float, 0>, float> rig(44100.0f);
    rig.module->prepare();
    TweakModuleGenfilter dialog(&editor, wxID_ANY, "Tweak", wxDefaultPosition, wxSize(400, 300), kEditorStyle);
    rig.module->attachFilterEditor(&dialog, 3);
    dialog.refreshControls();
    std::set<float> given;
    // The band's starting frequency belongs to the valid values, since the host thread may read
    // before the first move.
    given.insert(rig.module->parameters().bands[3].frequencyHz);
    for (int i = 0; i < 200; ++i)
        given.insert(static_cast<float>(200 + 10 * i));
    std::atomic<bool> bStop{false};
    std::atomic<int> reads{0};
    // Has no lock of its own: the host thread alone fills it, and this thread looks at it after
    // the join. Between the thread's start and the join no ASSERT may return early, because
    // destroying a joinable thread ends the program.
    std::vector<float> read;
    std::thread host([&] {
        while (!bStop.load()) {
            rig.module->lockEngine();
            unsigned char* p = rig.module->getPreset(KWX_MODULE_PRESET_TYPE_10);
            rig.module->unlockEngine();
            if (p != nullptr) {
                float f = 0.0f;
                // The bands follow an 8-byte header at 36 bytes each, with the frequency first, so
                // band 3 starts at byte 8 + 108 = 116. memcpy avoids reading a float through a
                // byte pointer.
                std::memcpy(&f, p + 8 + 36 * 3, sizeof f);
                read.push_back(f);
                delete[] p;
            }
            // Counts failed reads too, so a null preset cannot leave the moving thread waiting for
            // the deadline.
            ++reads;
        }
    });
    // Each move waits for a read after the one before (a handshake; the deadline only guards a hang).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int i = 0; i < 200; ++i) {
        const int seen = reads.load();
        while (reads.load() == seen && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        kwxMoveSlider(dialog.getSlider(C::CONTROL_FREQUENCY), static_cast<float>(200 + 10 * i));
    }
    bStop = true;
    host.join();
    // Every one of the 200 moves first waits for the counter to change, so at least 200 reads have
    // finished unless the deadline passed or a preset came back null.
    EXPECT_GE(read.size(), 200u);
    for (float f : read)
        EXPECT_TRUE(given.count(f) == 1) << f;
    // The last move, 200 + 10 * 199.
    EXPECT_EQ(rig.module->section(3).m_frequency, 2190.0f);
}

// The equaliser's band 3 at 40960 Hz, +12 dB through its stock parameter: a frequency move to 2000 Hz puts the
// measured response's maximum at bin 400 (5 Hz per bin).
template <class T, int N>
void expectBandPeakFollowsTheFrequency(wxWindow* parent)
{
    kwxtest::ModuleRig<fx_gr8<T, N>, T> rig(40960.0f);
    rig.module->prepare();
    TweakModuleGenfilter dialog(parent, wxID_ANY, "Tweak", wxDefaultPosition, wxSize(400, 300), kEditorStyle);
    rig.module->attachFilterEditor(&dialog, 3);
    EXPECT_EQ(dialog.boundOptions(), 0x20002);
    EXPECT_EQ(dialog.boundRecord(), &rig.module->parameters().bands[3]);
    dialog.refreshControls();
    // The gain goes in through the module because the editor's option word 0x20002 keeps its band
    // gain slider disabled. It is set before the frequency move, which therefore also has to
    // preserve it.
    rig.module->setStockParameterFloat(78, 12.0f);
    kwxMoveSlider(dialog.getSlider(C::CONTROL_FREQUENCY), 2000.0f);
    kwxFrequencyResponse response;
    ASSERT_TRUE(kwxMeasureFrequencyResponse(rig.module.get(), kwxResponseLevelScale::Measured, response));
    // Bin 0 is left out so that a constant offset in the response cannot pass for the peak.
    const auto peak = std::max_element(response.level.begin() + 1, response.level.end());
    EXPECT_NEAR(static_cast<int>(peak - response.level.begin()), 400, 1);
    // Bin 40 is 40 * 5 = 200 Hz, far below the band. Without this margin a nearly flat response
    // with a chance maximum at bin 400 would pass.
    EXPECT_GT(*peak, response.level[40] + 3.0f) << "a boost at the peak, against 200 Hz";
}

TEST_F(FilterEditor, EqualiserBandPeakFollowsTheFrequencySliderInBothPrecisions)
{
    expectBandPeakFollowsTheFrequency<float, 0>(&editor);
    expectBandPeakFollowsTheFrequency<double, 1>(&editor);
}

TEST_F(FilterEditor, ReverbCharacterMoveReachesItsPresetBytesAndFilterOnly)
{
    kwxtest::ModuleRig<reverb_2<float, 0>, float> rig(44100.0f);
    rig.module->prepare();
    {
        TweakModuleGenfilter dialog(&editor, wxID_ANY, "Character 2", wxDefaultPosition, wxSize(400, 300),
                                    kEditorStyle);
        rig.module->attachFilterEditor(&dialog, 1);
        dialog.refreshControls();
        const std::vector<float> before = coefficients(rig.module->characterFilter(1));
        // The neighbours on both sides are kept for comparison, so an index that is off by one
        // shows up as a change in filter 0 or 2.
        const std::vector<float> others[2] = {coefficients(rig.module->characterFilter(0)),
                                              coefficients(rig.module->characterFilter(2))};
        kwxMoveSlider(dialog.getSlider(C::CONTROL_FREQUENCY), 777.0f);
        unsigned char* p = rig.module->getPreset(KWX_MODULE_PRESET_TYPE_10);
        ASSERT_NE(p, nullptr);
        float f = 0.0f;
        std::memcpy(&f, p + 8 + 48, sizeof f); // the second character record
        delete[] p;
        EXPECT_EQ(f, 777.0f);
        EXPECT_NE(coefficients(rig.module->characterFilter(1)), before);
        EXPECT_EQ(coefficients(rig.module->characterFilter(0)), others[0]);
        EXPECT_EQ(coefficients(rig.module->characterFilter(2)), others[1]);
    }
    // The first index past either end of the three filters, 0 to 2. Attaching then binds nothing,
    // and the slider can still be moved without reaching the module.
    for (int index : {3, -1}) {
        SCOPED_TRACE(index);
        TweakModuleGenfilter dialog(&editor, wxID_ANY, "Character", wxDefaultPosition, wxSize(400, 300),
                                    kEditorStyle);
        rig.module->attachFilterEditor(&dialog, index);
        dialog.refreshControls();
        EXPECT_EQ(dialog.boundRecord(), nullptr);
        unsigned char* before = rig.module->getPreset(KWX_MODULE_PRESET_TYPE_10);
        kwxMoveSlider(dialog.getSlider(C::CONTROL_FREQUENCY), 3000.0f);
        unsigned char* after = rig.module->getPreset(KWX_MODULE_PRESET_TYPE_10);
        // The whole preset is compared and not just the frequency fields, so a write to a wrong
        // place would be found as well. Each call hands over a new array, which is deleted here.
        EXPECT_EQ(std::memcmp(before, after, static_cast<std::size_t>(rig.module->getPresetSize(
                                                 KWX_MODULE_PRESET_TYPE_10))),
                  0);
        delete[] before;
        delete[] after;
    }
}

TEST_F(FilterEditor, ScreenshotsOfTheEditorAndOfAControllerMarkedBand)
{
    const struct {
        int flags;
        const char* file;
    } shots[] = {{0, "filter-editor.png"}, {0x20002, "filter-editor-controller.png"}};
    for (const auto& shot : shots) {
        GenfilterParameters record = peakingRecord();
        kwxcGenfilter<float, 0> filter = runningFilter(record);
        TweakModuleGenfilter dialog(&editor, wxID_ANY, "Tweak", wxDefaultPosition, wxSize(400, 300), kEditorStyle);
        dialog.set(&record, &filter, 1, shot.flags);
        dialog.refreshControls();
        EXPECT_EQ(dialog.getTypeList()->GetStringSelection(), "Eq");
        dialog.Show();
        kwxPaintNow(&dialog);
        // Each slider drew its handle picture whole, from the top to the bottom of its face.
        for (C control : {C::CONTROL_FREQUENCY, C::CONTROL_BAND_GAIN, C::CONTROL_Q, C::CONTROL_OUTPUT_GAIN}) {
            const kwxSlider* slider = dialog.getSlider(control);
            // The check needs the paint above, and the heights differ by slider: 24 pixels for the
            // first three and 16 for the output gain.
            EXPECT_EQ(slider->handleRect.y, 0) << slider->sliderLabel;
            EXPECT_EQ(slider->handleRect.height, slider->GetSize().y) << slider->sliderLabel;
        }
        EXPECT_TRUE(kwxSaveWindowScreenshot(shot.file, &dialog)) << shot.file;
        dialog.Hide();
    }
}

// ---- the tweak window's filter pages ----

class TweakFilterPages : public kwxTweakEditorRig {
protected:
    // Opens the panel's tweak window and its filter page; inEditor stands in for the user. The editors run.
    int openFilterPage(kwxModulePanel* panel, const std::function<int(TweakModuleGenfilter&)>& inEditor)
    {
        int runs = 0;
        // One answer serves two nested dialogs. The tweak window arrives first; its openPage()
        // runs the editor, which calls this function again before the outer call has returned. The
        // dialog's class tells the two apart.
        kwxSetTweakModalAnswer([&](wxDialog& dialog) {
            if (auto* window = dynamic_cast<tweakModuleDialog*>(&dialog)) {
                for (std::size_t i = 0; i < window->getPages().size(); ++i) {
                    const int kind = window->getPages()[i].kind;
                    if (kind == PAGE_FILTER_FLOAT || kind == PAGE_FILTER_DOUBLE)
                        window->openPage(static_cast<int>(i));
                }
                return 0;
            }
            auto* pEditor = dynamic_cast<TweakModuleGenfilter*>(&dialog);
            // A dialog of any other class fails the test and is answered with -2, so that inEditor
            // is not called through a null pointer.
            EXPECT_NE(pEditor, nullptr);
            if (pEditor == nullptr)
                return -2;
            ++runs;
            return inEditor(*pEditor);
        });
        wxCommandEvent event(wxEVT_MENU, XRCID("IDS_TWEAK"));
        event.SetEventObject(panel);
        // ProcessEvent() returns after the tweak window and its pages have closed, so the count of
        // runs is final. The answer is removed right after, since it holds references to this
        // function's locals.
        panel->GetEventHandler()->ProcessEvent(event);
        kwxSetTweakModalAnswer({});
        return runs;
    }

    template <class T, int N>
    void expectPageEditsTheModule()
    {
        kwxTweakTestModule<T, N> module(&engine);
        module.filter = peakingRecord();
        module.prepare();
        module.filterBlock.setupFromParameters(module.filter);
        // Taken after the set-up has prepared the module, so the later comparison sees just what
        // the page itself caused.
        const int prepares = module.prepares.load();
        kwxModulePanel* panel = testPanel(&module);
        const int runs = openFilterPage(panel, [&](TweakModuleGenfilter& editor) {
            EXPECT_EQ(editor.GetTitle(), "Test filter");
            EXPECT_TRUE(editor.HasFlag(wxRESIZE_BORDER));
            EXPECT_EQ(editor.boundRecord(), &module.filter);
            EXPECT_EQ(editor.boundCount(), 1);
            EXPECT_EQ(shownText(editor.getSlider(C::CONTROL_FREQUENCY)), "1000.00 Hz");
            kwxMoveSlider(editor.getSlider(C::CONTROL_FREQUENCY), 2500.0f);
            // Asked while the editor is still open: the lock covers the single write and is not
            // held for as long as the user looks at the page.
            EXPECT_FALSE(kwxLockTakenElsewhere(engine.getCriticalSection()));
            return 0;
        });
        EXPECT_EQ(runs, 1);
        EXPECT_EQ(module.filter.frequencyHz, 2500.0f);
        EXPECT_EQ(module.filterBlock.m_frequency, T(2500));
        EXPECT_EQ(module.prepares.load(), prepares) << "the filter page prepares nothing again";
        // The module is a local, so the panel that shows it has to go first.
        delete panel;
    }

};

TEST_F(TweakFilterPages, FloatAndDoublePagesOpenTheEditorOnTheirRecordAndFilter)
{
    expectPageEditsTheModule<float, 0>();
    expectPageEditsTheModule<double, 1>();
}

// A program load on a host thread while a filter page's editor is open takes the module away: the editor lets go
// of the record at once, writes nothing more, and the page reports that nothing ran to its end.
TEST_F(TweakFilterPages, ProgramLoadFromOtherThreadsWhileAPageEditorIsOpenUnbindsIt)
{
    kwxModulePanel* panel = placeModule("reverb_2", 0);
    ASSERT_NE(panel, nullptr);
    // The program load destroys the panel, so the raw pointer cannot be asked about it later; the
    // weak reference turns null by itself.
    wxWeakRef<wxWindow> watched(panel);
    // Each variable, like the page result below, starts with the opposite of what is expected, so
    // the test fails if the editor never opens.
    bool bBoundBefore = false, bUnbound = false, bWroteAfter = true;
    int iPageResult = 0;
    kwxSetTweakModalAnswer([&](wxDialog& dialog) {
        if (auto* window = dynamic_cast<tweakModuleDialog*>(&dialog)) {
            for (std::size_t i = 0; i < window->getPages().size(); ++i)
                if (window->getPages()[i].kind == PAGE_FILTER_FLOAT) {
                    iPageResult = window->openPage(static_cast<int>(i));
                    // Leaves after the first filter page, as the module behind the remaining pages
                    // is gone by then.
                    break;
                }
            return 0;
        }
        auto& pageEditor = dynamic_cast<TweakModuleGenfilter&>(dialog);
        bBoundBefore = pageEditor.boundRecord() != nullptr;
        // Loads on another thread and waits for it. This thread sits in join() and handles no
        // events, so an unbinding that was merely posted to it would not have happened by the next
        // line.
        std::thread([this] { engine.loadProgram(1); }).join();
        bUnbound = pageEditor.boundRecord() == nullptr;
        // With nothing bound the call has to refuse and return false, where the lock test above
        // got true for the same control and value.
        bWroteAfter = pageEditor.changeControl(C::CONTROL_FREQUENCY, 900.0f);
        kwxMoveSlider(pageEditor.getSlider(C::CONTROL_Q), 3.0f); // reaches nothing
        return 0;
    });
    wxCommandEvent event(wxEVT_MENU, XRCID("IDS_TWEAK"));
    event.SetEventObject(panel);
    panel->GetEventHandler()->ProcessEvent(event);
    kwxSetTweakModalAnswer({});
    EXPECT_TRUE(bBoundBefore);
    EXPECT_TRUE(bUnbound);
    EXPECT_FALSE(bWroteAfter);
    EXPECT_EQ(iPageResult, -1);
    // Runs the calls posted to this thread; after them the panel has to be gone.
    kwxDeliverPosted();
    EXPECT_FALSE(watched);
}

} // namespace
