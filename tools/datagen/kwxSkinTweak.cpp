// The generator's tweak step: the tweak window's circuit board and page icons, the modules' stage pictures and
// the part editors' schematics, drawn with cairo into skins/. Run by the data-folder generator's main.
#include "kwxDatagenSteps.h"
#include "kwxSkinArt.h"
#include "kwxSkinCanvas.h"
#include "kwxStagedFolder.h"

#include <wx/image.h>

#include <cmath>
#include <functional>
#include <string>

namespace {

using Draw = std::function<void(cairo_t*)>;

// Colour components are fractions from 0 to 1. In this file kBoard goes only to the JPEG writer;
// the board's own greens are the gradient stops in board().
constexpr kwxRgb kBoard{0.05, 0.20, 0.12};
constexpr kwxRgb kTrace{0.72, 0.58, 0.26};
constexpr kwxRgb kChip{0.10, 0.10, 0.11};
constexpr kwxRgb kInk{0.92, 0.90, 0.84};
constexpr kwxRgb kGlow{0.96, 0.63, 0.18};
// Edge of the square icons in pixels. iconBody() follows this value, but the symbols and
// speakers() use coordinates written out for a 40 by 40 square, so a change here alone would
// resize the body and leave the symbols as they are.
constexpr int kIcon = 40;

// Gives each picture a fresh canvas, lets the callback draw on it, then writes it to the staging
// folder. Nothing reaches the data folder until the owner of the staged folder commits.
class TweakWriter {
public:
    explicit TweakWriter(kwxStagedFolder& folder) : m_folder(folder) {}
    // A picture of the given size drawn by draw onto a transparent canvas.
    void png(const std::string& name, int width, int height, const std::function<void(kwxSkinCanvas&)>& draw)
    {
        kwxSkinCanvas canvas(width, height);
        // The callback runs before this method returns, so callers may capture their locals by
        // reference.
        draw(canvas);
        // stage() creates the skins folder in the staging area if needed and returns the path to
        // write; the path under target() names where the picture ends up after the commit.
        canvas.writePng(m_folder.stage("skins/" + name).string(), (m_folder.target() / "skins" / name).string());
    }
    void jpeg(const std::string& name, int width, int height, const std::function<void(kwxSkinCanvas&)>& draw)
    {
        kwxSkinCanvas canvas(width, height);
        draw(canvas);
        // JPEG stores no transparency, unlike the PNG above, and this call also hands over kBoard.
        canvas.writeJpeg(m_folder.stage("skins/" + name).string(), (m_folder.target() / "skins" / name).string(),
                         kBoard);
    }

private:
    // Held by reference: the staged folder must outlive the writer.
    kwxStagedFolder& m_folder;
};

// Strokes at once with the current colour, width, cap and dash. cairo_stroke clears the path, so
// whatever is drawn next starts without a connecting line from here.
void line(cairo_t* cr, double x0, double y0, double x1, double y1)
{
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1, y1);
    cairo_stroke(cr);
}

// ---- the board ----

void board(kwxSkinCanvas& canvas)
{
    cairo_t* cr = canvas.cr();
    const double w = canvas.width(), h = canvas.height();
    // The gradient runs top to bottom and fills the whole canvas, so it has to come before the
    // traces. cairo holds its own reference to a source pattern, which is why the pattern can be
    // released right after painting.
    cairo_pattern_t* shade = cairo_pattern_create_linear(0, 0, 0, h);
    cairo_pattern_add_color_stop_rgb(shade, 0, 0.07, 0.24, 0.14);
    cairo_pattern_add_color_stop_rgb(shade, 1, 0.03, 0.14, 0.08);
    cairo_set_source(cr, shade);
    cairo_paint(cr);
    cairo_pattern_destroy(shade);
    // Traces: a fixed pattern of horizontal runs with 45-degree bends and pads at their ends.
    kwxSetColour(cr, kTrace, 0.55);
    cairo_set_line_width(cr, 2.0);
    // The remainders scatter the ends and bends without random numbers, so each run draws the same
    // board. For i = 1 on the 750 wide board: y is 94, the left end 12 + 53 = 65, the bend 120 +
    // 97 = 217, the rise +12, and the right end 750 - 12 - 31 = 707. The left end is at most 101
    // and the bend at least 120, so a trace never doubles back there.
    for (int i = 0; i < 14; ++i) {
        const double y = 70 + i * 24.0;
        const double x0 = 12 + (i * 53) % 90;
        const double bend = 120 + (i * 97) % 420;
        const double rise = (i % 2 == 0 ? -12.0 : 12.0);
        cairo_move_to(cr, x0, y);
        cairo_line_to(cr, bend, y);
        cairo_line_to(cr, bend + 12, y + rise);
        cairo_line_to(cr, w - 12 - (i * 31) % 80, y + rise);
        cairo_stroke(cr);
        // Left pad first, then right. The exact comparison with x0 works because px is a copy of
        // it; it puts the left pad at y and the right one at the shifted height after the bend.
        for (double px : {x0, w - 12 - (i * 31) % 80}) {
            cairo_arc(cr, px, y + (px == x0 ? 0 : rise), 3.5, 0, 2 * M_PI);
            cairo_fill(cr);
        }
    }
    // The mounting holes and the silk-screen frame.
    kwxSetColour(cr, kInk, 0.35);
    cairo_set_line_width(cr, 1.0);
    // The half-pixel offset lets a line of width 1 fill one row or column of pixels instead of
    // being smeared over two.
    cairo_rectangle(cr, 4.5, 4.5, w - 9, h - 9);
    cairo_stroke(cr);
    for (double x : {14.0, w - 14})
        for (double y : {14.0, h - 14}) {
            cairo_arc(cr, x, y, 5, 0, 2 * M_PI);
            cairo_stroke(cr);
        }
}

