// The tube constants dialog: six sliders loaded from a record (checked, clamped and written back), their ranges
// and position curves, the capacitance in picofarads, writes inside the owner's section, the closing paths, the
// text under the sliders from options.ini, and a screenshot.
#include "Tubeinternalproperties.h"

#include "kwxLog/kwxZDlog.h"
#include "kwxModeling/kwxcTubeParameters.h"
#include "kwxScreenshot.h"
#include "kwxSkinTestSupport.h"
#include "kwxSlider/kwxSlider.h"
#include "kwxTestSupport.h"
#include "kwxTweakModalRun.h"
#include "kwxmmFileHandling/kwxInstallation.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/stattext.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <string>

namespace {

// Drives the dialog as a user would, over a copy or the original of a record holding the 12AX7
// defaults, and reads the results back from that record. Handing the record over with set makes
// the dialog read it, correct it and write it back; from then on each slider move writes its
// constant at once. An optional second argument to set wraps these accesses, which lets the tests
// count them or refuse them. The data folder is a global that some tests redirect, so the fixture
// saves and restores it.
class TubeConstants : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_savedDataDir = kwxDataDir;
        kwxDataDir = KWX_TEST_DATA_DIR;
        loadTubeTypeDefaults(TUBE_12AX7_A, &m_record);
    }
    void TearDown() override
    {
        kwxSetTweakModalAnswer({});
        kwxDataDir = m_savedDataDir;
    }
    // The user drags the slider to value: the slider stores it, then tells its parent.
    static void drag(kwxSlider* slider, float value)
    {
        slider->setValue(value);
        // The event can carry only a whole number, so 4.7 travels as 4. The slider must therefore
        // hold the value first, and the dialog has to read it from there for the record to receive
        // 4.7 pF.
        wxScrollEvent event(wxEVT_SCROLL_THUMBTRACK, slider->GetId(), static_cast<int>(value), 0);
        event.SetEventObject(slider);
        // A scroll event is a command event, so handling it at the slider lets it travel up to the
        // dialog when the slider does not consume it.
        slider->GetEventHandler()->ProcessEvent(event);
    }
    static kwxSlider* sliderAt(Tubeinternalproperties& d, int row)
    {
        // This order is shared with the table of expected sliders and with the field offsets used
        // for loading; changing one means changing all three.
        kwxSlider* const all[] = {d.m_pMu, d.m_pEx, d.m_pKg1, d.m_pKp, d.m_pKvb, d.m_pCapacitance};
        return all[row];
    }
    static wxString detailsLine(Tubeinternalproperties& d)
    {
        // Children are visited in creation order, so the first static text wins. A dialog without
        // one gives an empty string, which fails the comparisons.
        for (wxWindow* child : d.GetChildren())
            if (auto* text = dynamic_cast<wxStaticText*>(child))
                return text->GetLabel();
        return wxString();
    }

    std::string m_savedDataDir;
    TubeParameters m_record;
};

TEST_F(TubeConstants, SlidersInOrderWithTheirIdsRangesAndFormats)
{
    Tubeinternalproperties dialog(nullptr, 10029, "Tube internal properties");
    struct SliderRow {
        const char* label;
        int id;
        float min, max, log;
        const char* format;
        float middle; // the value at position 0.5 of the position curve
        float tolerance;
    };
    // The ids do not follow the display order: EX has 10002 and KG1 has 10001. For MU the middle
    // is 2 + 148 * 0.3775 = 57.88, where 0.3775 is (e^0.5 - 1) / (e - 1).
    const SliderRow rows[] = {
        {"MU", 10000, 2, 150, 1, "%.02f", 57.88f, 0.005f},
        {"EX", 10002, 1, 3, 3, "%.05f", 1.3649f, 0.00005f},
        {"KG1", 10001, 500, 3000, 3, "%.02f", 956.06f, 0.005f},
        {"KP", 10003, 20, 3000, 5, "%.02f", 246.06f, 0.005f},
        {"KVB", 10004, 10, 2000, 3, "%.02f", 373.03f, 0.005f},
        {"Grid-Plate capacitance", 10005, 0.1f, 10, 4, "%.02f pFarad", 1.28f, 0.005f},
    };
    for (int i = 0; i < 6; ++i) {
        const SliderRow& row = rows[i];
        SCOPED_TRACE(row.label);
        kwxSlider* s = sliderAt(dialog, i);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->GetId(), row.id);
        EXPECT_EQ(s->GetName(), "control");
        EXPECT_EQ(s->sliderLabel, row.label);
        EXPECT_EQ(s->fMin, row.min);
        EXPECT_EQ(s->fMax, row.max);
        EXPECT_EQ(s->fLog, row.log);
        EXPECT_EQ(s->valuePrintf, row.format);
        // The closed form of the curve: x = (e^(a p) - 1) / (e^a - 1) of the range at p = 0.5.
        const double x = std::expm1(row.log * 0.5) / std::expm1(row.log);
        // This first compares the table's own middle value with the formula; the next line then
        // holds the slider's curve to the same number.
        EXPECT_NEAR(row.min + (row.max - row.min) * x, row.middle, row.tolerance);
        EXPECT_NEAR(row.min + (row.max - row.min) * s->uncurve(0.5f), row.middle, row.tolerance);
    }
    EXPECT_NE(dialog.FindWindow(10030), nullptr);
    EXPECT_EQ(dialog.GetName(), "dialog");
}

