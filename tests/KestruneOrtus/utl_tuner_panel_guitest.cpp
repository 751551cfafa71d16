// The tuner's face with the product engine and the generated skin: the controls, the needle meter's scale, the
// tick rules on a scripted module (needle opacity, names, strobe phase and colour), the idle poll, the reference
// knob, the silence and noise buttons, and a real A4 tone 20 cents sharp. Writes
// build/screenshots/panel-utl_tuner.png.
#include "kwxModulePanelTestRig.h"

#include "kwxScreenshot.h"
#include "utl_tuner.h"
#include "utl_tuner_gui.h"

#include "kwxBitmap/kwxBitmap.h"
#include "kwxKnob/kwxKnob.h"
#include "kwxStaticText/kwxStaticText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// The tuner with its analysis replaced by the test's note, deviation and clarity.
class ScriptedTuner : public utl_tuner<float, 0> {
public:
    using utl_tuner<float, 0>::utl_tuner;
    // The three analysis results come from the fields below, read afresh at each call, so a test
    // can change them between two ticks. Every other id still reaches the real tuner. Each case
    // writes only the out-argument of its own type.
    int OnGetStockParameter(int id, float& fValue, int& iValue, bool& bValue) override
    {
        switch (id) {
        case 176: iValue = note; return 1;
        case 175: fValue = cents; return 1;
        case 204: fValue = clarity; return 1;
        default: return utl_tuner<float, 0>::OnGetStockParameter(id, fValue, iValue, bValue);
        }
    }
    // The tests pair note 48 with the name "A 4" and 49 with "A# 4".
    int note = 0;
    float cents = 0, clarity = 0;
};

struct Tick {
    int note;
    float cents, clarity;
};

// Keeps the panel's own timer off for the whole test, so the readings a panel has seen are exactly
// the calls to tick() and phases can be compared to a fraction of a pixel.
class TunerPanel : public kwxModulePanelRig {
protected:
    void SetUp() override
    {
        // Comes before the rig's set-up, so the timer is already off when a test creates its
        // panel.
        kwxSetTunerTimerRunning(false);
        kwxModulePanelRig::SetUp();
    }
    void TearDown() override
    {
        // The reverse order of SetUp: the rig is torn down while the timer is still off, and only
        // then is the switch, which outlives the fixture, restored for later tests.
        kwxModulePanelRig::TearDown();
        kwxSetTunerTimerRunning(true);
    }
    static void tick(utl_tuner_gui* panel)
    {
        // Never started. It only has to live until OnTimer returns, which a local does because the
        // handler is called directly.
        wxTimer timer; // the event names the timer that ticked
        wxTimerEvent event(timer);
        panel->OnTimer(event);
    }
    // A scripted tuner's panel, shown and painted, so both displays have composed faces.
    utl_tuner_gui* scriptedPanel(ScriptedTuner& module)
    {
        // The caller owns the returned panel and deletes it before the module leaves scope, since
        // the panel is built on the module's address.
        module.prepare();
        auto* panel = new utl_tuner_gui(editor, &module, &engine, wxPoint(0, 128));
        panel->setUpPanel();
        panel->movePanelToY(128);
        kwxPaintNow(panel);
        return panel;
    }
    static bool near(float a, float b, float tolerance) { return std::fabs(a - b) <= tolerance; }
};

