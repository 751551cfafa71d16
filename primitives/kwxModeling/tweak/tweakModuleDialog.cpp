// The modal tweak window of one module: construction, the page list and its adders, the module's pages, the
// part editors' open and close steps and the module let go meanwhile. GUI thread, except onModuleLetGo.
#include "tweakModuleDialog.h"

#include "TweakModuleGenfilter.h"
#include "kwxTweakEditor.h"
#include "kwxTweakModalRun.h"

#include "kwxAudioPlugin/engine/Vo_miscCoreAccess.h"
#include "kwxAudioPlugin/engine/Vo_miscNativeAccess.h"
#include "kwxBitmap/kwxBitmap.h"
#include "kwxLog/kwxLog.h"
#include "kwxModeling/kwxcSignalIO.h"
#include "kwxModeling/kwxcTubeParameters.h"
#include "kwxmmFileHandling/kwxInstallation.h"

#include <wx/button.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/sizer.h>

wxIMPLEMENT_DYNAMIC_CLASS(tweakModuleDialog, wxDialog);

wxBEGIN_EVENT_TABLE(tweakModuleDialog, wxDialog)
    EVT_PAINT(tweakModuleDialog::OnPaint)
    EVT_ERASE_BACKGROUND(tweakModuleDialog::OnEraseBackground)
    EVT_MOTION(tweakModuleDialog::OnMotion)
    EVT_LEAVE_WINDOW(tweakModuleDialog::OnLeaveWindow)
    EVT_LEFT_DOWN(tweakModuleDialog::OnLeftDown)
    EVT_BUTTON(wxID_CANCEL, tweakModuleDialog::OnDone)
    EVT_CLOSE(tweakModuleDialog::OnCloseWindow)
wxEND_EVENT_TABLE()

tweakModuleDialog::tweakModuleDialog() = default;

tweakModuleDialog::tweakModuleDialog(wxWindow* parent, wxWindowID id, const wxString& title,
                                     const wxPoint& position, const wxSize& size, long style)
{
    Create(parent, id, title, position, size, style);
}

tweakModuleDialog::~tweakModuleDialog()
{
    if (m_pParentPanel != nullptr && m_pParentPanel->getEngine() != nullptr) {
        wxCriticalSectionLocker lock(*m_pParentPanel->getEngine()->getCriticalSection());
        if (m_pParentPanel->getLetGoListener() == this)
            m_pParentPanel->setLetGoListener(nullptr);
    }
    delete m_pBoard;
    m_pBoard = nullptr;
    for (tweakPageEntry& page : m_pages) {
        delete page.icon;
        page.icon = nullptr;
    }
    m_pages.clear();
}

bool tweakModuleDialog::Create(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& position,
                               const wxSize& size, long style)
{
    m_pBoardSizer = nullptr;
    m_pParentPanel = dynamic_cast<kwxModulePanel*>(parent);
    m_pBoard = nullptr;
    m_iHoverPage = -1;
    if (m_pParentPanel != nullptr)
        autoModalWindow::set(this, m_pParentPanel->getGenericGUI());
    SetExtraStyle(wxWS_EX_BLOCK_EVENTS);
    wxDialog::Create(parent, id, title, position, size, style, "dialog");
    CreateControls();
    if (GetSizer() != nullptr)
        GetSizer()->SetSizeHints(this);
    Centre(wxBOTH);
    return true;
}

