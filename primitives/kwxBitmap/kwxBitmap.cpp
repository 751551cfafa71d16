/*
 * Builds 32-bit pictures from sizes, wxImages, streams, files or other pictures, and turns them
 * back into the toolkit's image forms. The constructors converge on allocate, which makes a zeroed
 * store, and prepareRawData, which then marks it usable for pixel work. Loaded data passes through
 * decodeImage into a wxImage and from there through fromImage into blue, green, red, alpha bytes;
 * encoded files get one more pass in decodePixels. A failed load shows in IsOk or in a size of 0 x
 * 0 rather than in an exception, so callers have to check.
 */
#include "kwxBitmap.h"

#include "kwxLog/kwxLog.h"
#include "kwxPngToKgeStreamer.h"

#include <wx/bitmap.h>
#include <wx/file.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/wfstream.h>

#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <mutex>

namespace {
// The image readers the skin uses; BMP is built into the toolkit.
void addImageHandlers()
{
    static std::once_flag once;
    // Pictures may be loaded from several threads, so registration runs exactly once. FindHandler
    // comes first because the program may already have registered the same handler; wxImage owns
    // the ones added here.
    std::call_once(once, [] {
        if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
            wxImage::AddHandler(new wxPNGHandler);
        if (!wxImage::FindHandler(wxBITMAP_TYPE_JPEG))
            wxImage::AddHandler(new wxJPEGHandler);
    });
}

// The extension of the file's own name: a '.' in a folder name does not count.
bool hasKgeExtension(const wxString& fileName)
{
    const int slash = fileName.Find('/', true);
    const wxString name = slash == wxNOT_FOUND ? fileName : fileName.Mid(static_cast<size_t>(slash) + 1);
    const int dot = name.Find('.', true);
    // Without a dot the whole name is compared, so a file called just "kge" also counts as
    // encoded.
    const wxString extension = dot == wxNOT_FOUND ? name : name.Mid(static_cast<size_t>(dot) + 1);
    return extension.CmpNoCase("kge") == 0;
}

// Decodes the first image of a stream; an image larger than a bitmap may be counts as a failed load.
bool decodeImage(wxImage& image, wxInputStream& stream, wxBitmapType type)
{
    addImageHandlers();
    wxLogNull quiet; // the toolkit's own complaints would pop up boxes; failures are logged by the caller
    if (!image.LoadFile(stream, type))
        return false;
    return image.IsOk();
}
} // namespace

kwxBitmap::kwxBitmap()
{
    kwxScopeTrace trace(__FILE__, __LINE__, "kwxBitmap::kwxBitmap");
    // The one-pixel store makes IsOk() true while the size stays 0 x 0, so loops over width and
    // height touch nothing.
    allocate(1, 1);
    width = height = 0;
    prepareRawData();
}

kwxBitmap::kwxBitmap(int w, int h)
{
    // The size test must come first: allocate converts its arguments to size_t, and a negative
    // side would become a huge one.
    if (!isAcceptedSize(w, h) || !allocate(w, h)) {
        kwxLog(__FILE__, __LINE__, KWX_LOG_ERROR, "Could not create bitmap with size %d x %d", w, h);
        width = height = 0;
        resetTextSettings();
        return;
    }
    width = w;
    height = h;
    prepareRawData();
}

kwxBitmap::kwxBitmap(const wxString& fileName, long type)
{
    loadFile(fileName, type);
    // A failed load may never reach prepareRawData, so the text settings are set here for that
    // case too.
    resetTextSettings();
}

kwxBitmap::kwxBitmap(wxInputStream& stream, long type)
{
    wxImage image;
    const bool ok = decodeImage(image, stream, static_cast<wxBitmapType>(type));
    if (ok)
        fromImage(image);
    // IsOk() is asked again after decoding because fromImage can still refuse the size or run out
    // of memory.
    if (ok && IsOk())
        kwxLog(__FILE__, __LINE__, KWX_LOG_VERBOSE, "Image stream: %d x %d pixels. Loaded ok.", width, height);
    else
        kwxLog(__FILE__, __LINE__, KWX_LOG_VERBOSE, "Image stream:  Failed loading.");
    if (IsOk())
        prepareRawData();
    resetTextSettings();
}

