// The file selector over a small folder tree: what it lists for each set of wildcards, hidden extensions mapped
// back, filtering by the typed name, navigation that never leaves the root, the open and save decisions in its
// modal run, and the engine's program export through it. Writes build/screenshots/file-selector.png.
#include "kwxChunkTestEngine.h"
#include "kwxEngineTestSupport.h"
#include "kwxFileChooser.h"
#include "kwxFileSelector.h"
#include "kwxMessage/kwxMessage.h"
#include "kwxPresetManager.h"
#include "kwxScreenshot.h"
#include "kwxSkinTestSupport.h"
#include "kwxmmFileHandling/kwxInstallation.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/listctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

namespace fs = std::filesystem;

namespace {

// What the user sees of one row. Icon 0 marks a folder, 1 a file, and 2 a file that is listed
// because it matches the typed name.
struct Row {
    wxString label;
    int icon;
    bool operator==(const Row& o) const { return label == o.label && icon == o.icon; }
};

// Lets GoogleTest print rows in a failure message. The quotes make the trailing blanks of hidden
// extensions visible.
std::ostream& operator<<(std::ostream& out, const Row& row)
{
    return out << '"' << row.label.utf8_str() << "\" icon " << row.icon;
}

// Gives each test its own folder tree as the selector's root, and answers message boxes with a
// value the test can change while the dialog runs.
class FileSelector : public ::testing::Test {
protected:
    void SetUp() override
    {
        kwxDataDir = KWX_TEST_DATA_DIR; // the generated skin's icons and buttons
        for (const char* folder : {"a", "b", "a/b"})
            fs::create_directories(m_root.path() / folder);
        // The names are chosen for their edge cases: two blanks inside a name, extensions in mixed
        // case, and a dot file that must not be listed.
        for (const char* file : {"Clean.amp_tolvekEmberlin", "My  tone.amp_tolvekEmberlin", "notes.txt", "A.WAV",
                                 "b.eWav", ".hidden.wav"})
            kwxWriteFileText(m_root.file(file), "x");
        // Reads boxAnswer when a box opens, so a step of a modal run can decide how the next box
        // is answered.
        kwxMessageSetAnswerHook([this](long style, const char*, const char* text) {
            boxes.push_back(text);
            boxStyles.push_back(style);
            return boxAnswer;
        });
    }
    void TearDown() override
    {
        kwxMessageSetAnswerHook({});
        kwxDataDir = m_savedDataDir;
    }
    wxString root() const { return wxString::FromUTF8(m_root.path().string()); }
    wxString at(const char* relative) const { return wxString::FromUTF8(m_root.file(relative)); }

    // Builds a selector on the root without running it. An empty start folder begins at the root.
    std::unique_ptr<kwxFileSelector> make(const std::vector<wxString>& wildcards, bool bHide, bool bOpen = true,
                                          const wxString& start = wxString())
    {
        auto selector = std::make_unique<kwxFileSelector>(nullptr, 10000, "File Selector");
        // Has to come before the setup call, which fills the list and already needs to know
        // whether extensions are shown.
        selector->m_bHideExtension = bHide;
        wxArrayString list;
        for (const wxString& w : wildcards)
            list.Add(w);
        if (bOpen)
            selector->setupOpen(root(), start, list, "Pick");
        else
            selector->setupSave(root(), start, list, "Save");
        return selector;
    }
    static std::vector<Row> rows(kwxFileSelector& s)
    {
        std::vector<Row> out;
        for (int i = 0; i < s.m_pFileList->GetItemCount(); ++i) {
            wxListItem item;
            item.SetId(i);
            // GetItem fills in only the fields named in the mask, so both text and image must be
            // asked for.
            item.SetMask(wxLIST_MASK_TEXT | wxLIST_MASK_IMAGE);
            s.m_pFileList->GetItem(item);
            out.push_back({item.GetText(), item.GetImage()});
        }
        return out;
    }
    // Gives -1 when no row has the label. Hidden extensions need the two trailing blanks in the
    // label as well.
    static int rowOf(kwxFileSelector& s, const wxString& label)
    {
        return static_cast<int>(s.m_pFileList->FindItem(-1, label));
    }
    // Sends the list an event as if the user had selected or activated the row; the handlers have
    // run when this returns.
    static void listEvent(kwxFileSelector& s, wxEventType type, int index)
    {
        wxListEvent event(type, 10002);
        event.m_itemIndex = index;
        event.SetEventObject(s.m_pFileList);
        s.m_pFileList->GetEventHandler()->ProcessEvent(event);
    }
    // Sends the event to the dialog itself, so no button window is needed. In these tests 10003
    // confirms, 10004 cancels, 10005 goes one folder up and 10006 goes to the root.
    static void button(kwxFileSelector& s, int id)
    {
        wxCommandEvent event(wxEVT_BUTTON, id);
        s.GetEventHandler()->ProcessEvent(event);
    }
    // Runs the dialog modally; the steps run one after the other from the event loop, each posted by the last.
    void runModal(kwxFileSelector& s, std::vector<std::function<void()>> steps)
    {
        auto next = std::make_shared<std::function<void(size_t)>>();
        *next = [&s, steps, next](size_t i) {
            // The last step also posts a successor if the dialog is still open; that call ends
            // here.
            if (i >= steps.size())
                return;
            steps[i]();
            // No further step is posted once a step has ended the modal run, so the remaining
            // steps are skipped.
            if (s.IsModal())
                wxTheApp->CallAfter([next, i] { (*next)(i + 1); });
        };
        wxTheApp->CallAfter([next] { (*next)(0); });
        s.ShowModal();
    }

