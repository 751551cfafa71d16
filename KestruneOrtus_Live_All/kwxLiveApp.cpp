/*
 * Brings the standalone program up and down around one engine. OnInit installs the signal handlers
 * and calls kwxLiveStartUp, which creates the engine, applies the preferences, loads the live
 * preset and only then makes the window and its editor. OnExit writes the engine's state back to
 * the same preset file before the engines are deleted. A termination signal merely requests a
 * close, which a timer acts on later.
 */
#include "kwxLiveApp.h"

#include "kwxFileWrite.h"
#include "kwxLiveModalStack.h"
#include "kwxLog/kwxLog.h"
#include "kwxMainFrame.h"
#include "kwxPanelDiscrete.h"
#include "kwxPortAudio.h"
#include "kwxPortMidi.h"
#include "kwxmmFileHandling/kwxInstallation.h"

#include <wx/image.h>
#include <wx/sizer.h>
#include <wx/timer.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <vector>

MyApp* g_pMyApp = nullptr;

namespace {

// A program chunk is a few kilobytes; anything far larger is not one.
constexpr std::streamoff kMaxLivePresetBytes = 64 * 1024 * 1024;

// Each format is looked up first, so that a second call does not register it twice; wxImage owns
// the handlers.
void addImageHandlers()
{
    if (!wxImage::FindHandler(wxBITMAP_TYPE_JPEG))
        wxImage::AddHandler(new wxJPEGHandler);
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
    if (!wxImage::FindHandler(wxBITMAP_TYPE_ICO))
        wxImage::AddHandler(new wxICOHandler);
}

void applyStoredStreamSettings(Vo_miscNativeAccess* pEngine, kwxPref& prefs)
{
    pEngine->setChannels(prefs.getInt("audio device channels", 2));
    pEngine->setExternalSampleRate(static_cast<float>(prefs.getInt("audio samplerate", 44100)));
}

// Shutdown saves over the preset's own path, so without this copy the refused bytes would be lost.
// A later refusal replaces an earlier copy.
void keepRefusedCopy(const std::string& path, const std::vector<char>& bytes)
{
    const std::string refused = path + ".refused";
    if (kwxWriteFileReplacing(refused, bytes.data(), bytes.size()))
        KWX_LOG(KWX_LOG_WARNING, "Live preset refused, kept as %s", refused.c_str());
}

// The panel shows the product and its program until the editor covers it.
void buildEditorPanel(mainFrame* pFrame, Vo_miscNativeAccess* pEngine, int iWidth, int iHeight)
{
    pFrame->SetClientSize(iWidth, iHeight);
    auto* pSizer = new wxBoxSizer(wxVERTICAL);
    pFrame->SetSizer(pSizer);
    auto* pPanel = new wxPanelDiscrete(pFrame, iWidth, iHeight);
    pPanel->SetLabel(pEngine->getFullName() + "\n" + pEngine->getProgramNameString());
    pSizer->Add(pPanel, 0, wxEXPAND, 0);
    pEngine->createGUI(pPanel);
    pFrame->Fit();
    pFrame->Layout();
    pFrame->Centre(wxBOTH);
}

// Runs in signal context, where windows must not be touched, so it only leaves the request.
void onCloseSignal(int)
{
    kwxRequestMainFrameClose();
}

// Until the main window exists nothing serves a close request, and a box of the start-up (a missing installation
// folder, say) would hold it until the user answers. Meanwhile this ends the start-up's boxes and dialogs
// innermost first, on the main window's tick; the window, once made, closes on its own first tick.
class kwxStartUpCloseGuard {
public:
    kwxStartUpCloseGuard()
    {
        // Modal boxes run an event loop of their own, so the timer still fires while one is open.
        // Each tick ends at most one level.
        m_timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
            if (kwxMainFrameCloseRequested())
                m_stack.endInnermost();
        });
        m_timer.Start(mainFrame::kCpuIntervalMs);
    }
    ~kwxStartUpCloseGuard() { m_timer.Stop(); }

private:
    kwxLiveModalStack m_stack;
    // Declared after the stack so that it is destroyed first: its handler uses the stack.
    wxTimer m_timer;
};

} // namespace

std::string kwxLivePresetPath()
{
    return kwxDataDir + "/live_preset.dat";
}

