// The module documentation export of a panel: a snapshot of the face, a copy of the module's logo, a small PHP
// page and the two registration source texts, written into the docs folders beside the installation folder.
#include "kwxModulePanel.h"

#include "Vo_miscCoreAccess.h"
#include "kwxBitmap/kwxBitmap.h"
#include "kwxControl/kwxControl.h"
#include "kwxLog/kwxLog.h"
#include "kwxModulePanelLock.h"
#include "kwxTextDisplay/kwxTextDisplay.h"
#include "kwxTextFile/kwxTextFile.h"
#include "kwxmmFileHandling/kwxFile.h"
#include "kwxmmFileHandling/kwxInstallation.h"

#include <wx/dcmemory.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/mstream.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

// Upper bound handed to readAll for the logo, 67,108,864 bytes; a read that fails leads copyLogo
// to its warning instead of a copy.
constexpr std::uint64_t kMaxLogoBytes = 64u * 1024u * 1024u;

// Loops because write may take only part of the buffer: with 10 bytes to go and 4 accepted, p
// moves on by 4 and 6 remain. A signal before any byte is written just repeats the call. A result
// of 0 counts as failure, so the loop cannot spin without progress. A size of 0 succeeds at once
// and leaves an empty file.
bool writeFully(int fd, const char* p, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// The bytes go to a fresh temporary file beside path (mode 0644 under the umask), which then takes its place; a
// failure leaves the old file, removes the temporary one and gives one warning naming the file.
bool writeDocumentFile(const std::string& path, const void* pData, std::size_t size)
{
    // Process id and counter together keep names apart between processes and between calls in one
    // process, for example page.php.1234-0.tmp and then page.php.1234-1.tmp. The counter is
    // atomic, so concurrent calls get different numbers.
    static std::atomic<unsigned> s_counter{0};
    const std::string temporary =
        path + "." + std::to_string(::getpid()) + "-" + std::to_string(s_counter.fetch_add(1)) + ".tmp";
    // O_EXCL makes the open fail if the name already exists, so no file that this call did not
    // create is overwritten.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    bool bOk = fd >= 0;
    if (bOk) {
        bOk = writeFully(fd, static_cast<const char*>(pData), size);
        // close stands left of && so that the descriptor is closed even after a failed write; its
        // own result counts too, as some write errors show up only there.
        bOk = ::close(fd) == 0 && bOk;
        // The temporary file lies in the same folder, so rename swaps it in as one step and a
        // reader sees either the old content or the complete new one.
        bOk = bOk && std::rename(temporary.c_str(), path.c_str()) == 0;
    }
    if (!bOk) {
        KWX_LOG(KWX_LOG_WARNING, "Could not write %s: %s", path.c_str(), std::strerror(errno));
        // With no descriptor, this call created nothing, so there is nothing to remove.
        if (fd >= 0)
            std::remove(temporary.c_str());
    }
    return bOk;
}

bool writeDocumentText(const std::string& path, const std::string& text)
{
    return writeDocumentFile(path, text.data(), text.size());
}

// Title and description are data inside PHP double-quoted strings.
std::string escapePhpString(const std::string& text)
{
    // Puts a backslash before each backslash, double quote and dollar sign: cost $5 becomes cost
    // \$5, which PHP then prints as text instead of looking for a variable. Other characters, line
    // breaks included, pass unchanged.
    std::string out;
    for (const char c : text) {
        if (c == '\\' || c == '"' || c == '$')
            out += '\\';
        out += c;
    }
    return out;
}

// Adds the quotes only and escapes nothing; text that may hold quotes or dollar signs has to go
// through escapePhpString first.
std::string quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

std::string modulePageText(const std::string& title, const std::string& description, const std::string& background,
                           int iCategory, const std::string& module)
{
    // The image names repeat the logo_ and full_ prefixes under which saveDocumentation stores the
    // two pictures, so both places must change together. The last assignment needs no semicolon,
    // because the closing PHP tag ends the statement.
    return "<?PHP\n"
           "$module_title = " + quoted(escapePhpString(title)) + ";\n"
           "$module_desc = " + quoted(escapePhpString(description)) + ";\n"
           "$module_small_image = " + quoted("logo_" + background) + ";\n"
           "$module_large_image = " + quoted("full_" + background) + ";\n"
           "$module_category = " + std::to_string(iCategory) + ";\n"
           "$module_internal_name = " + quoted(module) + "\n"
           "?>";
}

// The module name serves both as a string and as a C++ identifier in the generated text, so that
// text compiles only if the name is a valid identifier. The category is the one the core reports,
// not the one passed to saveDocumentation for the page.
std::string registerSourceText(const std::string& module, int iOwnCategory)
{
    return "#include <wx/wxprec.h>\n"
           "\n"
           "#define kwxcGenericNative_DECLARE_ONLY\n"
           "#include \"kwxAudioPlugin/kwxcGenericNative.h\"\n"
           "#include " + quoted(module + ".h") + "\n"
           "\n"
           "#define REGISTER_CORE(sname, name, category) "
           "cores.push_back(MODULE_CORE_INFO(sname, category, THE_MODULE_ALLOCATORS(name)))\n"
           "\n"
           "void\t" + module + "_register(std::vector<MODULE_CORE_INFO>& cores)\n"
           "{\n"
           "\tREGISTER_CORE(" + quoted(module) + ", " + module + ", " + std::to_string(iOwnCategory) + ");\n"
           "}\n";
}

std::string registerHeaderText(const std::string& module)
{
    return "#ifndef __" + module + "_register_H_\n"
           "#define __" + module + "_register_H_\n"
           "\n"
           "#include \"kwxAudioPlugin/kwxcModuleCore.h\"\n"
           "\n"
           "void\t" + module + "_register(std::vector<MODULE_CORE_INFO>& cores);\n"
           "\n"
           "#endif\n";
}

// A name that stays one file name inside its folder.
bool isPlainFileName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\\') == std::string::npos;
}