void tweakModuleDialog::CreateControls()
{
    auto* pTop = new wxBoxSizer(wxVERTICAL);
    SetSizer(pTop);
    m_pBoardSizer = new wxBoxSizer(wxHORIZONTAL);
    pTop->Add(m_pBoardSizer, 0, wxALIGN_CENTER_HORIZONTAL, kBoardBorder);
    m_pBoardSizer->Add(kBoardWidth, kBoardHeight, 0, wxALIGN_CENTER_VERTICAL | wxALL, kBoardBorder);
    auto* pButtons = new wxBoxSizer(wxHORIZONTAL);
    pTop->Add(pButtons, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, kBoardBorder);
    auto* pDone = new wxButton(this, wxID_CANCEL, _("Done"), wxDefaultPosition, wxDefaultSize, 0);
    pDone->SetDefault();
    pButtons->Add(pDone, 0, wxALIGN_CENTER_VERTICAL | wxALL, kBoardBorder);

    m_iCurrentStage = 0;
    m_iRowX = 10;
    addFrequencyResponsePage();
    addThdAnalysisPage();
    addOscilloscopePage();
    addTransientPage();
    addIRPage();
    addPicturePage("tweak_input.png", nullptr, -1, -1);
    ++m_iCurrentStage;
    const std::size_t before = m_pages.size();
    buildModulePages();
    if (m_pages.size() == before)
        addPicturePage("tweak_none.png", "No editable components...", -1, -1);
    ++m_iCurrentStage;
    addPicturePage("tweak_output.png", nullptr, -1, -1);
}

// The module hands its record pointers over under the engine lock, and from then on tells this window when it
// lets the panel go, so nothing here reaches a record after that.
void tweakModuleDialog::buildModulePages()
{
    withModule([this](Vo_miscCoreAccess* pCore) {
        m_pParentPanel->setLetGoListener(this);
        pCore->buildTweakStages(this);
    });
}

// ---- page adders ----

void tweakModuleDialog::addFrequencyResponsePage()
{
    tweakPageEntry page;
    page.kind = PAGE_FREQUENCY_RESPONSE;
    addPage(page, "tweak_frequency_response.png", true);
}

void tweakModuleDialog::addThdAnalysisPage()
{
    tweakPageEntry page;
    page.kind = PAGE_THD_ANALYSIS;
    addPage(page, "tweak_thd_analysis.png", true);
}

void tweakModuleDialog::addOscilloscopePage()
{
    tweakPageEntry page;
    page.kind = PAGE_OSCILLOSCOPE;
    addPage(page, "tweak_oscilloscope.png", true);
}

void tweakModuleDialog::addTransientPage()
{
    tweakPageEntry page;
    page.kind = PAGE_TRANSIENT;
    addPage(page, "tweak_transient.png", true);
}

void tweakModuleDialog::addIRPage()
{
    tweakPageEntry page;
    page.kind = PAGE_IR;
    addPage(page, "tweak_ir.png", true);
}

void tweakModuleDialog::addPicturePage(const wxString& iconFile, const char* caption, int x, int y)
{
    tweakPageEntry page;
    page.kind = PAGE_PICTURE;
    page.caption = caption;
    page.x = x;
    page.y = y;
    page.column = m_iCurrentStage;
    addPage(page, iconFile, false);
}

void tweakModuleDialog::addTubePage(TubeParameters* pRecord, const char* caption, Vo_kwxcTube* pTube, int,
                                    int iOption)
{
    tweakPageEntry page;
    page.kind = PAGE_TUBE;
    page.record = pRecord;
    page.caption = caption;
    page.column = m_iCurrentStage;
    page.dspObject = pTube;
    page.editorOption = iOption;
    page.editorFlag = 1;
    // Called from buildTweakStages, under the engine lock.
    const bool bPentode = pRecord != nullptr && pRecord->configuration != 0;
    addPage(page, bPentode ? "tweak_pentode.png" : "tweak_tube_v2.png", false);
}

void tweakModuleDialog::addCabinetBoxPage(CabinetBoxParameters* pRecord, const char* caption, int iOption, int x,
                                          int y)
{
    tweakPageEntry page;
    page.kind = PAGE_CABINET_BOX;
    page.record = pRecord;
    page.caption = caption;
    page.x = x;
    page.y = y;
    page.column = m_iCurrentStage;
    page.editorOption = iOption;
    addPage(page, "tweak_cabinet_box.png", false);
}

void tweakModuleDialog::addTonestackPage(TonestackParameters* pRecord, const char* caption, int iOption, int x,
                                         int y)
{
    tweakPageEntry page;
    page.kind = PAGE_TONESTACK;
    page.record = pRecord;
    page.caption = caption;
    page.x = x;
    page.y = y;
    page.column = m_iCurrentStage;
    page.editorOption = iOption;
    addPage(page, "tweak_tonestack.png", false);
}

