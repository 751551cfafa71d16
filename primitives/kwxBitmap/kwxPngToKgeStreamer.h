// Reads an encoded skin picture as the PNG it was made from: the file's bytes at offsets 1, 2 and 3 ("KGE" in
// an encoded file) are delivered as "PNG", whatever a read's start. The pixel transform is undone by the loader.
//
// Encoded layout: a PNG file of 8-bit RGBA pixels whose signature letters "PNG" are replaced by "KGE", and whose
// pixels were changed before encoding by XOR of each channel with a fixed byte: blue ^ 0x5A, green ^ 0xA5,
// red ^ 0x3C, alpha ^ 0xC3 (kwxKgePixelKey). The transform is its own inverse.
#pragma once

#include <wx/file.h>
#include <wx/stream.h>

#include <cstdint>
#include <memory>

struct kwxKgePixelKey {
    static constexpr std::uint8_t blue = 0x5A;
    static constexpr std::uint8_t green = 0xA5;
    static constexpr std::uint8_t red = 0x3C;
    static constexpr std::uint8_t alpha = 0xC3;
};

class kwxPngToKgeStreamer : public wxInputStream {
public:
    explicit kwxPngToKgeStreamer(const wxString& fileName);
    ~kwxPngToKgeStreamer() override;

    wxFileOffset GetLength() const override;
    bool IsSeekable() const override;
    virtual bool IsOk() const override;

protected:
    size_t OnSysRead(void* buffer, size_t size) override;
    wxFileOffset OnSysSeek(wxFileOffset pos, wxSeekMode mode) override;
    wxFileOffset OnSysTell() const override;

private:
    std::unique_ptr<wxFile> m_file;
};
