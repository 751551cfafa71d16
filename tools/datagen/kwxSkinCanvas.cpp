#include "kwxSkinCanvas.h"

#include "kwxStagedFolder.h"

#include <pango/pangocairo.h>
#include <wx/image.h>

#include <cmath>

kwxSkinCanvas::kwxSkinCanvas(int width, int height) : m_iWidth(width), m_iHeight(height)
{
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
    pango_layout_context_changed(layout);
    PangoFontDescription* font = pango_font_description_from_string(bBold ? "DejaVu Sans Bold" : "DejaVu Sans");
    pango_font_description_set_absolute_size(font, points * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
    pango_layout_set_text(layout, text.c_str(), -1);
    return layout;
}

} // namespace

void kwxSkinCanvas::text(const std::string& text, double x, double y, double points, kwxRgb colour, bool bCentred,
                         bool bBold)
{
    PangoLayout* layout = skinLayout(m_cr, text, points, bBold);
    int w = 0, h = 0;
    pango_layout_get_pixel_size(layout, &w, &h);
    kwxSetColour(m_cr, colour);
    cairo_move_to(m_cr, bCentred ? x - w / 2.0 : x, y - h / 2.0);
    pango_cairo_show_layout(m_cr, layout);
    g_object_unref(layout);
}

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
    wxImage image = toImage(background, false);
    image.SetOption(wxIMAGE_OPTION_QUALITY, 92);
    if (!image.SaveFile(wxString::FromUTF8(path), wxBITMAP_TYPE_JPEG))
        throw kwxDatagenError("cannot write " + shownName);
}

void kwxSkinCanvas::writeIco(const std::string& path, const std::string& shownName)
{
    wxImage image = toImage({0, 0, 0}, true);
    if (!image.SaveFile(wxString::FromUTF8(path), wxBITMAP_TYPE_ICO))
        throw kwxDatagenError("cannot write " + shownName);
}

void kwxSetColour(cairo_t* cr, kwxRgb colour, double alpha)
{
    cairo_set_source_rgba(cr, colour.r, colour.g, colour.b, alpha);
}

void kwxRoundedRectangle(cairo_t* cr, double x, double y, double w, double h, double radius)
{
    const double r = std::fmin(radius, std::fmin(w, h) / 2.0);
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2.0, 0.0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0.0, M_PI / 2.0);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2.0, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3.0 * M_PI / 2.0);
    cairo_close_path(cr);
}
