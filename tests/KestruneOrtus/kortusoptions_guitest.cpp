// The options dialog on the product engine's options.ini: defaults, the height switch and slider, stored values
// out of range or damaged, the automation switch, the save check and its boxes, and its picture.
#include "KortusNative_nimbse.h"
#include "kortusoptions.h"
#include "kwxDialogPlacement.h"
#include "kwxEngineTestSupport.h"
#include "kwxFormatWrapper.h"
#include "kwxInkContrast.h"
#include "kwxcSystemMetrics.h"
#include "kwxMessage/kwxMessage.h"
#include "kwxModuleCatalogue.h"
#include "kwxScreenshot.h"
#include "kwxSlider/kwxSlider.h"
#include "kwxmmFileHandling/kwxInstallation.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

// The product engine with the options it last read in view.
class ProductEngine : public KortusNative_nimbse<float, 0> {
public:
    // The base gets a null pointer, and the tests call its option functions directly. The using
    // lines below make two of its members readable from the tests.
    ProductEngine() : KortusNative_nimbse<float, 0>(nullptr) {}
    using KortusNative_nimbse<float, 0>::m_bAutomation;
    using KortusNative_nimbse<float, 0>::m_iUnitHeightOption;
};

// Gives each test an engine on its own data folder and records message boxes instead of showing
// them. A test writes or omits options.ini, opens a dialog on it, sends events as a user would and
// looks at the widgets, the file or the boxes.
class OptionsDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Answering OK at once keeps a box from halting the run. The hook captures this fixture,
        // so TearDown has to remove it before the fixture is gone.
        kwxMessageSetAnswerHook([this](long style, const char*, const char* text) {
            boxes.push_back({style, text});
            return wxID_OK;
        });
    }
    void TearDown() override
    {
        kwxMessageSetAnswerHook({});
        // The switch outlives a test, so it is turned on again here even when the test that turned
        // it off failed halfway.
        setAutomationEnabled(true);
    }
    std::string path() const { return data.file("options.ini"); }
    std::vector<unsigned char> bytes() const
    {
        // Binary mode keeps the byte order mark and line ends as they are on disk. A file that
        // cannot be opened gives an empty vector.
        std::ifstream in(path(), std::ios::binary);
        return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
    }
    // The dialog loaded from the file as it stands.
    std::unique_ptr<Kortusoptions> open()
    {
        auto dialog = std::make_unique<Kortusoptions>(nullptr);
        // The dialog keeps working with the fixture's engine, so dialogs are local to the tests
        // and go first.
        dialog->setPlugin(&engine);
        return dialog;
    }
    static void click(wxCheckBox* pBox, bool checked)
    {
        // SetValue changes the box without sending an event, so the event a real click would cause
        // is built and delivered by hand.
        pBox->SetValue(checked);
        wxCommandEvent event(wxEVT_CHECKBOX, pBox->GetId());
        event.SetInt(checked ? 1 : 0);
        event.SetEventObject(pBox);
        pBox->GetEventHandler()->ProcessEvent(event);
    }
    static void done(Kortusoptions& dialog)
    {
        // 10134 is the id the dialog handles as Done; the event goes straight to the dialog, with
        // no button looked up.
        wxCommandEvent event(wxEVT_BUTTON, 10134);
        dialog.GetEventHandler()->ProcessEvent(event);
    }
    struct Box {
        long style;
        std::string text;
    };
    std::vector<Box> boxes;
    // Declared before the engine, so the folder is in place when the engine is built and is
    // removed after the engine is destroyed.
    kwxDataDirScope data;
    ProductEngine engine;
};

