// A 32-bit skin picture with straight alpha whose bytes (blue, green, red, alpha; rows top-down) every pixel
// operation reads and writes directly. Controls, panels and dialogs compose their faces in it on the GUI thread.
#pragma once

#include <boost/shared_ptr.hpp>
#include <wx/colour.h>
#include <wx/string.h>

#include <cstdint>
#include <memory>
#include <vector>

struct GlyphStrip;
class wxBitmap;
class wxDC;
class wxImage;
class wxRect;
class wxInputStream;

class kwxBitmap {
public:
    // Largest picture accepted: a side of 32768 pixels and 16 million pixels in all.
    static constexpr int kMaxSide = 32768;
    static constexpr std::int64_t kMaxPixels = 16 * 1024 * 1024;

    // A valid, empty picture (0 x 0).
    kwxBitmap();
    // A transparent black picture; a refused size gives 0 x 0 and an Error line.
    kwxBitmap(int width, int height);
    // Loads PNG, JPEG or BMP by content; a name ending in ".kge" (or the name "kge") is an encoded picture.
    kwxBitmap(const wxString& fileName, long type);
    kwxBitmap(wxInputStream& stream, long type);
    explicit kwxBitmap(const wxImage& image);
    explicit kwxBitmap(const kwxBitmap* source);
    explicit kwxBitmap(boost::shared_ptr<kwxBitmap> source);
    virtual ~kwxBitmap();
    kwxBitmap(const kwxBitmap&) = delete;
    kwxBitmap& operator=(const kwxBitmap&) = delete;

    static kwxBitmap* createCopy(const kwxBitmap* source);
    static int getColourDepth() { return 32; }

    // The process-wide cache of pictures loaded from files, counted by reference (any thread).
    static kwxBitmap* getSharedBitmap(const wxString& fileName);
    static void releaseSharedBitmap(kwxBitmap* bitmap);

    bool copyPixelsFrom(const kwxBitmap* source);
    bool copyPixelsFrom(const kwxBitmap& source);
    wxImage toImage();
    // The toolkit's form of the picture, alpha included, where one is drawn or expected (needs the GUI).
    wxBitmap toWxBitmap();
    void prepareRawData();
    void create(int width, int height);

    // ---- compositing, resampling and fills (kwxBitmapCompositing.cpp) ----
    bool drawBitmap(const kwxBitmap* src, int x, int y, int width, int height, int srcX, int srcY, float alpha);
    bool drawBitmap(const kwxBitmap* src, int x, int y, float alpha);
    bool drawBitmap(boost::shared_ptr<kwxBitmap> src, int x, int y, float alpha);
    bool drawBitmapAdditive(const kwxBitmap* src, int x, int y, int width, int height, int srcX, int srcY,
                            float alpha);
    bool drawBitmapAdditive(const kwxBitmap* src, int x, int y, float alpha);
    bool drawCrossfade(const kwxBitmap* srcA, const kwxBitmap* srcB, float mix, int x, int y, int width, int height,
                       int srcAX, int srcAY, int srcBX, int srcBY, float alpha);
    // One offset for both sources; a width or height of -1 is this picture's.
    bool drawCrossfade(const kwxBitmap* srcA, const kwxBitmap* srcB, float mix, int x, int y, int width, int height,
                       int srcX, int srcY, float alpha);
    bool blurFrom(const kwxBitmap* src, int size);
    void fill(wxColour colour, bool opaque);
    void clear();
    void multiplyAlpha(float factor);
    void setAlpha(float value);
    bool resampleFrom(const kwxBitmap* src);
    bool scaleFrom(const kwxBitmap* src, float zoom);
    bool scaleRotatedFrom(const kwxBitmap* src, float zoom);
    bool drawBitmapFaded(const kwxBitmap* src, int x, int y, int width, int height, int srcX, int srcY,
                         float alpha);
    bool drawBitmapFaded(const kwxBitmap* src, int x, int y, float alpha);
    bool drawBitmapAdditiveInside(const kwxBitmap* src, int x, int y, int width, int height, int srcX, int srcY,
                                  float alpha);
    bool drawBitmapAdditiveInside(const kwxBitmap* src, int x, int y, float alpha);
    bool drawCrossfadeAdditive(const kwxBitmap* srcA, const kwxBitmap* srcB, float mix, int x, int y, int width,
                               int height, int srcX, int srcY, float alpha);
    void desaturate(float factor);
    void shadeEdges(int thickness, float light, float dark);
    void fillRectOpaque(wxColour colour, int x, int y, int width, int height);
    void flattenOnto(wxColour background);
    void scrollHorizontal(int dx);

