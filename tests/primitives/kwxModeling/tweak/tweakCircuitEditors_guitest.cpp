// The output transformer, feedback loop and tonestack editors opened from the tweak window's pages: what they
// show and write of their records, and what the re-prepared module then does to a signal, measured on the test
// module's routes and on the Emberlin modules against closed forms of the transformer and tonestack blocks.
#include "kwxTweakEditorRig.h"

#include "KortusNative.h"
#include "TweakModuleNFB.h"
#include "TweakModuleTonestack.h"
#include "TweakModuleTransformer.h"
#include "kwxLog/kwxZDlog.h"
#include "kwxModeling/kwxTonestackModels.h"
#include "kwxScreenshot.h"
#include "kwxControl/kwxValueText.h"
#include "kwxSlider/kwxSlider.h"
#include "kwxStaticText/kwxStaticText.h"
#include "kwxTweakModalRun.h"
#include "kwxTweakTestModule.h"
#include "tweakModuleDialog.h"

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dcclient.h>

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

// The width a caption bar takes to show this window's whole title, as the toolkit draws one: its own header bar,
// the title in the theme's caption type and the buttons the toolkit gives a window of this kind (its type, its
// parent, whether it can be resized and closed), laid out beside the window in a window of its own.
int captionWidthForWholeTitle(wxTopLevelWindow& window)
{
    GtkWindow* pWindow = GTK_WINDOW(window.GetHandle());
    // The measuring is done on a separate toplevel that is realized but never shown, so the window
    // under test keeps its own title bar and size.
    GtkWidget* pProbe = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* pProbeWindow = GTK_WINDOW(pProbe);
    // Type, parent, resizability, deletability and modality decide which buttons a caption
    // carries, so they are copied before the header bar is laid out. A probe without them could
    // report a width for a different set of buttons.
    gtk_window_set_type_hint(pProbeWindow, gtk_window_get_type_hint(pWindow));
    gtk_window_set_transient_for(pProbeWindow, gtk_window_get_transient_for(pWindow));
    gtk_window_set_resizable(pProbeWindow, gtk_window_get_resizable(pWindow));
    gtk_window_set_deletable(pProbeWindow, gtk_window_get_deletable(pWindow));
    gtk_window_set_modal(pProbeWindow, gtk_window_get_modal(pWindow));
    GtkWidget* pCaption = gtk_header_bar_new();
    gtk_header_bar_set_title(GTK_HEADER_BAR(pCaption), gtk_window_get_title(pWindow));
    gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(pCaption), TRUE);
    // GTK wants a custom title bar in place before the window is realized, so this has to stay
    // ahead of the realize call below.
    gtk_window_set_titlebar(pProbeWindow, pCaption);
    gtk_widget_show_all(pCaption);
    gtk_widget_realize(pProbe);
    gint minimum = 0, natural = 0;
    // The natural width is the one wanted: a header bar may shorten its title with an ellipsis, so
    // its minimum width can be too small for the whole text.
    gtk_widget_get_preferred_width(pCaption, &minimum, &natural);
    // Destroying the probe also destroys the header bar inside it, which is why both widths are
    // read first.
    gtk_widget_destroy(pProbe);
    return natural;
}

constexpr double kPi = 3.14159265358979323846;
constexpr double kRate = 44100.0;
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// ---- closed forms of the blocks' filters at 44100 Hz (w = 6.283 f / fs, corners limited to 0.49 fs) ----

using Response = std::complex<double>;

Response delay(double hz)
{
    // One sample of delay, z^-1, on the unit circle. At 1000 Hz the angle is -2 pi 1000 / 44100,
    // about -0.142 radians. The filters below are polynomials in this value.
    return std::polar(1.0, -2.0 * kPi * hz / kRate);
}

double omega(double corner)
{
    // The limit is 0.49 * 44100 = 21609 Hz, so a corner of 30000 Hz gives the same angle as one of
    // 21609 Hz. The short constant 6.283 belongs to the filter design; the probe frequency in
    // delay() uses the full pi.
    return 6.283 * std::min(corner, 0.49 * kRate) / kRate;
}

// First-order high pass: pole p = e^-w, b0 = g (1 + p) / 2, b1 = -b0.
Response firstOrderHighPass(double corner, double hz, double gain = 1.0)
{
    const double p = std::exp(-omega(corner));
    // This scaling makes the gain exact at half the sample rate: there z is -1, and b0 * 2 / (1 +
    // p) comes to gain. At 0 Hz, z is 1 and the response is zero.
    const double b0 = gain * (1.0 + p) / 2.0;
    const Response z = delay(hz);
    return b0 * (1.0 - z) / (1.0 - p * z);
}

// First-order low pass with its zero at -0.12: b0 = g (1 - p) / 1.12, b1 = 0.12 b0.
Response firstOrderLowPass(double corner, double hz, double gain = 1.0)
{
    const double p = std::exp(-omega(corner));
    // The 1.12 is the numerator's value at 0 Hz, where 1 + 0.12 z is 1.12. It cancels there and
    // leaves gain * (1 - p) / (1 - p), which is gain.
    const double b0 = gain * (1.0 - p) / 1.12;
    const Response z = delay(hz);
    return b0 * (1.0 + 0.12 * z) / (1.0 - p * z);
}

// The cookbook low pass: alpha = sin w / (2 q).
Response cookbookLowPass(double corner, double q, double hz)
{
    const double w = omega(corner);
    const double alpha = std::sin(w) / (2.0 * q), a0 = 1.0 + alpha;
    // The third numerator coefficient equals b0, so only two are kept. At 0 Hz numerator and
    // denominator both come to 2 (1 - cos w) / a0, a gain of one. At the corner the gain is about
    // q, so 1.5 gives a peak near 3.5 dB.
    const double b0 = (1.0 - std::cos(w)) / (2.0 * a0), b1 = (1.0 - std::cos(w)) / a0;
    const double a1 = -2.0 * std::cos(w) / a0, a2 = (1.0 - alpha) / a0;
    const Response z = delay(hz);
    return (b0 + b1 * z + b0 * z * z) / (1.0 + a1 * z + a2 * z * z);
}