    kwxTempDir m_root;
    // Taken at construction, before SetUp changes the global.
    std::string m_savedDataDir = kwxDataDir;
    std::vector<std::string> boxes;
    std::vector<long> boxStyles;
    int boxAnswer = wxID_YES;
};

TEST_F(FileSelector, ListsFoldersThenTheFilesOfTheWildcardsSortedIgnoringCase)
{
    struct Case {
        const char* name;
        std::vector<wxString> wildcards;
        bool bHide;
        std::vector<wxString> files;
        wxString status;
    };
    const Case cases[] = {
        {"all types", {}, false,
         {"A.WAV", "b.eWav", "Clean.amp_tolvekEmberlin", "My  tone.amp_tolvekEmberlin", "notes.txt"},
         "Displaying files of all types."},
        {"waves, case ignored", {"wav", ".ewav"}, false, {"A.WAV", "b.eWav"},
         "Displaying files of type: *.wav, *.ewav"},
        {"hidden extension", {"amp_tolvekEmberlin"}, true, {"Clean  ", "My  tone  "}, "Displaying files."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = make(c.wildcards, c.bHide);
        // Folders come first whatever the wildcards are. Only one level is listed, so the "b"
        // inside "a" adds no row.
        std::vector<Row> expected = {{"a", 0}, {"b", 0}};
        for (const wxString& f : c.files)
            expected.push_back({f, 1});
        EXPECT_EQ(rows(*s), expected);
        EXPECT_EQ(s->m_pStatusText->GetLabel(), c.status);
        EXPECT_EQ(s->GetTitle(), "Pick");
    }
}

TEST_F(FileSelector, HiddenExtensionsMapBackByEntry)
{
    auto s = make({"amp_tolvekEmberlin"}, true);
    // Activating a file picks it straight away. The label carries two blanks where the extension
    // was, and these must not end up in the path.
    listEvent(*s, wxEVT_LIST_ITEM_ACTIVATED, rowOf(*s, "Clean  "));
    EXPECT_EQ(s->m_selectedPath, at("Clean.amp_tolvekEmberlin"));
    s = make({"amp_tolvekEmberlin"}, true);
    // This name has two blanks of its own, so cutting the label at the first pair would give the
    // wrong file.
    listEvent(*s, wxEVT_LIST_ITEM_ACTIVATED, rowOf(*s, "My  tone  "));
    EXPECT_EQ(s->m_selectedPath, at("My  tone.amp_tolvekEmberlin"));
    // The label in the name field and "Ok": the same file; a typed name gets the extension.
    s = make({"amp_tolvekEmberlin"}, true);
    listEvent(*s, wxEVT_LIST_ITEM_SELECTED, rowOf(*s, "My  tone  "));
    EXPECT_EQ(s->m_pFileNameText->GetValue(), "My  tone  ");
    button(*s, 10003);
    EXPECT_EQ(s->m_selectedPath, at("My  tone.amp_tolvekEmberlin"));
    s = make({"amp_tolvekEmberlin"}, true);
    s->m_pFileNameText->SetValue("clean");
    button(*s, 10003); // case counts on disk: no such file
    EXPECT_EQ(s->m_selectedPath, "");
    // In save mode a name that does not exist is accepted, and the hidden extension is added to
    // it.
    s = make({"amp_tolvekEmberlin"}, true, false);
    s->m_pFileNameText->SetValue("New");
    button(*s, 10003);
    EXPECT_EQ(s->m_selectedPath, at("New.amp_tolvekEmberlin"));
    // No box appeared in any of these cases: the one save created a new name, so there was nothing
    // to overwrite.
    EXPECT_TRUE(boxes.empty());
}

TEST_F(FileSelector, TypingFiltersFilesButSelectingDoesNot)
{
    auto hidden = make({"amp_tolvekEmberlin"}, true);
    // SetValue raises the text event, as typing does. "cle" finds "Clean" because case is ignored,
    // and folders stay listed whatever is typed.
    hidden->m_pFileNameText->SetValue("cle");
    EXPECT_EQ(rows(*hidden), (std::vector<Row>{{"a", 0}, {"b", 0}, {"Clean  ", 2}}));
    hidden->m_pFileNameText->SetValue("");
    EXPECT_EQ(rows(*hidden), (std::vector<Row>{{"a", 0}, {"b", 0}, {"Clean  ", 1}, {"My  tone  ", 1}}));

    auto s = make({}, false);
    // The text is looked for anywhere in the name, so "WAV" also finds "b.eWav".
    s->m_pFileNameText->SetValue("WAV");
    EXPECT_EQ(rows(*s), (std::vector<Row>{{"a", 0}, {"b", 0}, {"A.WAV", 2}, {"b.eWav", 2}}));
    s->m_pFileNameText->SetValue("");
    // Two folders and five files; the dot file is left out.
    EXPECT_EQ(rows(*s).size(), 7u);
    EXPECT_EQ(rows(*s)[2], (Row{"A.WAV", 1}));
    listEvent(*s, wxEVT_LIST_ITEM_SELECTED, rowOf(*s, "notes.txt"));
    EXPECT_EQ(s->m_pFileNameText->GetValue(), "notes.txt");
    // Selecting wrote a full file name into the field. If that counted as typing, the list would
    // shrink to this one file.
    EXPECT_EQ(rows(*s).size(), 7u);
    listEvent(*s, wxEVT_LIST_ITEM_SELECTED, rowOf(*s, "a"));
    // A folder is no file name, so selecting one empties the field.
    EXPECT_EQ(s->m_pFileNameText->GetValue(), "");
    EXPECT_EQ(rows(*s).size(), 7u);
}

TEST_F(FileSelector, NavigationStaysInsideTheRoot)
{
    // The root is tried with and without a closing slash. The selector keeps the spelling it was
    // given, so going up has to recognise the root in both.
    for (const wxString& given : {root(), root() + "/"}) {
        SCOPED_TRACE(given.utf8_str());
        auto s = std::make_unique<kwxFileSelector>(nullptr, 10000, "File Selector");
        s->setupOpen(given, wxString(), wxArrayString(), "Pick");
        button(*s, 10005); // up at the root
        EXPECT_EQ(s->m_currentFolder, given);
        listEvent(*s, wxEVT_LIST_ITEM_ACTIVATED, rowOf(*s, "a"));
        listEvent(*s, wxEVT_LIST_ITEM_ACTIVATED, rowOf(*s, "b"));
        // kwxJoinPath gives the expected path for either spelling, while the second level is
        // joined with a plain slash.
        EXPECT_EQ(s->m_currentFolder, kwxJoinPath(given, "a") + "/b");
        EXPECT_EQ(rows(*s), std::vector<Row>{});
        button(*s, 10005);
        EXPECT_EQ(s->m_currentFolder, kwxJoinPath(given, "a"));
        EXPECT_EQ(s->m_lastFolder, kwxJoinPath(given, "a"));
        // The first press goes from "a" to the root, the second has nowhere to go and must leave
        // the folder unchanged.
        button(*s, 10005);
        button(*s, 10005);
        EXPECT_EQ(s->m_currentFolder, given);
        listEvent(*s, wxEVT_LIST_ITEM_ACTIVATED, rowOf(*s, "b"));
        button(*s, 10006);
        EXPECT_EQ(s->m_currentFolder, given);
    }
    // A start folder outside the root starts at the root; a link out of the root is not listed.
    fs::create_directory_symlink(fs::temp_directory_path(), m_root.path() / "out");
    auto s = make({}, false, true, wxString::FromUTF8(fs::temp_directory_path().string()));
    EXPECT_EQ(s->m_currentFolder, root());
    EXPECT_EQ(rowOf(*s, "out"), -1);
    EXPECT_EQ(rowOf(*s, "a"), 0);
}

TEST_F(FileSelector, OpenRefusesMissingFilesAndPathsOutsideTheRoot)
{
    auto s = make({}, false);
    // Filled in by the steps while the dialog runs, since IsModal() can no longer tell anything
    // once the run has ended.
    bool bOpenAfterMissing = false, bOpenAfterEscape = false;
    wxString fieldAfterMissing = "?";
    // Returns a step for runModal. The name is copied, as the parameter is gone when the step
    // runs, while the selector is reached through the local s and so follows a later reassignment.
    auto okWith = [&](const char* name) {
        return [&, name] {
            s->m_pFileNameText->SetValue(name);
            wxPostEvent(s.get(), wxCommandEvent(wxEVT_BUTTON, 10003));
        };
    };
    // The three refused paths climb out in different ways: directly, by an absolute path, and
    // through a sub-folder. "a/../../notes.txt" goes into "a", back to the root and then above it.
    runModal(*s, {okWith("nothing.wav"),
                  [&] {
                      bOpenAfterMissing = s->IsModal();
                      fieldAfterMissing = s->m_pFileNameText->GetValue();
                  },
                  okWith("../x"), okWith("/x"), okWith("a/../../notes.txt"),
                  [&] { bOpenAfterEscape = s->IsModal(); }, [&] { s->Close(); }});
    EXPECT_TRUE(bOpenAfterMissing);
    EXPECT_EQ(fieldAfterMissing, "");
    EXPECT_TRUE(bOpenAfterEscape);
    EXPECT_EQ(s->m_selectedPath, "");

    // A path inside the root, typed through a sub-folder, is accepted.
    s = make({}, false);
    runModal(*s, {okWith("a/../notes.txt")});
    // The path is accepted as typed and keeps its "a/.." part.
    EXPECT_EQ(s->m_selectedPath, kwxJoinPath(root(), "a/../notes.txt"));
}

TEST_F(FileSelector, SaveAsksBeforeOverwritingAndCancelLeavesNothing)
{
    // Only a Yes overwrites: a box ended without one (Cancel, as a program's close answers it) is a No.
    auto s = make({}, false, false);
    bool bOpenAfterCancel = false, bOpenAfterNo = false;
    // Presses "Ok" three times on the same name, with the answers Cancel, No and Yes. The dialog
    // has to stay open after the first two and keep the name in its field.
    runModal(*s, {[&] {
                      boxAnswer = wxID_CANCEL;
                      s->m_pFileNameText->SetValue("notes.txt");
                      wxPostEvent(s.get(), wxCommandEvent(wxEVT_BUTTON, 10003));
                  },
                  [&] {
                      bOpenAfterCancel = s->IsModal() && s->m_selectedPath.empty();
                      boxAnswer = wxID_NO;
                      wxPostEvent(s.get(), wxCommandEvent(wxEVT_BUTTON, 10003));
                  },
                  [&] {
                      bOpenAfterNo = s->IsModal();
                      boxAnswer = wxID_YES;
                      wxPostEvent(s.get(), wxCommandEvent(wxEVT_BUTTON, 10003));
                  }});
    EXPECT_TRUE(bOpenAfterCancel);
    EXPECT_TRUE(bOpenAfterNo);
    EXPECT_EQ(s->m_selectedPath, at("notes.txt"));
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0], "Overwrite file \"notes.txt\"?");
    // The mask removes all other style bits, so the comparison asks only whether these are set.
    EXPECT_EQ(boxStyles[0] & (wxYES_NO | wxICON_QUESTION), wxYES_NO | wxICON_QUESTION);
    EXPECT_NE(boxStyles[0] & wxNO_DEFAULT, 0); // Enter answers No