// ---- the icons: a dark part body with a symbol drawn in light ink ----

void iconBody(cairo_t* cr, double alpha = 1.0)
{
    // The inset of 2 leaves room for the 1.5 wide outline inside the picture. Filling with
    // preserve keeps the path, so the same outline can be stroked afterwards.
    kwxRoundedRectangle(cr, 2, 2, kIcon - 4, kIcon - 4, 5);
    kwxSetColour(cr, kChip, alpha);
    cairo_fill_preserve(cr);
    kwxSetColour(cr, kTrace, 0.9);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
}

// Draws the body first and then sets the pen, so a symbol starts with light ink, width 1.6 and
// round caps and need not set them. These settings stay on the canvas after the symbol returns.
void icon(kwxSkinCanvas& canvas, const Draw& symbol)
{
    cairo_t* cr = canvas.cr();
    iconBody(cr);
    kwxSetColour(cr, kInk);
    cairo_set_line_width(cr, 1.6);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    symbol(cr);
}

// Plots f over t from 0 to 1 as 27 points joined by lines. x runs from 7 to 33, and y is 20 - 10
// f(t), so larger values go up: f = 1 lands at y 10 and f = -1 at y 30. Values should stay near
// that range to remain inside the body. A flat 0.5, as in the frequency response, lies at y 15.
void curve(cairo_t* cr, const std::function<double(double)>& f)
{
    for (int i = 0; i <= 26; ++i) {
        const double t = i / 26.0;
        const double x = 7 + 26 * t, y = 20 - 10 * f(t);
        if (i == 0)
            cairo_move_to(cr, x, y);
        else
            cairo_line_to(cr, x, y);
    }
    cairo_stroke(cr);
}

// The pentode differs from the triode by one more dashed line. The dash pattern belongs to the
// cairo state, so it is switched off again before the solid cathode and plate lead are drawn.
void tube(cairo_t* cr, bool bPentode)
{
    cairo_arc(cr, 20, 20, 13, 0, 2 * M_PI);
    cairo_stroke(cr);
    line(cr, 13, 13, 27, 13);                  // plate
    cairo_set_dash(cr, (const double[]){2.0, 2.0}, 2, 0);
    line(cr, 12, 20, 28, 20);                  // grid
    if (bPentode)
        line(cr, 12, 24, 28, 24);              // screen grid
    cairo_set_dash(cr, nullptr, 0, 0);
    line(cr, 14, 28, 26, 28);                  // cathode
    line(cr, 20, 7, 20, 13);
}

// Lays the speakers out in one row, except that four become two rows of two. Centres divide the
// width evenly: one sits at x 20, two at about 13.3 and 26.7. With four, the rows are at y 12 and
// 28, and radius 7 keeps them between 5 and 35, within the body.
void speakers(kwxSkinCanvas& canvas, int count)
{
    icon(canvas, [count](cairo_t* cr) {
        const int per = count == 4 ? 2 : count;
        const int rows = count == 4 ? 2 : 1;
        const double r = count == 1 ? 11 : 7;
        for (int row = 0; row < rows; ++row)
            for (int i = 0; i < per; ++i) {
                const double cx = 40.0 * (i + 1) / (per + 1);
                const double cy = rows == 1 ? 20 : 12 + 16 * row;
                cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
                cairo_stroke(cr);
                cairo_arc(cr, cx, cy, r * 0.35, 0, 2 * M_PI);
                cairo_fill(cr);
            }
    });
}

