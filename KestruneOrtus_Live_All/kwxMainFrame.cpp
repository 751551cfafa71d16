/*
 * Builds the main window with its menus and start-up picture, and ties the audio and MIDI sides to
 * one engine wrapper. The constructor does the quick work and sets timers; a one-shot timer later
 * prepares and starts audio, then MIDI, once the event loop runs. Progress lines from both sides
 * come back through this window to the splash while that exists. A repeating timer shows the
 * processor load and also looks for a close request, a shared flag that ends open dialogs one per
 * tick before the window closes. Teardown stops the timers first, then the streams, then the
 * libraries.
 */
#include "kwxMainFrame.h"

#include "audiodevices.h"
#include "kwxFileWrite.h"
#include "kwxFormatWrapper.h"
#include "kwxLiveApp.h"
#include "kwxLiveAudio.h"
#include "kwxLiveMidi.h"
#include "kwxLog/kwxLog.h"
#include "kwxMessage/kwxMessage.h"
#include "kwxPortAudio.h"
#include "kwxPortMidi.h"
#include "kwxPref/kwxPref.h"
#include "mididevices.h"
#include "kwxSplash/kwxSplash.h"
#include "kwxmmFileHandling/kwxBuildDateText.h"
#include "kwxmmFileHandling/kwxInstallation.h"

#include <wx/filename.h>
#include <wx/icon.h>
#include <wx/menu.h>
#include <wx/utils.h>
#include <wx/xrc/xmlres.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

// A request does no more than set this flag; the next processor load tick acts on it in the GUI
// thread, so the requester touches no window.
std::atomic<bool> g_bCloseRequested{false};

constexpr int kCustomMenus = 8;

// The toolkit gives the same number for the same name each time, so binding and lookup can both
// compute the id and no table is kept.
int customMenuId(int k)
{
    const wxString name = wxString::Format("IDS_CUSTOM_MENU_%d", k);
    return wxXmlResource::GetXRCID(name);
}

// Built on first use, so a launcher can be installed at any point of the start-up. The reference
// lets kwxSetLiveLauncher assign to the same object.
kwxLiveLauncher& liveLauncher()
{
    static kwxLiveLauncher launcher;
    return launcher;
}

// An installed launcher replaces the system's entirely: its answer is returned and there is no
// second try through the toolkit.
bool launch(const std::string& target, bool bWebAddress)
{
    if (liveLauncher())
        return liveLauncher()(target, bWebAddress);
    const wxString text = wxString::FromUTF8(target);
    return bWebAddress ? wxLaunchDefaultBrowser(text) : wxLaunchDefaultApplication(text);
}

bool isWebAddress(const std::string& address)
{
    return address.rfind("http://", 0) == 0 || address.rfind("https://", 0) == 0;
}

void logFiniteTests()
{
    const float f = 36753.0f;
    const double d = 36753.0;
    KWX_LOG(KWX_LOG_STATUS, "Test of 32 bit finite. Value: %f wxFinite: %d", f, std::isfinite(f) ? 1 : 0);
    KWX_LOG(KWX_LOG_STATUS, "Test of 64 bit finite. Value: %f wxFinite: %d", d, std::isfinite(d) ? 1 : 0);
    KWX_LOG(KWX_LOG_STATUS, "Denormals dealt with in software.");
}

// Multiplies by 0.09 until the exponent bits are all zero, which holds for a denormal and for zero
// alike. The smallest normal float is about 1.18e-38: after 36 products x is near 2.3e-38, after
// 37 near 2.0e-39, so the loop ends at i = 36. Where the processor flushes denormals, that same
// step logs zero as well.
void runFloatDenormalTest()
{
    float x = 1.0f;
    for (int i = 0; i < 100; ++i) {
        x *= 0.09f;
        std::uint32_t bits = 0;
        // Copying the bytes reads the bit pattern without breaking the aliasing rules, as a
        // pointer cast would.
        std::memcpy(&bits, &x, sizeof bits);
        KWX_LOG(KWX_LOG_STATUS, "32 bit Denormal test, float: %.020g, uint word: 0x%08x.", x, bits);
        if (x == 0.0f)
            KWX_LOG(KWX_LOG_STATUS, "Reached zero after %d iterations.", i);
        if ((bits & 0x7f800000u) == 0) {
            KWX_LOG(KWX_LOG_STATUS, "Reached 32 bit denormal after %d iteration.", i);
            break;
        }
    }
}

