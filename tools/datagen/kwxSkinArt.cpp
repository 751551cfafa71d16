/*
 * Paints the skin's pictures with cairo: knobs, sliders, meters, buttons, panels, icons and the
 * splash. The drawing functions take a canvas and mostly derive their measures from its width and
 * height, so one function serves several sizes. They share a few helpers for blending colours,
 * shading caps and drawing glyphs, and knobAngle ties scale ticks, pointers and value arcs to the
 * same sweep. The cairo context carries colour, line width, cap and path from one call to the
 * next, so the order of the calls within a picture matters.
 */
#include "kwxSkinArt.h"

#include <algorithm>
#include <cmath>

namespace kwxSkinArt {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Blends channel by channel: t = 0 gives a, t = 1 gives b. Nothing is clamped, so a t outside 0 to
// 1 would run past the two colours.
kwxRgb mix(kwxRgb a, kwxRgb b, double t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// A point at angle (radians, y up) and radius from the centre, in screen coordinates.
void polar(double cx, double cy, double radius, double angle, double& x, double& y)
{
    // Cairo's y grows downwards, so the sine is subtracted: an angle of 90 degrees gives (cx, cy -
    // radius), straight up.
    x = cx + radius * std::cos(angle);
    y = cy - radius * std::sin(angle);
}

void fillCircle(cairo_t* cr, double cx, double cy, double r)
{
    // Without a fresh path, cairo_arc would first draw a line from any leftover current point to
    // the start of the circle.
    cairo_new_path(cr);
    cairo_arc(cr, cx, cy, r, 0.0, 2.0 * kPi);
    cairo_fill(cr);
}

// A dark cap with a soft top light: the body of knobs and round buttons.
void capBody(cairo_t* cr, double cx, double cy, double r, kwxRgb base)
{
    // The light's small circle sits half a radius up and to the left of the centre (0.3 and 0.4
    // make 0.5) and stays inside the cap. From there the colour darkens to 60 percent of base at
    // the rim.
    cairo_pattern_t* shade = cairo_pattern_create_radial(cx - r * 0.3, cy - r * 0.4, r * 0.1, cx, cy, r);
    const kwxRgb light = mix(base, {1, 1, 1}, 0.25);
    cairo_pattern_add_color_stop_rgb(shade, 0.0, light.r, light.g, light.b);
    cairo_pattern_add_color_stop_rgb(shade, 1.0, base.r * 0.6, base.g * 0.6, base.b * 0.6);
    cairo_set_source(cr, shade);
    fillCircle(cr, cx, cy, r);
    // The context holds its own reference to the pattern, so this gives up only the one taken at
    // creation.
    cairo_pattern_destroy(shade);
}

// A level colour from green through amber to red.
kwxRgb levelColour(double t)
{
    // Both branches give kAccent at t = 0.7, so the scale has no jump there; t = 0.35 is halfway
    // between green and amber.
    return t < 0.7 ? mix(kGreen, kAccent, t / 0.7) : mix(kAccent, kRed, (t - 0.7) / 0.3);
}

// Leaves its width and round caps set in the context, so a caller that strokes its own path
// afterwards must set the width again. The round caps carry the line half its width past both end
// points.
void strokeLine(cairo_t* cr, double x0, double y0, double x1, double y1, double width)
{
    cairo_set_line_width(cr, width);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1, y1);
    cairo_stroke(cr);
}

// A valve seen from the side: glass envelope, plate and pins, in the box (x, y, w, h).
void tubeShape(cairo_t* cr, double x, double y, double w, double h, double line)
{
    const double r = w / 2.0;
    cairo_new_path(cr);
    // With y pointing down, the arc from pi to 2 pi runs over the top, from the left edge to the
    // right. The two lines and the closing one then form the straight sides and the base at 82
    // percent of the height.
    cairo_arc(cr, x + r, y + r, r, 3.14159265358979, 2 * 3.14159265358979);
    cairo_line_to(cr, x + w, y + h * 0.82);
    cairo_line_to(cr, x, y + h * 0.82);
    cairo_close_path(cr);
    cairo_stroke(cr);
    cairo_rectangle(cr, x + w * 0.3, y + h * 0.3, w * 0.4, h * 0.35);
    cairo_stroke(cr);
    // The three pins fill the lowest 18 percent of the box. strokeLine sets the width to line,
    // which keeps it unchanged for a second tube drawn straight after.
    for (double px : {0.25, 0.5, 0.75})
        strokeLine(cr, x + w * px, y + h * 0.82, x + w * px, y + h, line);
}

// The chooser's category pictograms; w is the stroke width.
void drawCategoryGlyph(cairo_t* cr, Glyph glyph, double x, double y, double s, double w)
{
    const double cx = x + s / 2.0, cy = y + s / 2.0;
    // Replaces the width that drawGlyph has set, because these pictograms are drawn with finer
    // strokes than the small button glyphs.
    cairo_set_line_width(cr, w);
    switch (glyph) {
    case Glyph::Pedal: // a stomp box: body, two knobs, the foot switch
        kwxRoundedRectangle(cr, x + s * 0.25, y + s * 0.1, s * 0.5, s * 0.8, s * 0.06);
        cairo_stroke(cr);
        fillCircle(cr, x + s * 0.38, y + s * 0.26, s * 0.06);
        fillCircle(cr, x + s * 0.62, y + s * 0.26, s * 0.06);
        cairo_new_path(cr);
        cairo_arc(cr, cx, y + s * 0.66, s * 0.1, 0.0, 2.0 * kPi);
        cairo_stroke(cr);
        break;
    case Glyph::Amp: // a combo: control strip over the grille
        kwxRoundedRectangle(cr, x + s * 0.08, y + s * 0.18, s * 0.84, s * 0.64, s * 0.05);
        cairo_stroke(cr);
        strokeLine(cr, x + s * 0.08, y + s * 0.36, x + s * 0.92, y + s * 0.36, w);
        for (double px : {0.25, 0.4, 0.55, 0.7})
            fillCircle(cr, x + s * px, y + s * 0.27, s * 0.035);
        // The grille lines are thinner than the outline, so that the box and its control strip
        // stay dominant.
        for (double py : {0.5, 0.6, 0.7})
            strokeLine(cr, x + s * 0.2, y + s * py, x + s * 0.8, y + s * py, w * 0.6);
        break;
    case Glyph::Tube:
        tubeShape(cr, x + s * 0.32, y + s * 0.1, s * 0.36, s * 0.8, w);
        break;
    case Glyph::TwinTube:
        tubeShape(cr, x + s * 0.12, y + s * 0.1, s * 0.32, s * 0.8, w);
        tubeShape(cr, x + s * 0.56, y + s * 0.1, s * 0.32, s * 0.8, w);
        break;
    case Glyph::Speaker: // a cabinet with its cone and dust cap
        kwxRoundedRectangle(cr, x + s * 0.1, y + s * 0.1, s * 0.8, s * 0.8, s * 0.05);
        cairo_stroke(cr);
        cairo_new_path(cr);
        cairo_arc(cr, cx, cy, s * 0.3, 0.0, 2.0 * kPi);
        cairo_stroke(cr);
        fillCircle(cr, cx, cy, s * 0.1);
        break;
    case Glyph::Wave: // a tone and its fading repeat
        // The first pass is the tone, above the middle; the second is the repeat, lower, flatter
        // and with a thinner stroke.
        for (int k = 0; k < 2; ++k) {
            const double amplitude = s * (k == 0 ? 0.22 : 0.12);
            cairo_new_path(cr);
            for (int i = 0; i <= 40; ++i) {
                const double t = i / 40.0;
                const double px = x + s * 0.1 + t * s * 0.8, py = cy + (k == 0 ? -0.08 : 0.16) * s -
                                                                  amplitude * std::sin(t * 4.0 * kPi);
                if (i == 0)
                    cairo_move_to(cr, px, py);
                else
                    cairo_line_to(cr, px, py);
            }
            cairo_set_line_width(cr, k == 0 ? w : w * 0.7);
            cairo_stroke(cr);
        }
        break;
    case Glyph::Fork: // a tuning fork
        cairo_new_path(cr);
        cairo_move_to(cr, x + s * 0.36, y + s * 0.1);
        cairo_line_to(cr, x + s * 0.36, y + s * 0.5);
        // Going from pi down to 0 takes the arc through the bottom and so joins the prongs. Its
        // radius of 0.14 about the middle meets them at 0.36 and 0.64, and the stem below starts
        // at 0.5 + 0.14 = 0.64.
        cairo_arc_negative(cr, cx, y + s * 0.5, s * 0.14, kPi, 0.0);
        cairo_line_to(cr, x + s * 0.64, y + s * 0.1);
        cairo_stroke(cr);
        strokeLine(cr, cx, y + s * 0.64, cx, y + s * 0.9, w * 1.3);
        break;
    default:
        break;
    }
}

void drawGlyph(cairo_t* cr, Glyph glyph, double x, double y, double s, kwxRgb colour)
{
    // x, y: the glyph box's top left; s: its side. Strokes scale with the box.
    kwxSetColour(cr, colour);
    // A ninth of the box, but at least one pixel: a side of 45 gives strokes 5 wide, and a side
    // below 9 stays at 1.
    const double w = std::max(1.0, s / 9.0);
    const double cx = x + s / 2.0, cy = y + s / 2.0;
    cairo_set_line_width(cr, w);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    switch (glyph) {
    case Glyph::None:
        break;
    case Glyph::Led:
        fillCircle(cr, cx, cy, s * 0.28);
        break;
    case Glyph::Wrench:
        // Starts without cairo_new_path, so it relies on the path being empty, as it is after a
        // fill or a stroke.
        cairo_arc(cr, x + s * 0.35, y + s * 0.35, s * 0.18, 0.0, 2.0 * kPi);
        cairo_stroke(cr);
        strokeLine(cr, x + s * 0.48, y + s * 0.48, x + s * 0.8, y + s * 0.8, w * 1.6);
        break;
    case Glyph::MonoStereo:
        // The rings' centres lie 0.24 of the side apart with radii of 0.2, so they overlap in the
        // middle.
        cairo_arc(cr, x + s * 0.38, cy, s * 0.2, 0.0, 2.0 * kPi);
        cairo_stroke(cr);
        cairo_arc(cr, x + s * 0.62, cy, s * 0.2, 0.0, 2.0 * kPi);
        cairo_stroke(cr);
        break;
    case Glyph::Normalise:
        strokeLine(cr, x + s * 0.2, y + s * 0.75, x + s * 0.8, y + s * 0.75, w);
        strokeLine(cr, cx, y + s * 0.2, cx, y + s * 0.6, w);
        strokeLine(cr, x + s * 0.35, y + s * 0.45, cx, y + s * 0.62, w);
        strokeLine(cr, x + s * 0.65, y + s * 0.45, cx, y + s * 0.62, w);
        break;
    // Loading and importing share an arrow down towards a base line; saving and exporting below
    // turn the same arrow round.
    case Glyph::Load:
    case Glyph::Import:
        strokeLine(cr, x + s * 0.2, y + s * 0.8, x + s * 0.8, y + s * 0.8, w);
        strokeLine(cr, cx, y + s * 0.18, cx, y + s * 0.62, w);
        strokeLine(cr, x + s * 0.32, y + s * 0.45, cx, y + s * 0.64, w);
        strokeLine(cr, x + s * 0.68, y + s * 0.45, cx, y + s * 0.64, w);
        break;
    case Glyph::Save:
    case Glyph::Export:
        strokeLine(cr, x + s * 0.2, y + s * 0.8, x + s * 0.8, y + s * 0.8, w);
        strokeLine(cr, cx, y + s * 0.64, cx, y + s * 0.2, w);
        strokeLine(cr, x + s * 0.32, y + s * 0.38, cx, y + s * 0.18, w);
        strokeLine(cr, x + s * 0.68, y + s * 0.38, cx, y + s * 0.18, w);
        break;
    case Glyph::Up:
        strokeLine(cr, cx, y + s * 0.8, cx, y + s * 0.22, w * 1.3);
        strokeLine(cr, x + s * 0.28, y + s * 0.48, cx, y + s * 0.2, w * 1.3);
        strokeLine(cr, x + s * 0.72, y + s * 0.48, cx, y + s * 0.2, w * 1.3);
        break;
    case Glyph::Root:
        strokeLine(cr, x + s * 0.2, y + s * 0.2, x + s * 0.8, y + s * 0.2, w * 1.3);
        strokeLine(cr, cx, y + s * 0.8, cx, y + s * 0.32, w * 1.3);
        strokeLine(cr, x + s * 0.3, y + s * 0.55, cx, y + s * 0.3, w * 1.3);
        strokeLine(cr, x + s * 0.7, y + s * 0.55, cx, y + s * 0.3, w * 1.3);
        break;
    case Glyph::Plus:
    case Glyph::New:
        strokeLine(cr, cx, y + s * 0.22, cx, y + s * 0.78, w * 1.3);
        strokeLine(cr, x + s * 0.22, cy, x + s * 0.78, cy, w * 1.3);
        break;
    case Glyph::Delete:
        strokeLine(cr, x + s * 0.25, y + s * 0.25, x + s * 0.75, y + s * 0.75, w * 1.3);
        strokeLine(cr, x + s * 0.75, y + s * 0.25, x + s * 0.25, y + s * 0.75, w * 1.3);
        break;
    case Glyph::Disk:
        kwxRoundedRectangle(cr, x + s * 0.2, y + s * 0.2, s * 0.6, s * 0.6, s * 0.06);
        cairo_stroke(cr);
        cairo_rectangle(cr, x + s * 0.33, y + s * 0.2, s * 0.34, s * 0.2);
        cairo_fill(cr);
        break;
    case Glyph::Clear:
        cairo_arc(cr, cx, cy, s * 0.3, 0.0, 2.0 * kPi);
        cairo_stroke(cr);
        strokeLine(cr, x + s * 0.3, y + s * 0.7, x + s * 0.7, y + s * 0.3, w);
        break;
    // Drawing nothing here matters when text is shown instead. glyphText has letters for Help and
    // About, while Options shows up on a button only if the caller passes a text.
    case Glyph::Help:
    case Glyph::About:
    case Glyph::Options:
        break; // drawn as text by the caller
    // Glyphs not handled above go to the category set with a stroke of a twentieth of the side, at
    // least 1.5. One unknown there as well draws nothing.
    default:
        drawCategoryGlyph(cr, glyph, x, y, s, std::max(1.5, s / 20.0));
        break;
    }
}

// A null result tells button() that the glyph has no letter and must be drawn as strokes.
const char* glyphText(Glyph glyph)
{
    switch (glyph) {
    case Glyph::Help:
        return "?";
    case Glyph::About:
        return "i";
    default:
        return nullptr;
    }
}

} // namespace