kwxBitmap::kwxBitmap(const wxImage& image)
{
    kwxScopeTrace trace(__FILE__, __LINE__, "kwxBitmap::kwxBitmap");
    fromImage(image);
    resetTextSettings();
}

kwxBitmap::kwxBitmap(const kwxBitmap* source)
{
    // A null or invalid source gives an empty picture.
    if (source != nullptr && source->IsOk() && isAcceptedSize(source->width, source->height) &&
        allocate(source->width, source->height)) {
        width = source->width;
        height = source->height;
        // This has to precede the copy: copyPixelsFrom refuses a picture without its raw view.
        prepareRawData();
        copyPixelsFrom(source);
    }
    // Text settings are not taken from the source; a copy starts with the defaults.
    resetTextSettings();
}

kwxBitmap::kwxBitmap(boost::shared_ptr<kwxBitmap> source) : kwxBitmap(source.get()) {}

kwxBitmap::~kwxBitmap() = default;

kwxBitmap* kwxBitmap::createCopy(const kwxBitmap* source)
{
    // The caller owns the returned picture, which is empty if the source was null or invalid.
    return new kwxBitmap(source);
}

std::uint64_t kwxBitmap::firstChangeCount()
{
    // 2^32 counts of room per picture before its values could meet the next one's.
    static std::atomic<std::uint64_t> pictures{0};
    // The third picture, for example, starts at 2 * 2^32. Relaxed order is enough, since the
    // values only have to differ.
    return pictures.fetch_add(1, std::memory_order_relaxed) << 32;
}

bool kwxBitmap::isAcceptedSize(int w, int h)
{
    // Both limits apply: 32768 x 512 is exactly kMaxPixels and passes, 32768 x 513 does not.
    return w > 0 && h > 0 && w <= kMaxSide && h <= kMaxSide && static_cast<std::int64_t>(w) * h <= kMaxPixels;
}

bool kwxBitmap::allocate(int w, int h)
{
    const std::size_t bytes = static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4;
    // The trailing () zeroes the bytes, giving transparent black, and nothrow turns lack of memory
    // into a false result. width and height are left to the caller.
    m_store.reset(new (std::nothrow) std::uint8_t[bytes]());
    m_bRawData = false;
    ++m_uChanges;
    if (!m_store) {
        m_iStoreWidth = m_iStoreHeight = 0;
        return false;
    }
    m_iStoreWidth = w;
    m_iStoreHeight = h;
    return true;
}

void kwxBitmap::resetTextSettings()
{
    textColour = wxColour(0, 0, 0);
    fontPixelHeight = 11;
    fontBold = false;
}

void kwxBitmap::prepareRawData()
{
    // Only the first call after allocate resets the text settings; later ones, such as from
    // toImage, keep what the user of the picture has set.
    if (m_bRawData || !m_store)
        return;
    m_bRawData = true;
    resetTextSettings();
}

void kwxBitmap::create(int w, int h)
{
    kwxScopeTrace trace(__FILE__, __LINE__, "kwxBitmap::create");
    // No memory is allocated here: the size must equal that of the existing store. After the
    // default constructor only create(1, 1) succeeds.
    if (!IsOk() || w != m_iStoreWidth || h != m_iStoreHeight) {
        width = height = 0;
        kwxLog(__FILE__, __LINE__, KWX_LOG_ERROR, "Could not create bitmap with size %d x %d", w, h);
        return;
    }
    width = w;
    height = h;
    prepareRawData();
}

void kwxBitmap::fromImage(const wxImage& image)
{
    if (!image.IsOk() || !isAcceptedSize(image.GetWidth(), image.GetHeight()) ||
        !allocate(image.GetWidth(), image.GetHeight())) {
        width = height = 0;
        return;
    }
    width = image.GetWidth();
    height = image.GetHeight();
    prepareRawData();
    // wxImage keeps packed red, green, blue triples and a separate alpha plane, hence steps of 3
    // and 4 bytes and the swapped channel order.
    const unsigned char* rgb = image.GetData();
    const unsigned char* alpha = image.HasAlpha() ? image.GetAlpha() : nullptr;
    const bool bMask = image.HasMask();
    const unsigned char mr = bMask ? image.GetMaskRed() : 0, mg = bMask ? image.GetMaskGreen() : 0,
                        mb = bMask ? image.GetMaskBlue() : 0;
    for (int y = 0; y < height; ++y) {
        std::uint8_t* out = row(y);
        for (int x = 0; x < width; ++x, rgb += 3, out += 4) {
            out[0] = rgb[2];
            out[1] = rgb[1];
            out[2] = rgb[0];
            // An alpha plane takes precedence over a mask. With a mask alone, pixels of the mask
            // colour become transparent but keep their colour bytes.
            if (alpha)
                out[3] = *alpha++;
            else
                out[3] = bMask && rgb[0] == mr && rgb[1] == mg && rgb[2] == mb ? 0 : 255;
        }
    }
}