double dB(Response h)
{
    return 20.0 * std::log10(std::abs(h));
}

// The transformer below saturation: the primary high pass, then the direct share plus the derivative of the
// leaky flux integral (decay 1 - leakage), then the secondary low pass of Q 1.5.
double transformerGainDB(double primaryHz, double secondaryHz, double direct, double leakage, double hz)
{
    // The subtraction is made in single precision and then widened, so the decay carries the
    // rounding of a float record. For 0.0003 it is about 0.9997, a time constant of some 3333
    // samples or 75 ms.
    const double decay = static_cast<double>(1.0f - static_cast<float>(leakage));
    const Response z = delay(hz);
    // Well above the leak's corner this term is close to 1, so a direct share of 0.05 lifts the
    // passband to about 1.05, or 0.42 dB. The stages are in series, so their responses multiply
    // before the change to dB.
    const Response core = decay * (1.0 - z) / (1.0 - decay * z);
    return dB(firstOrderHighPass(primaryHz, hz) * (direct + core) * cookbookLowPass(secondaryHz, 1.5, hz));
}

// Corner of an RC product as the tonestack sections take it.
double rcCorner(double r, double c)
{
    // The result is in Hz. 33 kOhm with 22 nF gives about 219 Hz and 1 MOhm with 22 nF about 7.2
    // Hz.
    return 1.0 / (r * c * 6.283185);
}

// The "British" network at bass, mid and treble 5: three parallel sections and a make-up of -5 dB.
double britishGainDB(double hz)
{
    // The controls run from 0 to 1 here, so a knob at 5 is 0.5.
    const double b = 0.5, m = 0.5, t = 0.5;
    // A logarithmic taper that gives 0 at b = 0 and 1 at b = 1. At 0.5 it is 1 - ln 501 / ln 1001,
    // about 0.100, so half a turn brings in a tenth of the bass resistance.
    const double taper = 1.0 - std::log(1.0 + 1000.0 * (1.0 - b)) / std::log(1001.0);
    // About 0.561, which is -5.02 dB with this divisor.
    const double makeUp = std::exp(-5.0 / 8.656);
    // With mid at 0.5 this is 12500 + 100183 Ohm, about 112.7 kOhm, which puts the bass high pass
    // near 64 Hz.
    const double bassR = 25000.0 - 25000.0 * m + 1000000.0 * taper;
    const Response treble = firstOrderHighPass(rcCorner(220000.0, 470e-12), hz, t * makeUp);
    // The bass section is two filters in series, so the make-up is given to one of them. Passing
    // it to both would apply it twice.
    const Response bass =
        firstOrderLowPass(rcCorner(33000.0, 22e-9), hz) * firstOrderHighPass(rcCorner(bassR, 22e-9), hz, makeUp);
    const Response mid = firstOrderHighPass(rcCorner(33000.0, 22e-9), hz, 25000.0 * m / 58000.0 * makeUp);
    // The sections are added as complex numbers, because their phases differ and partly cancel.
    // Adding magnitudes or dB figures would give another curve.
    return dB(treble + bass + mid);
}

// "No tonestack": one high pass of 1 MOhm and 22 nF.
double noTonestackGainDB(double hz)
{
    return dB(firstOrderHighPass(rcCorner(1000000.0, 22e-9), hz));
}

// ---- the user's steps ----

void pressDone(wxDialog& editor)
{
    // ProcessEvent runs the handlers before it returns, so a caller can check the record on the
    // next line.
    wxCommandEvent done(wxEVT_BUTTON, kwxTweakEditor::kDoneId);
    editor.GetEventHandler()->ProcessEvent(done); // not modal here: nothing to end
}

wxString shownText(const kwxSlider* slider)
{
    // The text is built from the slider's own pattern and its current value, which lets tests
    // compare the class word of the matching slider along with its number.
    return kwxFormatValueText(slider->valuePrintf, slider->getValue());
}

class TweakCircuit : public kwxTweakEditorRig {
protected:
    // Blocks through the module as the audio thread runs them: 64 frames at a time, each under the engine lock.
    void process(Vo_miscCoreAccess& module, std::vector<float>& left, std::vector<float>& right)
    {
        // The last block may be shorter. A gain measurement of 17640 frames makes 275 blocks of 64
        // and one of 40. The right channel must be as long as the left, since the left alone sets
        // the count.
        for (std::size_t start = 0; start < left.size(); start += 64) {
            const int frames = static_cast<int>(std::min<std::size_t>(64, left.size() - start));
            // The module works in place: the output overwrites the samples passed in, so a caller
            // that needs its input keeps a copy.
            float* channels[2] = {left.data() + start, right.data() + start};
            // The lock is scoped to one block and released between blocks.
            wxCriticalSectionLocker lock(*engine.getCriticalSection());
            module.processFloat(channels, frames, 2);
        }
    }

    // Silence through the module for seconds.
    void quiet(Vo_miscCoreAccess& module, double seconds)
    {
        // A new float vector is filled with zeros, so it is silence already. Two seconds make
        // 88200 frames. The output is dropped, as the run serves to let the module's state settle.
        std::vector<float> left(static_cast<std::size_t>(seconds * kRate)), right(left.size());
        process(module, left, right);
    }

