// The documentation export of a live panel with the product engine and the generated skin: the five files of the
// compressor's face (snapshot against the composed and the on-screen face, logo, page, registration sources),
// the cases that write less, escaping, categories, placeholder naming. Writes build/screenshots/doc-snapshot.png.
#include "kwxModulePanelTestRig.h"

#include "compressor_simple_gui.h"
#include "kwxScreenshot.h"

#include "kwxBitmap/kwxBitmap.h"
#include "kwxControl/kwxControl.h"
#include "kwxLog/kwxZDlog.h"
#include "kwxTextFile/kwxTextFile.h"
#include "kwxmmFileHandling/kwxInstallation.h"

#include <gtest/gtest.h>
#include <wx/dcclient.h>
#include <wx/dcscreen.h>
#include <wx/dcmemory.h>
#include <wx/image.h>

#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// The page as it must be, character for character, with no newline after the closing mark. Title
// and description go in as given, so the caller passes them already escaped. One background name
// yields both image names.
std::string pageText(const std::string& title, const std::string& desc, const std::string& background, int category,
                     const std::string& module)
{
    return "<?PHP\n$module_title = \"" + title + "\";\n$module_desc = \"" + desc +
           "\";\n$module_small_image = \"logo_" + background + "\";\n$module_large_image = \"full_" + background +
           "\";\n$module_category = " + std::to_string(category) + ";\n$module_internal_name = \"" + module +
           "\"\n?>";
}

// The module's name appears as the header, as the registered string and as the C++ type, so it has
// to be a valid identifier. The category is written as a plain number.
std::string registerSource(const std::string& m, int category)
{
    return "#include <wx/wxprec.h>\n\n#define kwxcGenericNative_DECLARE_ONLY\n"
           "#include \"kwxAudioPlugin/kwxcGenericNative.h\"\n#include \"" + m + ".h\"\n\n"
           "#define REGISTER_CORE(sname, name, category) cores.push_back(MODULE_CORE_INFO(sname, category, "
           "THE_MODULE_ALLOCATORS(name)))\n\nvoid\t" + m + "_register(std::vector<MODULE_CORE_INFO>& cores)\n{\n"
           "\tREGISTER_CORE(\"" + m + "\", " + m + ", " + std::to_string(category) + ");\n}\n";
}

std::string registerHeader(const std::string& m)
{
    return "#ifndef __" + m + "_register_H_\n#define __" + m + "_register_H_\n\n"
           "#include \"kwxAudioPlugin/kwxcModuleCore.h\"\n\nvoid\t" + m +
           "_register(std::vector<MODULE_CORE_INFO>& cores);\n\n#endif\n";
}

// The largest of the three channels' mean absolute differences.
double meanDifference(const wxImage& a, const wxImage& b)
{
    // Images that cannot be compared get a value far above any tolerance, so the caller's limit
    // check fails without a case of its own.
    if (!a.IsOk() || !b.IsOk() || a.GetSize() != b.GetSize())
        return 1e9;
    double sums[3] = {0, 0, 0};
    const unsigned char* pa = a.GetData();
    const unsigned char* pb = b.GetData();
    const long n = static_cast<long>(a.GetWidth()) * a.GetHeight();
    // The bytes run red, green, blue for each pixel, so i % 3 is the channel. A face of 750 by 128
    // has 96000 pixels and 288000 bytes. Taking the largest channel keeps a tint visible: one
    // channel off by 9 gives 9, where a common mean would give 3.
    for (long i = 0; i < n * 3; ++i)
        sums[i % 3] += std::abs(int(pa[i]) - int(pb[i]));
    return std::max({sums[0], sums[1], sums[2]}) / static_cast<double>(n);
}

// Copies what the display shows at the window's place, including anything that lies over it.
wxImage grabFromScreen(wxWindow* window)
{
    const wxSize size = window->GetSize();
    wxBitmap shot(size.x, size.y, 24);
    wxScreenDC screen;
    wxMemoryDC target(shot);
    const wxPoint origin = window->ClientToScreen(wxPoint(0, 0));
    target.Blit(0, 0, size.x, size.y, &screen, origin.x, origin.y);
    // The bitmap has to be released from the drawing context before its pixels are read.
    target.SelectObject(wxNullBitmap);
    return shot.ConvertToImage();
}