    // Colours in the system's hexcone model: value = max / (1 + saturation), hue 0..1.
    static void mixColours(wxColour* out, wxColour a, wxColour b, float x);
    static void addColours(wxColour* out, wxColour a, wxColour b, float x);
    static void rgbToHsv(wxColour colour, float* hue, float* saturation, float* value);
    static wxColour hsvToColour(float hue, float saturation, float value, float brightness);
    static void shiftSaturation(wxColour* out, wxColour colour, float delta);
    static void shiftHue(wxColour* out, wxColour colour, float delta);
    static void shiftValue(wxColour* out, wxColour colour, float delta);

    // ---- geometric and colour operations (kwxBitmapGeometry.cpp) ----
    bool upscale2x(const kwxBitmap* source);
    bool upscale2x(boost::shared_ptr<kwxBitmap> source);
    bool downscale2x(const kwxBitmap* source);
    bool downscale2x(boost::shared_ptr<kwxBitmap> source);
    bool downscale2xWeighted(const kwxBitmap* source);
    // Turns a source of twice this size by angle (radians, clockwise) and halves it while sampling; the shadow
    // turns with it, the overlay does not. Overlay and shadow must be of this picture's size.
    bool drawRotated(const kwxBitmap* source, const kwxBitmap* overlay, const kwxBitmap* shadow, float angle,
                     float alpha);
    bool drawRotated(boost::shared_ptr<kwxBitmap> source, boost::shared_ptr<kwxBitmap> overlay,
                     boost::shared_ptr<kwxBitmap> shadow, float angle, float alpha);
    bool drawRotatedSimple(const kwxBitmap* source, float angle);
    bool copyBitmap(const kwxBitmap* source, int x, int y, int width, int height, int sourceX, int sourceY);
    bool copyRect(const kwxBitmap* source, int x, int y, int width, int height, int sourceX, int sourceY);
    bool copyBitmapAt(const kwxBitmap* source, int x, int y, int width, int height);
    bool copyBitmapMixed(const kwxBitmap* source, int x, int y, int width, int height, int sourceX, int sourceY,
                         float mix);
    bool overlayBitmap(const kwxBitmap* source, int x, int y);
    void shiftHsv(float hueShift, float saturationShift, float valueShift, float brightness);
    void multiplyChannels(float red, float green, float blue, float alpha);
    bool invertColours();
    void unpremultiplyAlpha();
    void adjustSaturation(float saturationFactor, float contrast);
    void applyShading(const kwxBitmap* shade);
    void drawBevel(const wxRect& rectangle, wxColour base, bool inverted);
    static void drawBevelOnDC(wxDC& dc, const wxRect& rectangle, bool inverted, wxColour base);
    void drawInnerShadow(const wxRect& rectangle, int amount);
    void fillRadialFade(wxColour colour);
    wxColour getAverageColour(int x, int y, int radius);

