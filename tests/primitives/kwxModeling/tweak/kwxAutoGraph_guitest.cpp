// The curve dialog: the graph scaled from two curves on their own axes, the key gate, flat, empty and broken
// curves, the 64-bit form, and the two views the tube stage editor shows (with screenshots).
#include "kwxAutoGraph.h"

#include "kwxControl/kwxInputState.h"
#include "kwxGraph/kwxGraph.h"
#include "kwxModalDriver.h"
#include "kwxModeling/kwxcTube3.h"
#include "kwxScreenshot.h"
#include "kwxSkinTestSupport.h"
#include "kwxmmFileHandling/kwxInstallation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <string>
#include <vector>

namespace {

// Each test runs with the test data folder in place of the global one. Most checks sit in a
// driver's handler, because showCurves returns only after its dialog has closed.
class CurveDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_savedDataDir = kwxDataDir;
        kwxDataDir = KWX_TEST_DATA_DIR;
    }
    void TearDown() override
    {
        // Cleared here and not in the test, because the hook captures the test's locals by
        // reference and must not outlive them. TearDown also runs after a fatal assertion in the
        // test.
        kwxSetKeyStateHook({});
        kwxDataDir = m_savedDataDir;
    }
    // Counts wxWidgets' global list of top-level windows, so comparing two counts tells whether a
    // call left a window behind.
    static int topLevelCount() { return static_cast<int>(wxTopLevelWindows.GetCount()); }
    static void screenshot(kwxAutoGraph& dialog, const std::string& name)
    {
        kwxPaintNow(dialog.m_pGraph);
        kwxPaintNow(&dialog);
        EXPECT_TRUE(kwxSaveWindowScreenshot(name, &dialog)) << name;
    }
    // A ramp of n values from a to b.
    static std::vector<float> ramp(float a, float b, int n)
    {
        // Needs n of at least 2, since the step divides by n - 1. For ramp(-2, 3, 64) the first
        // value is -2 and the last is -2 + 5 * 63 / 63 = 3, so the extremes are known to the
        // tests.
        std::vector<float> v(n);
        for (int i = 0; i < n; ++i)
            v[i] = a + (b - a) * static_cast<float>(i) / static_cast<float>(n - 1);
        return v;
    }

    std::string m_savedDataDir;
};

TEST_F(CurveDialog, TwoCurvesOnTheirOwnAxesWithTenPercentMargins)
{
    const std::vector<float> first = ramp(-2.0f, 3.0f, 64);
    // This ramp falls, so its lowest value is the last one; taking the first and last values as
    // low and high would give a reversed axis.
    const std::vector<float> second = ramp(1.0f, 0.0f, 64);
    // Set at the end of the handler, to prove that the checks in it were reached.
    bool bChecked = false;
    kwxModalDriver<kwxAutoGraph> driver([&](kwxAutoGraph& dialog) {
        const kwxGraph& g = *dialog.m_pGraph;
        EXPECT_EQ(dialog.GetTitle(), "Two curves");
        EXPECT_EQ(dialog.GetName(), "dialog");
        // The mask is applied first, so all of its bits must be set while other style bits may be
        // present too.
        EXPECT_EQ(dialog.GetWindowStyleFlag() & 0x20001840L, 0x20001840L);
        EXPECT_EQ(g.GetId(), 10001);
        EXPECT_EQ(g.GetName(), "control");
        EXPECT_EQ(g.GetSize(), wxSize(512, 400));
        // The values span -2 to 3, which is 5, so the margin is 0.5 at each end.
        EXPECT_FLOAT_EQ(g.scales[0].yMin, -2.5f);
        EXPECT_FLOAT_EQ(g.scales[0].yMax, 3.5f);
        // The second curve spans 0 to 1 and gets its own margin of 0.1, independent of the first.
        EXPECT_FLOAT_EQ(g.scales[1].yMin, -0.1f);
        EXPECT_FLOAT_EQ(g.scales[1].yMax, 1.1f);
        // Both curves are sampled over the same x values, so the two axes must agree in range,
        // warp and unit; only the y side differs.
        for (int axis : {0, 1}) {
            EXPECT_EQ(g.scales[axis].xMin, 20.0f);
            EXPECT_EQ(g.scales[axis].xMax, 2000.0f);
            EXPECT_EQ(g.scales[axis].xWarp, 2.5f);
            EXPECT_EQ(g.scales[axis].xUnit, "s");
        }
        EXPECT_EQ(g.scales[0].yUnit, "A");
        EXPECT_EQ(g.scales[1].yUnit, "B");
        EXPECT_EQ(g.curves[0].colour, wxColour(0, 0, 0));
        EXPECT_EQ(g.curves[1].colour, wxColour(170, 50, 50));
        EXPECT_EQ(g.curves[0].scale, 0);
        EXPECT_EQ(g.curves[1].scale, 1);
        EXPECT_EQ(g.curves[1].count, 64);
        EXPECT_EQ(g.scales[1].axisColour, wxColour(160, 80, 80));
        bChecked = true;
        dialog.Close(); // the close box ends the modal loop
    });
    // One count, 64, serves both curves, so both arrays must hold at least that many values.
    EXPECT_TRUE(kwxAutoGraph::showCurves(nullptr, first.data(), 64, 20.0f, 2000.0f, 13, second.data(), 2.5f, "A",
                                         "B", "s", "Two curves"));
    EXPECT_EQ(driver.handled(), 1);
    EXPECT_TRUE(bChecked);
}