// Maps a position from 0 to 1 to an angle with y up: 0 gives 225 degrees (lower left), 0.5 gives
// 90 (straight up) and 1 gives -45 (lower right). The sweep is 270 degrees, clockwise. Code that
// hands the result to cairo_arc must negate it, since cairo measures angles clockwise on the
// screen.
double knobAngle(double position)
{
    return (225.0 - 270.0 * position) * kPi / 180.0;
}

void knobBack(kwxSkinCanvas& canvas)
{
    cairo_t* cr = canvas.cr();
    // Width serves as the side in both directions, here and in the other knob pictures, so the
    // canvas is expected to be square.
    const double s = canvas.width(), c = s / 2.0;
    // A dark well with a scale of eleven ticks along the knob's sweep.
    kwxSetColour(cr, {0.07, 0.07, 0.08});
    fillCircle(cr, c, c, s * 0.47);
    kwxSetColour(cr, kLabel, 0.85);
    // Ten steps of 27 degrees give eleven ticks, and the sixth, at position 0.5, points straight
    // up.
    for (int i = 0; i <= 10; ++i) {
        double x0, y0, x1, y1;
        const double a = knobAngle(i / 10.0);
        polar(c, c, s * 0.40, a, x0, y0);
        polar(c, c, s * 0.46, a, x1, y1);
        strokeLine(cr, x0, y0, x1, y1, std::max(1.0, s / 40.0));
    }
}

