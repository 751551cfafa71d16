// The tuner's face: the needle meter's light scale card and the strobe's dark window as pictures of their own,
// the reference knob and the silence and noise buttons.
#include "kwxSkinPanelPieces.h"
#include "kwxSkinPanels.h"

#include <cmath>
#include <string>

namespace {

constexpr const char* kPanel = "IDS_UTL_TUNER_GUI";

constexpr double kHubRadius = 40.0;

// A cream card with a thin arc; the deviations printed outside the panel's marks (radius 91 from the pivot
// (W / 2, H - 5)), every 25 cents.
void meterCard(kwxSkinCanvas& c)
{
    cairo_t* cr = c.cr();
    const double w = c.width(), h = c.height();
    kwxRoundedRectangle(cr, 0.5, 0.5, w - 1, h - 1, 6);
    kwxSetColour(cr, {0.93, 0.91, 0.84});
    cairo_fill_preserve(cr);
    kwxSetColour(cr, {0.35, 0.33, 0.3});
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
    const double px = static_cast<int>(w) / 2, py = h - 5;
    const double pi = 3.14159265358979;
    auto toRadians = [&](double cents) { return (cents * 1.45 - 90.0) * pi / 180.0; };
    cairo_set_line_width(cr, 1.0);
    kwxSetColour(cr, {0.45, 0.43, 0.4});
    cairo_arc(cr, px, py, 80, toRadians(-50), toRadians(50));
    cairo_stroke(cr);
    for (int t = -50; t <= 50; t += 25) {
        const double a = toRadians(t);
        std::string text = std::to_string(t);
        if (t > 0)
            text.insert(text.begin(), '+');
        const double inward = t == -50 ? 5.0 : (t == 50 ? -5.0 : 0.0); // keeps the outer labels on the card
        c.text(text, px + 96 * std::cos(a) + inward, py + 96 * std::sin(a), 6.0, {0.2, 0.2, 0.2});
    }
    // The pivot under a hub cover whose ring runs outside the note name (written from (W / 2 - 7, H - 16) down
    // to the card's foot), so the name reads on a plain ground.
    cairo_new_path(cr);
    cairo_move_to(cr, px - kHubRadius, h - 1);
    cairo_arc(cr, px, py, kHubRadius, pi, 2 * pi);
    cairo_line_to(cr, px + kHubRadius, h - 1);
    cairo_close_path(cr);
    kwxSetColour(cr, {0.88, 0.86, 0.78});
    cairo_fill(cr);
    cairo_new_path(cr);
    cairo_arc(cr, px, py, kHubRadius, pi, 2 * pi);
    kwxSetColour(cr, {0.45, 0.43, 0.4});
    cairo_stroke(cr);
}

void strobeWindow(kwxSkinCanvas& c)
{
    cairo_t* cr = c.cr();
    kwxRoundedRectangle(cr, 0.5, 0.5, c.width() - 1, c.height() - 1, 5);
    kwxSetColour(cr, {0.06, 0.05, 0.05});
    cairo_fill_preserve(cr);
    kwxSetColour(cr, {0.3, 0.3, 0.32});
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
}

kwxXrcControl picture(const char* id, int x, int y, int w, int h, const char* file, const char* tip)
{
    return {kPanel, id, "kwxStaticBitmap", x, y, w, h,
            {{"kwxToolTip", tip}, {"BitmapFile", std::string("skins/") + file}}};
}

} // namespace

kwxPanelSkin kwxSkinPanelTuner()
{
    kwxPanelSkin skin;
    skin.backgrounds.push_back({"utl_tuner_background.jpg", 750, 128, "TUNER", {}});
    skin.pictures.push_back({"utl_tuner_graph.png", 200, 110, meterCard});
    skin.pictures.push_back({"utl_tuner_strobe.png", 300, 70, strobeWindow});
    skin.panels.push_back({kPanel, 750, 128});
    skin.controls.push_back(picture("IDS_GRAPH_BITMAP", 66, 12, 200, 110, "utl_tuner_graph.png",
                                    "Deviation from the nearest note"));
    skin.controls.push_back(picture("IDS_STROBE_BITMAP", 280, 32, 300, 70, "utl_tuner_strobe.png",
                                    "Strobe: the bars drift right when sharp, left when flat"));
    skin.controls.push_back(kwxSkinLabel(kPanel, "IDS_A_LABEL", "A (Hz)", 600, 32, 16, 60));
    kwxXrcControl knob = kwxSkinKnob(kPanel, "IDS_A", 2, 600, 34, 400, 480, 440, "A = %.0f Hz", "Reference pitch of A");
    knob.properties.push_back({"INTEGER_LOCKED", "1"});
    skin.controls.push_back(knob);
    skin.controls.push_back(kwxSkinLedButton(kPanel, "IDS_SILENCE", 596, 78, "Silence the output while tuning", 0, true));
    skin.controls.push_back(kwxSkinSideLabel(kPanel, "IDS_SILENCE_LABEL", "MUTE", 618, 80, 50));
    kwxXrcControl noise = kwxSkinLedButton(kPanel, "IDS_NOISE", 596, 100, "Noise", 0, true);
    for (auto& [name, value] : noise.properties)
        if (name == "STICKY")
            value = std::string(1, '0');
    skin.controls.push_back(noise);
    skin.controls.push_back(kwxSkinSideLabel(kPanel, "IDS_NOISE_LABEL", "NOISE", 618, 102, 50));
    return skin;
}