TEST_F(TunerPanel, FaceHoldsTheDisplaysTheReferenceKnobAndTwoButtons)
{
    kwxModulePanel* panel = placeModule("utl_tuner", 1);
    ASSERT_NE(dynamic_cast<utl_tuner_gui*>(panel), nullptr);
    EXPECT_EQ(panel->GetSize(), wxSize(750, 128));
    for (const char* id : {"IDS_ENABLE_MODULE", "IDS_LOAD_PRESET", "IDS_SAVE_PRESET"})
        EXPECT_NE(button(panel, id), nullptr) << id;
    for (const char* id : {"IDS_TWEAK", "IDS_BUTTON_MONO_STEREO"})
        EXPECT_EQ(panel->FindWindow(XRCID(id)), nullptr) << id;
    for (const char* id : {"IDS_GRAPH_BITMAP", "IDS_STROBE_BITMAP"}) {
        auto* display = dynamic_cast<kwxStaticBitmap*>(panel->FindWindow(XRCID(id)));
        ASSERT_NE(display, nullptr) << id;
        EXPECT_TRUE(display->imageFromFile) << id;
    }
    auto* knob = dynamic_cast<kwxKnob*>(panel->FindWindow(XRCID("IDS_A")));
    ASSERT_NE(knob, nullptr);
    EXPECT_EQ(knob->skinType, 2);
    EXPECT_FLOAT_EQ(knob->fMin, 400.0f);
    EXPECT_FLOAT_EQ(knob->fMax, 480.0f);
    EXPECT_TRUE(knob->integerLocked);
    EXPECT_TRUE(button(panel, "IDS_SILENCE")->sticky);
    EXPECT_FALSE(button(panel, "IDS_NOISE")->sticky);
    // With a face 750 wide, this keeps the rightmost 76 pixels free of these three controls.
    for (const char* id : {"IDS_A", "IDS_SILENCE", "IDS_NOISE"})
        EXPECT_LT(panel->FindWindow(XRCID(id))->GetRect().GetRight(), 674) << id;

    // The scale: the clean copy is darker than the picture at radius 88 in each mark's direction, not at 0.
    auto* tuner = static_cast<utl_tuner_gui*>(panel);
    const kwxBitmap* clean = tuner->getGraphBackground();
    const kwxBitmap* picture = tuner->getGraph()->image;
    ASSERT_TRUE(clean && picture);
    // Sums the three colour bytes of a four-byte pixel and leaves the fourth out, so the result
    // runs from 0 to 765.
    auto luminance = [](const kwxBitmap* b, int x, int y) {
        const std::uint8_t* p = b->row(y) + 4 * x;
        return p[0] + p[1] + p[2];
    };
    for (int t = -50; t <= 50; t += 10) {
        // One cent is 1.45 degrees and -90 points straight up, as y grows downwards: -50 gives
        // -162.5 degrees, 0 gives -90 and 50 gives -17.5. The pivot is the middle of the bottom
        // edge, raised by 5 pixels.
        const double a = (t * 1.45 - 90.0) * 3.1415 * 2 / 360;
        const int x = static_cast<int>(clean->width / 2 + 88 * std::cos(a) + 0.5);
        const int y = static_cast<int>(clean->height + 88 * std::sin(a) - 5 + 0.5);
        if (t == 0)
            EXPECT_EQ(luminance(clean, x, y), luminance(picture, x, y));
        else
            EXPECT_LT(luminance(clean, x, y), luminance(picture, x, y)) << t;
    }
}

TEST_F(TunerPanel, TickRulesForNeedleNamesAndStrobe)
{
    struct Row {
        std::vector<Tick> ticks;
        float needleOpacity;
        bool bNeedleName, bStrobeName;
        bool bCoasting;
        float phase;
    };
    // A clear tick moves the strobe by half the cents, and the phase wraps by 60. A new note's
    // first tick only coasts and leaves the phase at 0. So 0 then 16 cents gives 0 + 8 - 60 = -52,
    // and three ticks at 10 cents give 0, -55, -50. When the clarity drops to 1.4, the third step
    // shrinks from 5 to 0.8333 and both names go.
    const Row rows[] = {
        {{{48, 0, 2}}, 0.0f, false, false, true, 0.0f},
        {{{48, 0, 2}, {48, 0, 2}}, 0.5f, true, true, false, 0.0f},
        {{{48, 0, 2}, {48, 16, 2}}, 0.02f, true, true, false, -52.0f},
        {{{48, 10, 2}, {48, 10, 2}, {48, 10, 2}}, 0.5f, true, true, false, -50.0f},
        {{{48, 10, 2}, {48, 10, 2}, {48, 10, 1.4f}}, 0.5f, false, false, true, -55.0f + 0.8333f},
        {{{48, 0, 2}, {48, 0, 2}, {49, -45, 2}}, 0.0f, true, false, true, 0.0f},
        {{{48, 0, 2}, {48, 0, 2}, {49, 0, 2}}, 0.0f, false, false, true, 0.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "row ending (" << row.ticks.back().note << ", " << row.ticks.back().cents
                                        << ", " << row.ticks.back().clarity << ")");
        // A new module and panel for each row, because the result depends on the ticks before it
        // and nothing may carry over.
        ScriptedTuner module(&engine);
        utl_tuner_gui* panel = scriptedPanel(module);
        for (const Tick& t : row.ticks) {
            module.note = t.note;
            module.cents = t.cents;
            module.clarity = t.clarity;
            tick(panel);
        }
        EXPECT_NEAR(panel->lastNeedleOpacity(), row.needleOpacity, 1e-5f);
        EXPECT_EQ(panel->needleNameShown(), row.bNeedleName);
        EXPECT_EQ(panel->strobeNameShown(), row.bStrobeName);
        // The dull red marks coasting, the bright red a clear reading.
        EXPECT_EQ(panel->barColour(), row.bCoasting ? wxColour(150, 70, 70) : wxColour(255, 66, 66));
        EXPECT_NEAR(panel->strobePhase(), row.phase, 1e-3f);
        // The name is compared only where at least one display shows it. In the row ending at 49
        // and -45 cents the needle already carries the new name while the strobe shows none.
        if (row.bNeedleName || row.bStrobeName) {
            EXPECT_EQ(panel->lastName(), row.ticks.back().note == 48 ? "A 4" : "A# 4");
        }
        EXPECT_GE(panel->strobePhase(), -120.0f);
        EXPECT_LE(panel->strobePhase(), 0.0f);
        EXPECT_EQ(panel->lastInterval(), utl_tuner_gui::kActiveTickMs);
        delete panel;
    }
}