TEST_F(TubeConstants, LoadingChecksClampsAndWritesTheConstantsBack)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct LoadRow {
        const char* name;
        int row;     // slider
        float given; // in the record (capacitance in farads)
        float shown;
        float after; // in the record once loaded
        const char* logged;
    };
    // Values that are not usable numbers end at the minimum, so infinite Kp gives 20 and not 3000.
    // NaN needs its own care because it compares false with both limits. The capacitance is the
    // exception to writing back a clamped value: 20 pF shows as 10 but stays 20e-12 in the record.
    const LoadRow rows[] = {
        {"mu below the range", 0, 1.5f, 2.0f, 2.0f, nullptr},
        {"mu not a number", 0, nan, 2.0f, 2.0f, nullptr},
        {"capacitance in range", 5, 2.4e-12f, 2.4f, 2.4e-12f, nullptr},
        {"capacitance above the range stays until moved", 5, 20e-12f, 10.0f, 20e-12f, nullptr},
        {"denormal Kvb", 4, 1e-40f, 10.0f, 10.0f, "Number was denormal"},
        {"infinite Kp", 3, inf, 20.0f, 20.0f, "Number was not finite"},
    };
    // Indexed like the sliders, so one row number selects both the control and the field of the
    // record behind it.
    const std::size_t offsets[] = {offsetof(TubeParameters, mu),  offsetof(TubeParameters, ex),
                                   offsetof(TubeParameters, kg1), offsetof(TubeParameters, kp),
                                   offsetof(TubeParameters, kvb), offsetof(TubeParameters, gridPlateCapacitanceF)};
    for (const LoadRow& row : rows) {
        SCOPED_TRACE(row.name);
        kwxTempDir dir;
        // Each row logs to its own file, and the session covers just the dialog's construction and
        // loading, so a message found there belongs to this row.
        const std::string logPath = dir.file("Session.htm");
        kwxLogStartSession("Tube constants", logPath);
        // A copy is altered, which leaves the fixture's record as the reference for the constants
        // that must not change.
        TubeParameters r = m_record;
        float& field = *reinterpret_cast<float*>(reinterpret_cast<unsigned char*>(&r) + offsets[row.row]);
        field = row.given;
        Tubeinternalproperties dialog(nullptr, 10029, "Tube internal properties");
        dialog.set(&r);
        kwxLogStopSession();
        EXPECT_FLOAT_EQ(sliderAt(dialog, row.row)->fValue, row.shown);
        EXPECT_FLOAT_EQ(field, row.after);
        if (row.logged != nullptr) {
            EXPECT_NE(kwxReadFileText(logPath).find(row.logged), std::string::npos);
        }
        // The other constants are written back as they were (all inside their ranges).
        EXPECT_EQ(r.ex, row.row == 1 ? r.ex : m_record.ex);
        EXPECT_EQ(r.kg1, row.row == 2 ? r.kg1 : m_record.kg1);
    }
}