// Title and description from skins/<module>.ini, the defaults where the file or a key is missing.
void readModuleDescription(const std::string& module, std::string* pTitle, std::string* pDescription)
{
    *pTitle = "Cool!";
    *pDescription = "No description available";
    // The defaults are already in place here, so an empty path, an absent file or a failed open
    // can simply return. Each getValue call passes the current default on as its fallback.
    const std::string path = kwxDataPath("skins/" + module + ".ini");
    if (path.empty() || !wxFileExists(wxString::FromUTF8(path)))
        return;
    kwxTextFile file;
    if (!file.Open(path))
        return;
    *pTitle = file.getValue("Module name", *pTitle);
    *pDescription = file.getValue("Description", *pDescription);
    file.Close();
}

// Copies the logo byte for byte without decoding it. Source and target may both be named in the
// warning, since the cause lies in the source while the file that goes unwritten is the target.
bool copyLogo(const std::string& module, const std::string& target)
{
    const std::string source = kwxDataPath("skins/" + module + "_logo.jpg");
    std::vector<std::uint8_t> bytes;
    bool bRead = false;
    if (!source.empty() && wxFileExists(wxString::FromUTF8(source))) {
        kwxFile file(source.c_str(), wxFile::read);
        bRead = file.IsOpened() && file.readAll(bytes, kMaxLogoBytes);
    }
    if (!bRead) {
        KWX_LOG(KWX_LOG_WARNING, "Could not write %s: the logo %s cannot be read", target.c_str(), source.c_str());
        return false;
    }
    return writeDocumentFile(target, bytes.data(), bytes.size());
}

// The extension of path picks the image format; a name without one, or with one that no registered
// handler knows, ends in the warning. The picture is encoded in memory first, so an encoder
// failure never touches the existing file.
bool saveSnapshot(kwxBitmap& face, const std::string& path)
{
    wxImage image = face.toImage();
    const wxString extension = wxFileName(wxString::FromUTF8(path)).GetExt();
    wxImageHandler* pHandler = extension.empty() ? nullptr : wxImage::FindHandler(extension, wxBITMAP_TYPE_ANY);
    wxMemoryOutputStream stream;
    bool bSaved = image.IsOk() && pHandler != nullptr;
    if (bSaved) {
        // Read by the JPEG handler, on a scale up to 100.
        image.SetOption("quality", 99);
        bSaved = image.SaveFile(stream, pHandler->GetType());
    }
    if (!bSaved) {
        KWX_LOG(KWX_LOG_WARNING, "Could not write %s: the snapshot cannot be encoded", path.c_str());
        return false;
    }
    // The stream's buffer can be larger than what was written, so the length comes from the write
    // position and not from the buffer size.
    const wxStreamBuffer* pBuffer = stream.GetOutputStreamBuffer();
    return writeDocumentFile(path, pBuffer->GetBufferStart(), pBuffer->GetIntPosition());
}

} // namespace

// The name returned here becomes part of both picture names, and its extension decides the format
// of the snapshot.
wxString kwxModulePanel::getDocumentationBackgroundName()
{
    return getBackgroundFileName();
}

