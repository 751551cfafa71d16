// Test aid: writes a picture as an encoded skin file (".kge"), the way the skin tool would: pixels transformed,
// then PNG-encoded, then the signature letters replaced. Tests only.
#pragma once

#include "kwxBitmap/kwxBitmap.h"
#include "kwxBitmap/kwxPngToKgeStreamer.h"

#include <wx/image.h>
#include <wx/mstream.h>

#include <fstream>
#include <string>
#include <vector>

inline void kwxEnsurePngHandler()
{
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
}

// The PNG bytes of a picture (RGBA).
inline std::vector<unsigned char> kwxPngBytes(kwxBitmap& bitmap)
{
    kwxEnsurePngHandler();
    wxImage image = bitmap.toImage();
    wxMemoryOutputStream out;
    image.SaveFile(out, wxBITMAP_TYPE_PNG);
    std::vector<unsigned char> bytes(out.GetSize());
    out.CopyTo(bytes.data(), bytes.size());
    return bytes;
}

inline void kwxWriteBytes(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

inline void kwxWriteKge(const std::string& path, const kwxBitmap& source)
{
    kwxBitmap encoded(&source);
    for (int y = 0; y < encoded.height; ++y) {
        std::uint8_t* p = encoded.row(y);
        for (int x = 0; x < encoded.width; ++x, p += 4) {
            p[0] ^= kwxKgePixelKey::blue;
            p[1] ^= kwxKgePixelKey::green;
            p[2] ^= kwxKgePixelKey::red;
            p[3] ^= kwxKgePixelKey::alpha;
        }
    }
    std::vector<unsigned char> bytes = kwxPngBytes(encoded);
    bytes[1] = 'K';
    bytes[2] = 'G';
    bytes[3] = 'E';
    kwxWriteBytes(path, bytes);
}