// A microphone: a capsule whose grille and body vary with the model, the model's number beside it.
void microphone(kwxSkinCanvas& canvas, int model)
{
    icon(canvas, [model](cairo_t* cr) {
        // The width cycles through 8, 10, 12 and 14, so models 1 and 5 share a shape and differ by
        // the number. C++ keeps the sign of the dividend, so model -1 gives 8 - 2 = 6, a narrower
        // capsule than any numbered one.
        const double width = 8 + (model % 4) * 2;
        kwxRoundedRectangle(cr, 14 - width / 4, 8, width, 14, width / 2);
        cairo_stroke(cr);
        // The capsule spans x from 14 - width / 4 to 14 + 3 * width / 4. The grille lines stop one
        // pixel short of both edges, and the stem below stands at the middle, 14 + width / 4.
        for (int i = 0; i < 3; ++i)
            line(cr, 15 - width / 4, 12 + 3 * i, 13 + width * 0.75, 12 + 3 * i);
        line(cr, 14 + width / 4, 22, 14 + width / 4, 32);
    });
    // A negative model means no number; the picture for no microphone uses this.
    if (model >= 0)
        canvas.text(std::to_string(model), 31, 29, 7, kGlow);
}

// Unlike the icons it has no body and sets its own pen, since it does not go through icon(). The
// head is one path, so its two strokes join at the tip.
void arrow(kwxSkinCanvas& canvas)
{
    cairo_t* cr = canvas.cr();
    kwxSetColour(cr, kGlow);
    cairo_set_line_width(cr, 2.5);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    line(cr, 3, 20, 19, 20);
    cairo_move_to(cr, 13, 13);
    cairo_line_to(cr, 20, 20);
    cairo_line_to(cr, 13, 27);
    cairo_stroke(cr);
}