    // The module's gain at a frequency, dB: a sine of the level (-40 dBFS unless told) settled for 0.2 s, then
    // measured over 0.2 s.
    double gainDB(Vo_miscCoreAccess& module, double hz, double levelDB = -40.0)
    {
        // -40 dB gives an amplitude of 0.01 and +40 dB gives 100.
        const double amplitude = std::pow(10.0, levelDB / 20.0);
        // 8820 samples are 0.2 s, so a multiple of 5 Hz fits a whole number of cycles: 4 at 20 Hz,
        // 200 at 1000 Hz. The energy sums then have no part cycle to bias them. A new probe
        // frequency should keep to this.
        const int settle = 8820, measure = 8820;
        std::vector<float> left(settle + measure), right;
        for (std::size_t i = 0; i < left.size(); ++i)
            left[i] = static_cast<float>(amplitude * std::sin(2.0 * kPi * hz * static_cast<double>(i) / kRate));
        right = left;
        const std::vector<float> input = left;
        process(module, left, right);
        double in = 0.0, out = 0.0;
        for (int i = settle; i < settle + measure; ++i) {
            in += double(input[i]) * input[i];
            out += double(left[i]) * left[i];
        }
        // The sums are energies, hence 10 and not 20 in front of the logarithm. Harmonics of a
        // saturated signal count in the output, and only the left channel is measured.
        return 10.0 * std::log10(out / in);
    }
};

// ---- output transformer ----

struct TransformerOpening {
    // One record as stored, followed by what opening the editor must make of it. The old integer
    // is listed once because opening leaves it alone.
    const char* name;
    std::int32_t matching;
    float coefficient, leakage, primaryHz, secondaryHz;
    float openedCoefficient; // written into the record at opening
    const char* matchingText;
    float openedLeakage, openedPrimaryHz, openedSecondaryHz;
};

TEST_F(TweakCircuit, TransformerOpensRecordsRepairedConvertedAndClamped)
{
    const float crunch = static_cast<float>(std::log(1.0 / 3.0) / 6.0 + 0.5); // 9000 e^(6 (c - 0.5)) = 3000
    // A coefficient of -1 or 0 is taken as unset and worked out from the old integer, where 1
    // means level 3000 and 3 means 9000. Integers of 0 and below fall back to 0.5. A coefficient
    // that is not a number also becomes 0.5, even beside integer 5. Leakage of 0 or not a number
    // takes the default 0.0003, while 0.5 is clamped to 0.1.
    const TransformerOpening cases[] = {
        {"old integer 3", 3, -1.0f, 0.0003f, 10.0f, 12000.0f, 0.5f, "(Matched) 0.50", 0.0003f, 10.0f, 12000.0f},
        {"integer 0, coefficient 0", 0, 0.0f, 0.0003f, 10.0f, 12000.0f, 0.5f, "(Matched) 0.50", 0.0003f, 10.0f,
         12000.0f},
        {"old integer 1", 1, -1.0f, 0.0003f, 10.0f, 12000.0f, crunch, "(Crunch) 0.32", 0.0003f, 10.0f, 12000.0f},
        {"coefficient above the range", 5, 1.5f, 0.0003f, 10.0f, 12000.0f, 1.0f, "(Transparent) 1.00", 0.0003f,
         10.0f, 12000.0f},
        {"corners and leakage out of range", 5, 0.4f, 0.0f, 2.0f, 40000.0f, 0.4f, "(Undermatched) 0.40", 0.0003f,
         5.0f, 30000.0f},
        {"negative old integer", -2, -1.0f, kNaN, 10.0f, 12000.0f, 0.5f, "(Matched) 0.50", 0.0003f, 10.0f, 12000.0f},
        {"coefficient not a number", 5, kNaN, 0.5f, 10.0f, 12000.0f, 0.5f, "(Matched) 0.50", 0.1f, 10.0f, 12000.0f},
    };
    EXPECT_NEAR(crunch, 0.316898f, 1e-6f);
    for (const TransformerOpening& c : cases) {
        SCOPED_TRACE(c.name);
        kwxTweakTestModule<float, 0> module(&engine);
        module.transformer.matching = c.matching;
        module.transformer.matchingCoefficient = c.coefficient;
        module.transformer.fluxLeakage = c.leakage;
        module.transformer.primaryHighPassHz = c.primaryHz;
        module.transformer.secondaryLowPassHz = c.secondaryHz;
        kwxModulePanel* panel = testPanel(&module);
        // The lambda runs in place of the user while the editor is open, and its return value is
        // the editor's result. The record is checked inside it, before any control is touched, so
        // the repairs seen are those of opening alone.
        const int runs = openEditor<TweakModuleTransformer>(panel, PAGE_TRANSFORMER, [&](TweakModuleTransformer& e) {
            EXPECT_EQ(e.GetTitle(), "Audio transformer");
            EXPECT_EQ(e.GetName(), "dialog");
            EXPECT_FLOAT_EQ(module.transformer.matchingCoefficient, c.openedCoefficient);
            EXPECT_FLOAT_EQ(e.matchingSlider()->getValue(), c.openedCoefficient);
            EXPECT_EQ(shownText(e.matchingSlider()), c.matchingText);
            EXPECT_FLOAT_EQ(module.transformer.fluxLeakage, c.openedLeakage);
            EXPECT_FLOAT_EQ(e.fluxLeakageSlider()->getValue(), c.openedLeakage);
            EXPECT_FLOAT_EQ(module.transformer.primaryHighPassHz, c.openedPrimaryHz);
            EXPECT_FLOAT_EQ(module.transformer.secondaryLowPassHz, c.openedSecondaryHz);
            EXPECT_FLOAT_EQ(module.transformer.directContribution, 0.05f);
            EXPECT_EQ(module.transformer.matching, c.matching); // the old integer is left as it was
            return wxID_CANCEL;
        });
        // Without this count a page that failed to open would skip every check in the lambda and
        // pass unnoticed.
        EXPECT_EQ(runs, 1);
        EXPECT_EQ(module.prepares.load(), 1); // the close box too prepares the module again
        delete panel;
    }
}

