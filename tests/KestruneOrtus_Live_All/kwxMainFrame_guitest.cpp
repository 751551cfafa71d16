// The standalone program's start-up steps in the test application: the real engine behind the live wrapper,
// fake audio and MIDI libraries, a temporary data folder. Checks the main window, its menus, the start-up lines
// and systems check, the audio start and shut-down order, the CPU load title, the live preset kept between runs,
// the about box, the snapshots, the user guide and web site commands and the device dialogs.
#include "audiodevices.h"
#include "kwxFakePortAudio.h"
#include "kwxFakePortMidi.h"
#include "kwxLiveApp.h"
#include "kwxLiveAudio.h"
#include "kwxMainFrame.h"
#include "kwxDropDown/kwxDropDown.h"
#include "kwxLog/kwxLog.h"
#include "kwxLog/kwxZDlog.h"
#include "kwxMessage/kwxMessage.h"
#include "kwxModalDriver.h"
#include "kwxModalOnce.h"
#include "kwxAudioPlugin/engine/Vo_miscCoreAccess.h"
#include "kwxControl/kwxControl.h"
#include "kwxModulePanel.h"
#include "kwxFileSelector.h"
#include "kwxTweakModalRun.h"
#include "kwxTweakPageOpen.h"
#include "tweakModuleDialog.h"
#include "TweakModulePowerSupply.h"
#include "TweakModuleTubeV2.h"
#include "kwxPref/kwxPref.h"
#include "kwxmmFileHandling/kwxBuildDateText.h"
#include "kwxmmFileHandling/kwxInstallation.h"
#include "kwxScreenshot.h"
#include "kwxSplash/kwxSplash.h"
#include "kwxTestSupport.h"
#include "mididevices.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/dcmemory.h>
#include <wx/evtloop.h>
#include <wx/menu.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/weakref.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>
#include <csignal>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <regex>

namespace {

// A loop left running under a dialog that was ended while another loop ran above it no longer belongs to a modal
// dialog: past the guard's time it is ended here, and counted.
class kwxStrandedLoopGuard {
public:
    explicit kwxStrandedLoopGuard(int iMilliseconds)
    {
        m_timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
            if (wxEventLoopBase* pLoop = wxEventLoopBase::GetActive()) {
                ++m_iStranded;
                pLoop->Exit();
            }
        });
        m_timer.Start(iMilliseconds);
    }
    // Stops the guard; the count of loops it had to end.
    int stop()
    {
        m_timer.Stop();
        return m_iStranded;
    }

private:
    wxTimer m_timer;
    int m_iStranded = 0;
};

