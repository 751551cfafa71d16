// A picture being drawn for the skin: a cairo image surface with Pango text in DejaVu Sans, written as
// PNG by cairo or as JPEG and ICO through the toolkit's image class. Used by the generator's skin part.
#pragma once

#include <cairo.h>

#include <string>

struct kwxRgb {
    double r, g, b;
};

class kwxSkinCanvas {
public:
    kwxSkinCanvas(int width, int height);
    ~kwxSkinCanvas();
    kwxSkinCanvas(const kwxSkinCanvas&) = delete;
    kwxSkinCanvas& operator=(const kwxSkinCanvas&) = delete;

    cairo_t* cr() const { return m_cr; }
    int width() const { return m_iWidth; }
    int height() const { return m_iHeight; }

    // Text centred on (x, y) when centred, else with its left edge at x; y is the text's vertical middle.
    void text(const std::string& text, double x, double y, double points, kwxRgb colour, bool bCentred = true,
              bool bBold = false);

    // The width in pixels text() gives the text.
    double textWidth(const std::string& text, double points, bool bBold = false);

    // Throw kwxDatagenError naming shownName when the file cannot be written.
    void writePng(const std::string& path, const std::string& shownName);
    // The picture composed over background (JPEG has no alpha).
    void writeJpeg(const std::string& path, const std::string& shownName, kwxRgb background);
    void writeIco(const std::string& path, const std::string& shownName);

private:
    class wxImage toImage(kwxRgb background, bool bKeepAlpha);

    int m_iWidth;
    int m_iHeight;
    cairo_surface_t* m_pSurface;
    cairo_t* m_cr;
};

// Drawing helpers shared by the skin's pictures.
void kwxSetColour(cairo_t* cr, kwxRgb colour, double alpha = 1.0);
void kwxRoundedRectangle(cairo_t* cr, double x, double y, double w, double h, double radius);