// The table pairs file names with symbols that are drawn alike through icon(). The speaker and
// microphone families follow in loops, because their file names carry a number that also steers
// the drawing.
void writeIcons(TweakWriter& out)
{
    const auto sine = [](double t) { return std::sin(2 * M_PI * t); };
    const std::pair<const char*, Draw> icons[] = {
        {"tweak_frequency_response.png", [](cairo_t* cr) { curve(cr, [](double t) { return t < 0.6 ? 0.5 : 0.5 - (t - 0.6) * 3; }); }},
        {"tweak_thd_analysis.png", [](cairo_t* cr) {
             // Bars shrink as 20 / (i + 1): the first is 20 high and the fifth 4, all standing on
             // y 31.
             for (int i = 0; i < 5; ++i)
                 line(cr, 9 + 5.5 * i, 31, 9 + 5.5 * i, 31 - 20.0 / (i + 1));
         }},
        {"tweak_oscilloscope.png", [sine](cairo_t* cr) { curve(cr, sine); }},
        {"tweak_transient.png", [](cairo_t* cr) { curve(cr, [](double t) { return std::exp(-4 * t) * std::cos(14 * t); }); }},
        {"tweak_ir.png", [](cairo_t* cr) {
             line(cr, 10, 30, 10, 9);
             curve(cr, [](double t) { return -0.9 + std::exp(-5 * t) * 0.4; });
         }},
        {"tweak_input.png", [](cairo_t* cr) {
             cairo_arc(cr, 12, 20, 5, 0, 2 * M_PI);
             cairo_stroke(cr);
             line(cr, 17, 20, 32, 20);
             line(cr, 27, 15, 32, 20);
             line(cr, 27, 25, 32, 20);
         }},
        {"tweak_output.png", [](cairo_t* cr) {
             line(cr, 8, 20, 23, 20);
             line(cr, 18, 15, 23, 20);
             line(cr, 18, 25, 23, 20);
             cairo_arc(cr, 28, 20, 5, 0, 2 * M_PI);
             cairo_stroke(cr);
         }},
        {"tweak_none.png", [](cairo_t* cr) {
             cairo_arc(cr, 20, 20, 11, 0, 2 * M_PI);
             cairo_stroke(cr);
             line(cr, 12, 28, 28, 12);
         }},
        {"tweak_signalio.png", [](cairo_t* cr) {
             line(cr, 8, 14, 32, 14);
             line(cr, 8, 26, 32, 26);
             line(cr, 27, 9, 32, 14);
             line(cr, 13, 21, 8, 26);
         }},
        {"tweak_tube_v2.png", [](cairo_t* cr) { tube(cr, false); }},
        {"tweak_pentode.png", [](cairo_t* cr) { tube(cr, true); }},
        {"tweak_cabinet_box.png", [](cairo_t* cr) {
             cairo_rectangle(cr, 9, 13, 18, 18);
             cairo_stroke(cr);
             // The box front ends at x 27 and y 31. The first run adds the top face, the second
             // starts anew at the shared corner (32, 8) for the side face, and one stroke draws
             // both.
             cairo_move_to(cr, 9, 13);
             cairo_line_to(cr, 15, 8);
             cairo_line_to(cr, 32, 8);
             cairo_line_to(cr, 27, 13);
             cairo_move_to(cr, 32, 8);
             cairo_line_to(cr, 32, 26);
             cairo_line_to(cr, 27, 31);
             cairo_stroke(cr);
         }},
        {"tweak_genfilter.png", [](cairo_t* cr) { curve(cr, [](double t) { return 0.8 * std::exp(-40 * (t - 0.5) * (t - 0.5)) - 0.3; }); }},
        {"tweak_tonestack.png", [](cairo_t* cr) {
             for (int i = 0; i < 3; ++i) {
                 const double x = 11 + 9 * i;
                 line(cr, x, 9, x, 31);
                 cairo_rectangle(cr, x - 3, 12 + 6 * i, 6, 4);
                 cairo_fill(cr);
             }
         }},
        {"tweak_rectifier.png", [](cairo_t* cr) {
             cairo_move_to(cr, 12, 12);
             cairo_line_to(cr, 24, 20);
             cairo_line_to(cr, 12, 28);
             cairo_close_path(cr);
             cairo_stroke(cr);
             line(cr, 25, 12, 25, 28);
             line(cr, 6, 20, 12, 20);
             line(cr, 25, 20, 34, 20);
         }},
        {"tweak_nfb.png", [](cairo_t* cr) {
             line(cr, 8, 24, 32, 24);
             cairo_move_to(cr, 30, 24);
             cairo_line_to(cr, 30, 12);
             cairo_line_to(cr, 10, 12);
             cairo_line_to(cr, 10, 24);
             cairo_stroke(cr);
             line(cr, 14, 8, 10, 12);
             line(cr, 14, 16, 10, 12);
         }},
        {"tweak_db.png", [](cairo_t* cr) {
             cairo_move_to(cr, 8, 30);
             cairo_line_to(cr, 32, 30);
             cairo_line_to(cr, 32, 10);
             cairo_close_path(cr);
             cairo_stroke(cr);
         }},
        {"tweak_transformer.png", [](cairo_t* cr) {
             for (int side = 0; side < 2; ++side)
                 for (int i = 0; i < 4; ++i) {
                     // Angles grow clockwise on screen because y points down, so the left coil
                     // bulges left and the right one right. Centres 6 apart with radius 3 make the
                     // turns touch. Stroking each turn separately keeps cairo_arc from adding a
                     // line from the previous turn's end.
                     cairo_arc(cr, side == 0 ? 14 : 26, 11 + 6 * i, 3, side == 0 ? M_PI / 2 : -M_PI / 2,
                               side == 0 ? 3 * M_PI / 2 : M_PI / 2);
                     cairo_stroke(cr);
                 }
             line(cr, 19, 8, 19, 32);
             line(cr, 21, 8, 21, 32);
         }},
        {"tweak_gain.png", [](cairo_t* cr) {
             // From 0.75 to 2.25 pi the arc passes over the top and leaves the gap at the bottom,
             // like a knob's scale.
             cairo_arc(cr, 20, 20, 11, 0.75 * M_PI, 2.25 * M_PI);
             cairo_stroke(cr);
             line(cr, 20, 20, 27, 13);
         }},
        {"tweak_add_2.png", [](cairo_t* cr) {
             cairo_arc(cr, 20, 20, 10, 0, 2 * M_PI);
             cairo_stroke(cr);
             line(cr, 14, 20, 26, 20);
             line(cr, 20, 14, 20, 26);
         }},
        {"tweak_taps.png", [](cairo_t* cr) {
             for (int i = 0; i < 4; ++i)
                 line(cr, 9 + 7 * i, 31, 9 + 7 * i, 31 - 18 * std::pow(0.7, i));
         }},
    };
    for (const auto& [name, symbol] : icons)
        out.png(name, kIcon, kIcon, [&](kwxSkinCanvas& c) { icon(c, symbol); });
    for (int count : {1, 2, 4})
        out.png("tweak_speakers_" + std::to_string(count) + ".png", kIcon, kIcon,
                [count](kwxSkinCanvas& c) { speakers(c, count); });
    // Writes the files numbered 0 to 19.
    for (int model = 0; model < 20; ++model)
        out.png("tweak_mike_" + std::to_string(model) + ".png", kIcon, kIcon,
                [model](kwxSkinCanvas& c) { microphone(c, model); });
    out.png("tweak_mike_none.png", kIcon, kIcon, [](kwxSkinCanvas& c) {
        // The strike is added after the microphone so that it lies on top.
        microphone(c, -1);
        kwxSetColour(c.cr(), kwxSkinArt::kRed);
        cairo_set_line_width(c.cr(), 2);
        line(c.cr(), 8, 32, 32, 8);
    });
    out.png("tweak_arrow_right.png", 24, 40, arrow);
}

