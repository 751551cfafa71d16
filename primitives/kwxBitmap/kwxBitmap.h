// A 32-bit skin picture with straight alpha whose bytes (blue, green, red, alpha; rows top-down) every pixel
// operation reads and writes directly. Controls, panels and dialogs compose their faces in it on the GUI thread.
#pragma once

#include <boost/shared_ptr.hpp>
#include <wx/colour.h>
#include <wx/string.h>

#include <cstdint>
#include <memory>

class wxBitmap;
class wxImage;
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

    // Valid: the pixel store exists. Pixel operations also need the raw view (hasRawData).
    bool IsOk() const { return m_store != nullptr; }
    bool hasRawData() const { return m_bRawData && m_store != nullptr; }
    // Row y starts at data() + y * stride(); pixel x lies 4x bytes into its row.
    std::uint8_t* data() { return m_store.get(); }
    const std::uint8_t* data() const { return m_store.get(); }
    int stride() const { return 4 * m_iStoreWidth; }
    std::uint8_t* row(int y) { return m_store.get() + static_cast<std::ptrdiff_t>(y) * stride(); }
    const std::uint8_t* row(int y) const { return m_store.get() + static_cast<std::ptrdiff_t>(y) * stride(); }

    int width = 0;
    int height = 0;
    wxColour textColour;
    int fontPixelHeight = 11;
    bool fontBold = false;

private:
    static bool isAcceptedSize(int width, int height);
    bool allocate(int width, int height);
    void fromImage(const wxImage& image);
    void loadFile(const wxString& fileName, long type);
    void decodePixels();
    void resetTextSettings();

    std::unique_ptr<std::uint8_t[]> m_store;
    int m_iStoreWidth = 0;
    int m_iStoreHeight = 0;
    bool m_bRawData = false;
};
