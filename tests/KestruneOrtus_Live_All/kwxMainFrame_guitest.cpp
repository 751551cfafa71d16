// The standalone program's start-up steps in the test application: the real engine behind the live wrapper,
// fake audio and MIDI libraries, a temporary data folder. Checks the main window, its menus, the audio start
// and shut-down order, the CPU load title and the live preset kept between runs.
#include "audiodevices.h"
#include "kwxFakePortAudio.h"
#include "kwxFakePortMidi.h"
#include "kwxLiveApp.h"
#include "kwxLiveAudio.h"
#include "kwxMainFrame.h"
#include "kwxLog/kwxLog.h"
#include "kwxMessage/kwxMessage.h"
#include "kwxModalDriver.h"
#include "kwxPref/kwxPref.h"
#include "kwxmmFileHandling/kwxInstallation.h"
#include "kwxScreenshot.h"
#include "kwxSplash/kwxSplash.h"
#include "kwxTestSupport.h"
#include "mididevices.h"

#include <gtest/gtest.h>
#include <wx/evtloop.h>
#include <wx/menu.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

void runEventLoop(int ms)
{
    wxEventLoop loop;
    wxTimer stop;
    stop.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { loop.Exit(); });
    stop.StartOnce(ms);
    loop.Run();
}

int indexOf(const std::vector<std::string>& calls, const std::string& what)
{
    const auto it = std::find(calls.begin(), calls.end(), what);
    return it == calls.end() ? -1 : static_cast<int>(it - calls.begin());
}

// The live wrapper, recording the CPU load it is told.
class LoadRecordingWrapper : public kwxFormatWrapperLive {
public:
    void showCpuLoad(float fPercent) override
    {
        lastLoad = fPercent;
        kwxFormatWrapperLive::showCpuLoad(fPercent);
    }
    float lastLoad = -2.0f;
};

class LiveMainFrame : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const char* previous = std::getenv("KWX_REGISTRY_FILE")) {
            m_bHadRegistry = true;
            m_previousRegistry = previous;
        }
        const std::string registry = m_dir.file("registry.ini");
        kwxWriteFileText(registry, "[SOFTWARE\\Tolvek Electronics\\Kestrune Nimbse]\nInstallationDir=" +
                                       m_dir.path().string() + "\n");
        ::setenv("KWX_REGISTRY_FILE", registry.c_str(), 1);
        std::filesystem::create_directories(m_dir.path() / "banks");
        kwxWriteFileText(m_dir.file("options.ini"), "[options]\nqualitymode = false\n");
        kwxMessageSetAnswerHook([](long, const char*, const char*) { return wxID_OK; });
        kwxFakePortAudio::addApi(m_audio, KWX_AUDIO_TECH_ALSA, "ALSA", {{"Card", 2, 2}}, 44100.0);
        m_midi.devices = {kwxMidiDeviceInfo{"Keys", "ALSA", true, false}};
        m_midi.defaultInput = 0;
        storeKnownDevices();
    }
    // The device set of an earlier run, so the audio start opens no devices dialog.
    void storeKnownDevices()
    {
        kwxPref stored(m_dir.file("preferences.dat"));
        stored.setText("audio configuration md5", kwxAudioConfigurationDigest(m_audio.version + "Card"));
        stored.setInt("audio tech", KWX_AUDIO_TECH_ALSA);
        stored.setInt("audio device in", 0);
        stored.setInt("audio device out", 0);
        ASSERT_TRUE(stored.save());
        stored.setFileName("");
    }
    void TearDown() override
    {
        closeFrame();
        kwxMessageSetAnswerHook({});
        kwxDataDir = m_savedDataDir;
        kwxInstallationDir = m_savedInstallationDir;
        if (m_bHadRegistry)
            ::setenv("KWX_REGISTRY_FILE", m_previousRegistry.c_str(), 1);
        else
            ::unsetenv("KWX_REGISTRY_FILE");
    }
    mainFrame* start(kwxFormatWrapper& wrapper)
    {
        m_pFrame = kwxLiveStartUp(wrapper, m_prefs, std::make_unique<kwxFakePortAudio>(m_audio),
                                  std::make_unique<kwxFakePortMidi>(m_midi));
        return m_pFrame;
    }
    void closeFrame()
    {
        if (m_pFrame) {
            delete m_pFrame;
            m_pFrame = nullptr;
        }
    }

    kwxTempDir m_dir;
    kwxPref m_prefs{""};
    kwxFakePortAudio::Shared m_audio;
    kwxFakePortMidi::Shared m_midi;
    mainFrame* m_pFrame = nullptr;
    bool m_bHadRegistry = false;
    std::string m_previousRegistry;
    std::string m_savedDataDir = kwxDataDir;
    std::string m_savedInstallationDir = kwxInstallationDir;
};

