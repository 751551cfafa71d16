// The graph's texts: grid labels and engineering numbers with their prefixes, the -3 dB bandwidth and the
// cursor readout, whose units are data.
#include "kwxGraph/kwxGraphText.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(GraphText, LabelFormats)
{
    struct Row {
        float v;
        const char *y, *x;
    };
    // The two axes differ only at 0.0005, which reads 500u on y but 0.5m on x.
    for (Row r : {Row{0.0f, "0", "0"}, Row{0.0005f, "500u", "0.5m"}, Row{0.25f, "250m", "250m"},
                  Row{-32.0f, "-32", "-32"}, Row{2500.0f, "2.5k", "2.5k"}, Row{3.2e6f, "3.2M", "3.2M"},
                  Row{2e9f, "2G", "2G"}, Row{-0.002f, "-2m", "-2m"}, Row{1.25f, "1.25", "1.25"},
                  Row{100.0f, "100", "100"}, Row{1000.0f, "1k", "1k"}, Row{-12.0f, "-12", "-12"}}) {
        EXPECT_EQ(kwxYAxisLabel(r.v), r.y) << r.v;
        EXPECT_EQ(kwxXAxisLabel(r.v), r.x) << r.v;
    }
    EXPECT_EQ(kwxFormatEngineering(0.25f, "%.2f"), "250.00m");
    // An empty format gives the same two decimals as "%.2f". Zero ignores the format's precision:
    // "%.2f" yields 0.0, not 0.00.
    EXPECT_EQ(kwxFormatEngineering(0.25f, ""), "250.00m");
    EXPECT_EQ(kwxFormatEngineering(12000.0f, "%.1f"), "12.0k");
    EXPECT_EQ(kwxFormatEngineering(0.0f, "%.2f"), "0.0");
}

// 0 dB at 500, falling below -3 dB at and beyond 95 and 3000; x equals the index.
std::vector<float> passband(int n, int lowEdge, int highEdge)
{
    std::vector<float> s(n, 0.0f);
    for (int i = 0; i < n; ++i) {
        // A lowEdge of -1 leaves out the lower edge, and a highEdge past n leaves out the upper
        // one, so the band runs to that end of the data.
        if (lowEdge >= 0 && i <= lowEdge)
            s[i] = i == lowEdge ? -3.0f : -20.0f;
        if (highEdge >= 0 && i >= highEdge)
            s[i] = i == highEdge ? -3.5f : -20.0f;
        // Ripple between 0 and -2.9 dB stays within 3 dB of the peak, so a search that stops at a
        // dip inside the band fails the test.
        if (i > lowEdge && i < highEdge)
            s[i] = -2.9f * (i % 2);
    }
    // Even indices hold a negative zero from the product above; the peak whose value the readout
    // prints is a plain 0.
    s[500] = 0.0f;
    return s;
}

wxString readout(const std::vector<float>& s, float x, const wxString& yUnit)
{
    kwxGraphReadout r;
    r.x = x;
    r.y = -1.5f;
    r.xUnit = "Hz";
    r.yUnit = yUnit;
    // The curve only points into s, which must outlive the call below. The range 0 .. size makes x
    // = 500.5 fall on sample 500.
    r.curve = {s.data(), static_cast<int>(s.size()), 0.0f, static_cast<float>(s.size())};
    return kwxCursorReadoutText(r);
}

TEST(GraphText, Bandwidth)
{
    const std::vector<float> s = passband(4096, 95, 3000);
    float low = 0.0f, high = 0.0f;
    EXPECT_TRUE(kwxFindBandwidth({s.data(), 4096, 0.0f, 4096.0f}, 500, 3.0f, &low, &high));
    EXPECT_EQ(low, 95.0f);
    EXPECT_EQ(high, 3000.0f);
    EXPECT_EQ(readout(s, 500.5f, "dB"), "Cursor position: 500.50Hz = -1.50dB\n\n"
                                        "Graph values: 500.50Hz = 0.0dB\n"
                                        "Bandwidth: 95 - 3000 Hz (+/-3dB)");
    // The edges as positions of the set range: twice the range, twice the frequencies.
    EXPECT_TRUE(kwxFindBandwidth({s.data(), 4096, 0.0f, 8192.0f}, 500, 3.0f, &low, &high));
    // Sample 95 of 4096 lies at 95 * 8192 / 4096 = 190.
    EXPECT_EQ(low, 190.0f);
    EXPECT_EQ(high, 6000.0f);

    // An edge not found within the samples reads "<" or ">"; with neither found the line is
    // dropped.
    EXPECT_TRUE(readout(passband(4096, -1, 3000), 500.5f, "dB").EndsWith("\nBandwidth: < - 3000 Hz (+/-3dB)"));
    EXPECT_TRUE(readout(passband(4096, 95, 5000), 500.5f, "dB").EndsWith("\nBandwidth: 95 - > Hz (+/-3dB)"));
    EXPECT_FALSE(readout(passband(4096, -1, 5000), 500.5f, "dB").Contains("Bandwidth"));
    EXPECT_FALSE(readout(s, 500.5f, "db").Contains("Bandwidth")); // case-sensitive
    EXPECT_FALSE(readout(s, 500.5f, "V").Contains("Bandwidth"));
    // Index 4096 is one past the last sample: the call fails and overwrites the 190 left in low
    // with -1.
    EXPECT_FALSE(kwxFindBandwidth({s.data(), 4096, 0.0f, 4096.0f}, 4096, 3.0f, &low, &high));
    EXPECT_EQ(low, -1.0f);
}

TEST(GraphText, UnitsAreData)
{
    const std::vector<float> s(100, 0.01f);
    // The percent signs must come out verbatim, which fails if a unit is ever used as part of a
    // format string.
    EXPECT_EQ(readout(s, 50.0f, "%s %d %%"), "Cursor position: 50.00Hz = -1.50%s %d %%\n\n"
                                             "Graph values: 50.00Hz = 10.00m%s %d %%");
}

} // namespace