void tweakModuleDialog::addGenfilterPage(GenfilterParameters* pRecord, kwxcGenfilter<float, 0>* pFilter, int iFlag,
                                         const char* caption, int iOption)
{
    tweakPageEntry page;
    page.kind = PAGE_FILTER_FLOAT;
    page.record = pRecord;
    page.caption = caption;
    page.column = m_iCurrentStage;
    page.dspObject = pFilter;
    page.editorFlag = iFlag;
    page.editorOption = iOption;
    addPage(page, "tweak_genfilter.png", false);
}

void tweakModuleDialog::addGenfilterPage(GenfilterParameters* pRecord, kwxcGenfilter<double, 1>* pFilter,
                                         int iFlag, const char* caption, int iOption)
{
    tweakPageEntry page;
    page.kind = PAGE_FILTER_DOUBLE;
    page.record = pRecord;
    page.caption = caption;
    page.column = m_iCurrentStage;
    page.dspObject = pFilter;
    page.editorFlag = iFlag;
    page.editorOption = iOption;
    addPage(page, "tweak_genfilter.png", false);
}

void tweakModuleDialog::addSpeakersPage(SpeakerParameters* pRecord, int* pSpeakerType, const char* caption,
                                        int iOption, int x, int y)
{
    tweakPageEntry page;
    page.kind = PAGE_SPEAKERS;
    page.record = pRecord;
    page.extraRecord = pSpeakerType;
    page.caption = caption;
    page.x = x;
    page.y = y;
    page.column = m_iCurrentStage;
    page.editorOption = iOption;
    const int iSpeakers = pRecord != nullptr ? pRecord->speakersInCabinet : 0;
    addPage(page, wxString::Format("tweak_speakers_%d.png", iSpeakers), false);
}

void tweakModuleDialog::addPowerSupplyPage(PowerSupplyParameters* pRecord, kwxcPowerSupply<float, 0>* pSupply)
{
    tweakPageEntry page;
    page.kind = PAGE_POWER_SUPPLY;
    page.record = pRecord;
    page.caption = "Power supply";
    page.dspObject = pSupply;
    page.editorFlag = 1;
    addPage(page, "tweak_rectifier.png", true);
}

void tweakModuleDialog::addPowerSupplyPage(PowerSupplyParameters* pRecord, kwxcPowerSupply<double, 1>* pSupply)
{
    tweakPageEntry page;
    page.kind = PAGE_POWER_SUPPLY;
    page.record = pRecord;
    page.caption = "Power supply";
    page.dspObject = pSupply;
    page.editorFlag = 1;
    addPage(page, "tweak_rectifier.png", true);
}

void tweakModuleDialog::addTransformerPage(TransformerParameters* pRecord)
{
    tweakPageEntry page;
    page.kind = PAGE_TRANSFORMER;
    page.record = pRecord;
    page.caption = "Output transformer";
    addPage(page, "tweak_transformer.png", true);
}

void tweakModuleDialog::addFeedbackPage(FeedbackParameters* pRecord)
{
    tweakPageEntry page;
    page.kind = PAGE_FEEDBACK;
    page.record = pRecord;
    page.caption = "Feedback loop (NFB)";
    addPage(page, "tweak_nfb.png", true);
}

void tweakModuleDialog::addSignalIOPage(SignalIOParameters* pRecord, kwxcSignalIO<float, 0>* pBlock)
{
    tweakPageEntry page;
    page.kind = PAGE_SIGNAL_IO;
    page.record = pRecord;
    page.caption = "Signal input / output";
    page.column = m_iCurrentStage;
    page.dspObject = static_cast<Vo_kwxcSignalIO*>(pBlock);
    page.editorFlag = 1;
    addPage(page, "tweak_signalio.png", true);
}

void tweakModuleDialog::addSignalIOPage(SignalIOParameters* pRecord, kwxcSignalIO<double, 1>* pBlock)
{
    tweakPageEntry page;
    page.kind = PAGE_SIGNAL_IO;
    page.record = pRecord;
    page.caption = "Signal input / output";
    page.column = m_iCurrentStage;
    page.dspObject = static_cast<Vo_kwxcSignalIO*>(pBlock);
    page.editorFlag = 1;
    addPage(page, "tweak_signalio.png", true);
}