// Each test exports into folders of its own below the test data and then looks at the files there.
// The installation folder is a global setting, so it is changed for the test and put back
// afterwards.
class PanelDocs : public kwxModulePanelRig {
protected:
    void SetUp() override
    {
        kwxModulePanelRig::SetUp();
        m_savedInstallation = kwxInstallationDir;
        // Ends in a slash like a folder prefix. The docs folder lies beside inst and not inside
        // it.
        kwxInstallationDir = data.file("inst") + "/";
        fs::create_directories(data.file("inst"));
        // Both target folders are made in advance. Without the page folder the export writes
        // nothing at all, and without the other one it leaves out the registration sources.
        fs::create_directories(pages());
        fs::create_directories(registers());
    }
    void TearDown() override
    {
        kwxInstallationDir = m_savedInstallation;
        kwxModulePanelRig::TearDown();
    }
    fs::path pages() const { return fs::path(data.file("docs")) / "skins"; }
    fs::path registers() const { return fs::path(data.file("docs")) / "registerfiles"; }
    // A missing file gives a text that no expected content equals, so a comparison fails with a
    // readable message.
    std::string read(const fs::path& p) const { return fs::exists(p) ? kwxReadFileText(p.string()) : "(absent)"; }
    // Counts everything in both folders, so leftovers under unexpected names count too. A folder
    // that is not there adds 0; iterating over it would throw.
    size_t filesWritten() const
    {
        size_t n = 0;
        for (const fs::path& dir : {pages(), registers()})
            if (fs::exists(dir))
                n += static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
        return n;
    }
    // The face is painted and the posted work done before the panel is handed out, so an export
    // starts from a settled panel.
    kwxModulePanel* compressor()
    {
        kwxModulePanel* panel = placeModule("compressor_simple", 0);
        editor->Update();
        kwxDeliverPosted();
        return panel;
    }

    std::string m_savedInstallation;
};

TEST_F(PanelDocs, CompressorFaceWritesSnapshotLogoPageAndRegistrationSources)
{
    kwxModulePanel* panel = compressor();
    // The export must run on the compressor's own face and not on a placeholder, as the image name
    // below comes from that face.
    ASSERT_NE(dynamic_cast<compressor_simple_gui*>(panel), nullptr);
    // A value tip is a window of its own and could cover part of the face in the screen
    // comparison.
    kwxControl::hideValueTip();
    // The mask can be read only by setting it, so it is changed for a moment and put back at once.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    panel->saveDocumentation(5);

    const std::string bg = "comp_simple_background.jpg";
    wxImage saved(wxString::FromUTF8((pages() / ("full_" + bg)).string()));
    ASSERT_TRUE(saved.IsOk());
    EXPECT_EQ(saved.GetWidth(), 750);
    EXPECT_EQ(saved.GetHeight(), 128);
    kwxBitmap face(panel->GetSize().x, panel->GetSize().y);
    ASSERT_TRUE(panel->composeFace(face));
    const wxImage composed = face.toImage();
    // The snapshot is a JPEG, which loses a little, so it is compared within a tolerance and not
    // byte for byte.
    EXPECT_LE(meanDifference(saved, composed), 3.0);
    EXPECT_TRUE(kwxSaveScreenshot("doc-snapshot.png", composed));
    // The composed face is what the window shows, once the display server has shown it.
    double onScreen = 1e9;
    // At most 2000 rounds of 10 ms. Each one raises and repaints the window and lets events run,
    // because the display server shows the result in its own time. The loop ends as soon as the
    // picture fits.
    for (int waited = 0; waited < 20000 && onScreen > 4.0; waited += 10) {
        wxGetTopLevelParent(editor)->Raise();
        panel->Refresh();
        wxYield();
        wxMilliSleep(10);
        onScreen = meanDifference(grabFromScreen(panel), saved);
    }
    // Another window over the panel is the usual cause of a mismatch: name the shown ones.
    std::string shown;
    for (wxWindow* top : wxTopLevelWindows)
        if (top->IsShown())
            shown += " [" + wxString(top->GetClassInfo()->GetClassName()).utf8_string() + " \"" +
                     top->GetLabel().utf8_string() + "\" at " + std::to_string(top->GetScreenRect().x) + "," +
                     std::to_string(top->GetScreenRect().y) + "]";
    EXPECT_LE(onScreen, 4.0) << "shown top-level windows:" << shown;

    // The logo is copied as it is, so here every byte must agree.
    EXPECT_EQ(read(pages() / ("logo_" + bg)), read(data.file("skins/compressor_simple_logo.jpg")));
    kwxTextFile ini;
    ASSERT_TRUE(ini.Open(data.file("skins/compressor_simple.ini")));
    EXPECT_EQ(read(pages() / "module_5_compressor_simple.php"),
              pageText(ini.getValue("Module name", "?"), ini.getValue("Description", "?"), bg, 5,
                       "compressor_simple"));
    EXPECT_EQ(read(registers() / "compressor_simple_register.cpp"), registerSource("compressor_simple", 5));
    EXPECT_EQ(read(registers() / "compressor_simple_register.h"), registerHeader("compressor_simple"));
    for (const fs::path& p : {pages() / ("full_" + bg), registers() / "compressor_simple_register.h"}) {
        struct stat st{};
        ASSERT_EQ(::stat(p.c_str(), &st), 0);
        // The usual 0644 less the bits of the mask: with 022 it stays 0644, with 077 it becomes
        // 0600.
        EXPECT_EQ(st.st_mode & 0777, 0644u & ~mask) << p;
    }
    // The snapshot, the logo, the page and the two registration sources.
    EXPECT_EQ(filesWritten(), 5u); // no temporary file left behind
}