TEST_F(TweakCircuit, TransformerControlsAndPreviewCanvas)
{
    kwxTweakTestModule<float, 0> module(&engine);
    kwxModulePanel* panel = testPanel(&module);
    openEditor<TweakModuleTransformer>(panel, PAGE_TRANSFORMER, [&](TweakModuleTransformer& e) {
        // The limits are those that out-of-range records are clamped to at opening: 5 Hz for the
        // primary corner, 30000 Hz for the secondary, 0.1 for leakage and 1.0 for matching.
        const struct {
            kwxSlider* slider;
            int id;
            float minimum, maximum;
        } sliders[] = {{e.matchingSlider(), 10003, 0.01f, 1.0f},
                       {e.primaryHighPassSlider(), 10001, 5.0f, 100.0f},
                       {e.secondaryLowPassSlider(), 10000, 3000.0f, 30000.0f},
                       {e.directContributionSlider(), 10002, 0.001f, 0.25f},
                       {e.fluxLeakageSlider(), 10004, 0.0001f, 0.1f}};
        for (const auto& s : sliders) {
            SCOPED_TRACE(s.id);
            EXPECT_EQ(s.slider->GetId(), s.id);
            EXPECT_EQ(s.slider->GetSize(), wxSize(175, 16));
            EXPECT_EQ(s.slider->GetParent(), &e);
            EXPECT_FLOAT_EQ(s.slider->fMin, s.minimum);
            EXPECT_FLOAT_EQ(s.slider->fMax, s.maximum);
        }
        EXPECT_EQ(shownText(e.directContributionSlider()), "0.050");
        EXPECT_EQ(shownText(e.fluxLeakageSlider()), "0.00030");
        kwxStaticBitmap* preview = e.preview();
        EXPECT_EQ(preview->GetId(), TweakModuleTransformer::kPreviewId);
        EXPECT_FALSE(preview->IsShown());
        EXPECT_NE(e.FindWindow(kwxTweakEditor::kDoneId), nullptr);
        // The lines below read through this pointer. A fatal gtest assertion returns void and
        // would not compile in a lambda that returns a result, so the failure is added by hand and
        // the lambda left.
        if (preview->image == nullptr) {
            ADD_FAILURE() << "no preview canvas";
            return TweakModuleTransformer::kDone;
        }
        EXPECT_EQ(preview->image->width, 200);
        EXPECT_EQ(preview->image->height, 200);
        // Opaque white but for the grey curve.
        int curve = 0;
        bool bOpaque = true, bGrey = true;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 200; ++x) {
                unsigned char r, g, b, a;
                preview->image->getPixel(x, y, &r, &g, &b, &a);
                bOpaque = bOpaque && a == 255;
                bGrey = bGrey && r == g && g == b;
                // Looking at red alone is enough to count the curve, since the grey check covers
                // the other two channels.
                curve += r < 255 ? 1 : 0;
            }
        EXPECT_TRUE(bOpaque);
        EXPECT_TRUE(bGrey);
        // The bounds rule out an empty or a filled picture: more than one dark pixel per column on
        // average, and less than a quarter of the 40000 pixels.
        EXPECT_GT(curve, 200);
        EXPECT_LT(curve, 200 * 200 / 4);
        // Wider than its sliders: a caption bar of its width shows the whole title beside its buttons (fitted to
        // the sliders alone, 210 pixels, the window manager showed "Audio t...former").
        EXPECT_EQ(e.GetTitle(), "Audio transformer");
        const int caption = captionWidthForWholeTitle(e);
        EXPECT_GT(caption, 0);
        EXPECT_GE(e.GetSize().x, caption);
        // The minimum size is held to the same width, so that the user cannot shrink the dialog
        // until its title is cut.
        EXPECT_GE(e.GetMinSize().x, caption);
        EXPECT_GT(e.GetSize().x, 210);
        EXPECT_TRUE(kwxShootDialogAfterFrame(e, "tweak-transformer.png"));
        EXPECT_TRUE(kwxSaveScreenshot("tweak-transformer-preview.png", preview->image->toImage())); // kept hidden
        return TweakModuleTransformer::kDone;
    });
    delete panel;

    // Without the picture file the canvas is a single pixel, and opening still works.
    std::filesystem::remove(data.file("skins/200x200.png_"));
    // A second module and panel are opened after the file is gone, so the canvas is made anew
    // without it.
    kwxTweakTestModule<float, 0> bare(&engine);
    kwxModulePanel* barePanel = testPanel(&bare);
    const int runs = openEditor<TweakModuleTransformer>(barePanel, PAGE_TRANSFORMER, [&](TweakModuleTransformer& e) {
        EXPECT_NE(e.preview()->image, nullptr);
        if (e.preview()->image != nullptr) {
            EXPECT_EQ(e.preview()->image->width, 1);
            EXPECT_EQ(e.preview()->image->height, 1);
        }
        // The missing picture must not stop the record's conversion: old integer 5 still becomes
        // its coefficient, about 0.585.
        EXPECT_FLOAT_EQ(bare.transformer.matchingCoefficient, TweakModuleTransformer::coefficientOfMatching(5));
        return TweakModuleTransformer::kDone;
    });
    EXPECT_EQ(runs, 1);
    delete barePanel;
}

