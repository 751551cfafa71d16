// The Bode presenter's correction filters: the printed set-up lines and their order, the designs the slots
// take (against twins set up directly and by their response to test signals), and the locale independence.
#include "kwxBodeFilterCode.h"

#include "kwxCommaLocale.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>

namespace {

// The designs, their twins and the test sines must share this rate, or a tone would no longer fall
// on the designed corner or centre.
constexpr double kRate = 44100.0;
constexpr double kPi = 3.14159265358979323846;

// The system's decibel: gain = e^(dB / 8.656).
double gainOfDB(double dB)
{
    // With this divisor -3 dB gives e^(-0.3466), about 0.70711, where the usual 10^(dB/20) gives
    // about 0.70795. The 1e-6 tolerances below tell the two apart, so expected levels must go
    // through this function.
    return std::exp(dB / 8.656);
}

// The steady peak level of a sine through one section of the filter (the last of 8192 samples).
double sinePeak(kwxBodeFilter filter, double frequency, bool bSecondOrder)
{
    // The filter is passed by value, so the reset and the test signal change a copy and the
    // caller's slot keeps its state.
    filter.reset();
    double peak = 0.0;
    for (int n = 0; n < 16384; ++n) {
        const double x = std::sin(2.0 * kPi * frequency * n / kRate);
        // The two sections have separate coefficients, so the flag must name the one the slot's
        // type designs: the biquad for the second-order types, the first-order section for the
        // rest.
        const double y = bSecondOrder ? filter.processBiquad(x, 0) : filter.processFirstOrder(x, 0);
        // The first 8192 samples are left for the start-up transient to fade. The remaining 8192
        // still hold about 46 periods of the lowest tone used, 250 Hz.
        if (n >= 8192)
            peak = std::max(peak, std::fabs(y));
    }
    return peak;
}

// The level a constant input settles at.
double dcLevel(kwxBodeFilter filter, bool bSecondOrder)
{
    filter.reset();
    double y = 0.0;
    for (int n = 0; n < 20000; ++n)
        y = bSecondOrder ? filter.processBiquad(1.0, 0) : filter.processFirstOrder(1.0, 0);
    // The input is a constant 1, so the last output is itself the gain at DC; for a high pass it
    // approaches 0.
    return y;
}

// Equality is exact and covers both the biquad and the first-order coefficients. A twin must
// therefore be set up with values of the same precision as the slot's, and a change in the section
// that is not in use shows up too.
void expectSameDesign(const kwxBodeFilter& slot, const kwxBodeFilter& twin)
{
    EXPECT_EQ(slot.m_b0, twin.m_b0);
    EXPECT_EQ(slot.m_b1, twin.m_b1);
    EXPECT_EQ(slot.m_b2, twin.m_b2);
    EXPECT_EQ(slot.m_a1, twin.m_a1);
    EXPECT_EQ(slot.m_a2, twin.m_a2);
    EXPECT_EQ(slot.m_foB0, twin.m_foB0);
    EXPECT_EQ(slot.m_foB1, twin.m_foB1);
    EXPECT_EQ(slot.m_foPole, twin.m_foPole);
}

// Checks both channels. It has to run straight after the design, since processing a sample would
// fill the memories again.
void expectClearMemories(const kwxBodeFilter& slot)
{
    for (int c = 0; c < 2; ++c) {
        EXPECT_EQ(slot.m_x1[c], 0.0);
        EXPECT_EQ(slot.m_x2[c], 0.0);
        EXPECT_EQ(slot.m_y1[c], 0.0);
        EXPECT_EQ(slot.m_y2[c], 0.0);
    }
}

// The array that kwxDesignBodeFilters fills, with one initialiser per slot. Each test makes its
// own, so no design or memory carries over from one case to the next.
struct Slots {
    kwxBodeFilter f[kwxBodeFilterSlots] = {{GENFILTER_PEAKING, kRate}, {GENFILTER_PEAKING, kRate},
                                           {GENFILTER_PEAKING, kRate}};
};

TEST(BodeFilterCode, LowpassWithTotalGainGivesTwoLines)
{
    BodePresenterSettings s;
    s.filterType[0] = BODE_FILTER_LOWPASS;
    s.filterFrequency[0] = 1000.0f;
    s.coarseGain = -3.0f;
    // Frequencies print with one decimal and gains with three; the gain line follows the set-up
    // line of filter 1.
    EXPECT_EQ(kwxBodeFilterCode(s), "FILTER1.setupLP(getSampleRate(), 1000.0);\nFILTER1.setGainDB(-3.000);\n");
    EXPECT_EQ(kwxBodeTotalGainLabel(s), "Total gain: -3.000dB");

    Slots slots;
    kwxDesignBodeFilters(s, kRate, slots.f);
    kwxBodeFilter twin(GENFILTER_PEAKING, kRate);
    // The printed line shows no Q for a plain low pass, but the design takes 0.5, so the twin has
    // to pass it.
    twin.setupLP(kRate, 1000.0, 0.5);
    twin.setGainDB(-3.0);
    expectSameDesign(slots.f[0], twin);
    // A first-order low pass with the total gain: that gain at DC, 3 dB less at its corner (Q 0.5 is no
    // resonance), nearly nothing far above.
    EXPECT_NEAR(dcLevel(slots.f[0], false), gainOfDB(-3.0), 1e-6);
    // Dividing by the DC gain removes the -3 dB total gain, leaving the drop of the low pass
    // itself.
    const double corner = 20.0 * std::log10(sinePeak(slots.f[0], 1000.0, false) / gainOfDB(-3.0));
    EXPECT_NEAR(corner, -3.01, 0.05) << "the low pass at its 1000 Hz corner, relative to its DC gain";
    // At 15 times the corner an ideal first-order low pass passes about 1/15 of the level, so 0.3
    // leaves ample room.
    EXPECT_LT(sinePeak(slots.f[0], 15000.0, false), 0.3 * gainOfDB(-3.0));
}

TEST(BodeFilterCode, SecondFilterTypesPrintAndDesignTheirOwnValues)
{
    struct Row {
        const char* name;
        int type;
        const char* line;
        double twinQ; // of the low passes' twin
    };
    // The second-order low pass has 0.7f as its twin's Q, not 0.7: the slot gets its Q from a
    // float setting, and the double 0.7 would differ in the last digits and fail the exact
    // comparison. Rows with 0 do not use the field.
    const Row rows[] = {
        {"EQ (2nd order)", BODE_FILTER_EQ, "FILTER2.setupEQ(getSampleRate(), 250.0, 6.500, 0.700);\n", 0},
        {"Lowpass (2nd order)", BODE_FILTER_LOWPASS_2ND, "FILTER2.setupLP(getSampleRate(), 250.0, 0.700);\n", 0.7f},
        {"Lowpass", BODE_FILTER_LOWPASS, "FILTER2.setupLP(getSampleRate(), 250.0);\n", 0.5},
        {"Highpass", BODE_FILTER_HIGHPASS, "FILTER2.setupHP(getSampleRate(), 250.0);\n", 0},
        {"Lowshelf (m)", BODE_FILTER_LOWSHELF_M, "FILTER2.setupLSm(getSampleRate(), 250.0, 6.500);\n", 0},
        {"Highshelf (m)", BODE_FILTER_HIGHSHELF_M, "FILTER2.setupHSm(getSampleRate(), 250.0, 6.500);\n", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        BodePresenterSettings s;
        s.filterType[1] = static_cast<float>(row.type);
        s.filterFrequency[1] = 250.0f;
        s.coarseDb[1] = 6.0f;
        s.fineDb[1] = 0.5f;
        s.filterQ = 0.7f;
        EXPECT_EQ(kwxBodeFilterCode(s), row.line);
        Slots slots;
        // Memories left by an earlier update are cleared by the next design.
        for (kwxBodeFilter& f : slots.f) {
            // Each section gets a non-zero sample, on different channels, so that a design which
            // kept old memories could be noticed.
            f.processBiquad(0.75, 0);
            f.processFirstOrder(-0.5, 1);
        }
        kwxDesignBodeFilters(s, kRate, slots.f);
        // Comes before any other processing, while the memories are still as the design left them.
        expectClearMemories(slots.f[1]);
        kwxBodeFilter twin(GENFILTER_PEAKING, kRate);
        switch (row.type) {
        case BODE_FILTER_EQ: twin.setupEQ(kRate, 250.0, 6.5f, 0.7f); break;
        case BODE_FILTER_HIGHPASS: twin.setupHP(kRate, 250.0, 0.5); break;
        case BODE_FILTER_LOWSHELF_M: twin.setupLSm(kRate, 250.0, 6.5, 0.5); break;
        case BODE_FILTER_HIGHSHELF_M: twin.setupHSm(kRate, 250.0, 6.5, 0.5); break;
        // Serves both low passes, which differ here only in the Q of their row.
        default: twin.setupLP(kRate, 250.0, row.twinQ); break;
        }
        expectSameDesign(slots.f[1], twin);
    }
}

TEST(BodeFilterCode, SlotResponsesFollowTheirSettings)
{
    // All three slots are designed in one call with different types, so a value taken from the
    // wrong slot would shift one of the levels measured below.
    BodePresenterSettings s;
    s.filterType[0] = BODE_FILTER_LOWSHELF_M;
    s.filterFrequency[0] = 200.0f;
    s.coarseDb[0] = -6.0f;
    s.fineDb[0] = -0.25f;
    s.filterType[1] = BODE_FILTER_EQ;
    s.filterFrequency[1] = 250.0f;
    s.coarseDb[1] = 6.0f;
    s.fineDb[1] = 0.5f;
    s.filterQ = 0.7f;
    s.filterType[2] = BODE_FILTER_HIGHPASS;
    s.filterFrequency[2] = 100.0f;
    Slots slots;
    kwxDesignBodeFilters(s, kRate, slots.f);
    // The shelf's band gain (the sum of both sliders) at DC, unity far above; the bell's at its centre.
    EXPECT_NEAR(dcLevel(slots.f[0], false), gainOfDB(-6.25), 1e-4);
    EXPECT_NEAR(sinePeak(slots.f[0], 15000.0, false), 1.0, 0.02);
    // The tolerance is one percent of the expected gain, which is about 2.12 for 6.5 dB.
    EXPECT_NEAR(sinePeak(slots.f[1], 250.0, true), gainOfDB(6.5), 0.01 * gainOfDB(6.5));
    EXPECT_NEAR(sinePeak(slots.f[1], 10000.0, true), 1.0, 0.01);
    // A high pass blocks a constant input, so the level settles near zero.
    EXPECT_NEAR(dcLevel(slots.f[2], false), 0.0, 1e-3);
    EXPECT_NEAR(sinePeak(slots.f[2], 10000.0, false), 1.0, 0.02);
}

TEST(BodeFilterCode, NoTypeLeavesOnlyTheGainOfSlotOne)
{
    BodePresenterSettings s;
    // -3.5 + 0.5 gives the -3.000dB of the label. The label shows the gain even though no filter
    // line is printed.
    s.coarseGain = -3.5f;
    s.fineGain = 0.5f;
    // A frequency without a type must neither print a line nor change the slot.
    s.filterFrequency[1] = 250.0f;
    EXPECT_EQ(kwxBodeFilterCode(s), "");
    EXPECT_EQ(kwxBodeTotalGainLabel(s), "Total gain: -3.000dB");
    Slots slots;
    kwxDesignBodeFilters(s, kRate, slots.f);
    // With no type set, the total gain has to reach both sections of slot 1, so each is measured.
    EXPECT_NEAR(dcLevel(slots.f[0], false), gainOfDB(-3.0), 1e-6);
    EXPECT_NEAR(dcLevel(slots.f[0], true), gainOfDB(-3.0), 1e-6);
    // Slots 2 and 3 pass a tone unchanged through either section.
    for (int j : {1, 2})
        for (bool bSecondOrder : {false, true}) {
            // A fresh copy for each section keeps the slot's memories as the design left them.
            kwxBodeFilter filter = slots.f[j];
            double worst = 0.0;
            for (int n = 0; n < 1000; ++n) {
                const double x = std::sin(2.0 * kPi * 5000.0 * n / kRate);
                const double y = bSecondOrder ? filter.processBiquad(x, 0) : filter.processFirstOrder(x, 0);
                // Comparing sample by sample also catches a delay or phase shift, which a
                // comparison of peak levels would miss.
                worst = std::max(worst, std::fabs(y - x));
            }
            EXPECT_LT(worst, 1e-12) << j << bSecondOrder;
        }
    // A second-order type held for filter 1 or 3 (which do not offer one) designs nothing there.
    s.filterType[0] = BODE_FILTER_EQ;
    s.filterType[2] = BODE_FILTER_LOWPASS_2ND;
    // Any type set in slot 1 brings out its gain line, even one that designs nothing there: the
    // same gains gave empty text above. Slot 3 has no gain line, so it prints nothing.
    EXPECT_EQ(kwxBodeFilterCode(s), "FILTER1.setGainDB(-3.000);\n");
}

TEST(BodeFilterCode, LinesKeepTheirOrderInAnyLocale)
{
    BodePresenterSettings s;
    // The slots are filled from the last to the first, while the lines must come out as FILTER1,
    // FILTER2, FILTER3.
    s.filterType[2] = BODE_FILTER_HIGHSHELF_M;
    // 4321.25 lies exactly halfway between two one-decimal values and prints as 4321.2, the even
    // neighbour.
    s.filterFrequency[2] = 4321.25f;
    s.coarseDb[2] = -12.0f;
    s.fineDb[2] = 1.125f;
    s.filterType[1] = BODE_FILTER_HIGHPASS;
    s.filterFrequency[1] = 35.5f;
    s.filterType[0] = BODE_FILTER_HIGHPASS;
    s.filterFrequency[0] = 20000.0f;
    s.coarseGain = 6.0f;
    // 6 - 0.0625 = 5.9375 is another exact tie and goes to the even 5.938.
    s.fineGain = -0.0625f;
    const std::string expected = "FILTER1.setupHP(getSampleRate(), 20000.0);\n"
                                 "FILTER1.setGainDB(5.938);\n"
                                 "FILTER2.setupHP(getSampleRate(), 35.5);\n"
                                 "FILTER3.setupHSm(getSampleRate(), 4321.2, -10.875);\n";
    EXPECT_EQ(kwxBodeFilterCode(s), expected);
    KWX_SWITCH_TO_COMMA_LOCALE(locale);
    // Code and label are both produced while the comma locale is active and checked after it is
    // restored; the text must match the one made before the switch.
    const std::string code = kwxBodeFilterCode(s);
    const std::string label = kwxBodeTotalGainLabel(s);
    locale.restore();
    EXPECT_EQ(code, expected);
    EXPECT_EQ(label, "Total gain: 5.938dB");
}

} // namespace
