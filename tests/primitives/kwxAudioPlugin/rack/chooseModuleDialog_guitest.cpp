// The module chooser over the real catalogue and categories and the generated skin: the category bar, the
// category shared across openings, the catalogue index "Select" gives, hidden entries, and the entries' texts and
// logos with their missing-file paths. Writes build/screenshots/module-chooser.png (Amps).
#include "KortusNative_nimbse.h"
#include "chooseModuleDialog.h"
#include "kwxDialogPlacement.h"
#include "kwxEngineTestSupport.h"
#include "kwxFileSelector.h"
#include "kwxLog/kwxZDlog.h"
#include "kwxMessage/kwxMessage.h"
#include "kwxNimbseCatalogue.h"
#include "kwxPushButton/kwxPushButton.h"
#include "kwxScreenshot.h"
#include "kwxSkinTestSupport.h"
#include "kwxStaticText/kwxStaticText.h"
#include "kwxTestEditor.h"
#include "kwxmmFileHandling/kwxInstallation.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/panel.h>
#include <wx/scrolwin.h>
#include <wx/stattext.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// The catalogue and categories as the engine holds them, owned here.
struct Catalogue {
    // Both calls fill the vectors with pointers that this struct then owns and deletes.
    Catalogue()
    {
        kwxLoadNimbseCatalogue(modules);
        kwxAppendModuleCategories(categories);
    }
    // Dialogs are given these same pointers and do not own them. In the tests they are locals, so
    // they are gone before the fixture destroys its catalogue.
    ~Catalogue()
    {
        for (auto* m : modules)
            delete m;
        for (auto* c : categories)
            delete c;
    }
    std::vector<MODULE_CORE_INFO*> modules;
    std::vector<MODULE_CORE_CATEGORY*> categories;
};

// What one listed entry shows.
struct Entry {
    // Keeps -1 when the panel holds no button, so a missing "Select" shows up in a test.
    int selectId = -1;
    wxString name;
    wxString description;
    // Belongs to the dialog's window tree, so it may be used only while that dialog exists.
    kwxStaticBitmap* logo = nullptr;
};

// Labels are wrapped to the width of the entry. Turning the breaks back into spaces lets
// "Emberlin\namplifier" compare equal to "Emberlin amplifier".
wxString unwrapped(wxString text)
{
    text.Replace("\n", " ");
    return text;
}

// Reads the entries back from the windows: each child of the grid panel is one entry, and the type
// of each of its children tells what it is. The grid panel exists only after SetModuleCores has
// built the windows.
std::vector<Entry> entries(chooseModuleDialog& d)
{
    std::vector<Entry> out;
    for (wxWindow* panel : d.m_pGridPanel->GetChildren()) {
        Entry e;
        std::vector<wxStaticText*> texts;
        for (wxWindow* w : panel->GetChildren()) {
            if (auto* b = dynamic_cast<wxButton*>(w))
                e.selectId = b->GetId();
            else if (auto* t = dynamic_cast<wxStaticText*>(w))
                texts.push_back(t);
            else if (auto* l = dynamic_cast<kwxStaticBitmap*>(w))
                e.logo = l;
        }
        // The name and the description are told apart only by the order in which they stand in the
        // panel. With any other number of texts both stay empty.
        if (texts.size() == 2) {
            e.name = unwrapped(texts[0]->GetLabel());
            e.description = unwrapped(texts[1]->GetLabel());
        }
        out.push_back(e);
    }
    return out;
}

// A "Select" button's id is 20000 plus the module's index in the catalogue, so id 20003 gives 3.
// The index counts hidden modules too.
std::vector<int> listed(chooseModuleDialog& d)
{
    std::vector<int> indices;
    for (const Entry& e : entries(d))
        indices.push_back(e.selectId - 20000);
    return indices;
}

// Buttons in the category bar have the id 21000 plus the category's id. The result is null when
// the dialog has no such button.
kwxPushButton* categoryButton(chooseModuleDialog& d, int category)
{
    return dynamic_cast<kwxPushButton*>(d.FindWindow(21000 + category));
}