TEST_F(TweakCircuit, TransformerMatchingTextFollowsOnlyTheMatchingSlider)
{
    kwxTweakTestModule<float, 0> module(&engine);
    kwxModulePanel* panel = testPanel(&module);
    openEditor<TweakModuleTransformer>(panel, PAGE_TRANSFORMER, [&](TweakModuleTransformer& e) {
        // The count is taken before any slider moves, so a redraw caused by an edit would show as
        // a difference at the end.
        const std::uint64_t drawn = e.preview()->image->changeCount();
        // The values sit on class borders, which belong to the upper class. 0.15 and 0.1499 both
        // print as 0.15 but carry different words, so the class must come from the unrounded
        // value.
        const struct {
            float value;
            const char* text;
        } classes[] = {{0.15f, "(Breakup) 0.15"}, {0.1499f, "(Dropout) 0.15"}, {0.85f, "(Transparent) 0.85"},
                       {0.7f, "(Solid) 0.70"},    {0.25f, "(Crunch) 0.25"},   {0.55f, "(Overmatched) 0.55"}};
        for (const auto& c : classes) {
            kwxMoveSlider(e.matchingSlider(), c.value);
            EXPECT_EQ(shownText(e.matchingSlider()), c.text) << c.value;
            EXPECT_FLOAT_EQ(module.transformer.matchingCoefficient, c.value);
        }
        kwxMoveSlider(e.directContributionSlider(), 0.1f);
        kwxMoveSlider(e.fluxLeakageSlider(), 0.01f);
        kwxMoveSlider(e.primaryHighPassSlider(), 50.0f);
        // The other sliders have moved since the last matching edit, and its text must still be
        // the one of 0.55.
        EXPECT_EQ(shownText(e.matchingSlider()), "(Overmatched) 0.55");
        EXPECT_FLOAT_EQ(module.transformer.directContribution, 0.1f);
        EXPECT_FLOAT_EQ(module.transformer.fluxLeakage, 0.01f);
        EXPECT_FLOAT_EQ(module.transformer.primaryHighPassHz, 50.0f);
        EXPECT_EQ(e.preview()->image->changeCount(), drawn); // drawn once, at opening
        return wxID_CANCEL;
    });
    // The close box keeps every edit.
    EXPECT_FLOAT_EQ(module.transformer.matchingCoefficient, 0.55f);
    EXPECT_FLOAT_EQ(module.transformer.primaryHighPassHz, 50.0f);
    delete panel;
}

// The default record's old integer 5 becomes the coefficient of the same saturation level: after the window has
// prepared the module again, a small sine and a sine driving the core into saturation come out as before.
TEST_F(TweakCircuit, TransformerConversionOfTheOldIntegerKeepsTheSound)
{
    kwxTweakTestModule<float, 0> module(&engine);
    // The route is chosen before prepare(), so the first measurements already pass through the
    // transformer.
    module.route = kwxTweakTestModule<float, 0>::Route::Transformer;
    module.prepare();
    kwxModulePanel* panel = testPanel(&module);
    // The small sine goes first. After the saturating one, leftover flux could disturb it.
    const double smallBefore = gainDB(module, 1000.0);
    const double saturatedBefore = gainDB(module, 20.0, 40.0);
    // 20 Hz at +40 dBFS drives the flux well above the level 15000: the core saturates.
    EXPECT_LT(saturatedBefore, smallBefore - 1.0);
    // The flux left by that drive decays by the leak (75 ms): silence lets it go before the editor opens.
    quiet(module, 2.0);
    openEditor<TweakModuleTransformer>(panel, PAGE_TRANSFORMER, [&](TweakModuleTransformer& e) {
        // Level 15000 on the scale 9000 e^(6 (c - 0.5)) gives c = ln(5/3) / 6 + 0.5 = 0.5851,
        // shown rounded as 0.59.
        EXPECT_NEAR(module.transformer.matchingCoefficient, std::log(5.0 / 3.0) / 6.0 + 0.5, 1e-6);
        EXPECT_NEAR(module.transformer.matchingCoefficient, 0.5851, 1e-4);
        EXPECT_EQ(shownText(e.matchingSlider()), "(Overmatched) 0.59");
        return TweakModuleTransformer::kDone;
    });
    // One prepare was made by hand above and one by the tweak window.
    EXPECT_EQ(module.prepares.load(), 2);
    EXPECT_NEAR(gainDB(module, 1000.0), smallBefore, 0.01);
    EXPECT_NEAR(gainDB(module, 20.0, 40.0), saturatedBefore, 0.01);
    delete panel;
}

TEST_F(TweakCircuit, TransformerSecondaryLowPassIsHeardAfterTheReprepare)
{
    struct Probe {
        double hz, before, after; // the closed form's figures
    };
    // At 3000 Hz the later figure is the low pass's peak at its own corner, 3.52 dB for Q 1.5,
    // plus 0.42 dB from the direct share. At 6000 Hz, an octave above the new corner, the signal
    // falls to -10.90 dB.
    const Probe probes[] = {{3000.0, 0.66, 3.94}, {6000.0, 1.50, -10.90}};
    for (const Probe& p : probes) {
        // The closed form is held to fixed figures first, so that an error in it cannot pass by
        // agreeing with the same error in the module.
        EXPECT_NEAR(transformerGainDB(10.0, 12000.0, 0.05, 0.0003, p.hz), p.before, 0.005);
        EXPECT_NEAR(transformerGainDB(10.0, 3000.0, 0.05, 0.0003, p.hz), p.after, 0.005);
    }
    kwxTweakTestModule<float, 0> module(&engine);
    module.route = kwxTweakTestModule<float, 0>::Route::Transformer;
    module.prepare();
    kwxModulePanel* panel = testPanel(&module);
    for (const Probe& p : probes)
        EXPECT_NEAR(gainDB(module, p.hz), transformerGainDB(10.0, 12000.0, 0.05, 0.0003, p.hz), 0.05) << p.hz;
    openEditor<TweakModuleTransformer>(panel, PAGE_TRANSFORMER, [&](TweakModuleTransformer& e) {
        kwxMoveSlider(e.secondaryLowPassSlider(), 3000.0f);
        EXPECT_FLOAT_EQ(module.transformer.secondaryLowPassHz, 3000.0f);
        // The running block keeps what it was prepared with.
        for (const Probe& p : probes)
            EXPECT_NEAR(gainDB(module, p.hz), transformerGainDB(10.0, 12000.0, 0.05, 0.0003, p.hz), 0.05) << p.hz;
        pressDone(e);
        return TweakModuleTransformer::kDone;
    });
    for (const Probe& p : probes)
        EXPECT_NEAR(gainDB(module, p.hz), transformerGainDB(10.0, 3000.0, 0.05, 0.0003, p.hz), 0.05) << p.hz;
    delete panel;
}