// The phase has to stay between -120 and 0 through a long fade, whatever speed the remembered
// clarity gives. Bars repeat every 60, so a step above that would need more than one wrap to
// return to the range.
TEST_F(TunerPanel, CoastingAtFiftyCentsStaysWithinTheStrip)
{
    ScriptedTuner module(&engine);
    utl_tuner_gui* panel = scriptedPanel(module);
    module.note = 48;
    module.cents = 50;
    module.clarity = 1000; // a clear tone, then it fades: the coasting speed keeps the last clarity
    tick(panel);
    // The second tick is the one that counts as clear; the first after a new note only coasts.
    tick(panel);
    module.clarity = 1.0f;
    for (int i = 0; i < 200; ++i)
        tick(panel);
    EXPECT_GE(panel->strobePhase(), -120.0f);
    EXPECT_LE(panel->strobePhase(), 0.0f);
    delete panel;
}

TEST_F(TunerPanel, ABypassedTunerIsPolledOnceASecondAndNothingIsDrawn)
{
    ScriptedTuner module(&engine);
    utl_tuner_gui* panel = scriptedPanel(module);
    module.note = 48;
    module.clarity = 2;
    tick(panel);
    tick(panel);
    const float phase = panel->strobePhase();
    const float needle = panel->needleCents();
    module.setEnabled(false);
    // Changed after the phase and needle were sampled: a tick that still drew would move the
    // needle to 30 and the strobe by 15, so the exact comparisons below would fail.
    module.cents = 30;
    tick(panel);
    EXPECT_EQ(panel->lastInterval(), utl_tuner_gui::kIdleTickMs);
    EXPECT_EQ(panel->strobePhase(), phase);
    EXPECT_EQ(panel->needleCents(), needle);
    delete panel;
}

TEST_F(TunerPanel, ReferenceKnobSendsWholeHertzAndFollowsTheModule)
{
    kwxModulePanel* panel = placeModule("utl_tuner", 1);
    Vo_miscCoreAccess* core = engine.chain().back();
    ASSERT_NE(panel, nullptr);
    // Set on the module, not through the knob, so the knob can only learn it from reflectGUI.
    core->setStockParameterFloat(177, 432.0f);
    panel->reflectGUI(true);
    auto* knob = dynamic_cast<kwxControl*>(panel->FindWindow(XRCID("IDS_A")));
    EXPECT_FLOAT_EQ(knob->getValue(), 432.0f);
    // Reflecting the module's value must not register as a parameter the user touched.
    EXPECT_EQ(panel->getLastParameter(), -1);

    engine.automationFloats.clear();
    // Unlocked so that the knob can hold a fraction. The whole number then has to come from the
    // panel, which drops the fraction: 442.7 arrives as 442, not 443.
    knob->setIntegerLocked(false);
    knob->setValue(442.7f);
    knob->sendValueEvent();
    float reference = 0;
    core->getStockParameterFloat(177, reference);
    EXPECT_FLOAT_EQ(reference, 442.0f);
    EXPECT_TRUE(engine.automationFloats.empty());
}