TEST_F(PanelDocs, WritesNothingForAPanelNeverSetUpOrWithoutThePageFolder)
{
    insert("compressor_simple");
    // The engine makes the panel, but nobody calls setUpPanel on it, so it has no face to export.
    kwxModulePanel* loose = engine.getModuleGUI(0, editor);
    ASSERT_NE(loose, nullptr);
    loose->saveDocumentation(5);
    EXPECT_EQ(filesWritten(), 0u);

    fs::remove_all(pages());
    // This panel is set up properly, so the missing page folder is the only reason left. The
    // registration folder still exists and must stay empty all the same.
    compressor()->saveDocumentation(5);
    EXPECT_EQ(filesWritten(), 0u);
}

TEST_F(PanelDocs, PageTextsFromTheDescriptionFile)
{
    const struct {
        const char* ini; // null: no file
        std::string title, desc;
    } cases[] = {
        {nullptr, "Cool!", "No description available"},
        {"Module name = A \"b\" \\ $c\nDescription = say \"$x\\\n", "A \\\"b\\\" \\\\ \\$c", "say \\\"\\$x\\\\"},
    };
    // One panel serves both cases although the description file changes between them, so the file
    // has to be read at each export and not once at set-up.
    kwxModulePanel* panel = compressor();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // Removed in every round, so the case without a file really has none.
        fs::remove(data.file("skins/compressor_simple.ini"));
        if (c.ini != nullptr)
            kwxWriteText(data.file("skins/compressor_simple.ini"), c.ini);
        panel->saveDocumentation(5);
        EXPECT_EQ(read(pages() / "module_5_compressor_simple.php"),
                  pageText(c.title, c.desc, "comp_simple_background.jpg", 5, "compressor_simple"));
    }
}

TEST_F(PanelDocs, PageFiledUnderTheGivenCategoryRegistrationUnderTheModulesOwn)
{
    // The compressor's own category is 5. The 4 given here goes into the page's file name and
    // text, while the registration source keeps the 5.
    compressor()->saveDocumentation(4);
    EXPECT_TRUE(fs::exists(pages() / "module_4_compressor_simple.php"));
    EXPECT_FALSE(fs::exists(pages() / "module_5_compressor_simple.php"));
    EXPECT_NE(read(pages() / "module_4_compressor_simple.php").find("$module_category = 4;\n"), std::string::npos);
    EXPECT_EQ(read(registers() / "compressor_simple_register.cpp"), registerSource("compressor_simple", 5));
}

// Both modules use the same placeholder class. If the images were named after the placeholder, the
// second export would overwrite those of the first.
TEST_F(PanelDocs, PlaceholderImagesAreNamedAfterTheirModules)
{
    for (const char* name : {"compressor_simple", "ped_screamer"}) {
        SCOPED_TRACE(name);
        Vo_miscCoreAccess* core = insert(name);
        auto* panel = new kwxPlaceholderPanel(editor, core, &engine, wxPoint(0, 0));
        ASSERT_TRUE(panel->setUpPanel());
        panel->saveDocumentation(5);
        const std::string bg = std::string(name) + "_background.jpg";
        EXPECT_TRUE(fs::exists(pages() / ("full_" + bg)));
        EXPECT_TRUE(fs::exists(pages() / ("logo_" + bg)));
        EXPECT_NE(read(pages() / ("module_5_" + std::string(name) + ".php")).find("\"full_" + bg + "\""),
                  std::string::npos);
        // Destroyed in each round, so the next module's panel does not share the editor with this
        // one.
        panel->Destroy();
    }
    EXPECT_FALSE(fs::exists(pages() / "full_placeholder_background.jpg"));
}

TEST_F(PanelDocs, MissingRegisterFolderStillWritesThePageAndWarnsOnce)
{
    // Only this folder goes. The page folder stays, so the page and both images are still
    // expected.
    fs::remove_all(registers());
    const std::string log = data.file("Session.htm");
    kwxLogStartSession("docs", log);
    compressor()->saveDocumentation(5);
    // The log is detached and the session stopped before the file is read, so that the text is
    // complete.
    kwxZDlog::install(nullptr);
    kwxLogStopSession();
    EXPECT_TRUE(fs::exists(pages() / "module_5_compressor_simple.php"));
    EXPECT_TRUE(fs::exists(pages() / "full_comp_simple_background.jpg"));
    EXPECT_TRUE(fs::exists(pages() / "logo_comp_simple_background.jpg"));
    const std::string text = kwxReadFileText(log);
    size_t warnings = 0;
    // Each search starts one character after the last hit, so that the same hit is not found
    // again.
    for (size_t at = text.find("Could not write"); at != std::string::npos; at = text.find("Could not write", at + 1))
        ++warnings;
    // Two sources cannot be written, but there is one warning, and it names the .cpp file.
    EXPECT_EQ(warnings, 1u);
    EXPECT_NE(text.find("compressor_simple_register.cpp"), std::string::npos);
}

} // namespace