TEST_F(TweakCircuit, TransformerShowsTheEmberlinAmplifiersRecord)
{
    kwxModulePanel* panel = placeModule("amp_tolvekEmberlin", 0);
    // A fatal check, because the panel is used straight away below.
    ASSERT_NE(panel, nullptr);
    const int runs = openEditor<TweakModuleTransformer>(panel, PAGE_TRANSFORMER, [&](TweakModuleTransformer& e) {
        EXPECT_EQ(shownText(e.matchingSlider()), "(Crunch) 0.31");
        EXPECT_EQ(shownText(e.secondaryLowPassSlider()), "10000.00");
        EXPECT_EQ(shownText(e.primaryHighPassSlider()), "10.00");
        return TweakModuleTransformer::kDone;
    });
    EXPECT_EQ(runs, 1);
}

// ---- feedback loop ----

struct FeedbackCase {
    const char* name;
    float stored;
    const char* shown;
    bool inverted;
    std::function<void(TweakModuleNFB&)> act;
    float written;
    // The sign is kept apart from the value because -0.0f compares equal to 0.0f. Ticking Inverted
    // at zero must store the negative zero.
    bool negativeSign;
};

TEST_F(TweakCircuit, FeedbackShowsMagnitudeAndSignAndWritesTheSignedCoefficient)
{
    kwxTempDir logDir;
    const std::string logPath = logDir.file("Session.htm");
    const auto done = [](TweakModuleNFB& e) { pressDone(e); };
    // Three cases press Done and the others use one control without it, which shows that the box
    // and the slider write through their own events. Values out of range or not a number are
    // corrected in what is shown, and reach the record when Done writes.
    const FeedbackCase cases[] = {
        {"inverted half", -0.5f, "0.50", true, done, -0.5f, true},
        {"zero, then Inverted", 0.0f, "0.00", false, [](TweakModuleNFB& e) { kwxTickBox(e.invertedBox(), true); }, 0.0f,
         true},
        {"above the range", 25.0f, "10.00", false, done, 10.0f, false},
        {"not a number", kNaN, "0.50", false, done, 0.5f, false},
        {"Inverted cleared", -2.0f, "2.00", true, [](TweakModuleNFB& e) { kwxTickBox(e.invertedBox(), false); }, 2.0f,
         false},
        {"slider moved", 0.25f, "0.25", false, [](TweakModuleNFB& e) { kwxMoveSlider(e.coefficientSlider(), 3.0f); }, 3.0f,
         false},
    };
    for (const FeedbackCase& c : cases) {
        SCOPED_TRACE(c.name);
        kwxTweakTestModule<float, 0> module(&engine);
        module.feedback.coefficient = c.stored;
        kwxModulePanel* panel = testPanel(&module);
        // Each case logs to the same path and expects its own count. The case after the bad number
        // expects none, so the count relies on a session starting with a fresh log.
        kwxLogStartSession("feedback", logPath);
        const int runs = openEditor<TweakModuleNFB>(panel, PAGE_FEEDBACK, [&](TweakModuleNFB& e) {
            EXPECT_EQ(e.GetTitle(), "Feedback loop (NFB)");
            EXPECT_EQ(shownText(e.coefficientSlider()), c.shown);
            // The sign lives in the box and the magnitude in the slider: -0.5 opens as 0.50 with
            // Inverted ticked.
            EXPECT_EQ(e.invertedBox()->GetValue(), c.inverted);
            // Opening writes nothing, a bad number included.
            EXPECT_EQ(std::isnan(module.feedback.coefficient), std::isnan(c.stored));
            // A NaN is unequal to itself, so an equality check would fail on a record that was
            // left untouched.
            if (!std::isnan(c.stored)) {
                EXPECT_EQ(module.feedback.coefficient, c.stored);
            }
            c.act(e);
            return TweakModuleNFB::kDone;
        });
        kwxLogStopSession();
        EXPECT_EQ(runs, 1);
        EXPECT_EQ(module.feedback.coefficient, c.written);
        EXPECT_EQ(std::signbit(module.feedback.coefficient), c.negativeSign);
        EXPECT_EQ(kwxCountOccurrences(kwxReadFileText(logPath), "Number was not finite"),
                  std::isnan(c.stored) ? 1 : 0);
        EXPECT_EQ(module.prepares.load(), 1);
        delete panel;
    }
}

TEST_F(TweakCircuit, FeedbackCloseBoxKeepsTheLastWritesAndWritesNothingMore)
{
    // The untouched pass shows that closing leaves the bad number in the record, and the touched
    // pass that edits made before closing stay.
    for (bool bTouched : {false, true}) {
        SCOPED_TRACE(bTouched);
        kwxTweakTestModule<float, 0> module(&engine);
        module.feedback.coefficient = kNaN;
        kwxModulePanel* panel = testPanel(&module);
        openEditor<TweakModuleNFB>(panel, PAGE_FEEDBACK, [&](TweakModuleNFB& e) {
            EXPECT_EQ(e.coefficientSlider()->GetId(), TweakModuleNFB::kCoefficientId);
            EXPECT_EQ(e.coefficientSlider()->GetSize(), wxSize(175, 16));
            EXPECT_FLOAT_EQ(e.coefficientSlider()->fMax, 10.0f);
            EXPECT_EQ(e.invertedBox()->GetId(), TweakModuleNFB::kInvertedId);
            if (bTouched) {
                kwxMoveSlider(e.coefficientSlider(), 4.0f);
                kwxTickBox(e.invertedBox(), true);
                // Both events have written by now: the slider stored 4 and the box then turned it
                // into -4.
                EXPECT_EQ(module.feedback.coefficient, -4.0f);
                EXPECT_TRUE(kwxShootDialogAfterFrame(e, "tweak-feedback.png"));
                e.coefficientSlider()->setValue(7.0f); // moved without its event: not written
            }
            e.Close();
            return wxID_CANCEL;
        });
        // If closing wrote the controls once more, the record would hold -7 here.
        if (bTouched) {
            EXPECT_EQ(module.feedback.coefficient, -4.0f);
        } else {
            EXPECT_TRUE(std::isnan(module.feedback.coefficient));
        }
        delete panel;
    }
}