TEST_F(CurveDialog, OtherKeysShowOnlyWhileTheyAndCtrlAreHeld)
{
    const std::vector<float> curve = ramp(0.0f, 1.0f, 16);
    std::vector<int> asked;
    bool bKeyDown = false, bCtrlDown = false;
    // Stands in for the keyboard: it logs the keys asked for and answers from the two flags, which
    // the rows below set before each call.
    kwxSetKeyStateHook([&](wxKeyCode key) {
        asked.push_back(key);
        return key == WXK_CONTROL ? bCtrlDown : (key == 65 && bKeyDown);
    });
    // Counts the handler's runs over all calls of this test, so the rows compare differences and
    // not totals.
    int iShown = 0;
    std::vector<int> askedWhenShown;
    kwxModalDriver<kwxAutoGraph> driver([&](kwxAutoGraph& dialog) {
        // The log is copied on the first showing only, while the dialog is up. It therefore holds
        // what was asked before the window appeared.
        if (iShown++ == 0)
            askedWhenShown = asked;
        dialog.EndModal(0);
    });
    auto show = [&](int key) {
        return kwxAutoGraph::showCurves(nullptr, curve.data(), 16, 0.0f, 1.0f, key, nullptr, -1.0f, "", "", "",
                                        "Gate");
    };

    // Return: shown, and no key is asked for.
    EXPECT_TRUE(show(13));
    // An empty log means that Return passes without the keyboard being consulted at all.
    EXPECT_TRUE(askedWhenShown.empty());
    EXPECT_EQ(iShown, 1);

    struct GateRow {
        const char* name;
        bool bKey, bCtrl, bShown;
    };
    const GateRow rows[] = {
        {"neither held", false, false, false},
        {"the key alone", true, false, false},
        {"Ctrl alone", false, true, false},
        {"the key and Ctrl", true, true, true},
    };
    for (const GateRow& row : rows) {
        SCOPED_TRACE(row.name);
        bKeyDown = row.bKey;
        bCtrlDown = row.bCtrl;
        // Taken before the call, so that a window created and left hidden by a refused call would
        // show up as a difference.
        const int before = topLevelCount();
        const int shownBefore = iShown;
        // The return value tells the caller whether the dialog was shown.
        EXPECT_EQ(show(65), row.bShown);
        EXPECT_EQ(iShown - shownBefore, row.bShown ? 1 : 0);
        if (!row.bShown) {
            EXPECT_EQ(topLevelCount(), before); // no window was made
        }
    }
    // Makes sure that the gate asked about the given key itself and did not decide on Ctrl alone.
    EXPECT_NE(std::find(asked.begin(), asked.end(), 65), asked.end());
}