// The same test with 11 exponent bits, which lie in the upper word. The limit is near 2.2e-308,
// passed by the 295th product, so the loop ends at i = 294, well inside its 500 turns.
void runDoubleDenormalTest()
{
    double y = 1.0;
    const double multiplier = static_cast<double>(0.09f);
    for (int i = 0; i < 500; ++i) {
        y *= multiplier;
        std::uint64_t bits = 0;
        std::memcpy(&bits, &y, sizeof bits);
        const auto low = static_cast<std::uint32_t>(bits);
        const auto high = static_cast<std::uint32_t>(bits >> 32);
        KWX_LOG(KWX_LOG_STATUS, "64 bit Denormal test, double: %.020g, uint word: 0x%08x 0x%08x.", y, low, high);
        if (y == 0.0)
            KWX_LOG(KWX_LOG_STATUS, "Reached zero after %d iterations.", i);
        if ((high & 0x7ff00000u) == 0) {
            KWX_LOG(KWX_LOG_STATUS, "Reached 64 bit denormal after %d iteration.", i);
            break;
        }
    }
}

// Splits values into integer and fractional parts many times over; answers the summed reconstruction error.
float runFloorSplitTest()
{
    static float values[1024];
    // The values run from 0 to about 56.9, and those at odd places are negated so that both
    // branches of the split are used.
    for (int i = 0; i < 1024; ++i) {
        values[i] = static_cast<float>(std::rand() % 1000) * 0.057f;
        if (i & 1)
            values[i] = -values[i];
    }
    float errorSum = 0.0f;
    for (int pass = 0; pass < 10240; ++pass) {
        for (float v : values) {
            // The cast cuts towards zero, so negative values need one less to reach the floor:
            // -2.5 gives -2, then -3, and a fraction of 0.5 that adds back to -2.5.
            int n = static_cast<int>(v);
            if (v < 0.0f)
                n -= 1;
            const float f = v - static_cast<float>(n);
            errorSum += std::fabs((static_cast<float>(n) + f) - v);
        }
    }
    return errorSum;
}


} // namespace

// An empty launcher brings back the system's own way of opening files and addresses.
void kwxSetLiveLauncher(kwxLiveLauncher launcher)
{
    liveLauncher() = std::move(launcher);
}

void kwxRequestMainFrameClose()
{
    g_bCloseRequested.store(true);
}

bool kwxMainFrameCloseRequested()
{
    return g_bCloseRequested.load();
}

void kwxResetMainFrameCloseRequest()
{
    g_bCloseRequested.store(false);
}

// Menu items and their handlers must both take their id from here; a control of the same name
// loaded from the toolkit's XML resources gets that id too.
int kwxLiveCommandId(const char* pName)
{
    return wxXmlResource::GetXRCID(pName);
}