void tweakModuleDialog::addLevelPage(float* pLevelDB, float* pGains, float* pReciprocalGains, int iCount,
                                     const char* caption)
{
    tweakPageEntry page;
    page.kind = PAGE_LEVEL_FLOAT;
    page.record = pLevelDB;
    page.dspObject = pGains;
    page.extraRecord = pReciprocalGains;
    page.editorFlag = iCount;
    page.caption = caption;
    page.column = m_iCurrentStage;
    addPage(page, "tweak_db.png", false);
}

void tweakModuleDialog::addLevelPage(double* pLevelDB, double* pGains, double* pReciprocalGains, int iCount,
                                     const char* caption)
{
    tweakPageEntry page;
    page.kind = PAGE_LEVEL_DOUBLE;
    page.record = pLevelDB;
    page.dspObject = pGains;
    page.extraRecord = pReciprocalGains;
    page.editorFlag = iCount;
    page.caption = caption;
    page.column = m_iCurrentStage;
    addPage(page, "tweak_db.png", false);
}

void tweakModuleDialog::addMicrophonePage(MicrophoneParameters* pRecord, int iOption, int x, int y)
{
    tweakPageEntry page;
    page.kind = PAGE_MICROPHONE;
    page.record = pRecord;
    page.caption = "Microphone";
    page.x = x;
    page.y = y;
    page.column = m_iCurrentStage;
    page.editorOption = iOption;
    const bool bPresent = pRecord != nullptr && pRecord->micPresent != 0;
    addPage(page, bPresent ? wxString::Format("tweak_mike_%d.png", pRecord->model) : wxString("tweak_mike_none.png"),
            false);
}

void tweakModuleDialog::addPage(tweakPageEntry entry, const wxString& iconFile, bool bTopRow)
{
    entry.icon = loadIcon(iconFile);
    if (bTopRow) {
        entry.x = m_iRowX + entry.icon->width / 2;
        entry.y = kRowY;
        m_iRowX += entry.icon->width + 5;
    }
    m_pages.push_back(entry);
}

// A missing or unreadable picture stands as a framed "?" of the usual icon size, so the page keeps its place
// and can still be pointed at; each name is logged once per window.
kwxBitmap* tweakModuleDialog::loadIcon(const wxString& iconFile)
{
    const wxString path = wxString::FromUTF8(kwxDataDir) + "/skins/" + iconFile;
    if (wxFileName::FileExists(path)) {
        auto* pIcon = new kwxBitmap(path, wxBITMAP_TYPE_ANY);
        if (pIcon->IsOk() && pIcon->isReady() && pIcon->width > 0 && pIcon->height > 0)
            return pIcon;
        delete pIcon;
    }
    if (m_missingIcons.insert(iconFile).second)
        KWX_LOG(KWX_LOG_WARNING, "Tweak window: picture %s could not be loaded, a placeholder stands in its place",
                static_cast<const char*>(path.utf8_str()));
    return makePlaceholder();
}

kwxBitmap* tweakModuleDialog::makePlaceholder()
{
    auto* pIcon = new kwxBitmap(kPlaceholderSize, kPlaceholderSize);
    pIcon->fill(wxColour(60, 60, 60), true);
    pIcon->drawFrame(wxColour(200, 200, 200));
    pIcon->textColour = wxColour(230, 230, 230);
    pIcon->fontPixelHeight = 20;
    pIcon->fontBold = true;
    int tw = 0, th = 0;
    pIcon->getTextExtent("?", &tw, &th);
    pIcon->drawText("?", (kPlaceholderSize - tw) / 2, (kPlaceholderSize - th) / 2, 1.0f);
    return pIcon;
}

// ---- closing, the part editors and the module let go ----

void tweakModuleDialog::OnDone(wxCommandEvent&)
{
    if (IsModal())
        EndModal(0);
}

void tweakModuleDialog::OnCloseWindow(wxCloseEvent&)
{
    if (IsModal())
        EndModal(0);
    else
        Hide();
}