    // ---- text, fills and lines (kwxBitmapDrawing.cpp) ----
    // Text uses textColour, fontPixelHeight and fontBold; characters above code 255 draw as '?' (GUI thread).
    static const GlyphStrip& getGlyphStrip(int pixelHeight, bool bold);
    void getTextExtent(const wxString& text, int* width, int* height);
    // Where each character of a text drawn at x = 0 stands: its advance cell, and the columns its ink covers in
    // it (inkFirst > inkLast for a character without ink, a space). A glyph never inks outside its cell.
    struct CharacterSpan {
        int left = 0, width = 0, inkFirst = 0, inkLast = -1;
        bool hasInk() const { return inkFirst <= inkLast; }
    };
    std::vector<CharacterSpan> getCharacterSpans(const wxString& text);
    void drawText(const wxString& text, int x, int y, float alpha);
    bool drawBitmapTinted(const kwxBitmap* source, wxColour tint, int x, int y, int width, int height, int sourceX,
                          int sourceY, float alpha);
    void greyToAlphaMask();
    // Rectangles by corners are end-exclusive; a clip value of -1 leaves that side free.
    void fillRect(wxColour colour, int x0, int y0, int x1, int y1, int clipX0, int clipY0, int clipX1, int clipY1);
    void fillRectBlended(wxColour colour, int x0, int y0, int x1, int y1, float alpha);
    void drawFrame(wxColour colour);
    void drawRectOutline(const wxRect& rectangle, wxColour colour);
    void drawLine(float x0, float y0, float x1, float y1, wxColour colour, float alpha);
    void drawLines(int count, const float* points, wxColour colour, float alpha, int dx, int dy);
    void drawSoftVerticalLine(wxColour colour, int x, float a, float b, float c, float d);
    // Single pixels; positions outside the picture are ignored (getPixel then gives zeros).
    void plotSplat(float x, float y, float red, float green, float blue, float alpha);
    void getPixel(int x, int y, unsigned char* red, unsigned char* green, unsigned char* blue,
                  unsigned char* alpha) const;
    void setPixel(int x, int y, unsigned char red, unsigned char green, unsigned char blue, unsigned char alpha);
    void setPixel(int x, int y, wxColour colour);
    void addPixelColour(int x, int y, wxColour colour, float amount);

    // Ready: valid with a raw view, as every pixel operation needs.
    bool isReady() const { return hasRawData(); }

    // Valid: the pixel store exists. Pixel operations also need the raw view (hasRawData).
    bool IsOk() const { return m_store != nullptr; }
    bool hasRawData() const { return m_bRawData && m_store != nullptr; }
    // Row y starts at data() + y * stride(); pixel x lies 4x bytes into its row. The writable forms count as a
    // change (changeCount); read through a const picture where nothing is written.
    std::uint8_t* data()
    {
        ++m_uChanges;
        return m_store.get();
    }
    const std::uint8_t* data() const { return m_store.get(); }
    int stride() const { return 4 * m_iStoreWidth; }
    std::uint8_t* row(int y)
    {
        ++m_uChanges;
        return m_store.get() + static_cast<std::ptrdiff_t>(y) * stride();
    }
    const std::uint8_t* row(int y) const { return m_store.get() + static_cast<std::ptrdiff_t>(y) * stride(); }
    // Grows whenever the pixels may have changed: each writable pixel access and each new store. Copies kept
    // of the picture (a toolkit bitmap for painting) are current while it stays the same. Each picture starts
    // from a value of its own, so a picture made later at a freed one's address does not pass for it. Writes
    // through a pointer kept from an earlier access are not seen.
    std::uint64_t changeCount() const { return m_uChanges; }

    int width = 0;
    int height = 0;
    wxColour textColour;
    int fontPixelHeight = 11;
    bool fontBold = false;

private:
    static bool isAcceptedSize(int width, int height);
    static std::uint64_t firstChangeCount();
    bool allocate(int width, int height);
    void fromImage(const wxImage& image);
    void loadFile(const wxString& fileName, long type);
    void decodePixels();
    void resetTextSettings();

    std::unique_ptr<std::uint8_t[]> m_store;
    int m_iStoreWidth = 0;
    int m_iStoreHeight = 0;
    bool m_bRawData = false;
    std::uint64_t m_uChanges = firstChangeCount();
};