// The turning part, drawn once with its pointer at position 0, whereas filmStrip draws a pointer
// for each of its frames.
void knobRotor(kwxSkinCanvas& canvas)
{
    cairo_t* cr = canvas.cr();
    const double s = canvas.width(), c = s / 2.0;
    capBody(cr, c, c, s * 0.36, {0.30, 0.30, 0.33});
    // Knurled rim: short radial grooves.
    kwxSetColour(cr, {0.05, 0.05, 0.06}, 0.6);
    // Steps of pi / 18 are 10 degrees, so 36 grooves go once round the rim without a gap or a
    // doubled line.
    for (int i = 0; i < 36; ++i) {
        double x0, y0, x1, y1;
        polar(c, c, s * 0.32, i * kPi / 18.0, x0, y0);
        polar(c, c, s * 0.36, i * kPi / 18.0, x1, y1);
        strokeLine(cr, x0, y0, x1, y1, std::max(1.0, s / 80.0));
    }
    // The pointer, at the minimum.
    double x0, y0, x1, y1;
    polar(c, c, s * 0.08, knobAngle(0.0), x0, y0);
    polar(c, c, s * 0.31, knobAngle(0.0), x1, y1);
    kwxSetColour(cr, {0.98, 0.97, 0.93});
    strokeLine(cr, x0, y0, x1, y1, s / 24.0);
}

void knobOverlay(kwxSkinCanvas& canvas)
{
    cairo_t* cr = canvas.cr();
    const double s = canvas.width(), c = s / 2.0;
    // The gloss fades to nothing a little below the centre. A gradient goes on with its last stop
    // beyond its end, so the lower part of the disc stays clear.
    cairo_pattern_t* gloss = cairo_pattern_create_linear(0, c - s * 0.36, 0, c + s * 0.1);
    cairo_pattern_add_color_stop_rgba(gloss, 0.0, 1, 1, 1, 0.28);
    cairo_pattern_add_color_stop_rgba(gloss, 1.0, 1, 1, 1, 0.0);
    cairo_set_source(cr, gloss);
    fillCircle(cr, c, c, s * 0.34);
    cairo_pattern_destroy(gloss);
}

void knobShadow(kwxSkinCanvas& canvas)
{
    cairo_t* cr = canvas.cr();
    const double s = canvas.width(), c = s / 2.0;
    // Both circles share a centre moved right and down, which puts the light at the upper left as
    // on the caps. The shadow is at full strength inside 0.3 of the side and gone at 0.45; past
    // that the last, clear stop continues, so painting the whole canvas adds nothing there.
    cairo_pattern_t* shadow = cairo_pattern_create_radial(c + s * 0.04, c + s * 0.06, s * 0.3, c + s * 0.04,
                                                          c + s * 0.06, s * 0.45);
    cairo_pattern_add_color_stop_rgba(shadow, 0.0, 0, 0, 0, 0.55);
    cairo_pattern_add_color_stop_rgba(shadow, 1.0, 0, 0, 0, 0.0);
    cairo_set_source(cr, shadow);
    cairo_paint(cr);
    cairo_pattern_destroy(shadow);
}