bool tweakModuleDialog::attachEditor(kwxTweakEditor& editor)
{
    return withModule([&](Vo_miscCoreAccess*) {
        editor.attachPanel(m_pParentPanel);
        m_pOpenEditor = &editor;
    });
}

int tweakModuleDialog::runPageEditor(kwxTweakEditor& editor)
{
    int iResult = -1;
    if (!m_bLetGo.load() && !editor.isModuleLetGo())
        iResult = kwxRunTweakModal(editor);
    if (m_pParentPanel != nullptr && m_pParentPanel->getEngine() != nullptr) {
        wxCriticalSectionLocker lock(*m_pParentPanel->getEngine()->getCriticalSection());
        if (m_pOpenEditor == &editor)
            m_pOpenEditor = nullptr;
    }
    if (!m_bLetGo.load())
        return iResult;
    if (IsModal())
        EndModal(0);
    return -1;
}

void tweakModuleDialog::forgetEditor(kwxTweakEditor* pEditor)
{
    if (m_pParentPanel == nullptr || m_pParentPanel->getEngine() == nullptr)
        return;
    wxCriticalSectionLocker lock(*m_pParentPanel->getEngine()->getCriticalSection());
    if (m_pOpenEditor == pEditor)
        m_pOpenEditor = nullptr;
}

bool tweakModuleDialog::measureModule(const kwxAnalysisStep& step)
{
    if (m_pParentPanel == nullptr || m_pParentPanel->getEngine() == nullptr)
        return false;
    Vo_miscNativeAccess* pEngine = m_pParentPanel->getEngine();
    pEngine->doSkipProcessing(false, false);
    const bool bRan = withModule([&](Vo_miscCoreAccess* pCore) { step(pCore); });
    pEngine->dontSkipProcessing();
    return bRan;
}

int tweakModuleDialog::runAnalysisDialog(kwxAnalysisDialog& dialog)
{
    dialog.attachModuleGuard(this);
    dialog.refresh();
    m_bAnalysisOpen = true;
    const int iResult = m_bLetGo.load() ? -1 : kwxRunTweakModal(dialog);
    m_bAnalysisOpen = false;
    if (!m_bLetGo.load())
        return iResult;
    if (IsModal())
        EndModal(0);
    return -1;
}

// unprepare and prepare each take the engine lock, and a block between the two would find the module half
// rebuilt: both run inside one hold of the lock, with the skip counter raised before it is taken, so a block
// arriving meanwhile is silenced instead of waiting through the preparation, and the engine resumes with its
// fade-in after the module's own.
bool tweakModuleDialog::rePrepareModule()
{
    if (m_pParentPanel == nullptr || m_pParentPanel->getEngine() == nullptr || m_bLetGo.load())
        return false;
    Vo_miscNativeAccess* pEngine = m_pParentPanel->getEngine();
    pEngine->doSkipProcessing(false, false);
    const bool bPrepared = withModule([](Vo_miscCoreAccess* pCore) {
        pCore->unprepare();
        pCore->prepare();
    });
    pEngine->dontSkipProcessing();
    return bPrepared;
}

void tweakModuleDialog::onModuleLetGo()
{
    m_bLetGo.store(true);
    if (m_pOpenEditor != nullptr)
        m_pOpenEditor->onModuleLetGo();
    if (m_pOpenFilterEditor != nullptr) {
        m_pOpenFilterEditor->unbind();
        m_pOpenFilterEditor->requestClose();
    }
    CallAfter(&tweakModuleDialog::closeAfterLetGo);
}

// The open editor ends itself; this window ends once the editor's run has returned (runPageEditor).
void tweakModuleDialog::closeAfterLetGo()
{
    bool bEditorOpen = false;
    if (m_pParentPanel != nullptr && m_pParentPanel->getEngine() != nullptr) {
        wxCriticalSectionLocker lock(*m_pParentPanel->getEngine()->getCriticalSection());
        bEditorOpen = m_pOpenEditor != nullptr || m_pOpenFilterEditor != nullptr;
    }
    if (!bEditorOpen && !m_bAnalysisOpen && IsModal())
        EndModal(0);
}