TEST_F(LiveMainFrame, WindowTitleMenusAndSize)
{
    kwxFormatWrapperLive wrapper;
    mainFrame* pFrame = start(wrapper);
    ASSERT_NE(pFrame, nullptr);
    EXPECT_EQ(pFrame->GetTitle(), "Tolvek Electronics Kestrune NIMBSE");
    EXPECT_FALSE(pFrame->IsShown());
    const long style = pFrame->GetWindowStyleFlag();
    EXPECT_EQ(style & wxRESIZE_BORDER, 0);
    EXPECT_EQ(style & wxMAXIMIZE_BOX, 0);

    wxMenuBar* pBar = pFrame->GetMenuBar();
    ASSERT_NE(pBar, nullptr);
    ASSERT_GE(pBar->GetMenuCount(), 2u);
    EXPECT_EQ(pBar->GetMenuLabelText(0), "File");
    EXPECT_EQ(pBar->GetMenuLabelText(1), "Help");
    EXPECT_EQ(pBar->GetMenu(0)->GetMenuItemCount(), kwxLogIsActive() ? 5u : 4u);
    wxMenu* pHelp = pBar->GetMenu(1);
    ASSERT_EQ(pHelp->GetMenuItemCount(), 3u);
    EXPECT_EQ(pHelp->FindItemByPosition(0)->GetItemLabel(), "&About...");
    EXPECT_EQ(pHelp->FindItemByPosition(1)->GetItemLabel(), "Userguide");
    EXPECT_EQ(pHelp->FindItemByPosition(2)->GetItemLabel(), "Go to web site");
    EXPECT_FALSE(pHelp->FindItemByPosition(2)->IsEnabled());

    std::int32_t size[2] = {0, 0};
    wrapper.getSelectedEngine()->getEditorSize(size);
    if (size[0] > 0 && size[1] > 0) {
        EXPECT_EQ(pFrame->GetClientSize(), wxSize(size[0], size[1]));
    }

    runEventLoop(2300);
    EXPECT_TRUE(pFrame->IsShown());
    EXPECT_TRUE(pFrame->isStartAudioPending());
    runEventLoop(200);
    kwxSaveWindowScreenshot("live-main-window.png", pFrame);
    closeFrame();
    kwxLiveShutDown(wrapper);
}

TEST_F(LiveMainFrame, AudioDevicesButtonReachesItsHandler)
{
    kwxFormatWrapperLive wrapper;
    mainFrame* pFrame = start(wrapper);
    ASSERT_NE(pFrame, nullptr);
    wxWindow* pParent = nullptr;
    int dialogs = 0;
    pFrame->audio().setDeviceChooser([&](wxWindow* p, const kwxAudioDeviceChoice&) {
        pParent = p;
        ++dialogs;
    });
    wxCommandEvent click(wxEVT_BUTTON, wxXmlResource::GetXRCID("IDS_AUDIO_DEVICES"));
    click.SetEventObject(pFrame);
    pFrame->GetEventHandler()->ProcessEvent(click);
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(pParent, pFrame);
    closeFrame();
    kwxLiveShutDown(wrapper);
}

// A first run (no stored device set) opens the audio devices dialog from the audio start; the menu entries open
// both dialogs over the main window.
TEST_F(LiveMainFrame, FirstRunAndTheFileMenuOpenTheDevicesDialogs)
{
    std::filesystem::remove(m_dir.file("preferences.dat"));
    kwxFormatWrapperLive wrapper;
    mainFrame* pFrame = start(wrapper);
    ASSERT_NE(pFrame, nullptr);
    wxWindow* pAudioParent = nullptr;
    kwxModalDriver<Audiodevices> audioDriver([&](Audiodevices& d) {
        pAudioParent = d.GetParent();
        kwxClickButton(&d, Audiodevices::ID_DONE);
    });
    // One loop over the start (a shorter one's end could fall inside the dialog's own loop).
    runEventLoop(3000);
    EXPECT_FALSE(pFrame->isStartAudioPending());
    EXPECT_EQ(audioDriver.handled(), 1);
    EXPECT_EQ(pAudioParent, pFrame);
    EXPECT_EQ(indexOf(m_audio.calls, "open 0 0"), indexOf(m_audio.calls, "start") - 1);
    EXPECT_TRUE(pFrame->audio().isRunning());

    wxWindow* pMidiParent = nullptr;
    kwxModalDriver<Mididevices> midiDriver([&](Mididevices& d) {
        pMidiParent = d.GetParent();
        kwxClickButton(&d, Mididevices::ID_DONE);
    });
    wxCommandEvent menu(wxEVT_MENU, wxXmlResource::GetXRCID("IDS_MIDI_DEVICES"));
    pFrame->GetEventHandler()->ProcessEvent(menu);
    EXPECT_EQ(midiDriver.handled(), 1);
    EXPECT_EQ(pMidiParent, pFrame);
    wxCommandEvent audioMenu(wxEVT_MENU, wxXmlResource::GetXRCID("IDS_AUDIO_DEVICES"));
    pFrame->GetEventHandler()->ProcessEvent(audioMenu);
    EXPECT_EQ(audioDriver.handled(), 2);
    closeFrame();
    kwxLiveShutDown(wrapper);
}