mainFrame::mainFrame(const wxString& title, kwxFormatWrapper* pWrapper, std::unique_ptr<kwxPortAudio> audioLibrary,
                     std::unique_ptr<kwxPortMidi> midiLibrary, kwxPref* pPref)
    : wxFrame(nullptr, wxID_ANY, title, wxDefaultPosition, wxDefaultSize,
              wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxCLOSE_BOX | wxCLIP_CHILDREN, "frame"),
      m_pWrapper(pWrapper), m_pPref(pPref), m_sTitle(title)
{
    const std::string icon = kwxDataDir + "/skins/live.ico";
    if (wxFileName::FileExists(wxString::FromUTF8(icon)))
        SetIcon(wxIcon(wxString::FromUTF8(icon), wxBITMAP_TYPE_ICO));
    // Read now, because the next line moves the library into the audio side and leaves this
    // pointer null.
    const int iAudioVersion = audioLibrary->version();
    m_pAudio = std::make_unique<kwxLiveAudio>(pWrapper, std::move(audioLibrary), pPref);
    m_pMidi = std::make_unique<kwxLiveMidi>(pWrapper, std::move(midiLibrary), pPref);
    m_pAudio->setLineSink(this);
    m_pMidi->setLineSink(this);
    // The dialogs need a parent, so a null one is replaced by this window. Capturing this is sound
    // because the window owns both sides and they end with it.
    m_pAudio->setDeviceChooser([this](wxWindow* pParent, const kwxAudioDeviceChoice& choice) {
        kwxShowAudioDevices(pParent ? pParent : this, m_pAudio->library(), choice);
    });
    m_pMidi->setDeviceChooser([this](wxWindow* pParent, int* piDeviceIn) {
        kwxShowMidiDevices(pParent ? pParent : this, m_pMidi->library(), piDeviceIn);
    });
    buildMenus();
    bindHandlers();
    // The splash must exist before the systems check adds its line to it, and before startTimers
    // tests whether there is one.
    openSplash(iAudioVersion);
    runSystemsCheck();
    startTimers();
    // These are in place before audio starts, since the start timer cannot fire until the event
    // loop runs.
    m_pWrapper->setExternalSampleRate(44100.0f);
    m_pWrapper->setChannels(2);
}

mainFrame::~mainFrame()
{
    // The splash can outlive this window and must not show it afterwards, so it is told first.
    if (g_pKwxSplash)
        g_pKwxSplash->forgetParent();
    // No tick may reach the audio or MIDI side while it is taken down, so the timers stop before
    // the streams, and each stream before its library.
    m_cpuTimer.Stop();
    m_pStartAudioTimer.reset();
    m_pShowFrameTimer.reset();
    m_pAudio->stopAudio();
    m_pAudio->unprepareAudioSubSystem();
    m_pMidi->stopMidi();
    m_pMidi->unprepareMidiSubSystem();
}

void mainFrame::buildMenus()
{
    auto* pFile = new wxMenu;
    pFile->Append(kwxLiveCommandId("IDS_AUDIO_DEVICES"), "Audio devices", "Audio devices");
    pFile->Append(kwxLiveCommandId("IDS_MIDI_DEVICES"), "MIDI devices", "MIDI devices");
    pFile->Append(kwxLiveCommandId("IDS_MIDI_MAP"), "MIDI mapping", "MIDI mapping");
    if (kwxLogIsActive())
        pFile->Append(kwxLiveCommandId("IDS_SAVE_SNAPSHOTS"), "Save snapshots", "Save snapshots");
    pFile->Append(wxID_EXIT, "E&xit\tAlt-X", "Quit this program");
    auto* pHelp = new wxMenu;
    pHelp->Append(wxID_ABOUT, "&About...", "");
    pHelp->Append(kwxLiveCommandId("IDS_USERGUIDE"), "Userguide", "Userguide");
    pHelp->Append(kwxLiveCommandId("IDS_WEBSITE"), "Go to web site", "Go to web site");
    // The entry stays visible but grey unless the preference holds a web address; without
    // preferences it is grey too.
    const std::string site = m_pPref ? m_pPref->getText("web site address", "") : std::string();
    pHelp->Enable(kwxLiveCommandId("IDS_WEBSITE"), isWebAddress(site));
    auto* pBar = new wxMenuBar;
    pBar->Append(pFile, "&File");
    pBar->Append(pHelp, "&Help");
    // The wrapper adds its own menus while the bar is still detached; the frame then takes over
    // the bar together with its menus.
    m_pWrapper->addCustomMenus(pBar);
    SetMenuBar(pBar);
}