TEST_F(OptionsDialog, WithoutAFileShowsTheDefaultsAndDoneWritesANewUtf16File)
{
    auto dialog = open();
    EXPECT_TRUE(dialog->m_pAutoStretch->GetValue());
    // Automatic height leaves the slider disabled, yet it shows 8, the value it will offer once
    // automatic is switched off.
    EXPECT_FALSE(dialog->m_pUnitHeight->IsEnabled());
    EXPECT_EQ(dialog->m_pUnitHeight->getValue(), 8.0f);
    EXPECT_TRUE(dialog->m_pEnableAutomation->GetValue());
    EXPECT_TRUE(dialog->m_pLoadDefaultCabinet->GetValue());
    EXPECT_TRUE(dialog->m_pRealTime->GetValue());
    EXPECT_FALSE(dialog->m_pMixDown->GetValue());
    EXPECT_FALSE(dialog->m_pLogOnce->GetValue());
    dialog->Show();
    // Lets the pending paint events run, so that the picture shows a drawn dialog.
    wxYield();
    EXPECT_TRUE(kwxSaveWindowScreenshot("options.png", dialog.get()));
    // The slider is disabled while the height stretches by itself; its caption still reads, measured in the
    // picture (the caption row, left half).
    wxImage shot(wxString::FromUTF8(kwxScreenshotPath("options.png")), wxBITMAP_TYPE_PNG);
    ASSERT_TRUE(shot.IsOk());
    const wxRect slider = dialog->m_pUnitHeight->GetRect();
    // The area starts one pixel in from the left edge and is as tall as the label row, so the
    // slider's track stays out of the measurement.
    EXPECT_GE(kwxInkContrast(slider.x + 1, slider.y, slider.x + slider.width / 2, slider.y + kwxSlider::kLabelRow,
                             [&](int x, int y) {
                                 return std::array<int, 3>{shot.GetRed(x, y), shot.GetGreen(x, y), shot.GetBlue(x, y)};
                             }),
              4.5);
    const kwxScreenArea area = kwxWorkAreaFor(dialog.get());
    EXPECT_TRUE(wxRect(area.x, area.y, area.width, area.height).Contains(dialog->GetScreenRect()));
    EXPECT_GT(dialog->GetScreenPosition().y, area.y); // centred, not at the top edge
    done(*dialog);
    const std::vector<unsigned char> file = bytes();
    ASSERT_GE(file.size(), 2u);
    // FF FE is the byte order mark of little-endian UTF-16. The decoding below skips these two
    // bytes, which would otherwise show up as a character in the text.
    EXPECT_EQ(file[0], 0xFF);
    EXPECT_EQ(file[1], 0xFE);
    const wxString text(reinterpret_cast<const char*>(file.data()) + 2, wxMBConvUTF16LE(), file.size() - 2);
    // unit_height is saved as 0, which stands for automatic, although the disabled slider showed
    // 8.
    EXPECT_EQ(text, "[options]\r\nlog once = false\r\nqualitymode = false\r\nauto select cabs = true\r\n"
                    "enable automation = 1\r\nunit_height = 0\r\n");
    EXPECT_TRUE(boxes.empty());
}

TEST_F(OptionsDialog, AutoStretchSwitchesBetweenAutomaticAndTheSlider)
{
    auto dialog = open();
    click(dialog->m_pAutoStretch, false);
    // Switching automatic off takes over the slider's value; switching it on puts back 0, the
    // stored form of automatic.
    EXPECT_EQ(dialog->m_iUnitHeight, 8);
    EXPECT_TRUE(dialog->m_pUnitHeight->IsEnabled());
    click(dialog->m_pAutoStretch, true);
    EXPECT_EQ(dialog->m_iUnitHeight, 0);
    EXPECT_FALSE(dialog->m_pUnitHeight->IsEnabled());
}

TEST_F(OptionsDialog, StoredValuesOutOfRangeOrDamaged)
{
    // One damaged or extreme value per key, and a second section repeating a key with the opposite
    // value to show which one is taken.
    kwxWriteFileText(path(), "[options]\nunit_height = 20\nenable automation = true\nqualitymode = nan\n"
                             "auto select cabs = false\n[other]\nauto select cabs = true\n");
    engine.readOptions();
    EXPECT_FALSE(engine.m_bAutomation); // the engine reads "true" as off too
    auto dialog = open();
    EXPECT_FALSE(dialog->m_pAutoStretch->GetValue());
    EXPECT_EQ(dialog->m_pUnitHeight->getValue(), 16.0f);
    EXPECT_FALSE(dialog->m_pEnableAutomation->GetValue()); // "true" is not 1
    EXPECT_TRUE(dialog->m_pRealTime->GetValue());          // "nan" counts as missing
    EXPECT_FALSE(dialog->m_pLoadDefaultCabinet->GetValue()); // the first section wins
    done(*dialog);
    // Read back through the engine's own option functions. The fallback -1 is a value the dialog
    // would not save, so a missing key would show.
    kwxTextFile* pFile = engine.openOptions(false);
    // The limited 16 is written, not the 20 that was read.
    EXPECT_EQ(engine.getOptionInt(pFile, "unit_height", -1), 16);
    EXPECT_EQ(engine.getOptionInt(pFile, "enable automation", -1), 0);
    engine.closeOptions(pFile);
    EXPECT_TRUE(boxes.empty());

    // A negative height counts as automatic, unlike 20, which was limited to the slider's top.
    kwxWriteFileText(path(), "[options]\nunit_height = -3\n");
    EXPECT_TRUE(open()->m_pAutoStretch->GetValue());
}