TEST_F(TunerPanel, SilenceMutesTheOutputAndNoiseIsARequest)
{
    kwxModulePanel* panel = placeModule("utl_tuner", 1);
    Vo_miscCoreAccess* core = engine.chain().back();
    ASSERT_NE(panel, nullptr);
    // Work posted by the press is delivered before the release is sent, so the button sees the two
    // in the order of a real click.
    auto click = [&](const char* id) {
        kwxPushButton* b = button(panel, id);
        wxMouseEvent down(wxEVT_LEFT_DOWN), up(wxEVT_LEFT_UP);
        b->GetEventHandler()->ProcessEvent(down);
        kwxDeliverPosted();
        b->GetEventHandler()->ProcessEvent(up);
    };
    // Returns the energy of the left channel's last block. The input block alone has about 19, so
    // the limit of 1.0 below leaves ample room, while a muted output must be exactly 0.
    auto play = [&] {
        std::vector<float> l(441), r(441);
        for (int i = 0; i < 441; ++i)
            l[i] = r[i] = 0.3f * static_cast<float>(std::sin(2 * M_PI * 220.0 * i / 44100.0));
        const std::vector<float> input = l;
        float* io[2] = {l.data(), r.data()};
        for (int k = 0; k < 60; ++k) { // past the module's fade-in
            // The engine writes over its input, so without this refill each round would process
            // the previous round's output. The pointers are set again to match the vectors after
            // the assignment.
            l = input;
            r = input;
            io[0] = l.data();
            io[1] = r.data();
            engine.process(io, io, 441);
        }
        double energy = 0;
        for (float v : l)
            energy += double(v) * v;
        return energy;
    };
    click("IDS_SILENCE");
    EXPECT_TRUE(button(panel, "IDS_SILENCE")->state);
    bool bSilence = false;
    core->getStockParameterBool(19, bSilence);
    EXPECT_TRUE(bSilence);
    EXPECT_EQ(play(), 0.0);
    click("IDS_SILENCE");
    core->getStockParameterBool(19, bSilence);
    EXPECT_FALSE(bSilence);
    EXPECT_GT(play(), 1.0);

    click("IDS_NOISE");
    EXPECT_EQ(panel->getLastParameter(), 20);
    // The request is recorded as the last parameter, yet the button does not stay down after the
    // panel is refreshed.
    panel->reflectGUI(true);
    EXPECT_FALSE(button(panel, "IDS_NOISE")->state);
}

struct ToneRow {
    double hz;
    float cents;
    const char* name;
    // Expected strobe movement per tick, half the cents: 10 for 20 cents, -12.5 for -25.
    float step;
    const char* screenshot;
};

class TunerTones : public TunerPanel, public ::testing::WithParamInterface<ToneRow> {};