// ---- the tube stage editor's schematics: single-ended, push-pull and plate follower ----

// A triode's envelope, plate, grid and cathode at (x, y), its plate lead up to y - 40 and its grid lead left to
// x - 30.
void valve(cairo_t* cr, double x, double y)
{
    cairo_arc(cr, x, y, 22, 0, 2 * M_PI);
    cairo_stroke(cr);
    line(cr, x - 12, y - 10, x + 12, y - 10);
    line(cr, x - 12, y + 12, x + 12, y + 12);
    cairo_set_dash(cr, (const double[]){3.0, 3.0}, 2, 0);
    line(cr, x - 14, y + 1, x + 14, y + 1);
    cairo_set_dash(cr, nullptr, 0, 0);
    line(cr, x, y - 10, x, y - 40);
    line(cr, x - 30, y + 1, x - 14, y + 1);
}

// A resistor as a zigzag from (x, y0) down to (x, y1).
void resistor(cairo_t* cr, double x, double y0, double y1)
{
    // The zigzag is 24 high whatever the distance, and the rest is split into two equal leads, so
    // y1 - y0 must be at least 24. Between 30 and 68 each lead is 7, and the six points lie 2, 6,
    // 10, 14, 18 and 22 below the upper lead.
    const double body = 24, lead = (y1 - y0 - body) / 2;
    cairo_move_to(cr, x, y0);
    cairo_line_to(cr, x, y0 + lead);
    for (int i = 0; i < 6; ++i)
        cairo_line_to(cr, x + (i % 2 == 0 ? 5 : -5), y0 + lead + body * (i + 0.5) / 6);
    cairo_line_to(cr, x, y1 - lead);
    cairo_line_to(cr, x, y1);
    cairo_stroke(cr);
}

// The cathode's resistor to ground with, when the stage has one, its bypass capacitor beside it, from the cathode
// at (x, y): the parts the editor sets (Rk, Ck). Without the capacitor the resistor goes to ground alone.
void cathodeNetwork(kwxSkinCanvas& canvas, double x, double y, bool bCapacitor)
{
    cairo_t* cr = canvas.cr();
    // With the cathode at (90, 120) the node is at y 134, just below the envelope's edge at 130,
    // the rail at 162 and the capacitor at x 118. The ground symbol then hangs at x 104, or at 90
    // without the capacitor, and ends at y 171, clear of the caption at 188.
    const double node = y + 14, rail = node + 28, cap = x + 28; // the node below the envelope
    line(cr, x, y, x, node);
    resistor(cr, x, node, rail);
    if (bCapacitor) {
        line(cr, x, node, cap, node);
        line(cr, cap, node, cap, node + 11); // the capacitor's plates across its leads
        line(cr, cap - 8, node + 11, cap + 8, node + 11);
        line(cr, cap - 8, node + 16, cap + 8, node + 16);
        line(cr, cap, node + 16, cap, rail);
        line(cr, x, rail, cap, rail);
    }
    const double ground = bCapacitor ? x + 14 : x; // to ground from the middle of the rail, or from the resistor
    line(cr, ground, rail, ground, rail + 3);
    line(cr, ground - 10, rail + 3, ground + 10, rail + 3);
    line(cr, ground - 6, rail + 6, ground + 6, rail + 6);
    line(cr, ground - 2, rail + 9, ground + 2, rail + 9);
    canvas.text("Rk", x - 14, node + 14, 7, kwxRgb{0.1, 0.1, 0.1}, true);
    if (bCapacitor)
        canvas.text("Ck", cap + 17, node + 14, 7, kwxRgb{0.1, 0.1, 0.1}, true);
    // The labels are given their own colour, so the line colour is set again for whatever is drawn
    // next.
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
}

