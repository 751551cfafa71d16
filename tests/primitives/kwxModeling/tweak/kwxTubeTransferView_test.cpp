// The tube transfer graph's contents: units, ranges and operating-point texts of a triode plate follower and a
// push-pull output stage, the figures recomputed here from the record.
#include "kwxTubeTransferView.h"

#include "kwxGraph/kwxGraph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

namespace {

struct Designed {
    explicit Designed(int type, int configuration = -1)
    {
        stage.loadDefaults(type, &record);
        if (configuration >= 0)
            record.configuration = configuration;
        stage.setParameters(44100.0f, &record);
    }
    kwxcTube3<float, 0> stage;
    TubeParameters record;
};

std::string print(const char* pattern, double a, double b = 0)
{
    char text[160];
    std::snprintf(text, sizeof text, pattern, a, b);
    return text;
}

void expectTableRange(const kwxTubeTransferView& view)
{
    ASSERT_EQ(view.count, 4096);
    const auto [lo, hi] = std::minmax_element(view.table, view.table + view.count);
    EXPECT_FLOAT_EQ(view.yMin, *lo - 0.1f * (*hi - *lo));
    EXPECT_FLOAT_EQ(view.yMax, *hi + 0.1f * (*hi - *lo));
}

TEST(TubeTransferView, TriodePlateFollowerShowsBiasGainMuAndPlateVoltage)
{
    for (const bool bLog : {false, true}) {
        SCOPED_TRACE(bLog ? "session log on" : "session log off");
        Designed d(TUBE_12AX7_A);
        const kwxTubeTransferView view = kwxMakeTubeTransferView(d.stage, bLog);
        EXPECT_STREQ(view.xUnit, "V");
        EXPECT_STREQ(view.yUnit, "V (rel)");
        EXPECT_FLOAT_EQ(view.xMin, d.stage.getLut().getXmin());
        EXPECT_FLOAT_EQ(view.xMax, d.stage.getLut().getXmax());
        EXPECT_LT(view.xMin, view.xMax);
        expectTableRange(view);
        ASSERT_EQ(view.labels.size(), 4u);

        // Bias and idle current, read back from the text: the label sits on the curve at the bias it names.
        float biasText = 0, idleText = 0;
        ASSERT_EQ(std::sscanf(view.labels[0].text.c_str(), "Bias: %f Volt, Idle current: %f mA", &biasText, &idleText),
                  2)
            << view.labels[0].text;
        EXPECT_EQ(view.labels[0].axis, 0);
        EXPECT_NEAR(view.labels[0].x, biasText, 0.005);
        EXPECT_FLOAT_EQ(view.labels[0].y, d.stage.getLut().lookup(view.labels[0].x, 0));
        EXPECT_GT(idleText, 0);

        // Voltage gain of a common-cathode stage with its cathode bypassed: mu Rp / (Rp + rp).
        const double gain = d.record.mu * d.record.plateLoadKOhm / (d.record.plateLoadKOhm + d.record.plateResistanceKOhm);
        EXPECT_EQ(view.labels[1].text, print("Voltage gain: %.2f (%.2f dB)", gain, 8.656 * std::log(gain)));
        EXPECT_EQ(view.labels[1].text, "Voltage gain: 61.54 (35.66 dB)");
        EXPECT_EQ(view.labels[2].text, "Tube has MU: 100.00");
        float vpp = 0, plate = 0;
        ASSERT_EQ(std::sscanf(view.labels[3].text.c_str(), "VPP: %f Volt, Plate voltage: %f Volt", &vpp, &plate), 2);
        EXPECT_FLOAT_EQ(vpp, 250);
        // 100 kOhm load: the plate sits 100 V per idle milliampere below the supply.
        EXPECT_NEAR(plate, 250 - 100 * idleText, 0.06);
        for (int i = 1; i < 4; ++i)
            EXPECT_EQ(view.labels[i].axis, kwxGraph::kLegendOnly);
    }
}

TEST(TubeTransferView, PlateLoadChangesTheGain)
{
    Designed d(TUBE_12AX7_A);
    d.record.plateLoadKOhm = 200;
    d.stage.setParameters(44100.0f, &d.record);
    EXPECT_EQ(kwxMakeTubeTransferView(d.stage, false).labels[1].text, "Voltage gain: 76.19 (37.51 dB)");
}

TEST(TubeTransferView, OutputStageShowsItsBiasOnlyWithTheSessionLog)
{
    Designed d(TUBE_6L6GC_5881, TUBE_PUSH_PULL);
    const kwxTubeTransferView quiet = kwxMakeTubeTransferView(d.stage, false);
    EXPECT_STREQ(quiet.yUnit, " ");
    ASSERT_EQ(quiet.labels.size(), 1u);
    EXPECT_EQ(quiet.labels[0].text, print("Tube has MU: %.2f", d.record.mu));
    EXPECT_EQ(quiet.labels[0].text, "Tube has MU: 9.32");
    expectTableRange(quiet);

    const kwxTubeTransferView logged = kwxMakeTubeTransferView(d.stage, true);
    EXPECT_STREQ(logged.yUnit, "A");
    ASSERT_EQ(logged.labels.size(), 2u);
    EXPECT_EQ(logged.labels[0].text.rfind("Bias: ", 0), 0u);
    EXPECT_EQ(logged.labels[0].axis, 0);
    EXPECT_EQ(logged.labels[1].text, "Tube has MU: 9.32");
}

// A flat table gives a y range of zero height; nothing divides by the span.
TEST(TubeTransferView, ADisabledStageStillGivesFiniteRanges)
{
    Designed d(TUBE_12AX7_A);
    d.record.disabled = KWX_PRESET_TRUE;
    d.stage.setParameters(44100.0f, &d.record);
    const kwxTubeTransferView view = kwxMakeTubeTransferView(d.stage, false);
    EXPECT_TRUE(std::isfinite(view.yMin) && std::isfinite(view.yMax));
    EXPECT_LE(view.yMin, view.yMax);
}

} // namespace