// Negative feedback lowers the power amplifier's gain and inverted (positive) feedback raises it, each heard once
// the window has prepared the module again.
TEST_F(TweakCircuit, FeedbackSignIsHeardInTheEmberlinPowerAmp)
{
    kwxModulePanel* panel = placeModule("power_tolvekEmberlin", 0);
    ASSERT_NE(panel, nullptr);
    // The module just placed is taken from the end of the engine's chain.
    Vo_miscCoreAccess* module = engine.chain().back();
    const double nominal = gainDB(*module, 1000.0);
    std::vector<double> gains;
    // Zero takes the feedback away, and 0.2 with Inverted stores -0.2, which makes it positive.
    const struct {
        float magnitude;
        bool inverted;
    } settings[] = {{0.0f, false}, {0.2f, true}};
    for (const auto& s : settings) {
        double whileOpen = 0.0;
        const int runs = openEditor<TweakModuleNFB>(panel, PAGE_FEEDBACK, [&](TweakModuleNFB& e) {
            kwxMoveSlider(e.coefficientSlider(), s.magnitude);
            kwxTickBox(e.invertedBox(), s.inverted);
            whileOpen = gainDB(*module, 1000.0);
            pressDone(e);
            return TweakModuleNFB::kDone;
        });
        EXPECT_EQ(runs, 1);
        // The running module still has the earlier setting while the editor is open: the nominal
        // one on the first pass and the zero feedback of the first pass on the second.
        EXPECT_NEAR(whileOpen, gains.empty() ? nominal : gains.back(), 0.05);
        gains.push_back(gainDB(*module, 1000.0));
    }
    // Each step must raise the gain by more than 0.5 dB, ten times the 0.05 dB tolerance used
    // above, so measuring error cannot produce the order.
    EXPECT_LT(nominal + 0.5, gains[0]);
    EXPECT_LT(gains[0] + 0.5, gains[1]);
}

// ---- tonestack ----

TEST_F(TweakCircuit, TonestackListsEveryModelWithItsIdAndSelectsTheRecords)
{
    struct Selection {
        std::int32_t id;
        int position;
    };
    // Ids are not row numbers: id 9 is the first row and id 22 the last. No row carries 21 or -3,
    // so the list opens with nothing selected.
    for (const Selection& s : {Selection{9, 0}, Selection{22, TONESTACK_MODEL_COUNT - 1}, Selection{0, 1},
                               Selection{21, wxNOT_FOUND}, Selection{-3, wxNOT_FOUND}}) {
        SCOPED_TRACE(s.id);
        kwxTweakTestModule<float, 0> module(&engine);
        module.tonestack.iModel = s.id;
        kwxModulePanel* panel = testPanel(&module);
        const int runs = openEditor<TweakModuleTonestack>(panel, PAGE_TONESTACK, [&](TweakModuleTonestack& e) {
            EXPECT_EQ(e.GetTitle(), "Test tonestack");
            wxChoice* list = e.modelList();
            EXPECT_EQ(list->GetId(), TweakModuleTonestack::kModelListId);
            EXPECT_GE(list->GetSize().GetWidth(), 150);
            EXPECT_EQ(list->GetCount(), 22u);
            // Wide enough for every name: the list's text room (its width less what it needs beside an empty
            // text) holds the longest name.
            {
                wxClientDC dc(list);
                // Text extents depend on the font set in the device context, so the list's own
                // font is set before its names are measured.
                dc.SetFont(list->GetFont());
                const int frame = list->GetSizeFromTextSize(0).x;
                for (unsigned i = 0; i < list->GetCount(); ++i)
                    EXPECT_GE(list->GetSize().GetWidth() - frame, dc.GetTextExtent(list->GetString(i)).x)
                        << list->GetString(i);
            }
            // The count is checked again because the reads below use fixed rows and would go past
            // the end of a shorter list.
            if (list->GetCount() == 22u) {
                EXPECT_EQ(list->GetString(0), "No tonestack");
                EXPECT_EQ(list->GetString(1), "British");
                EXPECT_EQ(list->GetString(5), "Flathill \"Orange\"");
                EXPECT_EQ(list->GetString(21), "Tolvek Varnok (Clean)");
                const std::int32_t ids[22] = {9,  0,  1,  7,  8,  5,  6,  4,  2,  3,  10,
                                              11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 22};
                // The client data holds the id itself in the pointer's value, not an address, so
                // it is cast to an integer and must not be dereferenced.
                for (unsigned i = 0; i < 22; ++i)
                    EXPECT_EQ(reinterpret_cast<std::intptr_t>(list->GetClientData(i)), ids[i]) << i;
            }
            EXPECT_EQ(list->GetSelection(), s.position);
            EXPECT_EQ(module.tonestack.iModel, s.id);
            if (s.id == 9) {
                EXPECT_TRUE(kwxShootDialogAfterFrame(e, "tweak-tonestack.png"));
            }
            pressDone(e);
            return TweakModuleTonestack::kDone;
        });
        EXPECT_EQ(runs, 1);
        EXPECT_EQ(module.tonestack.iModel, s.id); // Done without a choice keeps the id, one no row carries included
        EXPECT_EQ(module.prepares.load(), 1);
        delete panel;
    }
}