void knobHandle(kwxSkinCanvas& canvas, bool bLit)
{
    cairo_t* cr = canvas.cr();
    const double s = canvas.width(), c = s / 2.0;
    kwxSetColour(cr, bLit ? kAccent : kwxRgb{0.35, 0.28, 0.2});
    fillCircle(cr, c, c, s * 0.4);
}

void slider(kwxSkinCanvas& canvas, bool bHorizontal, bool bLit)
{
    // The handle the slider moves along its groove: a cap with a grip line across the direction of travel,
    // dark at the minimum (the bottom picture) and lit at the maximum (the top picture).
    cairo_t* cr = canvas.cr();
    const double w = canvas.width(), h = canvas.height();
    kwxSetColour(cr, {0.03, 0.03, 0.04});
    // The dark shape lies half a pixel inside the canvas and the shaded cap one pixel further in,
    // which leaves a rim one pixel wide.
    kwxRoundedRectangle(cr, 0.5, 0.5, w - 1.0, h - 1.0, 2.5);
    cairo_fill(cr);
    // The shading runs across the direction of travel: top to bottom on a horizontal slider, left
    // to right on a vertical one.
    cairo_pattern_t* shade = bHorizontal ? cairo_pattern_create_linear(0, 0, 0, h) : cairo_pattern_create_linear(0, 0, w, 0);
    cairo_pattern_add_color_stop_rgb(shade, 0.0, 0.42, 0.42, 0.45);
    cairo_pattern_add_color_stop_rgb(shade, 1.0, 0.2, 0.2, 0.22);
    cairo_set_source(cr, shade);
    kwxRoundedRectangle(cr, 1.5, 1.5, w - 3.0, h - 3.0, 2.0);
    cairo_fill(cr);
    cairo_pattern_destroy(shade);
    // The grip reads against the cap at either end: light grey at the minimum, amber (a little brighter
    // still) at the maximum.
    kwxSetColour(cr, bLit ? kAccent : kwxRgb{0.58, 0.58, 0.56});
    if (bHorizontal)
        strokeLine(cr, w / 2.0, 3.0, w / 2.0, h - 3.0, 2.0);
    else
        strokeLine(cr, 3.0, h / 2.0, w - 3.0, h / 2.0, 2.0);
}

// Stacks the frames from top to bottom, with position 0 first and position 1 last. The canvas must
// be at least frames * frameHeight tall, and frameHeight should not be less than frameWidth,
// because the width sets the size of the drawing.
void filmStrip(kwxSkinCanvas& canvas, int frameWidth, int frameHeight, int frames)
{
    cairo_t* cr = canvas.cr();
    for (int f = 0; f < frames; ++f) {
        // Five frames give 0, 0.25, 0.5, 0.75 and 1. A single frame shows position 0 and avoids
        // dividing by zero.
        const double p = frames > 1 ? static_cast<double>(f) / (frames - 1) : 0.0;
        const double s = frameWidth, c = s / 2.0;
        // Saved and restored in every turn, so that the offsets of the frames do not add up.
        cairo_save(cr);
        cairo_translate(cr, 0, f * frameHeight);
        // The value arc lights up from the minimum to the knob's position.
        cairo_set_line_width(cr, s * 0.07);
        kwxSetColour(cr, {0.05, 0.05, 0.06});
        cairo_new_path(cr);
        // The angles are negated for cairo: from -225 to 45 degrees, growing, which is clockwise
        // from lower left to lower right.
        cairo_arc(cr, c, c, s * 0.43, -knobAngle(0.0), -knobAngle(1.0));
        cairo_stroke(cr);
        // At position 0 the arc would have no length, so the first frame shows just the dark
        // track.
        if (p > 0.0) {
            kwxSetColour(cr, kAccent);
            cairo_new_path(cr);
            cairo_arc(cr, c, c, s * 0.43, -knobAngle(0.0), -knobAngle(p));
            cairo_stroke(cr);
        }
        capBody(cr, c, c, s * 0.33, {0.3, 0.3, 0.33});
        double x0, y0, x1, y1;
        polar(c, c, s * 0.08, knobAngle(p), x0, y0);
        polar(c, c, s * 0.3, knobAngle(p), x1, y1);
        kwxSetColour(cr, {0.98, 0.97, 0.93});
        strokeLine(cr, x0, y0, x1, y1, s / 14.0);
        cairo_restore(cr);
    }
}

void filmPlate(kwxSkinCanvas& canvas)
{
    cairo_t* cr = canvas.cr();
    const double w = canvas.width(), h = canvas.height();
    kwxSetColour(cr, {0.09, 0.09, 0.1}, 0.9);
    fillCircle(cr, w / 2.0, w / 2.0, w * 0.48);
    // A canvas taller than wide gets a second plate under the round one. At 40 by 52 it starts at
    // y = 40 and is 52 - 40 - 1 = 11 high, which leaves one pixel free at the bottom.
    if (h > w) {
        kwxSetColour(cr, {0.09, 0.09, 0.1}, 0.7);
        kwxRoundedRectangle(cr, 2, w, w - 4, h - w - 1, 3);
        cairo_fill(cr);
    }
}

void meter(kwxSkinCanvas& canvas, bool bVertical, bool bLit)
{
    cairo_t* cr = canvas.cr();
    // Whole numbers keep the segments on pixel boundaries, so their edges stay sharp.
    const int w = canvas.width(), h = canvas.height();
    const int length = bVertical ? h : w;
    // Rounded ends: the corners stay transparent, so the picture keeps its alpha channel.
    kwxSetColour(cr, {0.03, 0.03, 0.04});
    kwxRoundedRectangle(cr, 0, 0, w, h, 2.0);
    cairo_fill(cr);
    // Segments two pixels long with a one-pixel gap, coloured by their place on the scale.
    for (int i = 1; i + 2 < length; i += 3) {
        const double t = static_cast<double>(i) / length;
        const kwxRgb colour = levelColour(t);
        // The unlit picture uses the same segments, blended 80 percent towards the background, so
        // the lit and unlit pictures line up pixel by pixel.
        kwxSetColour(cr, bLit ? colour : mix(colour, {0.03, 0.03, 0.04}, 0.8));
        // A vertical meter counts from the bottom: the segment for i = 1 starts at h - 3 and
        // leaves one pixel below it.
        if (bVertical)
            cairo_rectangle(cr, 1, h - i - 2, w - 2, 2);
        else
            cairo_rectangle(cr, i, 1, 2, h - 2);
        cairo_fill(cr);
    }
}