// Points the data folder at the test skin and replaces both the message boxes and the help browser
// with recorders, so a test can check what would have been shown or opened.
class ModuleChooser : public ::testing::Test {
protected:
    void SetUp() override
    {
        kwxDataDir = KWX_TEST_DATA_DIR;
        kwxMessageSetAnswerHook([this](long, const char*, const char* text) {
            boxes.push_back(text);
            return wxID_OK;
        });
        // Keeps a real browser from opening; the address is stored instead.
        kwxSetHelpBrowser([this](const wxString& address) { browsed.push_back(address); });
    }
    void TearDown() override
    {
        // Both hooks capture this and are process-wide, so they must be gone before the fixture is
        // destroyed.
        kwxMessageSetAnswerHook({});
        kwxSetHelpBrowser({});
        kwxDataDir = m_savedDataDir;
    }
    // Builds and fills the dialog without showing it. An initial category of -1 means the one last
    // shown in this process.
    std::unique_ptr<chooseModuleDialog> open(int initialCategory)
    {
        auto d = std::make_unique<chooseModuleDialog>(nullptr, 10004, "Modules");
        d->SetModuleCores(catalogue.categories, catalogue.modules, initialCategory);
        return d;
    }
    // The dialog run modally; the step runs from its event loop.
    static void runModal(chooseModuleDialog& d, std::function<void()> step)
    {
        // Queued before ShowModal blocks, so the step runs inside the modal loop. The step has to
        // bring about the end of the run, otherwise ShowModal does not return.
        wxTheApp->CallAfter([step] { step(); });
        d.ShowModal();
    }
    // Sends press and release straight to the window, then delivers what the click has posted, so
    // its effects can be checked right after the call.
    static void click(wxWindow* w)
    {
        wxMouseEvent down(wxEVT_LEFT_DOWN), up(wxEVT_LEFT_UP);
        w->GetEventHandler()->ProcessEvent(down);
        w->GetEventHandler()->ProcessEvent(up);
        kwxDeliverPosted();
    }

    Catalogue catalogue;
    // Initialised when the fixture is constructed, before SetUp replaces the global, so it holds
    // the value to restore.
    std::string m_savedDataDir = kwxDataDir;
    std::vector<std::string> boxes;
    std::vector<wxString> browsed;
};

// Runs first: the process has shown no category yet.
TEST_F(ModuleChooser, FirstOpeningShowsPreampsAndTheNextTheCategoryLastClicked)
{
    // The last category is static and shared by the whole process. The test stops here if another
    // chooser has already run, because the first opening can then no longer be observed.
    ASSERT_EQ(chooseModuleDialog::getCurrentCategory(), 0) << "another chooser ran before in this process";
    auto d = open(-1);
    EXPECT_EQ(listed(*d), std::vector<int>{4}); // pre_tolvekEmberlin
    EXPECT_TRUE(categoryButton(*d, 0)->state);

    // The label is found by its text. Clicking it instead of the button shows that the label
    // switches the category as well.
    kwxStaticText* effectsLabel = nullptr;
    for (wxWindow* w : d->GetChildren())
        if (auto* t = dynamic_cast<kwxStaticText*>(w); t != nullptr && t->text == "Effects")
            effectsLabel = t;
    ASSERT_NE(effectsLabel, nullptr);
    d->Show(); // a press captures the mouse, which needs a shown window
    kwxPaintNow(d.get());
    click(effectsLabel);
    EXPECT_EQ(listed(*d), (std::vector<int>{0, 1})); // fx_gr8, reverb_2
    // Exactly one button may be pressed after the click; the one for the first category has to be
    // released.
    for (const MODULE_CORE_CATEGORY* c : catalogue.categories)
        EXPECT_EQ(categoryButton(*d, c->id)->state, c->id == KWX_CATEGORY_EFFECTS) << c->name;
    // The first dialog is destroyed before the next is made, so the category it comes up with
    // cannot come from a dialog that is still open.
    d.reset();
    d = open(-1);
    EXPECT_EQ(listed(*d), (std::vector<int>{0, 1}));
    EXPECT_TRUE(categoryButton(*d, KWX_CATEGORY_EFFECTS)->state);
}