TEST_F(TubeConstants, MovesWriteTheRecordInsideTheOwnersSection)
{
    int iSections = 0;
    bool bInside = false;
    Tubeinternalproperties dialog(nullptr, 10029, "Tube internal properties");
    // The owner receives the access as a function, runs it between its own steps, and returns
    // whether it ran.
    dialog.set(&m_record, [&](const std::function<void()>& access) {
        ++iSections;
        bInside = true;
        access();
        bInside = false;
        return true;
    });
    // The number of sections used while loading is only bounded from below, hence the separate
    // starting count for the moves.
    EXPECT_GE(iSections, 2); // the read, then the write back
    const int before = iSections;
    drag(dialog.m_pMu, 80.0f);
    EXPECT_EQ(m_record.mu, 80.0f);
    drag(dialog.m_pKvb, 500.0f);
    EXPECT_EQ(m_record.kvb, 500.0f);
    drag(dialog.m_pCapacitance, 4.7f);
    EXPECT_FLOAT_EQ(m_record.gridPlateCapacitanceF, 4.7e-12f);
    // Stricter than the line before: the stored value must be exactly the float product of the
    // slider's value and 1e-12.
    EXPECT_EQ(m_record.gridPlateCapacitanceF, 4.7f * 1e-12f);
    // Three moves, three sections: each drag enters the owner's section once.
    EXPECT_EQ(iSections - before, 3);
    EXPECT_FALSE(bInside);

    // An owner that cannot run the section (its module let go): nothing is written.
    TubeParameters r = m_record;
    Tubeinternalproperties refused(nullptr, 10029, "Tube internal properties");
    refused.set(&r, [](const std::function<void()>&) { return false; });
    drag(refused.m_pMu, 100.0f);
    // The copy was taken after the earlier drag to 80, so 80 here means the refused move to 100
    // left it alone.
    EXPECT_EQ(r.mu, 80.0f);
}

TEST_F(TubeConstants, DoneAndTheCloseBoxKeepEveryChange)
{
    for (bool bDone : {true, false}) {
        SCOPED_TRACE(bDone ? "Done" : "close box");
        TubeParameters r = m_record;
        Tubeinternalproperties dialog(nullptr, 10029, "Tube internal properties");
        dialog.set(&r);
        int result = -1;
        wxTimer timer;
        // ShowModal blocks, so the actions run from a timer inside its event loop. A tick before
        // the dialog is modal does nothing and waits for the next; stopping the timer first keeps
        // the actions from running twice.
        timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            if (!dialog.IsModal())
                return;
            timer.Stop();
            drag(dialog.m_pEx, 2.0f);
            if (bDone) {
                wxCommandEvent done(wxEVT_BUTTON, Tubeinternalproperties::kDoneId);
                dialog.GetEventHandler()->ProcessEvent(done);
            } else {
                dialog.Close();
            }
        });
        timer.Start(20);
        result = dialog.ShowModal();
        // Both ways out return 0, and neither undoes the value that the drag has already written.
        EXPECT_EQ(result, 0);
        EXPECT_EQ(r.ex, 2.0f);
    }
}

TEST_F(TubeConstants, TheTextNamesTheAddressFromTheOptionsOrTheUserGuide)
{
    {
        kwxTempDir dir;
        kwxDataDir = dir.path().string();
        // The text is expected without any call to set, so the data folder must be in place before
        // the dialog is constructed. This folder is empty and has no options.ini.
        Tubeinternalproperties dialog(nullptr, 10029, "Tube internal properties");
        EXPECT_EQ(detailsLine(dialog), "For details, please see\nthe user guide.");
    }
    {
        kwxTempDir dir;
        // The unnamed stream closes at the end of this statement, so the line is on disk before
        // the dialog looks for it.
        std::ofstream(dir.file("options.ini")) << "tube constants address=https://example.org/tubes\n";
        kwxDataDir = dir.path().string();
        Tubeinternalproperties dialog(nullptr, 10029, "Tube internal properties");
        EXPECT_EQ(detailsLine(dialog), "For details, please see\nhttps://example.org/tubes");
    }
}

TEST_F(TubeConstants, Screenshot)
{
    Tubeinternalproperties dialog(nullptr, 10029, "Tube internal properties");
    dialog.set(&m_record);
    // No event loop runs here, so the sliders and the dialog are painted explicitly before the
    // picture is taken.
    dialog.Show();
    for (int i = 0; i < 6; ++i)
        kwxPaintNow(sliderAt(dialog, i));
    kwxPaintNow(&dialog);
    EXPECT_TRUE(kwxSaveWindowScreenshot("tube-constants.png", &dialog));
    dialog.Hide();
}

} // namespace