// A guitar-like tone (fundamental and two partials, decaying, re-plucked each second) for 4 s in 441-frame
// blocks, a tick per 10 blocks: over the last 0.5 s the needle, the strobe's steps and the faces' pixels.
TEST_P(TunerTones, ARealTonePointsTheNeedleAndDriftsTheStrobe)
{
    const ToneRow row = GetParam();
    auto* panel = dynamic_cast<utl_tuner_gui*>(placeModule("utl_tuner", 1));
    ASSERT_NE(panel, nullptr);
    kwxPaintNow(editor);
    std::vector<float> l(441), r(441);
    double phase = 0;
    std::vector<float> needle, steps;
    float lastPhase = 0;
    // 400 blocks of 441 frames at 44100 Hz make 4 s, and a tick every 10 blocks is one per 100 ms.
    const int blocks = 400;
    for (int b = 0; b < blocks; ++b) {
        for (int i = 0; i < 441; ++i) {
            // Time restarts every 100 blocks, which re-plucks the envelope from 0.4 after it has
            // fallen to about 0.09. The oscillator phase runs on, so a pluck does not break the
            // pitch.
            const double t = ((b % 100) * 441 + i) / 44100.0;
            const double env = 0.4 * std::exp(-1.5 * t);
            l[i] = r[i] = static_cast<float>(env * (std::sin(phase) + 0.5 * std::sin(2 * phase) + 0.25 * std::sin(3 * phase)));
            phase += 2 * M_PI * row.hz / 44100.0;
        }
        float* io[2] = {l.data(), r.data()};
        engine.process(io, io, 441);
        if (b % 10 == 9) {
            tick(panel);
            // Leaves five ticks, at blocks 359 to 399, once the reading has settled.
            if (b >= blocks - 50) {
                needle.push_back(panel->needleCents());
                // The phase is known only up to multiples of 60, so the difference is brought into
                // -30 to 30. A move from -4 to -54 reads as -50 and becomes 10. The expected steps
                // are well below 30, so the result is unambiguous.
                float step = panel->strobePhase() - lastPhase;
                while (step < -30)
                    step += 60;
                while (step > 30)
                    step -= 60;
                steps.push_back(step);
            }
            // Updated on every tick, also before the measured window, so that the first step kept
            // spans just one tick.
            lastPhase = panel->strobePhase();
        }
    }
    ASSERT_FALSE(needle.empty());
    for (float c : needle)
        EXPECT_NEAR(c, row.cents, 1.5f);
    for (float s : steps)
        EXPECT_NEAR(s, row.step, 0.75f);
    EXPECT_EQ(panel->lastName(), row.name);

    // The needle: the darkest pixel of the arc at radius 70, sampled per half degree, lies in its direction.
    const kwxBitmap* graph = panel->getGraph()->face.get();
    ASSERT_NE(graph, nullptr);
    const int w = graph->width, h = graph->height;
    double darkest = 1e9, at = 0;
    // Sweeps the scale from -50 to 50 cents. Radius 70 lies inside the marks checked at radius 88,
    // so the needle is what should be darkest here.
    for (double a = -162.5; a <= -17.5; a += 0.5) {
        const int x = static_cast<int>(w / 2 + 70 * std::cos(a * M_PI / 180) + 0.5);
        const int y = static_cast<int>(h + 70 * std::sin(a * M_PI / 180) - 5 + 0.5);
        const std::uint8_t* p = graph->row(y) + 4 * x;
        const double lum = p[0] + p[1] + p[2];
        if (lum < darkest) {
            darkest = lum;
            at = a;
        }
    }
    // 20 cents lies at -61 degrees and -25 at -126.25. The tolerance of 3 degrees is about 2
    // cents.
    EXPECT_NEAR(at, row.cents * 1.45 - 90.0, 3.0);
    // The strobe: each bar inside the strip in the clear colour, and the name in it; the needle's name in black.
    const kwxBitmap* strobe = panel->getStrobe()->face.get();
    ASSERT_NE(strobe, nullptr);
    auto colourAt = [](const kwxBitmap* b, int x, int y) {
        const std::uint8_t* p = b->row(y) + 4 * x;
        // Pixels are stored blue first, hence the reversed indices.
        return wxColour(p[2], p[1], p[0]);
    };
    for (int i = 0; i < 10; ++i) {
        // Bars stand 60 apart from the phase, and 7 pixels in is a point within the bar. At phase
        // -50 the points are -43, 17, 77 and so on; those off the strip or within 3 pixels of its
        // ends are skipped.
        const int x = static_cast<int>(panel->strobePhase() + 60.0f * i) + 7;
        if (x >= 3 && x < strobe->width - 3) {
            EXPECT_EQ(colourAt(strobe, x, 55), wxColour(255, 66, 66)) << "bar " << i;
        }
    }
    // Looks for an exact colour match in a rectangle whose right and bottom limits are excluded.
    auto holds = [&](const kwxBitmap* b, int x0, int x1, int y0, int y1, wxColour c) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (colourAt(b, x, y) == c)
                    return true;
        return false;
    };
    EXPECT_TRUE(holds(strobe, 10, 80, 10, 40, wxColour(255, 66, 66)));
    // The needle's name is black text on the light card (its glyph edges are blended): some pixel near black.
    bool bDarkText = false;
    for (int y = 94; y < 108; ++y)
        for (int x = 93; x < 130; ++x) {
            const wxColour c = colourAt(graph, x, y);
            bDarkText = bDarkText || (c.Red() < 48 && c.Green() < 48 && c.Blue() < 48);
        }
    EXPECT_TRUE(bDarkText);
    if (row.screenshot != nullptr) {
        // Hidden before the repaint so that a value tip does not end up in the picture.
        kwxControl::hideValueTip();
        kwxPaintNow(editor);
        EXPECT_TRUE(kwxSaveWindowScreenshot(row.screenshot, panel));
    }
}

// Cents become a frequency ratio of 2^(cents/1200): 20 cents above 440 Hz is about 445.1 Hz, and
// 25 below 82.4069 Hz is about 81.2 Hz. The pair covers both drift directions, and only the first
// row saves a picture.
INSTANTIATE_TEST_SUITE_P(Tones, TunerTones,
                         ::testing::Values(ToneRow{440.0 * std::pow(2.0, 20.0 / 1200.0), 20.0f, "A 4", 10.0f,
                                                   "panel-utl_tuner.png"},
                                           ToneRow{82.4069 * std::pow(2.0, -25.0 / 1200.0), -25.0f, "E 1", -12.5f,
                                                   nullptr}));

} // namespace
