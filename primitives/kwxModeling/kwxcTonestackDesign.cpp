/*
 * Turns a model id and bass, mid and treble positions into RC sections, a combination mode, band
 * weights and a make-up gain. buildTonestackModel resets the layout, then looks the id up in the
 * fixed-network table, the potentiometer table and a switch; the first match picks the builder.
 * Builders append their sections in a set order, either from component values or, through
 * setSectionCorners, from corner frequencies. The tables are constant and results go only into the
 * caller's layout, so no state is kept between calls.
 */
#include "kwxModeling/kwxcTonestackDesign.h"

#include "kwxModeling/kwxPotTaper.h"
#include "kwxModeling/kwxTonestackModels.h"
#include "kwxDspBase/kwxCrackers.h"

#include <cstring>

namespace {

constexpr float kTwoPi = 6.283185f;
constexpr double pF = 1e-12;
constexpr double nF = 1e-9;

// Both resistances must be above 0, so callers test for 0 first. Example: 500000 and 250000 give
// about 166667 ohms.
template <typename T>
T parallel(T a, T b)
{
    return T(1) / (T(1) / a + T(1) / b);
}

// Has no bounds check: sectionCount must be below TONESTACK_MAX_SECTIONS. The models here append
// at most four sections after buildTonestackModel has set the count to 0.
template <typename T>
TonestackSection& appendSection(TonestackLayout<T>& layout)
{
    TonestackSection& section = layout.sections[layout.sectionCount++];
    section = TonestackSection{};
    return section;
}

// Passing 0 for c2 leaves out the low pass. Callers name T explicitly so that integer and double
// arguments convert instead of making the deduction of T ambiguous.
template <typename T>
void appendSection(TonestackLayout<T>& layout, T r1, T c1, T r2, T c2, T gain)
{
    TonestackSection& section = appendSection(layout);
    section.r1 = static_cast<float>(r1);
    section.c1 = static_cast<float>(c1);
    section.r2 = static_cast<float>(r2);
    section.c2 = static_cast<float>(c2);
    section.gain = static_cast<float>(gain);
}

// ---- Fixed three-section networks -------------------------------------------------------------------

struct FixedNetwork {
    std::int32_t id;
    // Rs and Cm are used twice, as the bass section's low pass and the mid section's high pass, so
    // both sections share one corner: 33000 ohms and 22 nF give about 219 Hz.
    double Rt, Ct, Cb, Rs, Cm, makeUpDB;
};

constexpr FixedNetwork kFixedNetworks[] = {
    {TONESTACK_BRITISH, 220000, 470 * pF, 22 * nF, 33000, 22 * nF, -5},
    {TONESTACK_ACM_900, 220000, 250 * pF, 22 * nF, 33000, 22 * nF, -5},
    {TONESTACK_TWEED_GUITAR, 250000, 250 * pF, 100 * nF, 100000, 47 * nF, -1},
    {TONESTACK_TWEED_BASS, 250000, 500 * pF, 100 * nF, 100000, 47 * nF, -1},
    {TONESTACK_DRIVER, 250000, 150 * pF, 100 * nF, 75000, 47 * nF, -2},
    {TONESTACK_FLATHILL_RED, 220000, 680 * pF, 20 * nF, 47000, 20 * nF, -5},
};

// A null result is the normal answer for ids of other kinds and sends buildTonestackModel on to
// its next lookup.
const FixedNetwork* findFixedNetwork(std::int32_t id)
{
    for (const FixedNetwork& net : kFixedNetworks)
        if (net.id == id)
            return &net;
    return nullptr;
}

// Treble gain, bass resistance and mid gain: the control tapers of each fixed network.
template <typename T>
void fixedNetworkControls(std::int32_t id, T b, T m, T t, T& trebleGain, T& bassResistance, T& midGain)
{
    switch (id) {
    case TONESTACK_BRITISH:
    case TONESTACK_ACM_900:
        trebleGain = t;
        // The mid control also moves the bass corner: it adds 25000 ohms at m 0 and nothing at m
        // 1.
        bassResistance = T(25000) - T(25000) * m + T(1000000) * audioTaper1000(b);
        // The denominator is the 25000 ohm mid pot plus the network's Rs of 33000, whatever the
        // position, so the gain is linear in m and ends at about 0.43. A changed Rs in the table
        // must be changed here too.
        midGain = T(25000) * m / T(58000);
        break;
    case TONESTACK_FLATHILL_RED:
        trebleGain = t;
        bassResistance = T(25000) - T(25000) * m + T(1000000) * audioTaper1000(b);
        midGain = T(25000) * m / T(72000);
        break;
    case TONESTACK_TWEED_GUITAR:
        trebleGain = audioTaper5(t);
        bassResistance = T(250000) * audioTaper1000(b);
        // Here m is in the denominator as well, so the gain is not quite linear: about 0.048 at m
        // 0.5 and 0.091 at m 1.
        midGain = T(10000) * m / (T(100000) + T(10000) * m);
        break;
    case TONESTACK_TWEED_BASS: // the mid control is not part of this network
        trebleGain = audioTaper5(t);
        bassResistance = T(250000) * audioTaper1000(b);
        midGain = T(8200) / (T(100000) + T(8200));
        break;
    // Each new row in kFixedNetworks needs its own case, or it silently takes these formulas.
    default: // TONESTACK_DRIVER
        trebleGain = audioTaper5(t);
        bassResistance = T(250000) * audioTaper1000(b);
        midGain = T(30000) * m / (T(75000) + T(30000) * m);
        break;
    }
}

template <typename T>
void buildFixedNetwork(TonestackLayout<T>& layout, const FixedNetwork& net, T b, T m, T t)
{
    T trebleGain, bassResistance, midGain;
    fixedNetworkControls(net.id, b, m, t, trebleGain, bassResistance, midGain);
    appendSection<T>(layout, T(net.Rt), T(net.Ct), 0, 0, trebleGain);
    // The bass section has gain 1; the control works only by moving the high-pass corner, and more
    // resistance lets lower frequencies through. With 22 nF, 25000 ohms puts it at about 289 Hz.
    appendSection<T>(layout, bassResistance, T(net.Cb), T(net.Rs), T(net.Cm), 1);
    appendSection<T>(layout, T(net.Rs), T(net.Cm), 0, 0, midGain);
    layout.makeUpDB = T(net.makeUpDB);
}

// ---- Potentiometer networks ---------------------------------------------------------------------------

enum PotTaperKind { TAPER_LINEAR, TAPER_EXP_03, TAPER_EXP_02, TAPER_EXP_005 };

struct PotNetwork {
    std::int32_t id;
    double R1, Rt, Rb, Rm, C1, C2, C3, load; // load 0: the owner's load resistance, else 500000
    PotTaperKind bassTaper, midTaper, trebleTaper;
    double makeUpDB;
};

// Only TONESTACK_EMBERLIN_LEAD has load 0, so it is the one row for which the caller's
// loadResistance matters.
constexpr PotNetwork kPotNetworks[] = {
    {TONESTACK_BLUESMAKER_62, 56000, 220000, 1000000, 22000, 220 * pF, 22 * nF, 22 * nF, 1000000, TAPER_EXP_03,
     TAPER_LINEAR, TAPER_LINEAR, -3},
    {TONESTACK_FLATHILL_ORANGE, 47000, 220000, 1000000, 25000, 500 * pF, 20 * nF, 20 * nF, 1000000, TAPER_EXP_03,
     TAPER_LINEAR, TAPER_LINEAR, 0},
    {TONESTACK_CORSA, 47000, 250000, 1000000, 25000, 570 * pF, 22 * nF, 22 * nF, 500000, TAPER_EXP_03, TAPER_LINEAR,
     TAPER_LINEAR, -2.6},
    {TONESTACK_LUMEN_30, 68000, 250000, 1000000, 25000, 270 * pF, 22 * nF, 22 * nF, 500000, TAPER_EXP_03,
     TAPER_LINEAR, TAPER_LINEAR, -2.6},
    {TONESTACK_CORSA_PLUS_LEAD, 47000, 250000, 1000000, 25000, 470 * pF, 22 * nF, 22 * nF, 1000000, TAPER_EXP_03,
     TAPER_LINEAR, TAPER_LINEAR, -5},
    {TONESTACK_CORSA_PLUS_RYTHM, 33000, 250000, 1000000, 25000, 570 * pF, 22 * nF, 22 * nF, 1000000, TAPER_EXP_03,
     TAPER_LINEAR, TAPER_LINEAR, -5},
    {TONESTACK_QORR_CLEAN, 100000, 250000, 250000, 10000, 270 * pF, 100 * nF, 22 * nF, 1500000, TAPER_EXP_03,
     TAPER_EXP_03, TAPER_EXP_02, -3.7},
    {TONESTACK_EMBERLIN_CLEAN, 100000, 250000, 1000000, 20000, 270 * pF, 100 * nF, 33 * nF, 750000, TAPER_EXP_005,
     TAPER_EXP_03, TAPER_EXP_03, 0},
    {TONESTACK_EMBERLIN_LEAD, 56000, 250000, 1000000, 25000, 270 * pF, 22 * nF, 22 * nF, 0, TAPER_EXP_03,
     TAPER_EXP_03, TAPER_EXP_03, 0},
};

const PotNetwork* findPotNetwork(std::int32_t id)
{
    for (const PotNetwork& net : kPotNetworks)
        if (net.id == id)
            return &net;
    return nullptr;
}

// The exponential tapers narrow the position to float even in the double build; the linear one
// returns it unchanged.
template <typename T>
T applyTaper(PotTaperKind kind, T x)
{
    switch (kind) {
    case TAPER_EXP_03:
        return T(expTaper(static_cast<float>(x), 0.3f));
    case TAPER_EXP_02:
        return T(expTaper(static_cast<float>(x), 0.2f));
    case TAPER_EXP_005:
        return T(expTaper(static_cast<float>(x), 0.05f));
    default:
        return x;
    }
}

template <typename T>
void buildPotNetwork(TonestackLayout<T>& layout, const PotNetwork& net, T b, T m, T t, T loadResistance)
{
    T load = T(net.load);
    // A load in the table wins over the caller's. The fallback of 500000 is the point where
    // addPotNetworkSections stops cutting, so an unset load costs no level.
    if (net.load == 0)
        load = loadResistance > 0 ? loadResistance : T(500000);
    addPotNetworkSections<T>(layout, T(net.R1), T(net.Rt), T(net.Rb), T(net.Rm), T(net.C1), T(net.C2), T(net.C3),
                             load, applyTaper(net.bassTaper, b), applyTaper(net.midTaper, m),
                             applyTaper(net.trebleTaper, t));
    layout.makeUpDB = T(net.makeUpDB);
}

// ---- Special networks -----------------------------------------------------------------------------------

template <typename T>
void buildNoTonestack(TonestackLayout<T>& layout)
{
    appendSection<T>(layout, 1000000, T(22 * nF), 0, 0, 1); // a high pass at about 7.2 Hz
    layout.makeUpDB = 0;
}

// This network has no mid control. Treble sets the first section and also lowers the gain of the
// other two through Tp.
template <typename T>
void buildFox(TonestackLayout<T>& layout, T b, T t)
{
    const T trebleTaper = audioTaper5(t);
    const T Tp = T(1000000) * trebleTaper;
    const T Bp = T(1000000) * audioTaper5(b);
    // The rest of the bass pot in parallel with 10000 ohms, at most about 9901. At the end of the
    // pot's travel 1 ohm stands in, which avoids dividing by 0 in parallel; trebleParallel does
    // the same for Tp 0.
    const T G = (T(1000000) - Bp) > 0 ? parallel(T(1000000) - Bp, T(10000)) : T(1);
    const T trebleParallel = Tp > 0 ? parallel(Tp, T(600000)) : T(1);
    // With Tp 0 the resistance is 1000001 ohms and the corner about 3386 Hz; with Tp 1000000 it is
    // 375000 ohms and about 9030 Hz.
    appendSection<T>(layout, (T(1000000) - Tp) + trebleParallel, T(47 * pF), 0, 0,
                     trebleTaper * T(0.64102566)); // 1/1.56
    appendSection<T>(layout, 156000, T(44 * nF), 0, 0, T(600000) / (Tp + T(600000)) * T(0.060240965)); // 1/16.6
    // The constant equals 1/156000 + 1/600000, so this is three resistances in parallel. With G
    // near 0 it gives about 110169 ohms, a low pass near 66 Hz with 22 nF.
    const T lowPassR = (T(1000000) - G) > 0 ? T(1) / (T(1) / (T(1000000) - G) + T(8.076923e-6)) : T(1);
    appendSection<T>(layout, G + T(156000), T(22 * nF), lowPassR, T(22 * nF),
                     Bp / (Bp + T(156000)) * T(600000) / (Tp + T(600000) + G));
    layout.makeUpDB = 0;
}

// Model 2: corners and levels fitted to the circuit's response.
constexpr iARRAY kSherffBassLevel[] = {{1, -11.5f}, {0.7f, -14}, {0.5f, -17.4f}, {0.2f, -22.4f}, {0.1f, -26.2f},
                                       {0, -31.2f}};
// The mid curves are indexed by the tapered mid position, and both corners fall as it rises.
constexpr iARRAY kSherffMidHighPass[] = {{0, 380}, {0.1f, 340}, {0.2f, 330}, {0.3f, 320},
                                         {0.4f, 300}, {0.7f, 270}, {1, 260}};
constexpr iARRAY kSherffMidLowPass[] = {{0, 1600}, {0.1f, 1500}, {0.2f, 1400}, {0.3f, 1300},
                                        {0.4f, 1200}, {0.7f, 1100}, {1, 980}};
constexpr iARRAY kSherffMidLevel[] = {{0, -50}, {0.1f, -35.7f}, {0.2f, -25.2f}, {0.3f, -23.6f},
                                      {0.4f, -21.6f}, {0.7f, -19.3f}, {1, -13.8f}};
constexpr iARRAY kSherffTrebleLevel[] = {{0, -50}, {1, -20}};

template <typename T>
void buildSherff(TonestackLayout<T>& layout, T b, T m, T t)
{
    // Bass and mid are tapered before the curve lookup, while treble indexes its curve directly.
    const float bt = static_cast<float>(audioTaper5(b));
    const float mt = static_cast<float>(audioTaper5(m));
    // A high-pass corner of 0 means none, so bass is a plain 350 Hz low pass whose level follows
    // the control.
    setSectionCorners(0, 350, static_cast<float>(kwxDBToGain(T(getInterArrayValue(kSherffBassLevel, bt)))),
                      &appendSection(layout));
    // The low-pass curve is scaled by 0.2 and the level raised by 12 dB: at full mid, if the taper
    // gives 1, that is 260 Hz, 196 Hz and -1.8 dB.
    setSectionCorners(getInterArrayValue(kSherffMidHighPass, mt), 0.2f * getInterArrayValue(kSherffMidLowPass, mt),
                      static_cast<float>(kwxDBToGain(T(getInterArrayValue(kSherffMidLevel, mt)) + T(12))),
                      &appendSection(layout));
    setSectionCorners(5000, 0,
                      static_cast<float>(kwxDBToGain(T(getInterArrayValue(kSherffTrebleLevel, static_cast<float>(t))))),
                      &appendSection(layout));
    // A fixed band around 2300 Hz at -30 dB that no control changes.
    setSectionCorners(2300, 2300, static_cast<float>(kwxDBToGain(T(-30))), &appendSection(layout));
    layout.makeUpDB = 6;
}

// Models 15, 16 and 20: weights W0..W4 in dB and band-split corners S0..S3 in Hz over a 0..250 scale.
struct Curve {
    // Points into a constant table. The count travels with it because the tables hold from four to
    // seven points.
    const iARRAY* table;
    int count;
};

template <int K>
constexpr Curve curve(const iARRAY (&table)[K])
{
    return Curve{table, K};
}

float readCurve(const Curve& c, float x)
{
    return getInterArrayValue(c.table, c.count, x);
}

// Entries 0 and 1 follow treble, 2 and 3 mid, and weight 4 bass, as set by positions in
// buildBandSplit. Corners run from the highest frequency to the lowest.
struct BandSplitCurves {
    Curve weight[5];
    Curve corner[4];
};

constexpr iARRAY kQorrCrunchW0[] = {{250, 10}, {200, -0.5f}, {150, -6.1f}, {100, -10.6f}, {50, -16}, {25, -20.5f}, {5, -28}};
constexpr iARRAY kQorrCrunchW1[] = {{250, 12.5f}, {200, 1.36f}, {150, -4.3f}, {100, -9}, {50, -14.7f}, {25, -19.4f}, {5, -27}};
constexpr iARRAY kQorrCrunchW2[] = {{250, 1.1f}, {200, -7.2f}, {150, -12}, {100, -16}, {50, -21}, {25, -25}, {5, -35}};
constexpr iARRAY kQorrCrunchW3[] = {{250, -0.2f}, {200, -9}, {150, -14}, {100, -18}, {50, -22}, {25, -26}, {5, -35}};
constexpr iARRAY kQorrCrunchW4[] = {{250, 16}, {200, 7}, {150, 0.5f}, {100, -5.5f}, {50, -13}, {25, -20}, {5, -35}};
constexpr iARRAY kQorrCrunchS0[] = {{250, 20000}, {200, 11000}, {150, 8300}, {100, 7350}, {50, 7000}};
constexpr iARRAY kQorrCrunchS1[] = {{250, 17500}, {200, 7000}, {150, 5000}, {100, 4300}, {50, 3886}, {25, 3750}, {5, 3600}};
constexpr iARRAY kQorrCrunchS2[] = {{250, 655}, {200, 480}, {150, 420}, {100, 390}, {50, 370}};
constexpr iARRAY kQorrCrunchS3[] = {{250, 610}, {200, 425}, {150, 375}, {100, 355}, {50, 350}};

// Shared by models 15 and 20, whose fitted curves are the same.
constexpr iARRAY kQorrUltraW0[] = {{250, 11.9f}, {200, 2}, {150, -3.6f}, {100, -8.5f}, {50, -15}, {25, -20}, {5, -28}};
constexpr iARRAY kQorrUltraW1[] = {{250, 14}, {200, 4.4f}, {150, -1.5f}, {100, -6.9f}, {50, -13.5f}, {25, -18.8f}, {5, -27}};
constexpr iARRAY kQorrUltraW2[] = {{250, 2}, {200, -5}, {150, -9.6f}, {100, -14}, {50, -19.5f}, {25, -25}, {5, -35}};
constexpr iARRAY kQorrUltraW3[] = {{250, 0.5f}, {200, -7.2f}, {150, -12}, {100, -16}, {50, -21}, {25, -25}, {5, -33}};
constexpr iARRAY kQorrUltraW4[] = {{250, 16}, {200, 7}, {150, 0.6f}, {100, -5.5f}, {50, -13.4f}, {25, -19}, {5, -24}};
constexpr iARRAY kQorrUltraS0[] = {{250, 22000}, {200, 11200}, {150, 8200}, {100, 7000}, {50, 6500}};
constexpr iARRAY kQorrUltraS1[] = {{250, 19000}, {200, 8000}, {150, 5300}, {100, 4300}, {50, 3750}, {25, 3600}, {5, 3425}};
constexpr iARRAY kQorrUltraS2[] = {{250, 660}, {200, 490}, {150, 425}, {100, 390}, {50, 370}, {25, 350}};
constexpr iARRAY kQorrUltraS3[] = {{250, 610}, {200, 420}, {150, 360}, {100, 337}};

constexpr BandSplitCurves kQorrCrunchCurves = {
    {curve(kQorrCrunchW0), curve(kQorrCrunchW1), curve(kQorrCrunchW2), curve(kQorrCrunchW3), curve(kQorrCrunchW4)},
    {curve(kQorrCrunchS0), curve(kQorrCrunchS1), curve(kQorrCrunchS2), curve(kQorrCrunchS3)}};
constexpr BandSplitCurves kQorrUltraCurves = {
    {curve(kQorrUltraW0), curve(kQorrUltraW1), curve(kQorrUltraW2), curve(kQorrUltraW3), curve(kQorrUltraW4)},
    {curve(kQorrUltraS0), curve(kQorrUltraS1), curve(kQorrUltraS2), curve(kQorrUltraS3)}};

// A control position on the curves' 0..250 scale; full control reaches 227.5.
float bandSplitPosition(float x)
{
    return 250.0f * (1.0f - expTaper03(1.0f - x));
}

template <typename T>
void buildBandSplit(TonestackLayout<T>& layout, const BandSplitCurves& curves, T b, T m, T t)
{
    // Overrides the default set by buildTonestackModel: these sections split bands and are not
    // summed.
    layout.parallelMode = false;
    const float pt = bandSplitPosition(static_cast<float>(t));
    const float pm = bandSplitPosition(static_cast<float>(m));
    const float pb = bandSplitPosition(static_cast<float>(b));
    const float positions[5] = {pt, pt, pm, pm, pb};
    for (int i = 0; i < 5; ++i) {
        // Levels are taken relative to the curve's end at 250, which makes that point 0 dB. In
        // kQorrCrunchW0, position 200 gives -0.5 - 10 = -10.5 dB.
        const float relativeDB = readCurve(curves.weight[i], positions[i]) - readCurve(curves.weight[i], 250.0f);
        layout.bandWeights[i] = kwxDBToGain(T(relativeDB));
    }
    // The sections have gain 1 and no low pass; levels are carried by bandWeights alone. Only four
    // positions are used, so bass moves no corner, just the weight of what remains below the last
    // one.
    for (int i = 0; i < 4; ++i)
        setSectionCorners(readCurve(curves.corner[i], positions[i]), -1, 1, &appendSection(layout));
    layout.makeUpDB = 0;
}

} // namespace