void lamp(kwxSkinCanvas& canvas, bool bLit)
{
    cairo_t* cr = canvas.cr();
    const double s = canvas.width(), c = s / 2.0;
    kwxSetColour(cr, {0.04, 0.04, 0.05});
    fillCircle(cr, c, c, s * 0.48);
    capBody(cr, c, c, s * 0.36, bLit ? kRed : kwxRgb{0.3, 0.08, 0.06});
}

// Picks the content in a fixed order: a Led glyph shows a lamp and ignores the text, then comes a
// given text, then the glyph's letter, and last the drawn glyph. The face under them is the same
// in all cases.
void button(kwxSkinCanvas& canvas, bool bOn, Glyph glyph, const std::string& text)
{
    cairo_t* cr = canvas.cr();
    const double w = canvas.width(), h = canvas.height();
    const kwxRgb face = bOn ? kwxRgb{0.22, 0.22, 0.25} : kwxRgb{0.28, 0.28, 0.31};
    kwxSetColour(cr, {0.03, 0.03, 0.04});
    kwxRoundedRectangle(cr, 0, 0, w, h, std::min(w, h) * 0.2);
    cairo_fill(cr);
    cairo_pattern_t* shade = cairo_pattern_create_linear(0, 0, 0, h);
    // Released, the face is lighter at the top and darker at the bottom. Switched on, the gradient
    // turns round, which makes the button look pushed in.
    const kwxRgb top = bOn ? face : mix(face, {1, 1, 1}, 0.15);
    const kwxRgb bottom = bOn ? mix(face, {1, 1, 1}, 0.1) : mix(face, {0, 0, 0}, 0.3);
    cairo_pattern_add_color_stop_rgb(shade, 0.0, top.r, top.g, top.b);
    cairo_pattern_add_color_stop_rgb(shade, 1.0, bottom.r, bottom.g, bottom.b);
    cairo_set_source(cr, shade);
    kwxRoundedRectangle(cr, 1, 1, w - 2, h - 2, std::min(w, h) * 0.18);
    cairo_fill(cr);
    cairo_pattern_destroy(shade);
    const kwxRgb ink = bOn ? kAccent : kLabel;
    if (glyph == Glyph::Led) {
        capBody(cr, w / 2.0, h / 2.0, std::min(w, h) * 0.3, bOn ? kGreen : kwxRgb{0.08, 0.22, 0.1});
        return;
    }
    const char* letter = glyphText(glyph);
    if (!text.empty() || letter != nullptr) {
        // A given text wins over the glyph's letter. With an empty text, letter cannot be null
        // here, because the condition above has let it through.
        const std::string shown = text.empty() ? letter : text;
        // DejaVu Sans Bold runs about 0.72 em per character; keep a margin of 4 pixels each side.
        const double points = std::min(h * 0.5, (w - 8.0) / (0.72 * std::max<std::size_t>(1, shown.size())));
        canvas.text(shown, w / 2.0, h / 2.0, points, ink, true, true);
        return;
    }
    const double side = std::min(w, h) * 0.9;
    drawGlyph(cr, glyph, (w - side) / 2.0, (h - side) / 2.0, side, ink);
}

void categoryButton(kwxSkinCanvas& canvas, bool bOn, Glyph glyph)
{
    cairo_t* cr = canvas.cr();
    const double w = canvas.width(), h = canvas.height(), corner = std::min(w, h) * 0.16;
    const kwxRgb rim = bOn ? kAccent : kwxRgb{0.62, 0.62, 0.6};
    // Fills the whole shape in the rim colour; the face painted over it later leaves just the
    // border visible.
    kwxSetColour(cr, rim);
    kwxRoundedRectangle(cr, 0, 0, w, h, corner);
    cairo_fill(cr);
    // Pressed: a little darker at the top, as if sunk; released: lit from above.
    const kwxRgb top = bOn ? kwxRgb{0.9, 0.89, 0.86} : kwxRgb{1.0, 1.0, 1.0};
    const kwxRgb bottom = bOn ? kwxRgb{0.98, 0.97, 0.94} : kwxRgb{0.9, 0.9, 0.89};
    cairo_pattern_t* shade = cairo_pattern_create_linear(0, 0, 0, h);
    cairo_pattern_add_color_stop_rgb(shade, 0.0, top.r, top.g, top.b);
    cairo_pattern_add_color_stop_rgb(shade, 1.0, bottom.r, bottom.g, bottom.b);
    cairo_set_source(cr, shade);
    // Pressed, the border grows from 1 to 3 pixels. On a 100 by 100 button the face is then 94
    // wide and its corner radius drops from 16 to 14.5, which keeps the curves close to parallel.
    const double border = bOn ? 3.0 : 1.0;
    kwxRoundedRectangle(cr, border, border, w - 2 * border, h - 2 * border, corner - border / 2);
    cairo_fill(cr);
    cairo_pattern_destroy(shade);
    const double side = std::min(w, h) * 0.66;
    drawGlyph(cr, glyph, (w - side) / 2.0, (h - side) / 2.0, side, bOn ? kwxRgb{0.45, 0.25, 0.0} : kwxRgb{0.2, 0.2, 0.22});
}

void perspectiveCap(kwxSkinCanvas& canvas, bool bOn, Glyph glyph)
{
    cairo_t* cr = canvas.cr();
    const double s = canvas.width(), c = s / 2.0;
    capBody(cr, c, c, s * 0.4, bOn ? kwxRgb{0.25, 0.25, 0.28} : kwxRgb{0.33, 0.33, 0.36});
    // A lamp needs its own shaded cap here, since the Led case in drawGlyph would give a flat
    // disc.
    if (glyph == Glyph::Led)
        capBody(cr, c, c, s * 0.16, bOn ? kGreen : kwxRgb{0.08, 0.22, 0.1});
    else
        drawGlyph(cr, glyph, c - s * 0.25, c - s * 0.25, s * 0.5, bOn ? kAccent : kLabel);
}

// Lays out 2 * views square frames from top to bottom, so the canvas must be at least 2 * views *
// side tall. With five views, frames 0 to 4 are released and 5 to 9 pressed.
void perspectiveShapeStrip(kwxSkinCanvas& canvas, int side, int views)
{
    cairo_t* cr = canvas.cr();
    // views released frames, then views pressed frames; the body leans with its place in the panel.
    for (int pressed = 0; pressed < 2; ++pressed)
        for (int v = 0; v < views; ++v) {
            // Runs from -0.5 at the first view to 0.5 at the last; a single view stands upright at
            // 0, which also avoids dividing by zero.
            const double lean = views > 1 ? (static_cast<double>(v) / (views - 1) - 0.5) : 0.0;
            const double y0 = (pressed * views + v) * side, c = side / 2.0;
            kwxSetColour(cr, {0.04, 0.04, 0.05}, 0.85);
            cairo_save(cr);
            // Moving before scaling puts the origin at the body's centre, so the squeeze does not
            // shift it. At full lean the body moves by 6 percent of the side and narrows to 92.5
            // percent; 0.46 * 0.925 + 0.06 is about 0.486, so it stays inside the frame's width.
            // Pressed bodies sit one pixel lower.
            cairo_translate(cr, c + lean * side * 0.12, y0 + c + (pressed ? 1.0 : 0.0));
            cairo_scale(cr, 1.0 - std::fabs(lean) * 0.15, 1.0);
            fillCircle(cr, 0, 0, side * 0.46);
            cairo_restore(cr);
        }
}