TEST_F(CurveDialog, FlatEmptyAndBrokenCurvesKeepAUsableRange)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct RangeRow {
        const char* name;
        std::vector<float> values;
        bool bShown;
        float low, high;
    };
    // Equal values have no span to take ten percent of, so the range opens by 1 each way: 5 gives
    // 4 to 6. Values that are not finite are left out: 1, 3 and 2 span 2, so the margin is 0.2 and
    // the range 0.8 to 3.2. With no finite value left it falls back to -1 to 1.
    const RangeRow rows[] = {
        {"all equal", {5, 5, 5, 5}, true, 4.0f, 6.0f},
        {"no values", {}, false, 0.0f, 0.0f},
        {"a NaN and an infinity among them", {1, nan, 3, inf, 2}, true, 0.8f, 3.2f},
        {"all not finite", {nan, inf}, true, -1.0f, 1.0f},
    };
    for (const RangeRow& row : rows) {
        SCOPED_TRACE(row.name);
        // A new driver for each row, so that handled() counts that row's dialog alone.
        kwxModalDriver<kwxAutoGraph> driver([&](kwxAutoGraph& dialog) {
            const kwxGraph& g = *dialog.m_pGraph;
            EXPECT_FLOAT_EQ(g.scales[0].yMin, row.low);
            EXPECT_FLOAT_EQ(g.scales[0].yMax, row.high);
            EXPECT_EQ(g.curves[0].active, row.bShown);
            // A slot counts as unused if it is inactive or holds no samples; either will do.
            EXPECT_EQ(g.curves[1].active && g.curves[1].count > 0, false); // no second curve given
            kwxPaintNow(dialog.m_pGraph);                                   // draws without failing
            dialog.EndModal(0);
        });
        // A curve given with no values (not a missing one): a valid pointer and count 0.
        const float none = 0.0f;
        // data() of an empty vector may be null, which would make this the case of a missing
        // curve. The address of a real float keeps the two cases apart.
        const float* pValues = row.values.empty() ? &none : row.values.data();
        EXPECT_TRUE(kwxAutoGraph::showCurves(nullptr, pValues, static_cast<unsigned>(row.values.size()),
                                             0.0f, 1.0f, 13, nullptr, -1.0f, "V", "", "ms", "Range"));
        EXPECT_EQ(driver.handled(), 1);
    }
}

TEST_F(CurveDialog, WithoutAFirstCurveAxisZeroKeepsTheGraphsDefaults)
{
    const std::vector<float> second = ramp(-1.0f, 1.0f, 32);
    // The same values widened to double, so both forms must arrive at the same axes.
    const std::vector<double> secondWide(second.begin(), second.end());
    for (bool bWide : {false, true}) {
        SCOPED_TRACE(bWide ? "64-bit form" : "32-bit form");
        kwxModalDriver<kwxAutoGraph> driver([&](kwxAutoGraph& dialog) {
            const kwxGraph& g = *dialog.m_pGraph;
            EXPECT_TRUE(g.scales[0].xUnit.empty());
            EXPECT_TRUE(g.scales[0].yUnit.empty());
            // Axis 0 takes nothing from the call when its curve is missing: the range stays 0 to 1
            // and the units stay empty.
            EXPECT_EQ(g.scales[0].yMin, 0.0f);
            EXPECT_EQ(g.scales[0].yMax, 1.0f);
            EXPECT_EQ(g.scales[0].xWarp, -1.0f);
            EXPECT_FALSE(g.curves[0].active && g.curves[0].count > 0);
            EXPECT_TRUE(g.curves[1].active);
            // The second curve spans -1 to 1, so its margin is 0.2 and its axis starts at -1.2,
            // with or without a first curve.
            EXPECT_FLOAT_EQ(g.scales[1].yMin, -1.2f);
            dialog.EndModal(0);
        });
        // The casts give the null pointer a type that matches the second curve, so each branch
        // calls the form it is meant to test. The count of 32 still applies to the second curve.
        if (bWide)
            kwxAutoGraph::showCurves(nullptr, static_cast<const double*>(nullptr), 32, 0.0f, 1.0f, 13,
                                     secondWide.data(), -1.0f, "", "V", "", "Second only");
        else
            kwxAutoGraph::showCurves(nullptr, static_cast<const float*>(nullptr), 32, 0.0f, 1.0f, 13, second.data(),
                                     -1.0f, "", "V", "", "Second only");
        EXPECT_EQ(driver.handled(), 1);
    }
}