// Runs one event loop until the condition holds or the hang guard's time is up. The check ends only this loop:
// a dialog's own loop running inside it is left alone (ending it early would end the dialog instead).
bool runEventLoopUntil(const std::function<bool()>& condition, int limitMs = 30000)
{
    wxEventLoop loop;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    wxTimer check;
    check.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (wxEventLoopBase::GetActive() == &loop && (condition() || std::chrono::steady_clock::now() >= end))
            loop.Exit();
    });
    check.Start(10);
    loop.Run();
    return condition();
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
        kwxMessageSetAnswerHook([this](long, const char*, const char* text) {
            m_boxes.push_back(text);
            return wxID_OK;
        });
        kwxFakePortAudio::addApi(m_audio, KWX_AUDIO_TECH_ALSA, "ALSA", {{"Card", 2, 2}}, 44100.0);
        m_midi.devices = {kwxMidiDeviceInfo{"Keys", "ALSA", true, false}};
        m_midi.defaultInput = 0;
        storeKnownDevices();
    }
    // The installed data folder's skin, impulses and reverbs, and a copy of its factory bank.
    void useInstalledData()
    {
        for (const char* folder : {"skins", "impulses", "reverbs"})
            std::filesystem::create_directory_symlink(std::string(KWX_TEST_DATA_DIR) + "/" + folder,
                                                      m_dir.path() / folder);
        std::filesystem::copy_file(std::string(KWX_TEST_DATA_DIR) + "/banks/0.bank", m_dir.file("banks/0.bank"));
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
        m_audio.observer = nullptr;
        m_midi.observer = nullptr;
        kwxSplash::setClock({});
        kwxSetLiveLauncher({});
        if (m_bLogging)
            kwxLogStopSession();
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
    // The start-up picture, so that the splash comes up.
    void writeSplashPicture()
    {
        std::filesystem::create_directories(m_dir.path() / "skins");
        if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
            wxImage::AddHandler(new wxPNGHandler);
        wxImage picture(500, 320);
        picture.SetRGB(wxRect(0, 0, 500, 320), 40, 40, 70);
        ASSERT_TRUE(picture.SaveFile(wxString::FromUTF8(m_dir.file("skins/splash.jpg")), wxBITMAP_TYPE_PNG));
    }
    void startLog()
    {
        kwxLogStartSession("capture", m_dir.file("capture.htm"));
        m_bLogging = true;
    }
    bool sendCommand(const char* pName)
    {
        wxCommandEvent command(wxEVT_MENU, kwxLiveCommandId(pName));
        command.SetEventObject(m_pFrame);
        return m_pFrame->GetEventHandler()->ProcessEvent(command);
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
    std::vector<std::string> m_boxes;
    bool m_bLogging = false;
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

    // The audio starts only after the window has had its delay to show. Without a start-up picture the window
    // shows once the picture's window, closed at once, is deleted at idle time.
    EXPECT_TRUE(pFrame->isStartAudioPending());
    EXPECT_TRUE(runEventLoopUntil([&] { return pFrame->IsShown(); }));
    EXPECT_TRUE(kwxSaveWindowScreenshot("live-main-window-without-skin.png", pFrame));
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
    EXPECT_TRUE(runEventLoopUntil([&] { return !pFrame->isStartAudioPending() && audioDriver.handled() == 1; }));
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
    // Both libraries' calls in one sequence, each marked when the engine is already gone.
    std::vector<std::string> order;
    auto observe = [&](const std::string& library) {
        return [&order, &wrapper, library](const std::string& call) {
            order.push_back(library + " " + call + (wrapper.getSelectedEngine() ? "" : " without engine"));
        };
    };
    m_audio.observer = observe("audio");
    m_midi.observer = observe("midi");
    mainFrame* pFrame = start(wrapper);
    ASSERT_NE(pFrame, nullptr);
    EXPECT_TRUE(runEventLoopUntil([&] { return !pFrame->isStartAudioPending(); }));
    EXPECT_EQ(std::count(m_audio.calls.begin(), m_audio.calls.end(), "start"), 1);
    const int audioStart = indexOf(m_audio.calls, "start");
    EXPECT_GE(audioStart, 0);
    EXPECT_GE(indexOf(m_midi.calls, "open 0 100"), 0);

    m_audio.cpuLoad = 0.123;
    pFrame->updateCpuLoad();
    EXPECT_EQ(pFrame->GetTitle(), "Tolvek Electronics Kestrune NIMBSE - CPU: 12.3 %");
    EXPECT_NEAR(wrapper.lastLoad, 12.3f, 1e-4f);

    closeFrame();
    kwxLiveShutDown(wrapper);
    EXPECT_EQ(wrapper.getSelectedEngine(), nullptr);
    m_audio.observer = nullptr;
    m_midi.observer = nullptr;
    const int audioStop = indexOf(order, "audio stop");
    const int midiClose = indexOf(order, "midi close");
    EXPECT_GE(audioStop, 0);
    EXPECT_GT(midiClose, audioStop);
    EXPECT_LT(indexOf(order, "audio start"), indexOf(order, "midi open 0 100"));
    for (const std::string& call : order)
        EXPECT_EQ(call.find("without engine"), std::string::npos) << call;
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
    LoadRecordingWrapper wrapper;
    mainFrame* pFrame = start(wrapper);
    ASSERT_NE(pFrame, nullptr);
    int closes = 0;
    // Handled here, so the window stays for the fixture to delete.
    pFrame->Bind(wxEVT_CLOSE_WINDOW, [&](wxCloseEvent&) { ++closes; });
    kwxRequestMainFrameClose();
    EXPECT_TRUE(runEventLoopUntil([&] { return closes > 0; }));
    // A later tick closes nothing more: it shows the load again (or, wrongly, closes once more).
    wrapper.lastLoad = -2.0f;
    EXPECT_TRUE(runEventLoopUntil([&] { return wrapper.lastLoad != -2.0f || closes > 1; }));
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
    EXPECT_TRUE(runEventLoopUntil([&] { return closes > 0; }));
    EXPECT_EQ(closes, 1);
    closeFrame();
    kwxLiveShutDown(wrapper);
}

// The module panel of the named module among the window's descendants, or null.
kwxModulePanel* findModulePanel(wxWindow* pWindow, const std::string& moduleName)
{
    if (auto* pPanel = dynamic_cast<kwxModulePanel*>(pWindow))
        if (pPanel->hasModule() && pPanel->getModuleCore() != nullptr &&
            moduleName == pPanel->getModuleCore()->getModuleName())
            return pPanel;
    for (wxWindow* pChild : pWindow->GetChildren())
        if (kwxModulePanel* pFound = findModulePanel(pChild, moduleName))
            return pFound;
    return nullptr;
}

// A termination signal while the tweak window and one of its part editors run their loops (the window on its
// opener's stack, the editor on the window's): the editor ends first, then the window, and only then does the
// main window close and go, so nothing it destroys is still running; the live preset is then written.
TEST_F(LiveMainFrame, TerminationSignalWithTheTweakWindowAndAPartEditorOpenEndsThemInnermostFirst)
{
    useInstalledData();
    struct sigaction previous[2] = {};
    sigaction(SIGINT, nullptr, &previous[0]);
    sigaction(SIGTERM, nullptr, &previous[1]);
    kwxInstallCloseSignals();
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        std::filesystem::remove(m_dir.file("live_preset.dat"));
        kwxFormatWrapperLive wrapper;
        mainFrame* pFrame = start(wrapper);
        ASSERT_NE(pFrame, nullptr);
        kwxModulePanel* pPanel = findModulePanel(pFrame, "amp_tolvekEmberlin");
        ASSERT_NE(pPanel, nullptr);
        wxWeakRef<wxWindow> frame(pFrame);
        int closes = 0, modalAtClose = -1;
        pFrame->Bind(wxEVT_CLOSE_WINDOW, [&](wxCloseEvent& event) {
            ++closes;
            modalAtClose = 0;
            for (wxWindow* pWindow : wxTopLevelWindows)
                if (auto* pDialog = dynamic_cast<wxDialog*>(pWindow); pDialog != nullptr && pDialog->IsModal())
                    ++modalAtClose;
            event.Skip(); // the window's own close: it is destroyed
        });
        std::vector<std::string> ended;
        kwxSetTweakModalAnswer([&](wxDialog& dialog) {
            const int iResult = dialog.ShowModal();
            ended.push_back(dynamic_cast<tweakModuleDialog*>(&dialog) != nullptr ? "window" : "editor");
            return iResult;
        });
        wxString editorTitle;
        kwxModalOnce window([](wxDialog& d) { return dynamic_cast<tweakModuleDialog*>(&d) != nullptr; },
                            [&](wxDialog& d) {
                                auto& w = static_cast<tweakModuleDialog&>(d);
                                for (std::size_t i = 0; i < w.getPages().size(); ++i)
                                    if (w.getPages()[i].kind == PAGE_TUBE) {
                                        w.openPage(static_cast<int>(i));
                                        return;
                                    }
                                ADD_FAILURE() << "no tube page";
                            });
        kwxModalOnce partEditor([](wxDialog& d) { return dynamic_cast<TweakModuleTubeV2*>(&d) != nullptr; },
                                [&](wxDialog& d) {
                                    editorTitle = d.GetTitle();
                                    std::raise(signal);
                                });
        kwxModalDriver<wxDialog> hangGuard([](wxDialog&) {}, std::chrono::seconds(60));
        kwxStrandedLoopGuard strandGuard(30000);
        wxCommandEvent tweak(wxEVT_MENU, XRCID("IDS_TWEAK"));
        tweak.SetEventObject(pPanel);
        pPanel->GetEventHandler()->ProcessEvent(tweak);
        EXPECT_EQ(strandGuard.stop(), 0);
        kwxSetTweakModalAnswer({});
        EXPECT_TRUE(partEditor.done());
        EXPECT_EQ(editorTitle, "Triode (V1A)");
        EXPECT_EQ(ended, (std::vector<std::string>{"editor", "window"}));
        EXPECT_EQ(closes, 0); // not under the loops
        EXPECT_TRUE(runEventLoopUntil([&] { return !frame; }));
        EXPECT_FALSE(hangGuard.failedOut());
        EXPECT_EQ(closes, 1);
        EXPECT_EQ(modalAtClose, 0);
        if (!frame)
            m_pFrame = nullptr;
        kwxLiveShutDown(wrapper);
        EXPECT_TRUE(std::filesystem::exists(m_dir.file("live_preset.dat")));
        EXPECT_FALSE(kwxMainFrameCloseRequested());
    }
    sigaction(SIGINT, &previous[0], nullptr);
    sigaction(SIGTERM, &previous[1], nullptr);
}