TEST_F(ModuleChooser, CategoryBarHoldsOneSkinnedButtonAndLabelPerCategory)
{
    auto d = open(KWX_CATEGORY_AMPS);
    std::vector<wxString> labels;
    std::vector<int> types;
    for (wxWindow* w : d->GetChildren()) {
        if (auto* t = dynamic_cast<kwxStaticText*>(w))
            labels.push_back(t->text);
        else if (auto* b = dynamic_cast<kwxPushButton*>(w)) {
            types.push_back(b->skinType);
            EXPECT_EQ(b->GetSize(), wxSize(64, 64));
            EXPECT_EQ(b->group, 1);
        }
    }
    // Labels and buttons were gathered in the order of the dialog's children, so both comparisons
    // also fix the order of the bar: the first label goes with skin type 11, the second with 14.
    EXPECT_EQ(labels, (std::vector<wxString>{"Stomp boxes", "Amps", "Preamps", "Poweramps", "Speakers", "Effects",
                                              "Tools"}));
    EXPECT_EQ(types, (std::vector<int>{11, 14, 8, 9, 10, 12, 13}));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ModuleChooser, SelectGivesTheCatalogueIndexAndTheCloseBoxNone)
{
    auto d = open(KWX_CATEGORY_AMPS);
    EXPECT_EQ(listed(*d), (std::vector<int>{2, 3})); // amp_tolvekEmberlin, amp_tolvekVarnok
    // The event carries the id of the second entry, 20003, and the dialog turns it into catalogue
    // index 3. It is posted, so the modal run ends after the step has returned.
    runModal(*d, [&] { wxPostEvent(d.get(), wxCommandEvent(wxEVT_BUTTON, entries(*d)[1].selectId)); });
    EXPECT_EQ(d->m_iSelectedModule, 3);

    d = open(KWX_CATEGORY_STOMP_BOXES);
    // Guards the access to the third entry below.
    ASSERT_GE(entries(*d).size(), 3u);
    wxButton* third = dynamic_cast<wxButton*>(d->FindWindow(entries(*d)[2].selectId));
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->GetLabel(), "Select");
    runModal(*d, [&] {
        wxCommandEvent event(wxEVT_BUTTON, third->GetId());
        event.SetEventObject(third);
        third->GetEventHandler()->AddPendingEvent(event); // travels up from the entry to the dialog
    });
    // The third stomp box has index 10 in the whole catalogue, not 2, its place in the shown list.
    EXPECT_EQ(d->m_iSelectedModule, 10); // chorus

    d = open(KWX_CATEGORY_AMPS);
    runModal(*d, [&] { d->Close(); });
    // Closing without a choice must leave -1, which is no valid index.
    EXPECT_EQ(d->m_iSelectedModule, -1);
}

TEST_F(ModuleChooser, HiddenEntriesAndCategoryLists)
{
    // Hiding a module takes it off the list but does not move the others: the remaining amp keeps
    // index 2.
    catalogue.modules[3]->bFlag = false; // amp_tolvekVarnok
    auto d = open(KWX_CATEGORY_AMPS);
    EXPECT_EQ(listed(*d), std::vector<int>{2});

    d = std::make_unique<chooseModuleDialog>(nullptr, 10004, "Modules");
    // Without any categories the given one is ignored, and every module that is not hidden is
    // listed.
    d->SetModuleCores({}, catalogue.modules, KWX_CATEGORY_AMPS);
    std::vector<int> all;
    // The catalogue has 16 modules, with indices 0 to 15; number 3 was hidden above.
    for (int i = 0; i < 16; ++i)
        if (i != 3)
            all.push_back(i);
    EXPECT_EQ(listed(*d), all);

    // This category has no modules. It lives on the stack and goes only into the copied vector, so
    // the catalogue's destructor does not try to delete it.
    MODULE_CORE_CATEGORY empty{42, "Empty", 13};
    std::vector<MODULE_CORE_CATEGORY*> categories = catalogue.categories;
    categories.push_back(&empty);
    d = std::make_unique<chooseModuleDialog>(nullptr, 10004, "Modules");
    d->SetModuleCores(categories, catalogue.modules, 42);
    EXPECT_TRUE(listed(*d).empty());
    // An empty category must not collapse the dialog: the scroll area keeps a height of at least
    // 512.
    EXPECT_EQ(d->m_pScrollArea->GetMinSize().y, 512);
    EXPECT_GE(d->m_pScrollArea->GetSize().y, 512);
}

TEST_F(ModuleChooser, ScreenshotOfTheAmps)
{
    kwxTempDir logFolder;
    // The session covers just the building of the dialog, since the column count is logged while
    // the list is filled. It is stopped before the file is read.
    kwxLogStartSession("chooser", logFolder.file("Session.htm"));
    auto d = open(KWX_CATEGORY_AMPS);
    kwxLogStopSession();
    EXPECT_NE(kwxReadFileText(logFolder.file("Session.htm")).find("Using 1 columns in module chooser"),
              std::string::npos);
    const std::vector<Entry> shown = entries(*d);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].name, "Emberlin amplifier");
    ASSERT_NE(shown[0].logo, nullptr);
    EXPECT_EQ(shown[0].logo->image->width, 120);
    d->Show();
    kwxPaintNow(d.get());
    EXPECT_TRUE(kwxSaveWindowScreenshot("module-chooser.png", d.get()));
    EXPECT_TRUE(boxes.empty());
    // The whole dialog, its close button included, stands on the screen's work area.
    const kwxScreenArea area = kwxWorkAreaFor(d.get());
    const wxRect screen(area.x, area.y, area.width, area.height);
    EXPECT_TRUE(screen.Contains(d->GetScreenRect())) << d->GetScreenRect().y << "+" << d->GetScreenRect().height;
    auto* close = dynamic_cast<wxButton*>(d->FindWindow(wxID_CANCEL));
    ASSERT_NE(close, nullptr);
    EXPECT_TRUE(close->IsShown());
    EXPECT_TRUE(d->GetScreenRect().Contains(close->GetScreenRect()));
}

