/*
 * Draws on an in-memory Cairo picture and writes it out as PNG, JPEG or ICO. Each text is measured
 * against the pixels already painted beneath it, so a ground must be painted before its text.
 * Texts with too little contrast collect in a list on the canvas, and every write function checks
 * that list first, throwing before it touches the output file. JPEG and ICO go through an image
 * conversion that undoes Cairo's premultiplied pixels, while PNG is written by Cairo itself.
 */
#include "kwxSkinCanvas.h"

#include "kwxStagedFolder.h"

#include <pango/pangocairo.h>
#include <wx/image.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

kwxSkinCanvas::kwxSkinCanvas(int width, int height) : m_iWidth(width), m_iHeight(height)
{
    // A new ARGB32 surface starts fully transparent, which is how the contrast check can tell
    // unpainted areas from painted ones.
    m_pSurface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    m_cr = cairo_create(m_pSurface);
}

kwxSkinCanvas::~kwxSkinCanvas()
{
    cairo_destroy(m_cr);
    cairo_surface_destroy(m_pSurface);
}

namespace {

// A layout in the skin's face and rendering at the given size (its owner unrefs it).
PangoLayout* skinLayout(cairo_t* cr, const std::string& text, double points, bool bBold)
{
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoContext* context = pango_layout_get_context(layout);
    pango_cairo_context_set_resolution(context, 72.0);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
    // The layout caches what it took from the context, so it must be told that the resolution and
    // font options have changed.
    pango_layout_context_changed(layout);
    PangoFontDescription* font = pango_font_description_from_string(bBold ? "DejaVu Sans Bold" : "DejaVu Sans");
    // An absolute size is in device units, not scaled by the resolution: 12 gives a 12-unit em on
    // an unscaled canvas.
    pango_font_description_set_absolute_size(font, points * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
    pango_layout_set_text(layout, text.c_str(), -1);
    return layout;
}

} // namespace

// y is the vertical middle of the text, and x its left edge or, when centred, its middle. A
// centred text 40 wide and 14 high at (100, 50) starts at (80, 43).
void kwxSkinCanvas::text(const std::string& text, double x, double y, double points, kwxRgb colour, bool bCentred,
                         bool bBold)
{
    PangoLayout* layout = skinLayout(m_cr, text, points, bBold);
    int w = 0, h = 0;
    pango_layout_get_pixel_size(layout, &w, &h);
    // Must come before the text is drawn, or its own pixels would count as part of the ground.
    checkContrast(text, bCentred ? x - w / 2.0 : x, y - h / 2.0, w, h, colour);
    kwxSetColour(m_cr, colour);
    cairo_move_to(m_cr, bCentred ? x - w / 2.0 : x, y - h / 2.0);
    pango_cairo_show_layout(m_cr, layout);
    g_object_unref(layout);
}

// The ground is the alpha-weighted mean of the painted pixels under the text's box, in device pixels (the
// canvas may be scaled or moved); a box less than half painted has its ground drawn by the program instead.
void kwxSkinCanvas::checkContrast(const std::string& text, double x, double y, int w, int h, kwxRgb colour)
{
    double x0 = x, y0 = y, x1 = x + w, y1 = y + h;
    cairo_user_to_device(m_cr, &x0, &y0);
    cairo_user_to_device(m_cr, &x1, &y1);
    // Rounds outwards and clips to the canvas, so 10.2 to 19.6 covers pixels 10 to 19. fmin and
    // fmax keep the order right if the transform flips an axis. A text wholly off the canvas is
    // not checked.
    const int left = std::max(0, static_cast<int>(std::floor(std::fmin(x0, x1))));
    const int right = std::min(m_iWidth, static_cast<int>(std::ceil(std::fmax(x0, x1))));
    const int top = std::max(0, static_cast<int>(std::floor(std::fmin(y0, y1))));
    const int bottom = std::min(m_iHeight, static_cast<int>(std::ceil(std::fmax(y0, y1))));
    if (right <= left || bottom <= top)
        return;
    // Cairo may hold back drawing, so it must be flushed before the pixels are read directly.
    cairo_surface_flush(m_pSurface);
    const unsigned char* data = cairo_image_surface_get_data(m_pSurface);
    const int stride = cairo_image_surface_get_stride(m_pSurface);
    double sum[3] = {0, 0, 0}, alpha = 0;
    for (int row = top; row < bottom; ++row) {
        const std::uint32_t* pixels = reinterpret_cast<const std::uint32_t*>(data + row * stride);
        for (int column = left; column < right; ++column) {
            const std::uint32_t p = pixels[column]; // premultiplied: the sums weigh each pixel by its alpha
            sum[0] += ((p >> 16) & 0xFF) / 255.0;
            sum[1] += ((p >> 8) & 0xFF) / 255.0;
            sum[2] += (p & 0xFF) / 255.0;
            alpha += ((p >> 24) & 0xFF) / 255.0;
        }
    }
    const double count = static_cast<double>(right - left) * (bottom - top);
    // A 40 by 14 box has 560 pixels and needs an alpha sum of at least 280 to be judged. This also
    // keeps the division below away from zero.
    if (alpha < 0.5 * count)
        return;
    const kwxRgb ground{sum[0] / alpha, sum[1] / alpha, sum[2] / alpha};
    const double ratio = kwxContrastRatio(colour, ground);
    if (ratio < kMinimumContrast)
        m_lowContrast.push_back({text, ratio});
}

// Reports every failing text in one exception. The list is not emptied, so later writes from the
// same canvas throw too.
void kwxSkinCanvas::requireContrast(const std::string& shownName) const
{
    if (m_lowContrast.empty())
        return;
    std::string message = shownName + ": text below " + std::to_string(kMinimumContrast).substr(0, 3) +
                          ":1 contrast with its ground:";
    for (const LowContrast& low : m_lowContrast) {
        char ratio[32];
        std::snprintf(ratio, sizeof ratio, "%.2f", low.ratio);
        message += " \"" + low.text + "\" " + ratio + ":1;";
    }
    throw kwxDatagenError(message);
}

// Uses the same layout as text(), so the width matches what is drawn with the same size and
// weight.
double kwxSkinCanvas::textWidth(const std::string& text, double points, bool bBold)
{
    PangoLayout* layout = skinLayout(m_cr, text, points, bBold);
    int w = 0, h = 0;
    pango_layout_get_pixel_size(layout, &w, &h);
    g_object_unref(layout);
    return w;
}

void kwxSkinCanvas::writePng(const std::string& path, const std::string& shownName)
{
    requireContrast(shownName);
    cairo_surface_flush(m_pSurface);
    if (cairo_surface_write_to_png(m_pSurface, path.c_str()) != CAIRO_STATUS_SUCCESS)
        throw kwxDatagenError("cannot write " + shownName);
}

// Cairo keeps premultiplied native-endian ARGB; the toolkit's image wants straight RGB and alpha planes.
wxImage kwxSkinCanvas::toImage(kwxRgb background, bool bKeepAlpha)
{
    cairo_surface_flush(m_pSurface);
    const unsigned char* data = cairo_image_surface_get_data(m_pSurface);
    const int stride = cairo_image_surface_get_stride(m_pSurface);
    // The pixels are left uninitialised, as the loop below sets each one.
    wxImage image(m_iWidth, m_iHeight, false);
    if (bKeepAlpha)
        image.InitAlpha();
    for (int y = 0; y < m_iHeight; ++y) {
        const std::uint32_t* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
        for (int x = 0; x < m_iWidth; ++x) {
            const std::uint32_t p = row[x];
            const double a = ((p >> 24) & 0xFF) / 255.0;
            const double c[3] = {((p >> 16) & 0xFF) / 255.0, ((p >> 8) & 0xFF) / 255.0, (p & 0xFF) / 255.0};
            const double back[3] = {background.r, background.g, background.b};
            unsigned char out[3];
            for (int k = 0; k < 3; ++k) {
                // With alpha, the colour is divided back out: 0.25 stored at alpha 0.5 becomes
                // 0.5, and a fully transparent pixel becomes black. Without it, the pixel is laid
                // over the background: the same pixel on white gives 0.25 + 0.5 = 0.75. The clamp
                // below catches rounding beyond the range.
                const double straight = bKeepAlpha ? (a > 0.0 ? c[k] / a : 0.0) : c[k] + back[k] * (1.0 - a);
                out[k] = static_cast<unsigned char>(std::lround(std::fmin(1.0, std::fmax(0.0, straight)) * 255.0));
            }
            image.SetRGB(x, y, out[0], out[1], out[2]);
            if (bKeepAlpha)
                image.SetAlpha(x, y, static_cast<unsigned char>(std::lround(a * 255.0)));
        }
    }
    return image;
}

void kwxSkinCanvas::writeJpeg(const std::string& path, const std::string& shownName, kwxRgb background)
{
    requireContrast(shownName);
    wxImage image = toImage(background, false);
    image.SetOption(wxIMAGE_OPTION_QUALITY, 92);
    // wxImage needs its JPEG handler registered beforehand; without it the save fails and this
    // throws.
    if (!image.SaveFile(wxString::FromUTF8(path), wxBITMAP_TYPE_JPEG))
        throw kwxDatagenError("cannot write " + shownName);
}

void kwxSkinCanvas::writeIco(const std::string& path, const std::string& shownName)
{
    requireContrast(shownName);
    // The background is ignored when alpha is kept, so black is only a filler.
    wxImage image = toImage({0, 0, 0}, true);
    if (!image.SaveFile(wxString::FromUTF8(path), wxBITMAP_TYPE_ICO))
        throw kwxDatagenError("cannot write " + shownName);
}

// Takes sRGB components from 0 to 1 and undoes their gamma before weighting them.
double kwxRelativeLuminance(kwxRgb colour)
{
    auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(colour.r) + 0.7152 * linear(colour.g) + 0.0722 * linear(colour.b);
}

// The order of the colours doesn't matter. Equal colours give 1, black and white 1.05 / 0.05 = 21.
double kwxContrastRatio(kwxRgb a, kwxRgb b)
{
    const double la = kwxRelativeLuminance(a), lb = kwxRelativeLuminance(b);
    return (std::fmax(la, lb) + 0.05) / (std::fmin(la, lb) + 0.05);
}

void kwxSetColour(cairo_t* cr, kwxRgb colour, double alpha)
{
    cairo_set_source_rgba(cr, colour.r, colour.g, colour.b, alpha);
}

// Only adds a closed path; the caller fills or strokes it. The radius is capped at half the
// shorter side, so a 20 by 10 box asked for 8 gets 5.
void kwxRoundedRectangle(cairo_t* cr, double x, double y, double w, double h, double radius)
{
    const double r = std::fmin(radius, std::fmin(w, h) / 2.0);
    // Without a new sub-path, Cairo would join the current point to the first arc with a line.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2.0, 0.0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0.0, M_PI / 2.0);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2.0, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3.0 * M_PI / 2.0);
    cairo_close_path(cr);
}