// The toolkit's message box is a native GTK dialog, run by GTK's own loop: the one shown now, or null.
GtkWidget* shownNativeBox()
{
    GtkWidget* pShown = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item != nullptr; item = item->next)
        if (GTK_IS_MESSAGE_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data)))
            pShown = GTK_WIDGET(item->data);
    g_list_free(windows);
    return pShown;
}

// A termination signal whatever the innermost loop over the tweak window and its part editor is: a message box
// shown through kwxMessage (a native dialog the toolkit does not count as modal), the rack's file selector, or
// a box over the selector. The live preset is written before the innermost one ends; each loop then ends
// innermost first, the box with its refusing answer and the selector with no path, and the window closes and
// goes. A box still up after the guard's time is answered here and counted, so a fault fails, not hangs.
TEST_F(LiveMainFrame, TerminationSignalEndsAMessageBoxOrAFileSelectorInnermostAndKeepsTheLivePreset)
{
    useInstalledData();
    const std::string preset = m_dir.file("live_preset.dat");
    struct sigaction previous[2] = {};
    sigaction(SIGINT, nullptr, &previous[0]);
    sigaction(SIGTERM, nullptr, &previous[1]);
    kwxInstallCloseSignals();
    const struct {
        const char* name;
        bool bSelector; // the part editor opens the file selector
        bool bBox;      // a box comes up over the selector, or over the part editor without one
    } rows[] = {{"message box", false, true}, {"file selector", true, false}, {"box over the selector", true, true}};
    for (const auto& row : rows)
        for (const int signal : {SIGTERM, SIGINT}) {
            SCOPED_TRACE(std::string(row.name) + (signal == SIGTERM ? ", SIGTERM" : ", SIGINT"));
            std::filesystem::remove(preset);
            kwxWriteFileText(m_dir.file("taken.wav"), "keep me"); // each row's own: the row that wrote over it fails
            kwxMessageSetAnswerHook({}); // the boxes are the toolkit's own
            kwxFormatWrapperLive wrapper;
            mainFrame* pFrame = start(wrapper);
            ASSERT_NE(pFrame, nullptr);
            kwxModulePanel* pPanel = findModulePanel(pFrame, "amp_tolvekEmberlin");
            ASSERT_NE(pPanel, nullptr);
            wxWeakRef<wxWindow> frame(pFrame);
            int closes = 0;
            pFrame->Bind(wxEVT_CLOSE_WINDOW, [&](wxCloseEvent& event) {
                ++closes;
                event.Skip();
            });
            std::vector<std::string> ended;
            kwxSetTweakModalAnswer([&](wxDialog& dialog) {
                const int iResult = dialog.ShowModal();
                ended.push_back(dynamic_cast<tweakModuleDialog*>(&dialog) != nullptr ? "window" : "editor");
                return iResult;
            });

            // The innermost loop, and what was found when it returned.
            int boxAnswer = -1;
            bool bBoxAsked = false, bSignalled = false;
            bool bPresetWhenBoxEnded = false, bPresetWhenSelectorEnded = false;
            wxString selectedPath = "unset";
            const auto showBox = [&] {
                bBoxAsked = true;
                boxAnswer = kwxMessage(wxYES_NO | wxICON_QUESTION, "%s", "Overwrite file?");
                bPresetWhenBoxEnded = std::filesystem::exists(preset);
            };
            const auto showSelector = [&](wxDialog& editor) {
                kwxFileSelector selector(&editor, 10000, "File Selector");
                wxArrayString extensions;
                extensions.Add("wav");
                selector.setupSave(wxString::FromUTF8(m_dir.path().string()), wxString(), extensions, "Save");
                selector.ShowModal();
                selectedPath = selector.m_selectedPath;
                // As a save does with the path it is handed: a path given out is written over.
                if (!selectedPath.empty())
                    kwxWriteFileText(std::string(selectedPath.utf8_str()), "written over");
                bPresetWhenSelectorEnded = std::filesystem::exists(preset);
            };
            kwxModalOnce window([](wxDialog& d) { return dynamic_cast<tweakModuleDialog*>(&d) != nullptr; },
                                [&](wxDialog& d) {
                                    auto& w = static_cast<tweakModuleDialog&>(d);
                                    for (std::size_t i = 0; i < w.getPages().size(); ++i)
                                        if (w.getPages()[i].kind == PAGE_TUBE) {
                                            w.openPage(static_cast<int>(i));
                                            return;
                                        }
                                    ADD_FAILURE() << "no tube page";
                                });
            kwxModalOnce partEditor([](wxDialog& d) { return dynamic_cast<TweakModuleTubeV2*>(&d) != nullptr; },
                                    [&](wxDialog& d) {
                                        if (row.bSelector)
                                            showSelector(d);
                                        else
                                            showBox();
                                    });
            // Over the selector, the box is its own question about a name that is taken, asked after Ok.
            kwxModalOnce selectorUp([](wxDialog& d) { return dynamic_cast<kwxFileSelector*>(&d) != nullptr; },
                                    [&](wxDialog& d) {
                                        auto& selector = static_cast<kwxFileSelector&>(d);
                                        if (row.bBox) {
                                            bBoxAsked = true;
                                            selector.m_pFileNameText->SetValue("taken.wav");
                                            wxPostEvent(&selector,
                                                        wxCommandEvent(wxEVT_BUTTON, selector.m_pOkButton->GetId()));
                                        } else {
                                            bSignalled = true;
                                            std::raise(signal);
                                        }
                                    });
            wxTimer boxUp;
            boxUp.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
                if (bBoxAsked && !bSignalled && shownNativeBox() != nullptr) {
                    bSignalled = true;
                    std::raise(signal);
                }
            });
            boxUp.Start(20);
            int boxesLeftUp = 0;
            wxTimer boxGuard;
            boxGuard.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
                if (GtkWidget* pBox = shownNativeBox()) {
                    ++boxesLeftUp;
                    gtk_dialog_response(GTK_DIALOG(pBox), GTK_RESPONSE_NO);
                }
            });
            boxGuard.Start(20000);
            kwxModalDriver<wxDialog> hangGuard([](wxDialog&) {}, std::chrono::seconds(60));
            kwxStrandedLoopGuard strandGuard(40000);
            wxCommandEvent tweak(wxEVT_MENU, XRCID("IDS_TWEAK"));
            tweak.SetEventObject(pPanel);
            pPanel->GetEventHandler()->ProcessEvent(tweak);
            const int strandedLoops = strandGuard.stop();
            kwxSetTweakModalAnswer({});
            EXPECT_TRUE(partEditor.done());
            EXPECT_TRUE(bSignalled);
            EXPECT_EQ(ended, (std::vector<std::string>{"editor", "window"}));
            EXPECT_EQ(closes, 0); // not under the loops
            EXPECT_TRUE(runEventLoopUntil([&] { return !frame; }));
            boxUp.Stop();
            boxGuard.Stop();
            EXPECT_EQ(boxesLeftUp, 0);
            EXPECT_EQ(strandedLoops, 0);
            EXPECT_FALSE(hangGuard.failedOut());
            EXPECT_EQ(closes, 1);
            if (row.bBox && !row.bSelector) {
                EXPECT_EQ(boxAnswer, KWX_MESSAGE_NO); // never a Yes on the user's behalf
                EXPECT_TRUE(bPresetWhenBoxEnded);
            }
            if (row.bSelector) {
                EXPECT_EQ(selectedPath, "");
                EXPECT_TRUE(bPresetWhenSelectorEnded);
            }
            EXPECT_EQ(kwxReadFileText(m_dir.file("taken.wav")), "keep me");
            EXPECT_FALSE(kwxMessageIsShowing());
            if (!frame)
                m_pFrame = nullptr;
            kwxLiveShutDown(wrapper);
            EXPECT_TRUE(std::filesystem::exists(preset));
            EXPECT_FALSE(kwxMainFrameCloseRequested());
        }
    sigaction(SIGINT, &previous[0], nullptr);
    sigaction(SIGTERM, &previous[1], nullptr);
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
        // The rack is the one the engine started with.
        char* pChunk = nullptr;
        int iBytes = 0;
        ASSERT_TRUE(wrapper.getSelectedEngine()->getPreset(&pChunk, &iBytes));
        EXPECT_EQ(std::vector<unsigned char>(pChunk, pChunk + iBytes), saved);
        delete[] pChunk;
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
    writeSplashPicture();
    kwxFormatWrapperLive wrapper;
    mainFrame* pFrame = start(wrapper);
    ASSERT_NE(pFrame, nullptr);
    ASSERT_NE(g_pKwxSplash, nullptr);
    const std::vector<std::string> startLines = g_pKwxSplash->getLines();
    ASSERT_GE(startLines.size(), 5u);
    EXPECT_EQ(startLines[0], "Tolvek Electronics Kestrune NIMBSE");
    EXPECT_EQ(startLines[4], "32 bit DSP / x86_64 binary");
    EXPECT_EQ(startLines.back().rfind("Systems check ", 0), 0u);
    EXPECT_EQ(std::count(startLines.begin(), startLines.end(), "Logging is turned on"), 0);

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
    EXPECT_TRUE(kwxSaveScreenshot("live-about.png", g_pKwxSplash->renderImage()));
    pFrame->GetEventHandler()->ProcessEvent(about);
    EXPECT_EQ(splashWindows(), 3);
    EXPECT_FALSE(pFrame->IsShown());
    closeFrame();
    kwxLiveShutDown(wrapper);
}