void mainFrame::bindHandlers()
{
    // The ids are bound whether or not the wrapper has added an entry for them; an unused one
    // simply sends no event.
    for (int k = 0; k < kCustomMenus; ++k)
        Bind(wxEVT_MENU, &mainFrame::OnCustomMenu, this, customMenuId(k));
    Bind(wxEVT_MENU, &mainFrame::OnQuit, this, wxID_EXIT);
    Bind(wxEVT_MENU, &mainFrame::OnAbout, this, wxID_ABOUT);
    // Commands marked as buttons are bound twice, so a button with the same name in this window
    // runs the same handler as the menu entry.
    const struct {
        const char* name;
        void (mainFrame::*handler)(wxCommandEvent&);
        bool button;
    } commands[] = {
        {"IDS_AUDIO_DEVICES", &mainFrame::OnAudioDevices, true},
        {"IDS_MIDI_DEVICES", &mainFrame::OnMidiDevices, true},
        {"IDS_MIDI_MAP", &mainFrame::OnMidiMap, false},
        {"IDS_SAVE_SNAPSHOTS", &mainFrame::OnSaveSnapshots, false},
        {"IDS_USERGUIDE", &mainFrame::OnUserguide, true},
        {"IDS_WEBSITE", &mainFrame::OnWebsite, true},
    };
    for (const auto& command : commands) {
        Bind(wxEVT_MENU, command.handler, this, kwxLiveCommandId(command.name));
        if (command.button)
            Bind(wxEVT_BUTTON, command.handler, this, kwxLiveCommandId(command.name));
    }
    Bind(wxEVT_TIMER, &mainFrame::OnTimerStartAudio, this, kStartAudioTimerId);
    Bind(wxEVT_TIMER, &mainFrame::OnTimerShowFrame, this, kShowFrameTimerId);
    Bind(wxEVT_TIMER, &mainFrame::OnTimerCpuLoad, this, kCpuTimerId);
}

void mainFrame::startTimers()
{
    // The delay returns control to the event loop before the device search, so windows can be
    // drawn before that work holds the GUI thread.
    m_pStartAudioTimer = std::make_unique<wxTimer>(this, kStartAudioTimerId);
    if (!m_pStartAudioTimer->StartOnce(kStartAudioDelayMs)) {
        KWX_LOG(KWX_LOG_ERROR, "Could not start timer");
        m_pStartAudioTimer.reset();
    }
    // Without a start-up picture the window is shown at the picture's time all the same.
    if (g_pKwxSplash == nullptr) {
        m_pShowFrameTimer = std::make_unique<wxTimer>(this, kShowFrameTimerId);
        m_pShowFrameTimer->StartOnce(kShowFrameDelayMs);
    }
    // Has to run even when audio does not, because its tick is also what notices a close request.
    m_cpuTimer.SetOwner(this, kCpuTimerId);
    m_cpuTimer.Start(kCpuIntervalMs);
}

// Both sides may report after the splash has gone; the line is then dropped.
void mainFrame::addLine(const std::string& line)
{
    if (g_pKwxSplash)
        g_pKwxSplash->addLine(line);
}

void mainFrame::replaceLastLine(const std::string& line)
{
    if (g_pKwxSplash)
        g_pKwxSplash->replaceLastLine(line);
}

// The start-up picture with the product's lines; it shows this window once its show time has passed.
void mainFrame::openSplash(int iAudioVersion)
{
    // The pointer is not kept: the lines below reach the picture through g_pKwxSplash, and addLine
    // tests that for null.
    new kwxSplash(this, kwxDataDir + "/skins/splash.jpg", kShowFrameDelayMs, 6000);
    const std::time_t now = std::time(nullptr);
    // The C library counts years from 1900, so 124 becomes 2024.
    const int iYear = std::localtime(&now)->tm_year + 1900;
    const std::string vendor = m_pWrapper->getVendorString();
    // A stored notice replaces the text with the vendor's name as a whole; the current year
    // follows in either case.
    const std::string notice = m_pPref ? m_pPref->getText("maker notice", "Copyright " + vendor)
                                       : "Copyright " + vendor;
    addLine(std::string(m_pWrapper->getFullName().utf8_str()));
    addLine("Build date: " + kwxIsoBuildDate());
    addLine(notice + " " + std::to_string(iYear));
    addLine(" ");
    Vo_miscNativeAccess* pEngine = m_pWrapper->getSelectedEngine();
    // Without a selected engine the line reads 32 bit.
    const bool bDouble = pEngine != nullptr && pEngine->isOversampling();
    addLine(std::string(bDouble ? "64 bit DSP" : "32 bit DSP") + " / x86_64 binary");
    addLine(" ");
    addLine("Portaudio version: " + kwxDottedVersion(iAudioVersion));
    addLine(" ");
    addLine(std::string(m_pWrapper->getThanksCredits().utf8_str()));
    addLine(std::string(m_pWrapper->getLibraryCredits().utf8_str()));
    addLine(" ");
    if (kwxLogIsActive()) {
        addLine(std::string(wxGetTranslation("Logging is turned on").utf8_str()));
        addLine(" ");
    }
}