// Description files and logos of a test's own skin folder, module by module.
class ChooserTexts : public ModuleChooser {
protected:
    // The base class has to run first. It sets the data folder to the shared test skin, which is
    // then replaced by this test's own folder.
    void SetUp() override
    {
        ModuleChooser::SetUp();
        kwxDataDir = m_data.path().string();
        fs::create_directories(m_data.path() / "skins");
    }
    void writeIni(const std::string& name, const std::string& text)
    {
        kwxWriteFileText(m_data.file("skins/" + name + ".ini"), text);
    }
    void writeLogo(const std::string& name)
    {
        wxImage picture(30, 20);
        picture.SetRGB(wxRect(0, 0, 30, 20), 200, 180, 40);
        // wxImage can save a JPEG only with its handler registered. AddHandler takes ownership,
        // and the test before it avoids adding a second one.
        if (!wxImage::FindHandler(wxBITMAP_TYPE_JPEG))
            wxImage::AddHandler(new wxJPEGHandler);
        ASSERT_TRUE(picture.SaveFile(wxString::FromUTF8(m_data.file("skins/" + name)), wxBITMAP_TYPE_JPEG));
    }
    // One dialog listing the named modules, all of one category, no category bar.
    std::vector<Entry> show(const std::vector<std::string>& names, const wxString& helpAddress = wxString())
    {
        for (auto* m : own)
            delete m;
        own.clear();
        for (const std::string& n : names)
            own.push_back(new MODULE_CORE_INFO{wxString(n), 0, nullptr, nullptr, true});
        // Replacing the dialog destroys the previous one, so the logo pointers in entries returned
        // earlier are no longer valid after another call.
        dialog = std::make_unique<chooseModuleDialog>(nullptr, 10004, "Modules");
        // Set before the modules, because filling the list is what finds a missing description
        // file and opens the help page.
        dialog->setHelpAddress(helpAddress);
        dialog->SetModuleCores({}, own, 0);
        return entries(*dialog);
    }
    void TearDown() override
    {
        // The dialog goes before the modules it points to. The base class comes last and restores
        // the hooks and the data folder.
        dialog.reset();
        for (auto* m : own)
            delete m;
        ModuleChooser::TearDown();
    }
    kwxTempDir m_data;
    std::vector<MODULE_CORE_INFO*> own;
    std::unique_ptr<chooseModuleDialog> dialog;
};

TEST_F(ChooserTexts, NamesAndDescriptionsFromTheIniFile)
{
    // The first section gives the name, so "Later" from the second must not appear. "(TM)", "(C)"
    // and "(R)" come out as single characters.
    writeIni("signs", "[a]\nModule name = Tone(TM)\nDescription = (C) 2026 Us(R)\n[b]\nModule name = Later\n");
    // A description made of blanks counts as none and gets the replacement text.
    writeIni("bare", "[module]\nModule name = Bare\nDescription =   \n");
    writeLogo("signs_logo.jpg");
    writeLogo("bare_logo.jpg");
    const std::vector<Entry> e = show({"signs", "bare"});
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].name, wxString::FromUTF8("Tone\u2122"));
    EXPECT_EQ(e[0].description, wxString::FromUTF8("Description: \u00a9 2026 Us\u00ae"));
    EXPECT_EQ(e[1].name, "Bare");
    EXPECT_EQ(e[1].description, "Description: No description available");
    ASSERT_NE(e[0].logo, nullptr);
    EXPECT_EQ(e[0].logo->image->width, 30);
    unsigned char r, g, b, a;
    e[0].logo->image->getPixel(0, 0, &r, &g, &b, &a);
    EXPECT_EQ(std::vector<int>({r, g, b}), std::vector<int>({0, 0, 0})); // the black frame
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ChooserTexts, MissingIniIsReportedOnceAndOpensTheHelpPageOnlyForWebAddresses)
{
    writeLogo("no_logo.jpg");
    kwxTempDir logFolder;
    kwxLogStartSession("chooser", logFolder.file("Session.htm"));
    std::vector<Entry> e = show({"lost_a"});
    kwxLogStopSession();
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].name, "");
    EXPECT_EQ(e[0].description, "Description: ");
    // Even without its files the entry keeps a working "Select" button.
    EXPECT_NE(e[0].selectId, -1);
    // The logo is looked for before the description file, so its box comes first.
    EXPECT_EQ(boxes, (std::vector<std::string>{"jpg logo for module lost_a does not exist.",
                                               "*.ini file for module lost_a does not exist."}));
    // The log is an HTML file, so the apostrophe is searched for in its escaped form.
    EXPECT_NE(kwxReadFileText(logFolder.file("Session.htm")).find("Could not find ini file. Couldn&#39;t release filelock?"),
              std::string::npos);
    EXPECT_TRUE(browsed.empty());
    ASSERT_NE(e[0].logo, nullptr); // the fallback picture
    EXPECT_EQ(e[0].logo->image->width, 30);

    dialog->PopulateScrollWindow(); // a refill reports nothing again
    EXPECT_EQ(boxes.size(), 2u);

    show({"lost_b"}, "https://example.invalid/help");
    // The page address is the help address, a question mark, and the module's name with "_dot_ini"
    // in place of ".ini".
    EXPECT_EQ(browsed, std::vector<wxString>{"https://example.invalid/help?lost_b_dot_ini"});
    show({"lost_c"}, "file:///etc/passwd");
    show({"lost_d"}, "javascript:alert(1)");
    // The count is still 1, so neither the file address nor the script address reached the
    // browser.
    EXPECT_EQ(browsed.size(), 1u);
}