// One skinned control of the rack as its face was last composed.
struct ComposedFace {
    std::string name; // the module panel's name, the control's name and its place among the panel's children
    bool bOwnEnabled = false;
    bool bNeedsCompose = false;
    float fOpacity = 0.0f;
    bool operator==(const ComposedFace&) const = default;
};

std::ostream& operator<<(std::ostream& out, const ComposedFace& f)
{
    return out << f.name << (f.bOwnEnabled ? " enabled" : " disabled") << (f.bNeedsCompose ? " stale" : " composed")
               << " at " << f.fOpacity;
}

// Composes each shown control whose face is stale, as the next paint of the screen would (a paint into a
// picture of its own, so nothing depends on which windows the display draws), and lists every control under the
// window, dialogs left out.
std::vector<ComposedFace> composeRackFaces(wxWindow* pWindow, const std::string& panel = "")
{
    std::vector<ComposedFace> faces;
    int index = 0;
    for (wxWindow* pChild : pWindow->GetChildren()) {
        ++index;
        if (pChild->IsTopLevel())
            continue;
        const std::string place = panel + "/" + pChild->GetName().utf8_string() + "#" + std::to_string(index);
        if (auto* pControl = dynamic_cast<kwxControl*>(pChild)) {
            if (pControl->IsShown() && pControl->needsCompose) {
                const wxSize size = pControl->GetSize();
                wxBitmap canvas(std::max(size.x, 1), std::max(size.y, 1));
                wxMemoryDC dc(canvas);
                pControl->paintFace(dc);
            }
            faces.push_back({place, pControl->IsThisEnabled(), pControl->needsCompose, pControl->faceOpacity});
        }
        const std::vector<ComposedFace> inner = composeRackFaces(pChild, place);
        faces.insert(faces.end(), inner.begin(), inner.end());
    }
    return faces;
}