void mainFrame::runSystemsCheck()
{
    logFiniteTests();
    runFloatDenormalTest();
    runDoubleDenormalTest();
    // Just the split test is timed, not the logging before it. The steady clock keeps a change of
    // the system time out of the result.
    const auto start = std::chrono::steady_clock::now();
    const float errorSum = runFloorSplitTest();
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    // The test makes 1024 times 10240, about 10.5 million splits, so a sum of 100 allows an
    // average error of about 0.00001 for each.
    if (errorSum > 100.0f)
        kwxMessage(wxOK, "Algorithm error!");
    addLine("Systems check " + std::to_string(static_cast<int>(elapsed)) + " ms.");
}

// The load arrives as a fraction: 0.123 is shown as 12.3 %. The wrapper gets -1 when audio is not
// running, which sets that apart from a load of 0. The title is written just when its text
// changes, not on each tick.
void mainFrame::updateCpuLoad()
{
    wxString text = m_sTitle;
    if (m_pAudio->isRunning()) {
        const float load = static_cast<float>(m_pAudio->getCpuLoad() * 100.0);
        m_pWrapper->showCpuLoad(load);
        text += wxString::Format(" - CPU: %.1f %%", load);
    } else {
        m_pWrapper->showCpuLoad(-1.0f);
    }
    if (GetTitle() != text)
        SetTitle(text);
}

// Each side is prepared before it is started, since preparing MIDI is what picks its device. The
// answers are not looked at, so MIDI is started even when audio could not be.
void mainFrame::startAudioAndMidi()
{
    m_pStartAudioTimer.reset();
    m_pAudio->prepareAudioSubSystem();
    m_pAudio->startAudio();
    m_pMidi->prepareMidiSubSystem();
    m_pMidi->startMidi();
}

void mainFrame::OnTimerStartAudio(wxTimerEvent&)
{
    startAudioAndMidi();
}

void mainFrame::OnTimerShowFrame(wxTimerEvent&)
{
    m_pShowFrameTimer.reset();
    Show(true);
}

void mainFrame::OnTimerCpuLoad(wxTimerEvent&)
{
    // While a close is under way this branch takes every tick, because the flag stays set until
    // the last dialog has ended; load and overload reports pause meanwhile.
    if (kwxMainFrameCloseRequested()) {
        closeOnRequest();
        return;
    }
    m_pAudio->reportOverloads();
    updateCpuLoad();
}

// The live preset is kept before anything is ended, so that a second signal, or a kill once the sender's time is
// up, finds it written whatever the dialogs do. A dialog lives on its opener's stack, inside the loops of the
// dialogs below it: the innermost ends first, each further one on a later tick once the loop above it has
// returned, and the window closes on the tick after the last.
void mainFrame::closeOnRequest()
{
    // This method runs once per tick during a close; the member limits the preset to one write.
    // With two nested dialogs, the first tick writes it and ends the inner one, the second ends
    // the outer one, the third closes.
    if (!m_bClosing) {
        m_bClosing = true;
        keepLivePreset();
    }
    if (m_modalStack.endInnermost())
        return;
    // Both flags are cleared before the close, so a later request starts afresh with a new write.
    // The forced close cannot be vetoed.
    m_bClosing = false;
    kwxResetMainFrameCloseRequest();
    Close(true);
}