void setSectionCorners(float highPassHz, float lowPassHz, float gain, TonestackSection* section)
{
    section->gain = gain;
    section->r1 = 1.0f;
    // With r at 1 ohm, c = 1/(2 pi f) gives back f as the corner: 350 Hz needs about 0.000455 F.
    // The test also keeps 0, negative and NaN frequencies out of the division.
    section->c1 = highPassHz >= 1.0f ? 1.0f / (highPassHz * kTwoPi) : 0.0f;
    section->r2 = 1.0f;
    section->c2 = lowPassHz >= 1.0f ? 1.0f / (lowPassHz * kTwoPi) : 0.0f;
}

template <typename T>
void addPotNetworkSections(TonestackLayout<T>& layout, T R1, T Rt, T Rb, T Rm, T C1, T C2, T C3, T load, T b, T m,
                           T t)
{
    // Loads below 500 kOhm cut the bass and mid sections: 4 dB per 350 kOhm.
    const T loadDB = load <= T(500000) ? (load - T(500000)) * T(4) / T(350000) : T(0);
    // A load of 250000 gives -250000 * 4 / 350000, about -2.9 dB. The treble section skips this
    // gain, as the load already acts on its resistance.
    const T loadGain = kwxDBToGain(loadDB);
    const T trebleR = (load > 0 && Rt > 0) ? parallel(load, Rt) : T(1);
    appendSection<T>(layout, trebleR, C1, 0, 0, t);
    // Bass acts twice, on the high-pass corner and on the gain, which is 0 at b 0. Full treble
    // takes a further 3 dB off.
    appendSection<T>(layout, Rb * b, C2, R1, C3, loadGain * b * kwxDBToGain(T(-3) * t));
    const T D = Rm * m;
    // R1 must be above 0, or m at 0 would divide 0 by 0. With R1 47000 and Rm 25000, full mid
    // gives 25000/72000, about 0.35 before loadGain.
    appendSection<T>(layout, R1, C3, 0, 0, loadGain * D / (D + R1));
}