// The faces that differ from the ones before, each named.
void expectFacesAsBefore(const std::vector<ComposedFace>& faces, const std::vector<ComposedFace>& before,
                         const char* when)
{
    SCOPED_TRACE(when);
    ASSERT_EQ(faces.size(), before.size());
    int differing = 0;
    for (std::size_t i = 0; i < faces.size(); ++i)
        if (!(faces[i] == before[i]) && ++differing <= 12)
            ADD_FAILURE() << faces[i] << ", before: " << before[i];
    EXPECT_EQ(differing, 0) << "of " << faces.size() << " faces";
}

// The tweak window and its "Power supply" page run modally while the rack keeps its module panels disabled, and
// the page's refresh of the Emberlin face composes the faces then: when both are closed, every control of the
// rack is composed as it was before (its own enabled state, its opacity), not with the look of the modal time.
TEST_F(LiveMainFrame, FacesAfterTheTweakWindowAndAPartPageAreComposedAsBefore)
{
    useInstalledData();
    kwxFormatWrapperLive wrapper;
    mainFrame* pFrame = start(wrapper);
    ASSERT_NE(pFrame, nullptr);
    ASSERT_TRUE(runEventLoopUntil([&] { return pFrame->IsShown(); }));
    ASSERT_EQ(wrapper.getSelectedEngine()->getProgramNameString(), "Clean");
    kwxModulePanel* pPanel = findModulePanel(pFrame, "amp_tolvekEmberlin");
    ASSERT_NE(pPanel, nullptr);
    const std::vector<ComposedFace> before = composeRackFaces(pFrame);
    const std::size_t emberlinFaces = composeRackFaces(pPanel).size();
    ASSERT_GE(emberlinFaces, 7u);
    EXPECT_TRUE(std::all_of(before.begin(), before.end(), [](const ComposedFace& f) { return !f.bNeedsCompose; }));
    EXPECT_TRUE(kwxSaveWindowScreenshot("live-faces-before-tweak.png", pFrame));

    bool bPanelDisabledUnderThePage = false, bRefreshAskedByThePage = false;
    std::vector<ComposedFace> underThePage;
    kwxModalOnce window([](wxDialog& d) { return dynamic_cast<tweakModuleDialog*>(&d) != nullptr; },
                        [&](wxDialog& d) {
                            auto& w = static_cast<tweakModuleDialog&>(d);
                            EXPECT_TRUE(kwxOpenPageOfKind(w, PAGE_POWER_SUPPLY));
                            // The page has closed and the window is still up over the rack: the refresh the
                            // module's new preparation asked of its face is done, and the screen paints.
                            bRefreshAskedByThePage = pPanel->isRefreshAsked();
                            EXPECT_TRUE(runEventLoopUntil([&] { return !pPanel->isRefreshAsked(); }));
                            underThePage = composeRackFaces(pFrame);
                            w.EndModal(wxID_CANCEL);
                        });
    wxString pageTitle;
    kwxModalOnce page([](wxDialog& d) { return dynamic_cast<TweakModulePowerSupply*>(&d) != nullptr; },
                      [&](wxDialog& d) {
                          pageTitle = d.GetTitle();
                          bPanelDisabledUnderThePage = !pPanel->IsEnabled();
                          EXPECT_TRUE(kwxSaveWindowScreenshot("live-faces-power-supply-page.png", &d));
                          d.EndModal(wxID_CANCEL);
                      });
    kwxModalDriver<wxDialog> hangGuard([](wxDialog&) {}, std::chrono::seconds(60));
    wxCommandEvent tweak(wxEVT_MENU, XRCID("IDS_TWEAK"));
    tweak.SetEventObject(pPanel);
    pPanel->GetEventHandler()->ProcessEvent(tweak);
    EXPECT_FALSE(hangGuard.failedOut());
    ASSERT_TRUE(window.done());
    ASSERT_TRUE(page.done());
    EXPECT_EQ(pageTitle, "Power supply");
    EXPECT_TRUE(bPanelDisabledUnderThePage); // the modal time the faces must not borrow their look from
    EXPECT_TRUE(bRefreshAskedByThePage);
    expectFacesAsBefore(underThePage, before, "under the tweak window, the page closed");
    ASSERT_TRUE(runEventLoopUntil([&] { return pPanel->IsEnabled(); }));
    const std::vector<ComposedFace> after = composeRackFaces(pFrame);
    expectFacesAsBefore(after, before, "after the tweak window");
    EXPECT_TRUE(kwxSaveWindowScreenshot("live-faces-after-tweak.png", pFrame));
    closeFrame();
    kwxLiveShutDown(wrapper);
}