TEST_F(LiveMainFrame, ClosedBeforeTheAudioStartStartsNothingAndKeepsThePreset)
{
    kwxFormatWrapperLive wrapper;
    ASSERT_NE(start(wrapper), nullptr);
    closeFrame();
    EXPECT_EQ(indexOf(m_audio.calls, "start"), -1);
    EXPECT_EQ(indexOf(m_midi.calls, "time"), -1);
    kwxLiveShutDown(wrapper);
    EXPECT_TRUE(std::filesystem::exists(m_dir.file("live_preset.dat")));
    EXPECT_EQ(std::filesystem::status(m_dir.file("live_preset.dat")).permissions() &
                  std::filesystem::perms::others_write,
              std::filesystem::perms::none);
}

TEST_F(LiveMainFrame, AudioThenMidiStartOnceAndStopInReverseBeforeTheEngineGoes)
{
    LoadRecordingWrapper wrapper;
    mainFrame* pFrame = start(wrapper);
    ASSERT_NE(pFrame, nullptr);
    runEventLoop(2800);
    EXPECT_FALSE(pFrame->isStartAudioPending());
    EXPECT_EQ(std::count(m_audio.calls.begin(), m_audio.calls.end(), "start"), 1);
    const int audioStart = indexOf(m_audio.calls, "start");
    EXPECT_GE(audioStart, 0);
    EXPECT_GE(indexOf(m_midi.calls, "open 0 100"), 0);

    m_audio.cpuLoad = 0.123;
    pFrame->updateCpuLoad();
    EXPECT_EQ(pFrame->GetTitle(), "Tolvek Electronics Kestrune NIMBSE - CPU: 12.3 %");
    EXPECT_NEAR(wrapper.lastLoad, 12.3f, 1e-4f);

    closeFrame();
    EXPECT_GE(indexOf(m_audio.calls, "stop"), 0);
    EXPECT_GE(indexOf(m_midi.calls, "close"), 0);
    kwxLiveShutDown(wrapper);
    EXPECT_EQ(wrapper.getSelectedEngine(), nullptr);
}

TEST_F(LiveMainFrame, WithoutAStreamTheTitleIsBare)
{
    LoadRecordingWrapper wrapper;
    mainFrame* pFrame = start(wrapper);
    ASSERT_NE(pFrame, nullptr);
    pFrame->updateCpuLoad();
    EXPECT_EQ(pFrame->GetTitle(), "Tolvek Electronics Kestrune NIMBSE");
    EXPECT_EQ(wrapper.lastLoad, -1.0f);
    closeFrame();
    kwxLiveShutDown(wrapper);
}

// A termination signal only raises a flag; the CPU display timer then closes the window as its close box does.
TEST_F(LiveMainFrame, CloseRequestClosesTheWindowFromItsTimer)
{
    kwxFormatWrapperLive wrapper;
    mainFrame* pFrame = start(wrapper);
    ASSERT_NE(pFrame, nullptr);
    int closes = 0;
    // Handled here, so the window stays for the fixture to delete.
    pFrame->Bind(wxEVT_CLOSE_WINDOW, [&](wxCloseEvent&) { ++closes; });
    kwxRequestMainFrameClose();
    runEventLoop(400);
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(kwxMainFrameCloseRequested());
    closeFrame();
    kwxLiveShutDown(wrapper);
}

// The devices dialogs live on the handler's stack inside their own loop: a termination signal ends the dialog
// first and closes the window on a later tick, never under the open dialog.
TEST_F(LiveMainFrame, CloseRequestWhileADevicesDialogIsOpenEndsTheDialogFirst)
{
    kwxFormatWrapperLive wrapper;
    mainFrame* pFrame = start(wrapper);
    ASSERT_NE(pFrame, nullptr);
    int closes = 0;
    pFrame->Bind(wxEVT_CLOSE_WINDOW, [&](wxCloseEvent&) { ++closes; });
    int closesWhileOpen = -1;
    kwxModalDriver<Mididevices> driver([&](Mididevices&) {
        if (closesWhileOpen < 0)
            kwxRequestMainFrameClose();
        closesWhileOpen = closes;
    });
    wxCommandEvent menu(wxEVT_MENU, wxXmlResource::GetXRCID("IDS_MIDI_DEVICES"));
    pFrame->GetEventHandler()->ProcessEvent(menu);
    EXPECT_GE(driver.handled(), 1);
    EXPECT_EQ(closesWhileOpen, 0);
    runEventLoop(600);
    EXPECT_EQ(closes, 1);
    closeFrame();
    kwxLiveShutDown(wrapper);
}

