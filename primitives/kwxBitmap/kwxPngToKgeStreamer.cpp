#include "kwxPngToKgeStreamer.h"

#include <fcntl.h>

kwxPngToKgeStreamer::kwxPngToKgeStreamer(const wxString& fileName)
{
    // Opened by descriptor: the toolkit's name conversion depends on the locale, our names are UTF-8.
    const int fd = ::open(fileName.utf8_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0)
        m_file = std::make_unique<wxFile>(fd);
    else
        m_lasterror = wxSTREAM_READ_ERROR;
}

kwxPngToKgeStreamer::~kwxPngToKgeStreamer() = default;

wxFileOffset kwxPngToKgeStreamer::GetLength() const
{
    return m_file ? m_file->Length() : wxInvalidOffset;
}

bool kwxPngToKgeStreamer::IsSeekable() const
{
    return m_file && m_file->GetKind() == wxFILE_KIND_DISK;
}

bool kwxPngToKgeStreamer::IsOk() const
{
    return wxInputStream::IsOk() && m_file && m_file->IsOpened();
}

size_t kwxPngToKgeStreamer::OnSysRead(void* buffer, size_t size)
{
    if (!m_file) {
        m_lasterror = wxSTREAM_READ_ERROR;
        return 0;
    }
    const wxFileOffset start = m_file->Tell();
    const ssize_t got = m_file->Read(buffer, size);
    if (got == wxInvalidOffset) {
        m_lasterror = wxSTREAM_READ_ERROR;
        return 0;
    }
    if (got == 0) {
        m_lasterror = wxSTREAM_EOF;
        return 0;
    }
    m_lasterror = wxSTREAM_NO_ERROR;
    // The signature letters sit at offsets 1..3: patch them wherever this read covers them, so a reader that
    // probes (reads 8 bytes and seeks back) sees the same bytes as the one that decodes.
    static const char letters[3] = {'P', 'N', 'G'};
    auto* bytes = static_cast<unsigned char*>(buffer);
    for (wxFileOffset offset = 1; offset <= 3; ++offset) {
        if (offset >= start && offset < start + got)
            bytes[offset - start] = static_cast<unsigned char>(letters[offset - 1]);
    }
    return static_cast<size_t>(got);
}

wxFileOffset kwxPngToKgeStreamer::OnSysSeek(wxFileOffset pos, wxSeekMode mode)
{
    return m_file ? m_file->Seek(pos, mode) : wxInvalidOffset;
}

wxFileOffset kwxPngToKgeStreamer::OnSysTell() const
{
    return m_file ? m_file->Tell() : wxInvalidOffset;
}