    // An empty name and a name outside the root do nothing; "Cancel" ends with an empty path.
    s = make({}, false, false);
    bool bStillOpen = false;
    // Both presses are refused without a box, which is why the number of boxes is still 3 at the
    // end.
    runModal(*s, {[&] { wxPostEvent(s.get(), wxCommandEvent(wxEVT_BUTTON, 10003)); },
                  [&] {
                      s->m_pFileNameText->SetValue("../escape.txt");
                      wxPostEvent(s.get(), wxCommandEvent(wxEVT_BUTTON, 10003));
                  },
                  [&] {
                      bStillOpen = s->IsModal();
                      wxPostEvent(s.get(), wxCommandEvent(wxEVT_BUTTON, 10004));
                  }});
    EXPECT_TRUE(bStillOpen);
    EXPECT_EQ(s->m_selectedPath, "");
    EXPECT_FALSE(fs::exists(m_root.path().parent_path() / "escape.txt"));
    EXPECT_EQ(boxes.size(), 3u);
}

TEST_F(FileSelector, Screenshot)
{
    auto s = make({"amp_tolvekEmberlin"}, true, true);
    s->Show();
    kwxPaintNow(s.get());
    EXPECT_TRUE(kwxSaveWindowScreenshot("file-selector.png", s.get()));
}