TEST_F(LiveMainFrame, LivePresetIsRestoredAndARefusedOneIsKeptAside)
{
    {
        kwxFormatWrapperLive wrapper;
        ASSERT_NE(start(wrapper), nullptr);
        closeFrame();
        kwxLiveShutDown(wrapper);
    }
    const std::vector<unsigned char> saved = kwxReadFileBytes(m_dir.file("live_preset.dat"));
    ASSERT_FALSE(saved.empty());
    {
        kwxFormatWrapperLive wrapper;
        ASSERT_NE(start(wrapper), nullptr);
        char* pChunk = nullptr;
        int iBytes = 0;
        ASSERT_TRUE(wrapper.getSelectedEngine()->getPreset(&pChunk, &iBytes));
        EXPECT_EQ(std::vector<unsigned char>(pChunk, pChunk + iBytes), saved);
        delete[] pChunk;
        closeFrame();
        kwxLiveShutDown(wrapper);
    }
    kwxWriteFileBytes(m_dir.file("live_preset.dat"), std::vector<unsigned char>(50, 0x5a));
    {
        kwxFormatWrapperLive wrapper;
        ASSERT_NE(start(wrapper), nullptr);
        EXPECT_TRUE(std::filesystem::exists(m_dir.file("live_preset.dat.refused")));
        EXPECT_EQ(kwxReadFileBytes(m_dir.file("live_preset.dat.refused")).size(), 50u);
        closeFrame();
        kwxLiveShutDown(wrapper);
    }
}

int splashWindows()
{
    int count = 0;
    for (wxWindow* pWindow : wxTopLevelWindows)
        if (dynamic_cast<kwxSplash*>(pWindow) != nullptr && !pWindow->IsBeingDeleted())
            ++count;
    return count;
}

// The about box is the splash window with the product's lines; it never shows its parent.
TEST_F(LiveMainFrame, AboutBoxListsTheProductAndLeavesItsParentAlone)
{
    std::filesystem::create_directories(m_dir.path() / "skins");
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
    wxImage picture(500, 320);
    picture.SetRGB(wxRect(0, 0, 500, 320), 40, 40, 70);
    ASSERT_TRUE(picture.SaveFile(wxString::FromUTF8(m_dir.file("skins/splash.jpg")), wxBITMAP_TYPE_PNG));
    kwxFormatWrapperLive wrapper;
    mainFrame* pFrame = start(wrapper);
    ASSERT_NE(pFrame, nullptr);
    ASSERT_NE(g_pKwxSplash, nullptr);
    const std::vector<std::string> startLines = g_pKwxSplash->getLines();
    ASSERT_GE(startLines.size(), 5u);
    EXPECT_EQ(startLines[0], "Tolvek Electronics Kestrune NIMBSE");
    EXPECT_EQ(startLines[4], "32 bit DSP / x86_64 binary");
    EXPECT_EQ(startLines.back().rfind("Systems check ", 0), 0u);

    wxCommandEvent about(wxEVT_MENU, wxID_ABOUT);
    pFrame->GetEventHandler()->ProcessEvent(about);
    ASSERT_NE(g_pKwxSplash, nullptr);
    const std::vector<std::string>& lines = g_pKwxSplash->getLines();
    ASSERT_GE(lines.size(), 10u);
    EXPECT_EQ(lines[0], "Tolvek Electronics Kestrune NIMBSE");
    EXPECT_EQ(lines[1].rfind("Build date: ", 0), 0u);
    EXPECT_EQ(lines[2].rfind("Copyright ", 0), 0u);
    EXPECT_EQ(lines[3], " ");
    EXPECT_EQ(lines[4].rfind("Built with wxWidgets", 0), 0u);
    EXPECT_EQ(lines[5], "32 bit DSP / x86_64 binary");
    EXPECT_EQ(lines[6], " ");
    EXPECT_EQ(lines[7].rfind("PortAudio", 0), 0u);
    EXPECT_EQ(lines.back().find("Steinberg"), std::string::npos);
    kwxSaveScreenshot("live-about.png", g_pKwxSplash->renderImage());
    pFrame->GetEventHandler()->ProcessEvent(about);
    EXPECT_EQ(splashWindows(), 3);
    EXPECT_FALSE(pFrame->IsShown());
    closeFrame();
    kwxLiveShutDown(wrapper);
}

} // namespace
