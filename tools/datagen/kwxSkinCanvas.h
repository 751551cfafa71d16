// A picture being drawn for the skin: a cairo image surface with Pango text in DejaVu Sans, written as
// PNG by cairo or as JPEG and ICO through the toolkit's image class. Used by the generator's skin step.
#pragma once

#include <cairo.h>

#include <string>
#include <vector>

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

    // Every text drawn so far whose contrast with the ground under it (the mean of its box's painted pixels,
    // before the text) is below the minimum, as "text" and the ratio; texts over an unpainted ground are left out.
    struct LowContrast {
        std::string text;
        double ratio;
    };
    static constexpr double kMinimumContrast = 4.5;
    const std::vector<LowContrast>& lowContrastTexts() const { return m_lowContrast; }

    // The width in pixels text() gives the text.
    double textWidth(const std::string& text, double points, bool bBold = false);

    // Throw kwxDatagenError naming shownName when the file cannot be written, or when a text on it reads below
    // the minimum contrast (the data build then fails rather than ship an unreadable label).
    void writePng(const std::string& path, const std::string& shownName);
    // The picture composed over background (JPEG has no alpha).
    void writeJpeg(const std::string& path, const std::string& shownName, kwxRgb background);
    void writeIco(const std::string& path, const std::string& shownName);

private:
    class wxImage toImage(kwxRgb background, bool bKeepAlpha);
    void checkContrast(const std::string& text, double x, double y, int w, int h, kwxRgb colour);
    void requireContrast(const std::string& shownName) const;

    int m_iWidth;
    int m_iHeight;
    cairo_surface_t* m_pSurface;
    cairo_t* m_cr;
    std::vector<LowContrast> m_lowContrast;
};

// WCAG's relative luminance of an sRGB colour and the contrast ratio of two colours (1 to 21).
double kwxRelativeLuminance(kwxRgb colour);
double kwxContrastRatio(kwxRgb a, kwxRgb b);

// Drawing helpers shared by the skin's pictures.
void kwxSetColour(cairo_t* cr, kwxRgb colour, double alpha = 1.0);
void kwxRoundedRectangle(cairo_t* cr, double x, double y, double w, double h, double radius);