// A missing engine is logged like a failed write, and closing goes on in both cases.
void mainFrame::keepLivePreset()
{
    Vo_miscNativeAccess* pEngine = m_pWrapper != nullptr ? m_pWrapper->getSelectedEngine() : nullptr;
    const std::string path = kwxLivePresetPath();
    if (pEngine != nullptr && kwxSaveLivePreset(pEngine, path))
        KWX_LOG(KWX_LOG_STATUS, "Closing: the live preset is kept in %s", path.c_str());
    else
        KWX_LOG(KWX_LOG_ERROR, "Closing: the live preset could not be written to %s", path.c_str());
}

void mainFrame::OnQuit(wxCommandEvent&)
{
    Close(true);
}

void mainFrame::OnAbout(wxCommandEvent&)
{
    m_pWrapper->OnOpenAbout(this);
}

// Turns the id back into the menu's index, 0 to 7, which is what the wrapper expects; an id that
// matches none is ignored.
void mainFrame::OnCustomMenu(wxCommandEvent& event)
{
    for (int k = 0; k < kCustomMenus; ++k) {
        if (event.GetId() == customMenuId(k)) {
            m_pWrapper->OnCustomMenu(k);
            return;
        }
    }
}

void mainFrame::OnAudioDevices(wxCommandEvent&)
{
    m_pAudio->OnAudioDevices(this);
}

void mainFrame::OnMidiDevices(wxCommandEvent&)
{
    m_pMidi->OnMidiDevices(this);
}

void mainFrame::OnMidiMap(wxCommandEvent&)
{
    m_pWrapper->openMidiMap(this, -1, -1);
}

// Opens the user guide with the system's viewer for its type; no command text is built.
void mainFrame::OnUserguide(wxCommandEvent&)
{
    // Trailing slashes are cut so that exactly one stands before the file name: "/opt/live//"
    // becomes "/opt/live/userguide.pdf", and "/" alone gives "/userguide.pdf".
    std::string path = kwxInstallationDir;
    while (!path.empty() && path.back() == '/')
        path.pop_back();
    path += "/userguide.pdf";
    if (!wxFileName::FileExists(wxString::FromUTF8(path))) {
        kwxMessage(wxOK, "The user guide %s is missing.", path.c_str());
        return;
    }
    if (!launch(path, false))
        KWX_LOG(KWX_LOG_WARNING, "No viewer opened the user guide %s", path.c_str());
}

void mainFrame::OnWebsite(wxCommandEvent&)
{
    const std::string site = m_pPref ? m_pPref->getText("web site address", "") : std::string();
    // Tested again although the menu entry may be grey: a button bound to the same command can
    // still arrive here.
    if (!isWebAddress(site)) {
        KWX_LOG(KWX_LOG_WARNING, "No web site address to open");
        return;
    }
    if (!launch(site, true))
        KWX_LOG(KWX_LOG_WARNING, "No browser opened %s", site.c_str());
}

void mainFrame::OnSaveSnapshots(wxCommandEvent&)
{
    // The measurement runs first and does not depend on the folders. The two text files are
    // written just when docs/skins already exists beneath the installation's parent; it is not
    // created here.
    m_pWrapper->measureModulePerformance();
    std::string folder = kwxInstallationParentDir();
    if (folder.empty())
        return;
    folder += "/docs/skins";
    if (!wxFileName::DirExists(wxString::FromUTF8(folder)))
        return;
    // Copied out: the UTF-8 view of a temporary string would not outlive it.
    const std::string thanks(m_pWrapper->getThanksCredits().utf8_str());
    const std::string library(m_pWrapper->getLibraryCredits().utf8_str());
    kwxWriteFileReplacing(folder + "/credits.txt", thanks.data(), thanks.size());
    kwxWriteFileReplacing(folder + "/copyrights.txt", library.data(), library.size());
}