TEST_F(OptionsDialog, WithTheAutomationSwitchOffTheFileValueIsKept)
{
    // Set before the dialog opens, since the dialog's box is expected to be disabled from the
    // start.
    setAutomationEnabled(false);
    auto dialog = open();
    EXPECT_FALSE(dialog->m_pEnableAutomation->IsEnabled());
    EXPECT_FALSE(dialog->m_pEnableAutomation->GetValue());
    EXPECT_EQ(dialog->m_pEnableAutomation->GetToolTipText(), "Automation is disabled.");
    done(*dialog);
    kwxTextFile* pFile = engine.openOptions(false);
    // The box shows off because of the switch, but saving must not turn that into a stored 0. With
    // no file to begin with, the default 1 is what gets written.
    EXPECT_EQ(engine.getOptionInt(pFile, "enable automation", -1), 1);
    engine.closeOptions(pFile);
}

TEST_F(OptionsDialog, LogOnceTellsWhereTheLogGoesAndAFailedSaveShowsTheError)
{
    auto dialog = open();
    click(dialog->m_pLogOnce, true);
    done(*dialog);
    // Ends the test if no box came, because the next lines read the first entry.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].style & wxICON_INFORMATION);
    EXPECT_NE(boxes[0].text.find(kwxDataDir + "/Session.htm"), std::string::npos);

    boxes.clear();
    std::filesystem::remove(path());
    // A folder with the file's name makes opening for writing fail even for a user with full
    // rights, which a read-only file would not.
    std::filesystem::create_directory(path());
    auto unwritable = open();
    done(*unwritable);
    // Log once is back at its default in this dialog, so the error is the sole box.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].style & wxICON_ERROR);
    EXPECT_NE(boxes[0].text.find("Please check that the data folder can be written."), std::string::npos);
}

} // namespace

namespace {

TEST_F(OptionsDialog, TheCloseBoxWritesNothingAndAUtf8FileKeepsItsOtherSection)
{
    const std::string original = "[other]\nname = caf\xC3\xA9\n[options]\nunit_height = 5\n";
    // A fixed screen height makes the automatic result the same on each machine. Whole-number
    // division turns 824 / 64 = 12.875 into 12.
    kwxcSetScreenHeightSource([] { return 1024; });
    engine.readOptions();
    ASSERT_EQ(engine.m_iUnitHeightOption, 12); // no file: automatic, (1024 - 200) / 64
    // Written after the engine has read its options, so the engine still holds 12 and the later 5
    // can only come from this file.
    kwxWriteFileText(path(), original);
    {
        auto dialog = open();
        // ShowModal does not return until the dialog ends, so the close is queued beforehand and
        // runs inside the modal loop.
        wxTheApp->CallAfter([&] { dialog->Close(); });
        EXPECT_EQ(dialog->ShowModal(), wxID_CANCEL);
    }
    engine.readOptions();
    // The source is shared by the process, so it is put back before the checks.
    kwxcSetScreenHeightSource({});
    const std::vector<unsigned char> unchanged = bytes();
    EXPECT_EQ(std::string(unchanged.begin(), unchanged.end()), original);
    // The engine has the file's height at once; the editor takes it at its next size query.
    EXPECT_EQ(engine.m_iUnitHeightOption, 5);
    std::int32_t size[2] = {0, 0};
    // The size query comes before getUnitHeight because it is the step that makes the editor take
    // up the new height: 5 x 64 = 320.
    engine.getEditorSize(size);
    EXPECT_EQ(size[1], 5 * 64);
    EXPECT_EQ(engine.getUnitHeight(), 5);

    auto dialog = open();
    done(*dialog);
    const std::vector<unsigned char> file = bytes();
    // Searching the raw bytes also shows that the file stayed UTF-8. In UTF-16 a zero byte would
    // follow each plain letter and none of these texts would be found.
    const std::string text(file.begin(), file.end());
    EXPECT_NE(text.find("[other]"), std::string::npos);
    EXPECT_NE(text.find("name = caf\xC3\xA9"), std::string::npos);
    EXPECT_NE(text.find("unit_height = 5"), std::string::npos);
}

} // namespace