bool kwxLoadLivePreset(Vo_miscNativeAccess* pEngine, const std::string& path)
{
    // Opening at the end makes tellg return the file's size; the later seekg goes back to the
    // start.
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file)
        return false;
    const std::streamoff size = file.tellg();
    // Checked before the buffer is allocated. The limit of 67108864 bytes also keeps the size
    // within int for setPreset.
    if (size < 0 || size > kMaxLivePresetBytes) {
        KWX_LOG(KWX_LOG_WARNING, "Live preset %s has an unusable size", path.c_str());
        return false;
    }
    std::vector<char> bytes(static_cast<std::size_t>(size));
    file.seekg(0);
    if (!file.read(bytes.data(), size)) {
        KWX_LOG(KWX_LOG_WARNING, "Live preset %s could not be read", path.c_str());
        return false;
    }
    if (pEngine->setPreset(bytes.data(), static_cast<int>(bytes.size()), false))
        return true;
    keepRefusedCopy(path, bytes);
    return false;
}

// A chunk of zero bytes is not written, so the previous file stays. The chunk belongs to this
// function once getPreset succeeds and is released whether or not the write did.
bool kwxSaveLivePreset(Vo_miscNativeAccess* pEngine, const std::string& path)
{
    char* pChunk = nullptr;
    int iBytes = 0;
    if (!pEngine->getPreset(&pChunk, &iBytes))
        return false;
    const bool bOk = iBytes > 0 && kwxWriteFileReplacing(path, pChunk, static_cast<std::size_t>(iBytes));
    delete[] pChunk;
    return bOk;
}

mainFrame* kwxLiveStartUp(kwxFormatWrapper& wrapper, kwxPref& prefs, std::unique_ptr<kwxPortAudio> audioLibrary,
                          std::unique_ptr<kwxPortMidi> midiLibrary)
{
    // Made before anything else, so that boxes raised while the engines are created are covered
    // too.
    auto closeGuard = std::make_unique<kwxStartUpCloseGuard>();
    addImageHandlers();
    createEngines(wrapper);
    Vo_miscNativeAccess* pEngine = wrapper.getSelectedEngine();
    if (pEngine == nullptr)
        return nullptr;
    wrapper.setOutputLimiter(true);
    wrapper.setMidiLearnEnabled(true);
    prefs.setFileName(kwxDataDir + "/preferences.dat");
    prefs.load();
    applyStoredStreamSettings(pEngine, prefs);
    // The result is not needed: without a usable preset the start-up goes on with the engine as it
    // is.
    kwxLoadLivePreset(pEngine, kwxLivePresetPath());
    std::int32_t size[2] = {0, 0};
    pEngine->getEditorSize(size);
    // Width and height fall back separately when the engine reports no positive size.
    const int iWidth = size[0] > 0 ? size[0] : 800;
    const int iHeight = size[1] > 0 ? size[1] : 400;
    auto* pFrame = new mainFrame(pEngine->getFullName(), &wrapper, std::move(audioLibrary), std::move(midiLibrary),
                                 &prefs);
    closeGuard.reset(); // the window's own tick serves a close from here on
    buildEditorPanel(pFrame, pEngine, iWidth, iHeight);
    return pFrame;
}

void kwxLiveShutDown(kwxFormatWrapper& wrapper)
{
    // The state is read from the engine, so it must be saved before deleteEngines.
    if (Vo_miscNativeAccess* pEngine = wrapper.getSelectedEngine())
        kwxSaveLivePreset(pEngine, kwxLivePresetPath());
    deleteEngines(wrapper);
}

void kwxInstallCloseSignals()
{
    struct sigaction action {};
    action.sa_handler = onCloseSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// The preferences get their file name later, in kwxLiveStartUp.
MyApp::MyApp() : m_wrapper(), m_prefs("")
{
}

MyApp::~MyApp() = default;

bool MyApp::OnInit()
{
    g_pMyApp = this;
    // Installed before the start-up, so that a signal during it becomes a close request instead of
    // killing the process.
    kwxInstallCloseSignals();
    mainFrame* pFrame = kwxLiveStartUp(m_wrapper, m_prefs, std::make_unique<kwxPortAudioLibrary>(),
                                       std::make_unique<kwxPortMidiLibrary>());
    // Returning false makes wxWidgets quit without entering the main loop or calling OnExit, so no
    // preset is saved.
    if (pFrame == nullptr) {
        KWX_LOG(KWX_LOG_ERROR, "No engine could be created");
        return false;
    }
    SetTopWindow(pFrame);
    return true;
}

// wxWidgets calls this after the windows are destroyed, so the editor is gone before its engine is
// deleted.
int MyApp::OnExit()
{
    kwxLiveShutDown(m_wrapper);
    return 0;
}