void textDisplay(kwxSkinCanvas& canvas, bool bHighlight)
{
    cairo_t* cr = canvas.cr();
    const double w = canvas.width(), h = canvas.height();
    // The plain variant is a nearly opaque dark plate. The highlight variant leaves that plate out
    // and draws a faint white glow alone, so what lies under it stays visible.
    if (!bHighlight) {
        kwxSetColour(cr, {0.05, 0.07, 0.06}, 0.92);
        kwxRoundedRectangle(cr, 0, 0, w, h, 3);
        cairo_fill(cr);
        return;
    }
    cairo_pattern_t* glow = cairo_pattern_create_linear(0, 0, 0, h);
    cairo_pattern_add_color_stop_rgba(glow, 0.0, 1, 1, 1, 0.18);
    cairo_pattern_add_color_stop_rgba(glow, 0.5, 1, 1, 1, 0.02);
    cairo_set_source(cr, glow);
    kwxRoundedRectangle(cr, 1, 1, w - 2, h - 2, 3);
    cairo_fill(cr);
    cairo_pattern_destroy(glow);
}

void dropDownOverlay(kwxSkinCanvas& canvas)
{
    cairo_t* cr = canvas.cr();
    const double w = canvas.width(), h = canvas.height();
    cairo_set_line_width(cr, 1.0);
    kwxSetColour(cr, kLabel, 0.35);
    // The half-pixel offset centres a line one pixel wide on a row of pixels; on whole coordinates
    // it would spread over two rows at half strength.
    kwxRoundedRectangle(cr, 0.5, 0.5, w - 1, h - 1, 3);
    cairo_stroke(cr);
    cairo_pattern_t* glow = cairo_pattern_create_linear(0, 0, 0, h);
    cairo_pattern_add_color_stop_rgba(glow, 0.0, 1, 1, 1, 0.12);
    cairo_pattern_add_color_stop_rgba(glow, 1.0, 1, 1, 1, 0.0);
    cairo_set_source(cr, glow);
    // The gradient spans the full height but only the upper half is filled, so the glow stops at
    // about 0.06 opacity instead of fading out.
    kwxRoundedRectangle(cr, 1, 1, w - 2, h / 2.0, 3);
    cairo_fill(cr);
    cairo_pattern_destroy(glow);
}

void dropDownIcon(kwxSkinCanvas& canvas, int direction)
{
    cairo_t* cr = canvas.cr();
    const double w = canvas.width(), h = canvas.height();
    kwxSetColour(cr, kLabel);
    cairo_new_path(cr);
    // A negative direction points the triangle up; zero and positive values point it down.
    if (direction < 0) {
        cairo_move_to(cr, w / 2.0, 1);
        cairo_line_to(cr, w - 1, h - 1);
        cairo_line_to(cr, 1, h - 1);
    } else {
        cairo_move_to(cr, 1, 1);
        cairo_line_to(cr, w - 1, 1);
        cairo_line_to(cr, w / 2.0, h - 1);
    }
    cairo_close_path(cr);
    cairo_fill(cr);
}

void graphHighlight(kwxSkinCanvas& canvas)
{
    cairo_t* cr = canvas.cr();
    const double w = canvas.width(), h = canvas.height();
    // The light starts at the upper left and reaches kGraphFace one canvas width away, so the
    // remoter parts have the plain face colour.
    cairo_pattern_t* light = cairo_pattern_create_radial(w * 0.3, h * 0.2, 0, w * 0.3, h * 0.2, w);
    cairo_pattern_add_color_stop_rgb(light, 0.0, 1, 1, 0.97);
    cairo_pattern_add_color_stop_rgb(light, 1.0, kGraphFace.r, kGraphFace.g, kGraphFace.b);
    cairo_set_source(cr, light);
    cairo_paint(cr);
    cairo_pattern_destroy(light);
}

void graphCircle(kwxSkinCanvas& canvas)
{
    cairo_t* cr = canvas.cr();
    const double s = canvas.width(), c = s / 2.0;
    // Paints the background too, so the picture is opaque and its corners match a graph face in
    // the plain kGraphFace colour.
    kwxSetColour(cr, kGraphFace);
    cairo_paint(cr);
    kwxSetColour(cr, {0.75, 0.2, 0.1});
    fillCircle(cr, c, c, s * 0.38);
    kwxSetColour(cr, {1, 1, 1}, 0.7);
    fillCircle(cr, c - s * 0.1, c - s * 0.1, s * 0.12);
}

// Paints from back to front: base colour, streaks, edge lines, screws, then the caption and
// labels, so that no decoration covers the words. Label positions are used as canvas coordinates
// without scaling.
void panelBackground(kwxSkinCanvas& canvas, const std::string& caption, const std::vector<Label>& labels)
{
    cairo_t* cr = canvas.cr();
    const double w = canvas.width(), h = canvas.height();
    kwxSetColour(cr, kPanel);
    cairo_paint(cr);
    // Brushed metal: faint horizontal streaks of a fixed pattern.
    for (int y = 0; y < canvas.height(); ++y) {
        // The streak depends on y alone, so a row comes out the same on each run and on panels of
        // different widths. Its sign chooses white or black, and its size, at most 0.015, is the
        // opacity.
        const double streak = 0.015 * std::sin(y * 12.9898) * std::sin(y * 0.7);
        kwxSetColour(cr, streak > 0 ? kwxRgb{1, 1, 1} : kwxRgb{0, 0, 0}, std::fabs(streak));
        cairo_rectangle(cr, 0, y, w, 1);
        cairo_fill(cr);
    }
    cairo_set_line_width(cr, 1.0);
    kwxSetColour(cr, {1, 1, 1}, 0.12);
    cairo_move_to(cr, 0, 0.5);
    cairo_line_to(cr, w, 0.5);
    cairo_stroke(cr);
    kwxSetColour(cr, {0, 0, 0}, 0.6);
    cairo_move_to(cr, 0, h - 0.5);
    cairo_line_to(cr, w, h - 0.5);
    cairo_stroke(cr);
    // Screw heads in the corners.
    for (double x : {8.0, w - 8.0})
        for (double y : {8.0, h - 8.0}) {
            capBody(cr, x, y, 3.5, {0.4, 0.4, 0.42});
            kwxSetColour(cr, {0, 0, 0}, 0.7);
            strokeLine(cr, x - 2.2, y, x + 2.2, y, 0.8);
        }
    if (!caption.empty())
        canvas.text(caption, 18, 12, 10, kAccent, false, true);
    for (const Label& label : labels)
        canvas.text(label.text, label.x, label.y, 8, kLabel, true, true);
}