// One triode with its plate load from the supply and its cathode network: the input on the grid, the output
// taken at the plate.
void plateFollower(kwxSkinCanvas& canvas, bool bCapacitor)
{
    cairo_t* cr = canvas.cr();
    // The other coordinates follow from this position: the plate lead ends at y 68, where the load
    // and the output meet, the grid lead ends at (60, 109), where the input arrives, and the
    // cathode is at y 120. Moving the valve means moving them too.
    valve(cr, 90, 108);
    line(cr, 70, 30, 130, 30); // the supply rail
    canvas.text("B+", 134, 30, 8, kwxRgb{0.1, 0.1, 0.1}, false);
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    resistor(cr, 90, 30, 68);
    line(cr, 90, 68, 150, 68); // output from the plate
    cairo_arc(cr, 153, 68, 3, 0, 2 * M_PI);
    cairo_stroke(cr);
    line(cr, 30, 109, 60, 109); // input to the grid
    cairo_arc(cr, 27, 109, 3, 0, 2 * M_PI);
    cairo_stroke(cr);
    cathodeNetwork(canvas, 90, 120, bCapacitor);
}

// Paints an opaque sheet and sets the pen that the drawing helpers rely on. 's' and 'p' select
// their own circuits; every other letter gives the plate follower, with the capacitor only for
// 'f', under the same caption.
void schematic(kwxSkinCanvas& canvas, char kind)
{
    cairo_t* cr = canvas.cr();
    cairo_set_source_rgb(cr, 0.96, 0.95, 0.91);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    cairo_set_line_width(cr, 1.5);
    if (kind == 's') {
        valve(cr, 100, 110);
        line(cr, 100, 70, 160, 70);
    } else if (kind == 'p') {
        // The valves are 80 apart, so their plate leads end at y 30 and 110, where the output
        // lines start and are joined at x 140.
        valve(cr, 70, 70);
        valve(cr, 70, 150);
        line(cr, 70, 30, 140, 30);
        line(cr, 70, 110, 140, 110);
        line(cr, 140, 30, 140, 110);
    } else {
        plateFollower(canvas, kind == 'f');
    }
    const char* text = kind == 's' ? "Single ended" : kind == 'p' ? "Push-pull" : "Plate follower";
    canvas.text(text, 100, 188, 9, kwxRgb{0.1, 0.1, 0.1});
}

} // namespace

// Draws everything into a staging folder and moves it over at the end. If a step throws, the
// staged folder's destructor discards the pictures and the data folder is not touched.
void kwxDatagenTweak(const kwxDatagenContext& context)
{
    // wxImage knows only BMP until its handlers are registered, so this comes before any picture
    // is written.
    wxInitAllImageHandlers();
    kwxStagedFolder data(context.dataFolder, "tweak");
    TweakWriter out(data);
    out.jpeg("circuitboard.jpg", 750, 402, board);
    writeIcons(out);
    out.jpeg("tube_config_se.jpg", 200, 200, [](kwxSkinCanvas& c) { schematic(c, 's'); });
    out.jpeg("tube_config_pp.jpg", 200, 200, [](kwxSkinCanvas& c) { schematic(c, 'p'); });
    out.jpeg("tube_config_pf.jpg", 200, 200, [](kwxSkinCanvas& c) { schematic(c, 'f'); });
    // The plate follower whose cathode resistor is not bypassed ("Cathode capacitor (Ck)" unticked).
    out.jpeg("tube_config_pf_no_ck.jpg", 200, 200, [](kwxSkinCanvas& c) { schematic(c, 'n'); });
    // The transformer editor's picture area: PNG content under the name it is looked up by.
    out.png("200x200.png_", 200, 200, [](kwxSkinCanvas& c) {
        cairo_set_source_rgb(c.cr(), 1, 1, 1);
        cairo_paint(c.cr());
    });
    // Must stay last, since pictures staged after it would be deleted with the staging folder.
    data.commit();
}