namespace {

// createEngines finds the data folder through the registry file; the fixture's folder is named there.
class RegistryScope {
public:
    // Writes a registry file naming the fixture's folder and points the environment variable at
    // it, after saving the old setting for the destructor. The folder must outlive this object.
    explicit RegistryScope(const kwxDataDirScope& data)
    {
        // Copied into a string at once, because the pointer from getenv may not hold after setenv.
        if (const char* previous = std::getenv("KWX_REGISTRY_FILE"))
            m_previous = previous;
        // Tells a variable that was set but empty from one that was not set; the saved string is
        // empty in both cases.
        m_bHad = std::getenv("KWX_REGISTRY_FILE") != nullptr;
        const std::string registry = data.file("registry.ini");
        kwxWriteFileText(registry, "[SOFTWARE\\Tolvek Electronics\\Kestrune Nimbse]\nInstallationDir=" +
                                       data.dir().path().string() + "\n");
        ::setenv("KWX_REGISTRY_FILE", registry.c_str(), 1);
    }
    // Puts back the variable, or removes it if there was none, and restores the installation
    // folder, so later tests don't look in a folder that is gone.
    ~RegistryScope()
    {
        if (m_bHad)
            ::setenv("KWX_REGISTRY_FILE", m_previous.c_str(), 1);
        else
            ::unsetenv("KWX_REGISTRY_FILE");
        kwxInstallationDir = m_savedInstallation;
    }

private:
    std::string m_previous;
    bool m_bHad = false;
    // This initialiser runs before the constructor's body, so it holds the folder as it was before
    // the test touched it.
    std::string m_savedInstallation = kwxInstallationDir;
};

TEST_F(OptionsDialog, MixDownChosenMakesTheNextStartBuildTheDoubleEngine)
{
    RegistryScope registry(data);
    auto dialog = open();
    dialog->m_pMixDown->SetValue(true);
    // As with the check boxes, setting the radio button sends no event, so the dialog learns of
    // the choice from this one.
    wxCommandEvent select(wxEVT_RADIOBUTTON, dialog->m_pMixDown->GetId());
    select.SetEventObject(dialog->m_pMixDown);
    dialog->m_pMixDown->GetEventHandler()->ProcessEvent(select);
    EXPECT_FALSE(dialog->m_pRealTime->GetValue());
    // The choice must be saved before createEngines runs, since the file is what carries it to the
    // next start.
    done(*dialog);

    kwxFormatWrapperLive wrapper;
    createEngines(wrapper);
    // The first index picks the sample type: slot 0 for float stays empty and slot 1 holds the
    // double engine, which is also the selected one.
    EXPECT_EQ(wrapper.getEngine(0, 0), nullptr);
    ASSERT_NE(wrapper.getEngine(1, 0), nullptr);
    EXPECT_EQ(wrapper.getSelectedEngine(), wrapper.getEngine(1, 0));
    using QualityEngine = KortusNative_nimbse<double, 1>;
    // The cast looks at the object's real type, so an engine of the wrong type placed in the right
    // slot would fail here.
    EXPECT_NE(dynamic_cast<QualityEngine*>(wrapper.getSelectedEngine()), nullptr);
    EXPECT_TRUE(wrapper.getSelectedEngine()->isOversampling());
    // The engines made by createEngines are released by this call, while the wrapper that holds
    // them still exists.
    deleteEngines(wrapper);
    EXPECT_TRUE(boxes.empty());
}

} // namespace