// The Bode view: a one-pole low pass at 1 kHz in dB (20 log10) and radians over 0 .. 22050 Hz, through the 64-bit
// form under the name the tube editor uses.
TEST_F(CurveDialog, BodeViewOfTheTubeEditorAndScreenshot)
{
    constexpr int kBins = 16384;
    std::vector<double> magnitude(kBins), phase(kBins);
    for (int k = 0; k < kBins; ++k) {
        const double f = 22050.0 * k / kBins;
        // At f = 1000 this is 1 / (1 + i): about -3.01 dB and -0.785 radians. The phase nears
        // -1.57 towards the last bin.
        const std::complex<double> h = 1.0 / std::complex<double>(1.0, f / 1000.0);
        magnitude[k] = 20.0 * std::log10(std::abs(h));
        phase[k] = std::arg(h);
    }
    // Bin 0 takes its neighbour's values first, and only then is magnitude[1] overwritten. In the
    // other order the marker 0.5 would land in both bins.
    magnitude[0] = magnitude[1];
    phase[0] = phase[1];
    magnitude[1] = 0.5; // a value a 32-bit float holds exactly
    kwxModalDriver<kwxAutoGraph> driver([&](kwxAutoGraph& dialog) {
        const kwxGraph& g = *dialog.m_pGraph;
        EXPECT_EQ(g.curves[0].count, kBins);
        // The marker comes back at its own index, which shows that the doubles were converted one
        // by one and not reread as floats.
        EXPECT_EQ(g.curves[0].samples[1], 0.5f);
        // The expected value is narrowed the same way, so the comparison can be exact.
        EXPECT_EQ(g.curves[1].samples[kBins - 1], static_cast<float>(phase[kBins - 1]));
        EXPECT_EQ(g.scales[0].xWarp, 8.0f);
        EXPECT_EQ(g.scales[0].xMax, 22050.0f);
        EXPECT_EQ(g.scales[0].yUnit, "dB");
        EXPECT_EQ(g.scales[1].yUnit, "Radians");
        EXPECT_EQ(g.scales[0].xUnit, "Hz");
        screenshot(dialog, "curve-dialog-bode.png");
        dialog.EndModal(0);
    });
    EXPECT_TRUE(kwxAutoGraph::showAutoGraph(nullptr, magnitude.data(), static_cast<unsigned>(kBins), 0.0f, 22050.0f,
                                            13, phase.data(), 8.0f, wxString("dB"), wxString("Radians"),
                                            wxString("Hz"), wxString("Bode (frequency response)")));
    EXPECT_EQ(driver.handled(), 1);
}

// The transfer view: the editor builds the dialog itself, sets the graph's fields, adds labels and one curve.
TEST_F(CurveDialog, TransferViewBuiltByItsCallerAndScreenshot)
{
    TubeParameters r;
    // The defaults fill r before setParameters receives it, as r is declared without values.
    loadTubeTypeDefaults(TUBE_12AX7_A, &r);
    kwxcTube3<float, 0> stage;
    stage.setParameters(44100.0f, &r);
    const auto& lut = stage.getLut();
    const float* table = lut.lookupTable(0);
    // Both extremes start from a table entry and not from 0, so a table lying wholly above or
    // below zero still gets a tight range.
    float low = table[0], high = table[0];
    for (int i = 0; i < 4096; ++i) {
        low = std::min(low, table[i]);
        high = std::max(high, table[i]);
    }
    // Built directly, so neither the key gate nor the automatic scaling of showCurves takes part;
    // the caller sets units, ranges and warp itself.
    kwxAutoGraph dialog(nullptr, wxID_ANY, "Tube transfer function");
    // Fatal, because the next line dereferences the pointer.
    ASSERT_NE(dialog.m_pGraph, nullptr);
    kwxGraph& g = *dialog.m_pGraph;
    const float xLow = lut.getXmin();
    // The scale is in table entries per unit of x, so 4096 entries cover 4096 / scale. A scale of
    // 512, for instance, would give a width of 8.
    const float xHigh = xLow + 4096.0f / lut.getScale();
    g.setUnits(0, "V", "V (rel)");
    g.setXRange(0, xLow, xHigh);
    // The same ten percent margin as in showCurves, worked out by hand here.
    g.setYRange(0, low - 0.1f * (high - low), high + 0.1f * (high - low));
    g.setAlinearityX(0, -1.0f);
    const float bias = stage.getGridBias(0, 0);
    // The height is looked up in the same table that is drawn, so the label lands on the curve at
    // the bias voltage.
    dialog.addLabel(bias, lut.lookup(bias, 0), wxString::Format("Bias: %.2f Volt", bias), false, 0);
    dialog.addLabel(0, 0, "Tube has MU: 100.00", false, -1);
    g.setCurve(table, 4096, 2, 0, wxColour(0, 0, 0), 0);
    // Labels keep the order in which they were added: the bias first, then the MU text.
    EXPECT_EQ(g.labels[0].scale, 0);
    EXPECT_EQ(g.labels[1].text, "Tube has MU: 100.00");
    // Show does not block as ShowModal does, so no driver is needed, and the picture is taken in
    // straight sequence before the dialog is hidden.
    dialog.Show();
    screenshot(dialog, "curve-dialog-transfer.png");
    dialog.Hide();
}

} // namespace