// Paints the panel off screen into out, which the caller must have allocated at exactly the
// panel's size; it is not resized, and any mismatch returns false. The background goes first and
// the children after it in list order, so later children cover earlier ones.
bool kwxModulePanel::composeFace(kwxBitmap& out)
{
    if (!m_bPanelSetUp || GetHandle() == nullptr)
        return false;
    const wxSize size = GetSize();
    if (!out.IsOk() || out.width != size.x || out.height != size.y || size.x <= 0 || size.y <= 0)
        return false;
    wxBitmap canvas(size.x, size.y, 24);
    {
        wxMemoryDC dc(canvas);
        dc.SetBackground(*wxBLACK_BRUSH);
        dc.Clear();
        // Without a usable background the empty slot image stands in; if that is unusable too, the
        // children are drawn on plain black.
        kwxBitmap* pFace = m_pBackground != nullptr && m_pBackground->IsOk() ? m_pBackground : m_pEmptySlotImage;
        if (pFace != nullptr && pFace->IsOk())
            dc.DrawBitmap(pFace->toWxBitmap(), 0, 0, false);
        for (wxWindow* pChild : GetChildren())
            paintChildFace(dc, pChild);
        // The bitmap has to leave the DC before its pixels are read by ConvertToImage below.
        dc.SelectObject(wxNullBitmap);
    }
    kwxBitmap composed(canvas.ConvertToImage());
    return composed.IsOk() && out.copyPixelsFrom(composed);
}

// A child's face at its place, clipped to its window; windows that are not skinned controls are left out.
void kwxModulePanel::paintChildFace(wxDC& dc, wxWindow* pChild)
{
    if (pChild == nullptr || pChild->IsTopLevel() || !pChild->IsShown())
        return;
    auto* pControl = dynamic_cast<kwxControl*>(pChild);
    auto* pDisplay = pControl == nullptr ? dynamic_cast<kwxTextDisplay*>(pChild) : nullptr;
    if (pControl == nullptr && pDisplay == nullptr)
        return;
    const wxRect place = pChild->GetRect();
    // Moves the origin so that the control can draw from its own 0,0: for a child at 40,60 that
    // point lands on 40,60 of the panel. The clip is set afterwards and is therefore given in the
    // child's coordinates.
    dc.SetDeviceOrigin(place.x, place.y);
    dc.SetClippingRegion(0, 0, place.width, place.height);
    if (pControl != nullptr)
        pControl->paintFace(dc);
    else
        pDisplay->paintFace(dc);
    // Clipping regions of a DC intersect, so without this the next child would be cut to the
    // overlap with this one; the origin likewise has to go back for the next caller.
    dc.DestroyClippingRegion();
    dc.SetDeviceOrigin(0, 0);
}

void kwxModulePanel::saveDocumentation(int iCategory)
{
    KWX_TRACE_SCOPE("kwxModulePanel::saveDocumentation");
    if (!m_bPanelSetUp || GetHandle() == nullptr)
        return;
    // Name and category are copied out inside withModule, so the file work below no longer needs
    // the core. If the lambda does not run, the name stays empty and the check below ends the
    // export.
    std::string module;
    int iOwnCategory = 0;
    withModule([&](Vo_miscCoreAccess* pCore) {
        module = pCore->getModuleName();
        iOwnCategory = pCore->getCategory();
        return true;
    });
    const std::string background(getDocumentationBackgroundName().utf8_str());
    // Both names are pasted into paths, so a separator or a dot name would lead out of the docs
    // folders.
    if (!isPlainFileName(module) || !isPlainFileName(background)) {
        KWX_LOG(KWX_LOG_WARNING, "No documentation for the panel of module \"%s\" (background \"%s\")",
                module.c_str(), background.c_str());
        return;
    }
    const std::string base = kwxInstallationParentDir();
    if (base.empty())
        return;
    // The folder is never created here: where it does not exist, the export ends silently and the
    // register files are not written either.
    const std::string pages = base + "/docs/skins";
    if (!wxDirExists(wxString::FromUTF8(pages)))
        return;
    const wxSize size = GetSize();
    kwxBitmap face(size.x, size.y);
    // Snapshot, logo and page do not depend on each other's success; a failure is logged and the
    // next one is still tried.
    if (composeFace(face))
        saveSnapshot(face, pages + "/full_" + background);
    else
        KWX_LOG(KWX_LOG_WARNING, "Could not write %s/full_%s: the panel has no face", pages.c_str(),
                background.c_str());
    copyLogo(module, pages + "/logo_" + background);
    std::string title, description;
    readModuleDescription(module, &title, &description);
    // Category 3 and a module named Foo give module_3_Foo.php, so exports under different
    // categories do not overwrite each other.
    writeDocumentText(pages + "/module_" + std::to_string(iCategory) + "_" + module + ".php",
                      modulePageText(title, description, background, iCategory, module));
    const std::string registers = base + "/docs/registerfiles";
    if (!wxDirExists(wxString::FromUTF8(registers))) {
        KWX_LOG(KWX_LOG_WARNING, "Could not write %s/%s_register.cpp and %s_register.h: the folder does not exist",
                registers.c_str(), module.c_str(), module.c_str());
        return;
    }
    writeDocumentText(registers + "/" + module + "_register.cpp", registerSourceText(module, iOwnCategory));
    writeDocumentText(registers + "/" + module + "_register.h", registerHeaderText(module));
}