template <typename T>
void addAltNetworkSections(TonestackLayout<T>& layout, T R1, T Rt, T Rb, T Rm, T C1, T C2, T C3, T b, T m, T t)
{
    appendSection<T>(layout, Rt, C1, 0, 0, t);
    appendSection<T>(layout, Rb * b, C2, R1, C3 / T(2), b * kwxDBToGain(T(-3) * t));
    // Raising mid lifts the gain and lowers the section's low pass together. For R1 68000 and Rm
    // 50000, full mid gives D 25000, a gain of about 0.27 and a corner near 424 Hz.
    const T D = Rm * m / T(2);
    appendSection<T>(layout, R1, C3 / T(2), D, T(15 * nF), D / (D + R1));
}

template <typename T>
bool buildTonestackModel(TonestackLayout<T>& layout, std::int32_t model, T b, T m, T t, T loadResistance)
{
    // A layout may be reused from model to model, so sections, count, mode and make-up gain are
    // reset before any append. bandWeights keep old values and mean something only when
    // parallelMode is false.
    std::memset(layout.sections, 0, sizeof layout.sections);
    layout.sectionCount = 0;
    layout.parallelMode = true;
    layout.makeUpDB = 0;

    if (const FixedNetwork* net = findFixedNetwork(model)) {
        buildFixedNetwork(layout, *net, b, m, t);
        return true;
    }
    if (const PotNetwork* net = findPotNetwork(model)) {
        buildPotNetwork(layout, *net, b, m, t, loadResistance);
        return true;
    }
    switch (model) {
    case TONESTACK_NONE:
        buildNoTonestack(layout);
        return true;
    case TONESTACK_FOX:
        buildFox(layout, b, t);
        return true;
    case TONESTACK_SHERFF:
        buildSherff(layout, b, m, t);
        return true;
    case TONESTACK_VARNOK_CLEAN:
        // addAltNetworkSections expects tapered positions, so bass is tapered here; mid and treble
        // stay linear.
        addAltNetworkSections<T>(layout, 68000, 250000, 250000, 50000, T(270 * pF), T(100 * nF), T(47 * nF),
                                 T(expTaper01(static_cast<float>(b))), m, t);
        layout.makeUpDB = T(-2.9);
        return true;
    case TONESTACK_QORR_CRUNCH:
        buildBandSplit(layout, kQorrCrunchCurves, b, m, t);
        return true;
    case TONESTACK_QORR_ULTRA:
    case TONESTACK_VARNOK_CRUNCH_LEAD:
        buildBandSplit(layout, kQorrUltraCurves, b, m, t);
        return true;
    default:
        // The reset has already run, so an unknown id leaves an empty layout in parallel mode with
        // 0 dB make-up.
        return false;
    }
}

// The template bodies are in this source file, so other translation units can link only the types
// instantiated here.
template bool buildTonestackModel<float>(TonestackLayout<float>&, std::int32_t, float, float, float, float);
template bool buildTonestackModel<double>(TonestackLayout<double>&, std::int32_t, double, double, double, double);
template void addPotNetworkSections<float>(TonestackLayout<float>&, float, float, float, float, float, float, float,
                                           float, float, float, float);
template void addPotNetworkSections<double>(TonestackLayout<double>&, double, double, double, double, double, double,
                                            double, double, double, double, double);
template void addAltNetworkSections<float>(TonestackLayout<float>&, float, float, float, float, float, float, float,
                                           float, float, float);
template void addAltNetworkSections<double>(TonestackLayout<double>&, double, double, double, double, double,
                                            double, double, double, double, double);