void kwxBitmap::loadFile(const wxString& fileName, long type)
{
    wxImage image;
    bool ok = false;
    if (hasKgeExtension(fileName)) {
        kwxPngToKgeStreamer stream(fileName);
        // The streamer is decoded as PNG whatever type the caller passed.
        ok = stream.IsOk() && decodeImage(image, stream, wxBITMAP_TYPE_PNG);
        if (ok)
            fromImage(image);
        // Decoding works on the stored four-byte pixels, so it must follow fromImage.
        if (ok && IsOk())
            decodePixels();
    } else {
        // Opened by descriptor: names are UTF-8 whatever the locale.
        const int fd = ::open(fileName.utf8_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            // wxFile takes over the descriptor and closes it at the end of this block, after the
            // stream declared below it is gone.
            wxFile file(fd);
            wxFileInputStream stream(file);
            ok = stream.IsOk() && decodeImage(image, stream, static_cast<wxBitmapType>(type));
        }
        if (ok)
            fromImage(image);
    }
    if (ok && IsOk() && width > 0)
        kwxLog(__FILE__, __LINE__, KWX_LOG_VERBOSE, "Image %s: %d x %d pixels. Loaded ok.",
               fileName.utf8_str().data(), width, height);
    else
        kwxLog(__FILE__, __LINE__, KWX_LOG_VERBOSE, "Image %s:  Failed loading.", fileName.utf8_str().data());
}

void kwxBitmap::decodePixels()
{
    // XOR is its own inverse: a second pass would encode the picture again, so this runs once per
    // load.
    for (int y = 0; y < height; ++y) {
        std::uint8_t* p = row(y);
        for (int x = 0; x < width; ++x, p += 4) {
            p[0] ^= kwxKgePixelKey::blue;
            p[1] ^= kwxKgePixelKey::green;
            p[2] ^= kwxKgePixelKey::red;
            p[3] ^= kwxKgePixelKey::alpha;
        }
    }
}

bool kwxBitmap::copyPixelsFrom(const kwxBitmap* source)
{
    return source != nullptr && copyPixelsFrom(*source);
}

bool kwxBitmap::copyPixelsFrom(const kwxBitmap& source)
{
    // There is no clipping or scaling here; sizes must match exactly, and on false the destination
    // is unchanged.
    if (!IsOk() || !source.IsOk() || width != source.width || height != source.height || !hasRawData() ||
        !source.hasRawData())
        return false;
    for (int y = 0; y < height; ++y)
        std::memcpy(row(y), source.row(y), static_cast<std::size_t>(width) * 4);
    return true;
}

wxImage kwxBitmap::toImage()
{
    prepareRawData();
    // The default 0 x 0 picture ends here with an invalid image, which toWxBitmap turns into an
    // invalid bitmap.
    if (width <= 0 || height <= 0)
        return wxImage();
    // The false skips clearing, as the loop writes each byte. SetAlpha must run before GetAlpha,
    // since it creates the plane.
    wxImage image(width, height, false);
    image.SetAlpha();
    unsigned char* rgb = image.GetData();
    unsigned char* alpha = image.GetAlpha();
    const kwxBitmap& self = *this; // reading only: the picture keeps its change count
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* in = self.row(y);
        for (int x = 0; x < width; ++x, in += 4, rgb += 3) {
            rgb[0] = in[2];
            rgb[1] = in[1];
            rgb[2] = in[0];
            *alpha++ = in[3];
        }
    }
    return image;
}

wxBitmap kwxBitmap::toWxBitmap()
{
    const wxImage image = toImage();
    // Depth 32 asks for a bitmap that keeps the alpha channel.
    return image.IsOk() ? wxBitmap(image, 32) : wxBitmap();
}