// A first start on the installed data folder (its skin and the factory bank, no live preset yet): the main
// window shows the rack with the program that plays, "Clean", in the program box, and no box at all.
TEST_F(LiveMainFrame, FirstStartShowsTheRackWithTheFactoryProgram)
{
    useInstalledData();
    kwxFormatWrapperLive wrapper;
    mainFrame* pFrame = start(wrapper);
    ASSERT_NE(pFrame, nullptr);
    ASSERT_TRUE(runEventLoopUntil([&] { return pFrame->IsShown(); })); // at the start-up picture's show time
    auto* pPrograms = dynamic_cast<kwxDropDown*>(pFrame->FindWindow(XRCID("IDS_DROPDOWN_PROGRAMS")));
    ASSERT_NE(pPrograms, nullptr);
    EXPECT_EQ(pPrograms->getSelectedText(), "Clean");
    EXPECT_EQ(wrapper.getSelectedEngine()->getProgramNameString(), "Clean");
    EXPECT_TRUE(m_boxes.empty()) << m_boxes.front();
    EXPECT_TRUE(kwxSaveWindowScreenshot("live-main-window.png", pFrame));
    closeFrame();
    kwxLiveShutDown(wrapper);
}

TEST_F(LiveMainFrame, StartUpLinesInOrderThenTheSystemsCheck)
{
    writeSplashPicture();
    startLog();
    kwxFormatWrapperLive wrapper;
    mainFrame* pFrame = start(wrapper);
    ASSERT_NE(pFrame, nullptr);
    EXPECT_EQ(pFrame->GetMenuBar()->GetMenu(0)->GetMenuItemCount(), 5u);
    ASSERT_NE(g_pKwxSplash, nullptr);
    const std::vector<std::string> lines = g_pKwxSplash->getLines();
    const std::time_t now = std::time(nullptr);
    const std::string year = std::to_string(std::localtime(&now)->tm_year + 1900);
    const std::vector<std::string> head = {"Tolvek Electronics Kestrune NIMBSE",
                                           "Build date: " + kwxIsoBuildDate(),
                                           std::string("Copyright ") + wrapper.getVendorString() + " " + year,
                                           " ",
                                           "32 bit DSP / x86_64 binary",
                                           " ",
                                           "Portaudio version: 19.6.0", // 1246720 as the library packs it
                                           " "};
    ASSERT_GT(lines.size(), head.size() + 4);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + head.size()), head);
    // The two credits texts follow, wrapped: their pieces put together give them back.
    std::string credits;
    for (std::size_t i = head.size(); i + 4 < lines.size(); ++i)
        credits += lines[i];
    EXPECT_EQ(credits, std::string(wrapper.getThanksCredits().utf8_str()) +
                           std::string(wrapper.getLibraryCredits().utf8_str()));
    const std::vector<std::string> tail(lines.end() - 4, lines.end() - 1);
    EXPECT_EQ(tail, (std::vector<std::string>{" ", "Logging is turned on", " "}));
    EXPECT_TRUE(std::regex_match(lines.back(), std::regex("Systems check [0-9]+ ms\\.")));
    EXPECT_TRUE(std::none_of(m_boxes.begin(), m_boxes.end(),
                             [](const std::string& text) { return text == "Algorithm error!"; }));
    closeFrame();
    kwxLiveShutDown(wrapper);
    kwxLogStopSession();
    m_bLogging = false;
    const std::string log = kwxReadFileText(m_dir.file("capture.htm"));
    EXPECT_NE(log.find("Reached 32 bit denormal after 36 iteration."), std::string::npos);
    EXPECT_NE(log.find("Reached 64 bit denormal after 294 iteration."), std::string::npos);
    EXPECT_NE(log.find("Denormals dealt with in software."), std::string::npos);
}