// The engine's program export: the selector opens at the home folder and the chosen name reaches the preset
// manager, which writes the file.
TEST(FileChooser, ProgramExportOpensTheSelectorAtHome)
{
    kwxDataDirScope data;
    kwxTempDir home;
    const char* savedHome = std::getenv("HOME");
    // Copied before setenv changes the variable, because the pointer from getenv may not stay
    // valid after that.
    const std::string kept = savedHome != nullptr ? savedHome : "";
    setenv("HOME", home.path().c_str(), 1);
    fs::create_directories(fs::path(data.dir().path()) / "banks");
    kwxMessageSetAnswerHook([](long, const char*, const char*) { return wxID_OK; });
    {
        // The engine lives in a block of its own, so it is destroyed while the hook and the
        // temporary home are still in place.
        ChunkEngine<float, 0> engine;
        kwxPresetManager* pManager = engine.getPresetManager();
        ASSERT_GE(pManager->newBank(), 0);
        engine.insertModuleLast(0);
        // The current state is stored as program 1 of the new bank and loaded again, so that the
        // export below has a current program to write.
        const std::vector<unsigned char> chunk = engine.chunk();
        ASSERT_EQ(pManager->savePresetToBank("", 0, "One", 1, chunk.data(), static_cast<int>(chunk.size())), 1);
        ASSERT_TRUE(engine.setCurrentBank(0));
        ASSERT_TRUE(engine.loadProgram(1));

        wxString shownRoot, shownStatus;
        wxTheApp->CallAfter([&] {
            auto* s = dynamic_cast<kwxFileSelector*>(wxGetActiveWindow());
            // The engine makes the selector itself, so the test has no pointer to it. It need not
            // be the active window, so all top-level windows are searched.
            for (wxWindow* w : wxTopLevelWindows)
                if (auto* candidate = dynamic_cast<kwxFileSelector*>(w))
                    s = candidate;
            ASSERT_NE(s, nullptr);
            shownRoot = s->m_rootFolder;
            shownStatus = s->m_pStatusText->GetLabel();
            // Typed without an extension; the wildcard's extension is added, which gives
            // "mine.Kortusprogram".
            s->m_pFileNameText->SetValue("mine");
            wxPostEvent(s, wxCommandEvent(wxEVT_BUTTON, 10003));
        });
        // Blocks until the posted step has confirmed the selector, so the locals that step fills
        // are set when it returns.
        EXPECT_TRUE(engine.exportProgram("Kortusprogram"));
        EXPECT_EQ(shownRoot, wxString::FromUTF8(home.path().string()));
        EXPECT_EQ(shownStatus, "Displaying files of type: *.Kortusprogram");
        EXPECT_TRUE(fs::exists(home.path() / "mine.Kortusprogram"));
    }
    kwxMessageSetAnswerHook({});
    setenv("HOME", kept.c_str(), 1);
}

} // namespace