void emptySlot(kwxSkinCanvas& canvas, bool bFirst)
{
    cairo_t* cr = canvas.cr();
    const double w = canvas.width(), h = canvas.height();
    kwxSetColour(cr, {0.08, 0.08, 0.09});
    cairo_paint(cr);
    cairo_set_line_width(cr, 1.0);
    const double dashes[] = {4.0, 4.0};
    // The dash pattern stays in the context until it is changed, so it is taken back after this
    // one stroke; later lines would come out broken otherwise.
    cairo_set_dash(cr, dashes, 2, 0.0);
    kwxSetColour(cr, kLabel, 0.25);
    kwxRoundedRectangle(cr, 6.5, 6.5, w - 13, h - 13, 6);
    cairo_stroke(cr);
    cairo_set_dash(cr, nullptr, 0, 0.0);
    if (!bFirst)
        return;
    // The rack centres its insert button on this picture: the sentence reads around it, clear of its edges.
    constexpr double kButtonWidth = 132, kClearance = 10;
    const std::string before = "Right-click or use", after = "to add a module";
    // Measured at size 11, the size it is drawn with, so that the text ends right at the gap. On a
    // slot 600 wide the first part ends at 300 - 66 - 10 = 224 and the second starts at 376.
    const double left = w / 2.0 - kButtonWidth / 2.0 - kClearance - canvas.textWidth(before, 11);
    canvas.text(before, left, h / 2.0, 11, kLabel, false);
    canvas.text(after, w / 2.0 + kButtonWidth / 2.0 + kClearance, h / 2.0, 11, kLabel, false);
}

void moduleMarks(kwxSkinCanvas& canvas, bool bDelete)
{
    cairo_t* cr = canvas.cr();
    const double w = canvas.width(), h = canvas.height();
    // Two pictures in one function: a white cross on a red disc for deleting, or an arrow to the
    // right. The cross is centred only on a square canvas, as its box starts at 15 percent and
    // takes 70 percent of the shorter side.
    if (bDelete) {
        capBody(cr, w / 2.0, h / 2.0, std::min(w, h) * 0.45, {0.6, 0.12, 0.1});
        drawGlyph(cr, Glyph::Delete, w * 0.15, h * 0.15, std::min(w, h) * 0.7, {1, 1, 1});
        return;
    }
    kwxSetColour(cr, kAccent, 0.85);
    cairo_new_path(cr);
    // The shaft covers the middle 60 percent of the height up to 0.6 of the width; the head then
    // opens to the full height and ends in a tip at the right edge.
    cairo_move_to(cr, 0, h * 0.2);
    cairo_line_to(cr, w * 0.6, h * 0.2);
    cairo_line_to(cr, w * 0.6, 0);
    cairo_line_to(cr, w, h * 0.5);
    cairo_line_to(cr, w * 0.6, h);
    cairo_line_to(cr, w * 0.6, h * 0.8);
    cairo_line_to(cr, 0, h * 0.8);
    cairo_close_path(cr);
    cairo_fill(cr);
}

void messageBackground(kwxSkinCanvas& canvas)
{
    cairo_t* cr = canvas.cr();
    const double w = canvas.width(), h = canvas.height();
    cairo_pattern_t* light = cairo_pattern_create_linear(0, 0, 0, h);
    cairo_pattern_add_color_stop_rgb(light, 0.0, 0.95, 0.94, 0.91);
    cairo_pattern_add_color_stop_rgb(light, 1.0, 0.84, 0.83, 0.80);
    cairo_set_source(cr, light);
    cairo_paint(cr);
    cairo_pattern_destroy(light);
    kwxSetColour(cr, kAccent, 0.8);
    cairo_rectangle(cr, 0, 0, w, 6);
    cairo_fill(cr);
    // The band along the bottom carries the box's buttons, whose words are white.
    kwxSetColour(cr, kPanel);
    cairo_rectangle(cr, 0, h - kMessageBandHeight, w, kMessageBandHeight);
    cairo_fill(cr);
    kwxSetColour(cr, kAccent, 0.6);
    // The accent line must follow the band: it lies over its top two pixels, and at 0.6 opacity it
    // takes on some of the panel colour beneath.
    cairo_rectangle(cr, 0, h - kMessageBandHeight, w, 2);
    cairo_fill(cr);
}

// '!' gives the amber warning triangle and 'x' the red disc with a cross; any other kind falls
// through to the blue disc with a question mark.
void messageIcon(kwxSkinCanvas& canvas, char kind)
{
    cairo_t* cr = canvas.cr();
    const double s = canvas.width(), c = s / 2.0;
    if (kind == '!') {
        kwxSetColour(cr, kAccent);
        cairo_new_path(cr);
        cairo_move_to(cr, c, s * 0.06);
        cairo_line_to(cr, s * 0.96, s * 0.92);
        cairo_line_to(cr, s * 0.04, s * 0.92);
        cairo_close_path(cr);
        cairo_fill(cr);
    } else {
        capBody(cr, c, c, s * 0.46, kind == 'x' ? kRed : kwxRgb{0.2, 0.45, 0.85});
    }
    const char* letter = kind == '!' ? "!" : (kind == 'x' ? "\u00d7" : "?");
    // White reads on the red and blue discs; the amber triangle takes a dark mark.
    const kwxRgb mark = kind == '!' ? kwxRgb{0.1, 0.1, 0.1} : kwxRgb{1, 1, 1};
    // The mark sits lower in the triangle, at 0.6 of the side, where the shape is wide enough to
    // hold it.
    canvas.text(letter, c, kind == '!' ? s * 0.6 : c, s * 0.55, mark, true, true);
}