// Two about boxes stand side by side; each closes after its minute, also when the other went first.
TEST_F(LiveMainFrame, AboutBoxesCloseAfterAMinuteWithoutShowingTheirParent)
{
    writeSplashPicture();
    std::int64_t now = 0;
    kwxSplash::setClock([&now] { return now; });
    kwxFormatWrapperLive wrapper;
    ASSERT_NE(start(wrapper), nullptr);
    auto* pOwner = new wxFrame(nullptr, wxID_ANY, "owner");
    wrapper.OnOpenAbout(pOwner);
    kwxSplash* pFirst = g_pKwxSplash;
    now = 1000;
    wrapper.OnOpenAbout(pOwner);
    kwxSplash* pSecond = g_pKwxSplash;
    ASSERT_NE(pFirst, nullptr);
    ASSERT_NE(pSecond, nullptr);
    EXPECT_NE(pFirst, pSecond);

    wxMouseEvent click(wxEVT_LEFT_DOWN);
    click.SetEventObject(pSecond);
    pSecond->GetEventHandler()->ProcessEvent(click);
    EXPECT_EQ(g_pKwxSplash, nullptr);
    now = 59999;
    pFirst->timerStep();
    EXPECT_TRUE(pFirst->IsShown());
    now = 60001;
    pFirst->timerStep();
    EXPECT_FALSE(pFirst->IsShown());
    wxTheApp->ProcessIdle();
    EXPECT_FALSE(pOwner->IsShown());
    pOwner->Destroy();
    closeFrame();
    kwxLiveShutDown(wrapper);
}