TEST_F(TweakCircuit, TonestackShowsTheEmberlinAmplifiersCleanModel)
{
    kwxModulePanel* panel = placeModule("amp_tolvekEmberlin", 0);
    ASSERT_NE(panel, nullptr);
    const int runs = openEditor<TweakModuleTonestack>(
        panel, PAGE_TONESTACK,
        [&](TweakModuleTonestack& e) {
            EXPECT_EQ(e.GetTitle(), "Clean tonestack");
            // From row 10 to row 20 the row number and the id agree, so row 18 is id 18.
            EXPECT_EQ(e.modelList()->GetSelection(), 18);
            EXPECT_EQ(e.modelList()->GetStringSelection(), "Tolvek Emberlin (Clean)");
            return TweakModuleTonestack::kDone;
        },
        "Clean tonestack");
    EXPECT_EQ(runs, 1);
}

TEST_F(TweakCircuit, TonestackChoiceIsWrittenOnDoneAndHeardAfterTheReprepare)
{
    // The fixed figures check the closed forms before they judge the module. The British network
    // lies at least 6 dB below the bare high pass at all three frequencies, so the two models
    // cannot be confused.
    const double probes[] = {100.0, 1000.0, 5000.0};
    const double knownBritish[] = {-6.66, -12.31, -8.15}, knownNone[] = {-0.02, 0.00, 0.00};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(britishGainDB(probes[i]), knownBritish[i], 0.01);
        EXPECT_NEAR(noTonestackGainDB(probes[i]), knownNone[i], 0.01);
    }
    kwxTweakTestModule<float, 0> module(&engine);
    module.route = kwxTweakTestModule<float, 0>::Route::Tonestack;
    module.prepare();
    kwxModulePanel* panel = testPanel(&module);
    for (double hz : probes)
        EXPECT_NEAR(gainDB(module, hz), noTonestackGainDB(hz), 0.05) << hz;
    openEditor<TweakModuleTonestack>(panel, PAGE_TONESTACK, [&](TweakModuleTonestack& e) {
        // Row 1 carries id 0, so the check after Done also shows that the id is written and not
        // the row. SetSelection sends no event in wxWidgets, and the record still holds 9 until
        // Done.
        e.modelList()->SetSelection(1); // "British": no handler writes a choice
        EXPECT_EQ(module.tonestack.iModel, 9);
        pressDone(e);
        EXPECT_EQ(module.tonestack.iModel, 0);
        // The record has changed, but the running filter keeps the old model until the window
        // prepares the module again.
        for (double hz : probes)
            EXPECT_NEAR(gainDB(module, hz), noTonestackGainDB(hz), 0.05) << hz;
        return TweakModuleTonestack::kDone;
    });
    EXPECT_EQ(module.prepares.load(), 2);
    for (double hz : probes)
        EXPECT_NEAR(gainDB(module, hz), britishGainDB(hz), 0.05) << hz;
    delete panel;
}

TEST_F(TweakCircuit, TonestackCloseBoxWritesTheChosenModel)
{
    kwxTweakTestModule<float, 0> module(&engine);
    kwxModulePanel* panel = testPanel(&module);
    openEditor<TweakModuleTonestack>(panel, PAGE_TONESTACK, [&](TweakModuleTonestack& e) {
        // Since SetSelection raises no event, closing itself has to read the list for this choice
        // to reach the record.
        e.modelList()->SetSelection(19); // "Tolvek Emberlin (Lead)"
        e.Close();
        return wxID_CANCEL;
    });
    EXPECT_EQ(module.tonestack.iModel, 19);
    EXPECT_EQ(module.prepares.load(), 1);
    delete panel;
}

// Each page kind opens its editor as a child of the window, and the module is prepared again once whatever the
// editor's result.
TEST_F(TweakCircuit, EachCircuitPageOpensItsEditorAndPreparesTheModuleOnce)
{
    kwxTweakTestModule<float, 0> module(&engine);
    kwxModulePanel* panel = testPanel(&module);
    const struct {
        int kind;
        const char* editorClass;
    } pages[] = {{PAGE_TRANSFORMER, "TweakModuleTransformer"},
                 {PAGE_FEEDBACK, "TweakModuleNFB"},
                 {PAGE_TONESTACK, "TweakModuleTonestack"}};
    for (const auto& p : pages) {
        SCOPED_TRACE(p.editorClass);
        for (int result : {0, 1, static_cast<int>(wxID_CANCEL)}) {
            const int before = module.prepares.load();
            wxString opened;
            // A value that none of the results takes, so a page that was not found or not opened
            // fails the comparison below.
            int returned = -9;
            // This answer serves two nested dialogs. The tweak window comes first and opens the
            // matching page from inside the answer; that page's editor then calls the same answer
            // again and falls through to the checks further down.
            kwxSetTweakModalAnswer([&](wxDialog& dialog) -> int {
                if (auto* window = dynamic_cast<tweakModuleDialog*>(&dialog)) {
                    for (std::size_t i = 0; i < window->getPages().size(); ++i)
                        if (window->getPages()[i].kind == p.kind)
                            returned = window->openPage(static_cast<int>(i));
                    return 0;
                }
                opened = dialog.GetClassInfo()->GetClassName();
                EXPECT_TRUE(dialog.HasFlag(wxRESIZE_BORDER));
                EXPECT_TRUE(dialog.HasFlag(wxCLOSE_BOX));
                EXPECT_EQ(dialog.GetParent()->GetClassInfo()->GetClassName(), wxString("tweakModuleDialog"));
                return result;
            });
            wxCommandEvent event(wxEVT_MENU, XRCID("IDS_TWEAK"));
            event.SetEventObject(panel);
            // The whole chain of window, page and editor runs inside this call, so the results can
            // be read as soon as it returns.
            panel->GetEventHandler()->ProcessEvent(event);
            // The answer holds references to locals of this loop pass, so it is cleared before
            // they go out of scope.
            kwxSetTweakModalAnswer({});
            EXPECT_EQ(opened, p.editorClass);
            EXPECT_EQ(returned, result);
            // One module serves all nine passes, so the count is taken as a difference.
            EXPECT_EQ(module.prepares.load() - before, 1);
        }
    }
    delete panel;
}

} // namespace