// Kind 0 is a folder, 2 a page with a wave, and any other value a plain page. Most offsets are
// fixed pixels, so the drawing suits small icons.
void fileIcon(kwxSkinCanvas& canvas, int kind)
{
    cairo_t* cr = canvas.cr();
    const double s = canvas.width();
    if (kind == 0) {
        kwxSetColour(cr, kAccent);
        // The tab comes first and the body overlaps its lower part; in one colour the two read as
        // a single outline.
        kwxRoundedRectangle(cr, 1, 3, s * 0.45, 4, 1);
        cairo_fill(cr);
        kwxRoundedRectangle(cr, 1, 5, s - 2, s - 8, 1.5);
        cairo_fill(cr);
        return;
    }
    kwxSetColour(cr, {0.92, 0.92, 0.9});
    cairo_new_path(cr);
    cairo_move_to(cr, 3, 1);
    // Stops three pixels short of the page's right edge; the next line cuts the corner down to y =
    // 4.
    cairo_line_to(cr, s - 6, 1);
    cairo_line_to(cr, s - 3, 4);
    cairo_line_to(cr, s - 3, s - 1);
    cairo_line_to(cr, 3, s - 1);
    cairo_close_path(cr);
    cairo_fill(cr);
    if (kind == 2) {
        // A wave on the page: the files the selector lists for its wildcards.
        kwxSetColour(cr, {0.2, 0.45, 0.85});
        cairo_set_line_width(cr, 1.2);
        cairo_move_to(cr, 4, s / 2.0);
        // One point per pixel. For an icon 16 wide, x runs from 4 to 12 and the phase from 0 to
        // 7.2, a little over one period.
        for (int x = 4; x <= s - 4; ++x)
            cairo_line_to(cr, x, s / 2.0 - 3.0 * std::sin((x - 4) * 0.9));
        cairo_stroke(cr);
    }
}

void moduleLogo(kwxSkinCanvas& canvas, const std::string& displayName, int category)
{
    cairo_t* cr = canvas.cr();
    const double w = canvas.width(), h = canvas.height();
    // Spreads the categories over the level colours: 1 gives 0.29, 2 gives 0.58 and 4 wraps from
    // 1.16 to 0.16. The category must not be negative, as fmod would then return a negative t. A
    // 35 percent share keeps the tint near the panel colour.
    const kwxRgb tint = mix(kPanel, levelColour(std::fmod(category * 0.29, 1.0)), 0.35);
    cairo_pattern_t* shade = cairo_pattern_create_linear(0, 0, 0, h);
    // Lit from above, but never so bright that the name's light letters lose their contrast.
    cairo_pattern_add_color_stop_rgb(shade, 0.0, tint.r * 1.1, tint.g * 1.1, tint.b * 1.1);
    cairo_pattern_add_color_stop_rgb(shade, 1.0, tint.r * 0.7, tint.g * 0.7, tint.b * 0.7);
    cairo_set_source(cr, shade);
    cairo_paint(cr);
    cairo_pattern_destroy(shade);
    capBody(cr, w * 0.2, h * 0.4, h * 0.22, {0.3, 0.3, 0.33});
    double x, y;
    polar(w * 0.2, h * 0.4, h * 0.18, knobAngle(0.6), x, y);
    kwxSetColour(cr, {1, 1, 1});
    strokeLine(cr, w * 0.2, h * 0.4, x, y, 2.0);
    // The name, on up to two lines.
    const std::size_t space = displayName.find(' ');
    if (space == std::string::npos) {
        canvas.text(displayName, w * 0.66, h * 0.4, 11, kLabel, true, true);
    } else {
        canvas.text(displayName.substr(0, space), w * 0.66, h * 0.3, 11, kLabel, true, true);
        canvas.text(displayName.substr(space + 1), w * 0.66, h * 0.52, 9, kLabel, true, false);
    }
    kwxSetColour(cr, kAccent);
    cairo_rectangle(cr, 8, h - 12, w - 16, 3);
    cairo_fill(cr);
}

// Apart from the background, the layout uses fixed pixel positions, so it does not scale with the
// canvas and a new size calls for new numbers.
void splash(kwxSkinCanvas& canvas)
{
    cairo_t* cr = canvas.cr();
    const double w = canvas.width(), h = canvas.height();
    cairo_pattern_t* back = cairo_pattern_create_linear(0, 0, w, h);
    cairo_pattern_add_color_stop_rgb(back, 0.0, 0.16, 0.15, 0.17);
    cairo_pattern_add_color_stop_rgb(back, 1.0, 0.07, 0.07, 0.08);
    cairo_set_source(cr, back);
    cairo_paint(cr);
    cairo_pattern_destroy(back);
    // The knobs and the name in the upper half: the about box writes its credit lines upwards from the
    // bottom, right-aligned, and they must not run over the name.
    for (int i = 0; i < 3; ++i) {
        const double cx = 56 + i * 76, cy = 52, r = 26;
        capBody(cr, cx, cy, r, {0.3, 0.3, 0.33});
        double x, y;
        // The three knobs stand at 0.3, 0.55 and 0.8. The accent arc below uses the same
        // expression, so it ends at the pointer; change both together.
        polar(cx, cy, r * 0.85, knobAngle(0.3 + 0.25 * i), x, y);
        kwxSetColour(cr, {1, 1, 1});
        strokeLine(cr, cx, cy, x, y, 3.0);
        kwxSetColour(cr, kAccent);
        cairo_set_line_width(cr, 3.0);
        cairo_new_path(cr);
        // The round line cap left behind by strokeLine still applies, which gives the arc rounded
        // ends.
        cairo_arc(cr, cx, cy, r + 6, -knobAngle(0.0), -knobAngle(0.3 + 0.25 * i));
        cairo_stroke(cr);
    }
    canvas.text("Kestrune", 28, 112, 30, kLabel, false, true);
    canvas.text("Nimbse", 30, 142, 18, kAccent, false, false);
}

void programIcon(kwxSkinCanvas& canvas)
{
    cairo_t* cr = canvas.cr();
    const double s = canvas.width(), c = s / 2.0;
    kwxSetColour(cr, kPanel);
    kwxRoundedRectangle(cr, 0, 0, s, s, s * 0.2);
    cairo_fill(cr);
    capBody(cr, c, c, s * 0.34, {0.32, 0.32, 0.35});
    double x, y;
    // Position 0.75 points 22.5 degrees above the right. The pointer starts at the centre and is a
    // tenth of the side thick, so that it still shows at small icon sizes.
    polar(c, c, s * 0.3, knobAngle(0.75), x, y);
    kwxSetColour(cr, kAccent);
    strokeLine(cr, c, c, x, y, s / 10.0);
}

} // namespace kwxSkinArt