TEST_F(LiveMainFrame, SaveSnapshotsMeasuresDocumentsAndWritesTheCreditsBesideTheDataFolder)
{
    startLog();
    kwxFormatWrapperLive wrapper;
    ASSERT_NE(start(wrapper), nullptr);
    const std::filesystem::path product = m_dir.path() / "product";
    std::filesystem::create_directories(product / "data");
    kwxInstallationDir = (product / "data").string() + "/";
    const std::filesystem::path skins = product / "docs" / "skins";

    EXPECT_TRUE(sendCommand("IDS_SAVE_SNAPSHOTS"));
    EXPECT_FALSE(std::filesystem::exists(skins / "credits.txt"));
    EXPECT_FALSE(std::filesystem::exists(product / "docs"));
    EXPECT_TRUE(std::filesystem::exists(kwxDataPath("performance.ini"))); // the costs are measured regardless

    std::filesystem::create_directories(skins);
    EXPECT_TRUE(sendCommand("IDS_SAVE_SNAPSHOTS"));
    // Every module documents itself from its panel.
    EXPECT_TRUE(std::filesystem::exists(skins / "module_5_compressor_simple.php"));
    EXPECT_TRUE(std::filesystem::exists(skins / "full_comp_simple_background.jpg"));
    EXPECT_EQ(kwxReadFileText((skins / "credits.txt").string()), std::string(wrapper.getThanksCredits().utf8_str()));
    EXPECT_EQ(kwxReadFileText((skins / "copyrights.txt").string()),
              std::string(wrapper.getLibraryCredits().utf8_str()));
    EXPECT_EQ(std::filesystem::status(skins / "copyrights.txt").permissions() & std::filesystem::perms::others_write,
              std::filesystem::perms::none);
    closeFrame();
    kwxLiveShutDown(wrapper);
}

TEST_F(LiveMainFrame, UserGuideOpensInTheViewerOrNamesTheMissingFile)
{
    std::vector<std::pair<std::string, bool>> launched;
    kwxSetLiveLauncher([&](const std::string& target, bool bWeb) {
        launched.emplace_back(target, bWeb);
        return true;
    });
    kwxFormatWrapperLive wrapper;
    ASSERT_NE(start(wrapper), nullptr);
    const std::string guide = (m_dir.path() / "userguide.pdf").string();
    m_boxes.clear();
    EXPECT_TRUE(sendCommand("IDS_USERGUIDE"));
    EXPECT_EQ(m_boxes, std::vector<std::string>{"The user guide " + guide + " is missing."});
    EXPECT_TRUE(launched.empty());

    kwxWriteFileText(guide, "%PDF-1.4\n");
    m_boxes.clear();
    wxCommandEvent button(wxEVT_BUTTON, kwxLiveCommandId("IDS_USERGUIDE"));
    m_pFrame->GetEventHandler()->ProcessEvent(button);
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_EQ(launched, (std::vector<std::pair<std::string, bool>>{{guide, false}}));

    // No viewer for the type: a log line, no box.
    startLog();
    kwxSetLiveLauncher([](const std::string&, bool) { return false; });
    EXPECT_TRUE(sendCommand("IDS_USERGUIDE"));
    EXPECT_TRUE(m_boxes.empty());
    kwxLogStopSession();
    m_bLogging = false;
    EXPECT_NE(kwxReadFileText(m_dir.file("capture.htm")).find("No viewer opened the user guide " + guide),
              std::string::npos);
    closeFrame();
    kwxLiveShutDown(wrapper);
}

TEST_F(LiveMainFrame, WebSiteOpensOnlyHttpAddresses)
{
    const struct {
        const char* address;
        bool opens;
    } rows[] = {{"https://kestrune.example/", true}, {"http://kestrune.example/live", true},
                {"", false},                           {"file:///etc/passwd", false},
                {"javascript:alert(1)", false},        {"ftp://kestrune.example/", false},
                {" https://kestrune.example/", false}};
    std::vector<std::string> launched;
    kwxSetLiveLauncher([&](const std::string& target, bool bWeb) {
        EXPECT_TRUE(bWeb);
        launched.push_back(target);
        return true;
    });
    for (const auto& row : rows) {
        SCOPED_TRACE(row.address);
        launched.clear();
        std::filesystem::remove(m_dir.file("preferences.dat"));
        kwxPref prefs("");
        prefs.setText("web site address", row.address);
        kwxFormatWrapperLive wrapper;
        m_pFrame = kwxLiveStartUp(wrapper, prefs, std::make_unique<kwxFakePortAudio>(m_audio),
                                  std::make_unique<kwxFakePortMidi>(m_midi));
        ASSERT_NE(m_pFrame, nullptr);
        wxMenuItem* pItem = m_pFrame->GetMenuBar()->FindItem(kwxLiveCommandId("IDS_WEBSITE"));
        ASSERT_NE(pItem, nullptr);
        EXPECT_EQ(pItem->IsEnabled(), row.opens);
        sendCommand("IDS_WEBSITE");
        EXPECT_EQ(launched, row.opens ? std::vector<std::string>{row.address} : std::vector<std::string>{});
        closeFrame();
        kwxLiveShutDown(wrapper);
    }
}

TEST_F(LiveMainFrame, AnUnreadableSplashPictureShowsTheWindowAtOnce)
{
    std::filesystem::create_directories(m_dir.path() / "skins");
    kwxWriteFileText(m_dir.file("skins/splash.jpg"), "not a picture");
    kwxFormatWrapperLive wrapper;
    mainFrame* pFrame = start(wrapper);
    ASSERT_NE(pFrame, nullptr);
    EXPECT_EQ(g_pKwxSplash, nullptr);
    wxTheApp->ProcessIdle();
    EXPECT_TRUE(pFrame->IsShown());
    closeFrame();
    kwxLiveShutDown(wrapper);
}

} // namespace