TEST_F(ChooserTexts, WithoutLogoAndFallbackTheEntryHasNoLogo)
{
    // The name is found even though the file has no section heading.
    writeIni("plain", "Module name = Plain\n");
    const std::vector<Entry> e = show({"plain"});
    ASSERT_EQ(e.size(), 1u);
    // No fallback picture was written in this test, so the entry is built without a bitmap.
    EXPECT_EQ(e[0].logo, nullptr);
    EXPECT_EQ(e[0].name, "Plain");
    EXPECT_EQ(boxes, std::vector<std::string>{"jpg logo for module plain does not exist."});
}

TEST_F(ModuleChooser, HelpAddressComesFromTheOptionsFile)
{
    kwxDataDirScope data;
    KortusNative_nimbse<float, 0> engine{nullptr};
    // Without an options file the address is empty. The same engine finds it once the file is
    // written, so the file is read at each call.
    EXPECT_EQ(chooseModuleDialog::readHelpAddress(&engine), "");
    kwxWriteFileText(data.file("options.ini"), "[options]\nhelp address = https://example.invalid/help\n");
    EXPECT_EQ(chooseModuleDialog::readHelpAddress(&engine), "https://example.invalid/help");
}

// Both dialogs hold a registration on their editor's modal-window stack while they exist; the test's answers
// still build nothing but the copies.
TEST_F(ModuleChooser, DialogsRegisterOnTheEditorsStack)
{
    // Made with new and ended with Destroy(), the way wxWidgets wants top-level windows handled.
    // Both blocks close their dialogs before that.
    auto* editor = new kwxTestWindowEditor(wxPoint(10, 10), wxSize(300, 200));
    {
        chooseModuleDialog chooser(editor, 10004, "Modules");
        EXPECT_EQ(editor->getModalWindowCount(), 1);
        kwxFileSelector selector(editor, 10000, "File Selector");
        EXPECT_EQ(editor->getModalWindowCount(), 2);
    }
    EXPECT_EQ(editor->getModalWindowCount(), 0);

    // With an answer set, the chooser builds no windows but still keeps the modules and the
    // category. The answer runs in place of the modal loop and picks the last module, 16 - 1 = 15.
    kwxSetModuleChooserAnswer([](chooseModuleDialog& d) { d.m_iSelectedModule = static_cast<int>(d.m_modules.size()) - 1; });
    {
        chooseModuleDialog chooser(editor, 10004, "Modules");
        chooser.SetModuleCores(catalogue.categories, catalogue.modules, KWX_CATEGORY_TOOLS);
        EXPECT_EQ(chooser.m_pGridPanel, nullptr);
        EXPECT_EQ(chooser.m_iInitialCategory, KWX_CATEGORY_TOOLS);
        chooser.ShowModal();
        EXPECT_EQ(chooser.m_iSelectedModule, 15);
    }
    // The answer is process-wide. Left in place, it would keep later choosers from building their
    // windows.
    kwxSetModuleChooserAnswer({});
    editor->Destroy();
}

} // namespace
