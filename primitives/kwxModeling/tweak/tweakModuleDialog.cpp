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

// Builds the tweak window and its page list, and controls how long the window and its dialogs may
// touch the module. Construction puts the analysis pages and the input picture first, lets the
// module add its own pages under the engine lock, and closes with the output picture; the adders
// all pass through addKindPage and addPage. Editors and analyses run modally above this window.
// When the module is let go, a flag set under the engine lock stops further access through
// withModule, and the dialogs are then ended from the inside out, this window last.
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

// Create reaches the virtual page adders through CreateControls. While this constructor runs,
// those calls resolve to this class's versions, so a derived class's overrides are not used for
// pages added here.
tweakModuleDialog::tweakModuleDialog(wxWindow* parent, wxWindowID id, const wxString& title,
                                     const wxPoint& position, const wxSize& size, long style)
{
    Create(parent, id, title, position, size, style);
}

// Unregisters before anything is freed. The let-go call arrives with the engine lock held, so once
// this block has released the lock the panel can no longer call into the dying window. The records
// and DSP objects in the pages are borrowed and stay untouched; only the board and the icons are
// deleted.
tweakModuleDialog::~tweakModuleDialog()
{
    if (m_pParentPanel != nullptr && m_pParentPanel->getEngine() != nullptr) {
        wxCriticalSectionLocker lock(*m_pParentPanel->getEngine()->getCriticalSection());
        // The panel has one listener slot, so it is cleared only while it still names this window;
        // a listener registered later keeps its place.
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
    // A parent of another type gives null here. withModule then returns false throughout, and the
    // window shows only its fixed pages and the picture for no editable components.
    m_pParentPanel = dynamic_cast<kwxModulePanel*>(parent);
    m_pBoard = nullptr;
    m_iHoverPage = -1;
    if (m_pParentPanel != nullptr)
        autoModalWindow::set(this, m_pParentPanel->getGenericGUI());
    // Keeps command events of the dialog's children from propagating on to the module panel.
    SetExtraStyle(wxWS_EX_BLOCK_EVENTS);
    wxDialog::Create(parent, id, title, position, size, style, "dialog");
    // Needs m_pParentPanel set and the native window created: the module's pages are collected
    // through the panel, and the button becomes a child of this window.
    CreateControls();
    if (GetSizer() != nullptr)
        GetSizer()->SetSizeHints(this);
    // Comes after the sizer has fitted the window, because the size passed in is replaced by that
    // fit and centring on it would be off.
    Centre(wxBOTH);
    return true;
}

// Lays out the window and fills the page list. The order of the adder calls matters: top-row pages
// take their places from left to right as they are added, and column pages take the value
// m_iCurrentStage has at that moment.
void tweakModuleDialog::CreateControls()
{
    auto* pTop = new wxBoxSizer(wxVERTICAL);
    SetSizer(pTop);
    m_pBoardSizer = new wxBoxSizer(wxHORIZONTAL);
    pTop->Add(m_pBoardSizer, 0, wxALIGN_CENTER_HORIZONTAL, kBoardBorder);
    // A spacer, not a child window: it reserves 750 x 402 pixels plus a border of 5 on each side
    // for the board, which OnPaint draws.
    m_pBoardSizer->Add(kBoardWidth, kBoardHeight, 0, wxALIGN_CENTER_VERTICAL | wxALL, kBoardBorder);
    auto* pButtons = new wxBoxSizer(wxHORIZONTAL);
    pTop->Add(pButtons, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, kBoardBorder);
    // The Cancel id lets the Escape key close the window as well, since wxDialog maps Escape to
    // that button; SetDefault does the same for Enter.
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
    // Stands in column 0. The module's pages start in column 1, and the output picture gets one
    // column more than the last the module used: a module that advances the stage twice ends in
    // column 3, so the output stands in column 4.
    addPicturePage("tweak_input.png", nullptr, -1, -1);
    ++m_iCurrentStage;
    // Six pages exist by now, five analyses and the input picture. If the count is unchanged after
    // the module's turn, it added nothing or could not be reached, and the substitute picture
    // fills column 1.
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
        // Registered in the same hold of the lock that collects the pointers, so no let-go can
        // slip in between and leave the window with records it was never told to drop.
        m_pParentPanel->setLetGoListener(this);
        pCore->buildTweakStages(this);
    });
}

// ---- page adders ----

namespace {

// What every page of one kind shares: its picture (null: the adder names it from the record), whether it stands
// in the top row (else the layout or the module places it), whether it belongs to the current stage's column,
// and its caption (null: the adder's).
struct tweakPageKind {
    int kind;
    const char* iconFile;
    bool bTopRow;
    bool bInColumn;
    const char* caption;
};

// Rows are found by kind, so their order is free. A row without a picture relies on its adder to
// pass a file name, as the tube, speaker and microphone adders do. The signal page is the one kind
// that is both in the top row and in a column: it gets its position from the row and still records
// its stage.
constexpr tweakPageKind kPageKinds[] = {
    {PAGE_FREQUENCY_RESPONSE, "tweak_frequency_response.png", true, false, nullptr},
    {PAGE_THD_ANALYSIS, "tweak_thd_analysis.png", true, false, nullptr},
    {PAGE_OSCILLOSCOPE, "tweak_oscilloscope.png", true, false, nullptr},
    {PAGE_TRANSIENT, "tweak_transient.png", true, false, nullptr},
    {PAGE_IR, "tweak_ir.png", true, false, nullptr},
    {PAGE_TUBE, nullptr, false, true, nullptr},
    {PAGE_CABINET_BOX, "tweak_cabinet_box.png", false, true, nullptr},
    {PAGE_TONESTACK, "tweak_tonestack.png", false, true, nullptr},
    {PAGE_FILTER_FLOAT, "tweak_genfilter.png", false, true, nullptr},
    {PAGE_FILTER_DOUBLE, "tweak_genfilter.png", false, true, nullptr},
    {PAGE_SPEAKERS, nullptr, false, true, nullptr},
    {PAGE_POWER_SUPPLY, "tweak_rectifier.png", true, false, "Power supply"},
    {PAGE_TRANSFORMER, "tweak_transformer.png", true, false, "Output transformer"},
    {PAGE_FEEDBACK, "tweak_nfb.png", true, false, "Feedback loop (NFB)"},
    {PAGE_SIGNAL_IO, "tweak_signalio.png", true, true, "Signal input / output"},
    {PAGE_LEVEL_FLOAT, "tweak_db.png", false, true, nullptr},
    {PAGE_LEVEL_DOUBLE, "tweak_db.png", false, true, nullptr},
    {PAGE_MICROPHONE, nullptr, false, true, "Microphone"},
};

constexpr tweakPageKind kPicturePage = {PAGE_PICTURE, nullptr, false, true, nullptr};

// PAGE_PICTURE has no row of its own and gets kPicturePage through the fallback. A new kind
// without a row would get it too: in a column, unplaced unless the adder gives coordinates, and
// with only the adder's file name for a picture.
const tweakPageKind& pageKind(int kind)
{
    for (const tweakPageKind& row : kPageKinds)
        if (row.kind == kind)
            return row;
    return kPicturePage;
}

} // namespace

// Merges what the adder passes with the kind's row, and the row wins: its caption and its picture
// replace the adder's. Outside a column the page keeps column -1.
void tweakModuleDialog::addKindPage(int kind, tweakPageEntry page, const wxString& iconFile)
{
    const tweakPageKind& row = pageKind(kind);
    page.kind = kind;
    if (row.caption != nullptr)
        page.caption = row.caption;
    if (row.bInColumn)
        page.column = m_iCurrentStage;
    addPage(page, row.iconFile != nullptr ? wxString(row.iconFile) : iconFile, row.bTopRow);
}

void tweakModuleDialog::addFrequencyResponsePage()
{
    addKindPage(PAGE_FREQUENCY_RESPONSE, {});
}

void tweakModuleDialog::addThdAnalysisPage()
{
    addKindPage(PAGE_THD_ANALYSIS, {});
}

void tweakModuleDialog::addOscilloscopePage()
{
    addKindPage(PAGE_OSCILLOSCOPE, {});
}

void tweakModuleDialog::addTransientPage()
{
    addKindPage(PAGE_TRANSIENT, {});
}

void tweakModuleDialog::addIRPage()
{
    addKindPage(PAGE_IR, {});
}

void tweakModuleDialog::addPicturePage(const wxString& iconFile, const char* caption, int x, int y)
{
    // Coordinates of -1, -1 leave the placing to layoutPages; other values are kept as the icon's
    // centre.
    addKindPage(PAGE_PICTURE, {.caption = caption, .x = x, .y = y}, iconFile);
}

void tweakModuleDialog::addTubePage(TubeParameters* pRecord, const char* caption, Vo_kwxcTube* pTube, int,
                                    int iOption)
{
    // Called from buildTweakStages, under the engine lock.
    const bool bPentode = pRecord != nullptr && pRecord->configuration != 0;
    // A null record is accepted and shows the same picture as a record whose configuration is 0.
    addKindPage(PAGE_TUBE,
                {.record = pRecord, .caption = caption, .editorOption = iOption, .dspObject = pTube, .editorFlag = 1},
                bPentode ? "tweak_pentode.png" : "tweak_tube_v2.png");
}

void tweakModuleDialog::addCabinetBoxPage(CabinetBoxParameters* pRecord, const char* caption, int iOption, int x,
                                          int y)
{
    addKindPage(PAGE_CABINET_BOX, {.record = pRecord, .caption = caption, .x = x, .y = y, .editorOption = iOption});
}

void tweakModuleDialog::addTonestackPage(TonestackParameters* pRecord, const char* caption, int iOption, int x,
                                         int y)
{
    addKindPage(PAGE_TONESTACK, {.record = pRecord, .caption = caption, .x = x, .y = y, .editorOption = iOption});
}

void tweakModuleDialog::addGenfilterPage(GenfilterParameters* pRecord, kwxcGenfilter<float, 0>* pFilter, int iFlag,
                                         const char* caption, int iOption)
{
    // The page stores the filter as a void pointer, so the float and double overloads use separate
    // kinds: the kind alone tells which type to cast back to.
    addKindPage(PAGE_FILTER_FLOAT, {.record = pRecord, .caption = caption, .editorOption = iOption,
                                    .dspObject = pFilter, .editorFlag = iFlag});
}

void tweakModuleDialog::addGenfilterPage(GenfilterParameters* pRecord, kwxcGenfilter<double, 1>* pFilter,
                                         int iFlag, const char* caption, int iOption)
{
    addKindPage(PAGE_FILTER_DOUBLE, {.record = pRecord, .caption = caption, .editorOption = iOption,
                                     .dspObject = pFilter, .editorFlag = iFlag});
}

void tweakModuleDialog::addSpeakersPage(SpeakerParameters* pRecord, int* pSpeakerType, const char* caption,
                                        int iOption, int x, int y)
{
    // A null record counts as 0 speakers and names tweak_speakers_0.png; a cabinet of 4 names
    // tweak_speakers_4.png. openSpeakersPage builds the name by the same pattern after an edit, so
    // the two must stay alike.
    const int iSpeakers = pRecord != nullptr ? pRecord->speakersInCabinet : 0;
    addKindPage(PAGE_SPEAKERS,
                {.record = pRecord, .extraRecord = pSpeakerType, .caption = caption, .x = x, .y = y,
                 .editorOption = iOption},
                wxString::Format("tweak_speakers_%d.png", iSpeakers));
}

void tweakModuleDialog::addPowerSupplyPage(PowerSupplyParameters* pRecord, kwxcPowerSupply<float, 0>* pSupply)
{
    addKindPage(PAGE_POWER_SUPPLY, {.record = pRecord, .dspObject = pSupply, .editorFlag = 1});
}

void tweakModuleDialog::addPowerSupplyPage(PowerSupplyParameters* pRecord, kwxcPowerSupply<double, 1>* pSupply)
{
    addKindPage(PAGE_POWER_SUPPLY, {.record = pRecord, .dspObject = pSupply, .editorFlag = 1});
}

void tweakModuleDialog::addTransformerPage(TransformerParameters* pRecord)
{
    addKindPage(PAGE_TRANSFORMER, {.record = pRecord});
}

void tweakModuleDialog::addFeedbackPage(FeedbackParameters* pRecord)
{
    addKindPage(PAGE_FEEDBACK, {.record = pRecord});
}

void tweakModuleDialog::addSignalIOPage(SignalIOParameters* pRecord, kwxcSignalIO<float, 0>* pBlock)
{
    // Converted to the common base before it becomes a void pointer. Both overloads share one
    // kind, so whoever reads the page has to cast back to exactly Vo_kwxcSignalIO; the address of
    // the derived object need not be the same as that of its base.
    addKindPage(PAGE_SIGNAL_IO,
                {.record = pRecord, .dspObject = static_cast<Vo_kwxcSignalIO*>(pBlock), .editorFlag = 1});
}

void tweakModuleDialog::addSignalIOPage(SignalIOParameters* pRecord, kwxcSignalIO<double, 1>* pBlock)
{
    addKindPage(PAGE_SIGNAL_IO,
                {.record = pRecord, .dspObject = static_cast<Vo_kwxcSignalIO*>(pBlock), .editorFlag = 1});
}

void tweakModuleDialog::addLevelPage(float* pLevelDB, float* pGains, float* pReciprocalGains, int iCount,
                                     const char* caption)
{
    // The generic fields are reused here: record holds the level in dB, dspObject the gains,
    // extraRecord their reciprocals and editorFlag the number of gains. As with the filters, the
    // kind records whether they are float or double.
    addKindPage(PAGE_LEVEL_FLOAT, {.record = pLevelDB, .extraRecord = pReciprocalGains, .caption = caption,
                                   .dspObject = pGains, .editorFlag = iCount});
}

void tweakModuleDialog::addLevelPage(double* pLevelDB, double* pGains, double* pReciprocalGains, int iCount,
                                     const char* caption)
{
    addKindPage(PAGE_LEVEL_DOUBLE, {.record = pLevelDB, .extraRecord = pReciprocalGains, .caption = caption,
                                    .dspObject = pGains, .editorFlag = iCount});
}

void tweakModuleDialog::addMicrophonePage(MicrophoneParameters* pRecord, int iOption, int x, int y)
{
    // The model is read only when a microphone is present, which also covers a null record. Model
    // 2 gives tweak_mike_2.png; openMicrophonePage repeats this choice after an edit.
    const bool bPresent = pRecord != nullptr && pRecord->micPresent != 0;
    addKindPage(PAGE_MICROPHONE, {.record = pRecord, .x = x, .y = y, .editorOption = iOption},
                bPresent ? wxString::Format("tweak_mike_%d.png", pRecord->model) : wxString("tweak_mike_none.png"));
}

void tweakModuleDialog::addPage(tweakPageEntry entry, const wxString& iconFile, bool bTopRow)
{
    // loadIcon returns a picture in every case, so the width is read below without a null test.
    // The window owns the icon from here; copies of the entry share the pointer and must not
    // delete it.
    entry.icon = loadIcon(iconFile);
    if (bTopRow) {
        // x is the icon's centre while m_iRowX is its left edge. With two icons 40 wide, the first
        // is centred at 10 + 20 = 30 and moves the edge to 55, so the second is centred at 75.
        // Coordinates passed by the adder are overwritten.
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
        // An existing file can still fail to decode, and a zero width or height would leave a page
        // that cannot be pointed at; both cases fall through to the placeholder.
        if (pIcon->IsOk() && pIcon->isReady() && pIcon->width > 0 && pIcon->height > 0)
            return pIcon;
        delete pIcon;
    }
    // insert reports true only for a name not yet in the set, so further pages with the same
    // picture get a placeholder without another log line.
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
    // Centres the text by its measured size: a mark 12 wide starts at (40 - 12) / 2 = 14.
    pIcon->drawText("?", (kPlaceholderSize - tw) / 2, (kPlaceholderSize - th) / 2, 1.0f);
    return pIcon;
}

// ---- closing, the part editors and the module let go ----

void tweakModuleDialog::OnDone(wxCommandEvent&)
{
    // EndModal is valid only while a modal loop runs; wxWidgets asserts otherwise. The other
    // closing paths test IsModal for the same reason.
    if (IsModal())
        EndModal(0);
}

// Ends the modal run or hides the window but does not destroy it; that is left to whoever created
// it.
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
        // Recorded under the lock that the let-go call also holds: a let-go either comes earlier
        // and makes this return false, or later and finds the editor here.
        m_pOpenEditor = &editor;
    });
}

int tweakModuleDialog::runPageEditor(kwxTweakEditor& editor)
{
    int iResult = -1;
    // The module may have been let go after attachEditor, while the record was being bound; the
    // modal loop is then not started at all.
    if (!m_bLetGo.load() && !editor.isModuleLetGo())
        iResult = kwxRunTweakModal(editor);
    // Takes the lock directly instead of through withModule, which refuses once the module is let
    // go. The pointer has to be cleared in that case too, because the editor is a local object of
    // the page opener and goes away soon after this returns.
    if (m_pParentPanel != nullptr && m_pParentPanel->getEngine() != nullptr) {
        wxCriticalSectionLocker lock(*m_pParentPanel->getEngine()->getCriticalSection());
        if (m_pOpenEditor == &editor)
            m_pOpenEditor = nullptr;
    }
    if (!m_bLetGo.load())
        return iResult;
    // closeAfterLetGo leaves this window alone while an editor is open, so ending it falls to this
    // point, after the editor's modal loop has returned.
    if (IsModal())
        EndModal(0);
    return -1;
}

// Compares before clearing, so a late call from one editor does not unregister another that has
// been opened since. Works after a let-go as well, for the reason given in runPageEditor.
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
    // Lowered even when withModule refused and the step did not run, since the counter was raised
    // before that was known; each raise needs its matching call.
    pEngine->dontSkipProcessing();
    return bRan;
}

int tweakModuleDialog::runAnalysisDialog(kwxAnalysisDialog& dialog)
{
    // The guard comes before refresh, because the measurement reaches the module through
    // measureModule.
    dialog.attachModuleGuard(this);
    dialog.refresh();
    m_pOpenAnalysis = &dialog;
    // A let-go during the measurement is caught here, and the dialog is not shown. One that comes
    // during the run makes closeAfterLetGo end the dialog through m_pOpenAnalysis, which is why
    // that pointer is set before the run and cleared right after it.
    const int iResult = m_bLetGo.load() ? -1 : kwxRunTweakModal(dialog);
    m_pOpenAnalysis = nullptr;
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
    // An early exit that avoids silencing the engine for nothing. It is read without the lock, so
    // withModule tests the flag again once it holds the lock, and that test decides.
    if (m_pParentPanel == nullptr || m_pParentPanel->getEngine() == nullptr || m_bLetGo.load())
        return false;
    Vo_miscNativeAccess* pEngine = m_pParentPanel->getEngine();
    pEngine->doSkipProcessing(false, false);
    // The lock calls inside unprepare and prepare nest in this hold on the same thread, which
    // works because a wxCriticalSection is recursive by default.
    const bool bPrepared = withModule([](Vo_miscCoreAccess* pCore) {
        pCore->unprepare();
        pCore->prepare();
    });
    pEngine->dontSkipProcessing();
    return bPrepared;
}

// Runs with the engine lock already held by the caller, so the editor pointers are read here
// without locking. The flag is set first, so every later withModule call refuses.
void tweakModuleDialog::onModuleLetGo()
{
    m_bLetGo.store(true);
    if (m_pOpenEditor != nullptr)
        m_pOpenEditor->onModuleLetGo();
    if (m_pOpenFilterEditor != nullptr) {
        m_pOpenFilterEditor->unbind();
        m_pOpenFilterEditor->requestClose();
    }
    // Windows may be ended only on the GUI thread, and this can run on another one; CallAfter
    // queues the closing for the event loop, which also runs inside an open editor's modal loop.
    CallAfter(&tweakModuleDialog::closeAfterLetGo);
}

// The open editor ends itself, an open analysis dialog is ended here, with the file selector or other dialog it
// runs above it; this window ends once that run has returned (runPageEditor, runAnalysisDialog).
void tweakModuleDialog::closeAfterLetGo()
{
    if (m_pOpenAnalysis != nullptr) {
        kwxEndTweakModal(*m_pOpenAnalysis, wxID_CANCEL);
        return;
    }
    bool bEditorOpen = false;
    if (m_pParentPanel != nullptr && m_pParentPanel->getEngine() != nullptr) {
        // The lock is held just long enough to copy the answer, so EndModal runs without it.
        wxCriticalSectionLocker lock(*m_pParentPanel->getEngine()->getCriticalSection());
        bEditorOpen = m_pOpenEditor != nullptr || m_pOpenFilterEditor != nullptr;
    }
    // With an editor still open nothing is done here, since runPageEditor ends this window when
    // that editor returns. If this window has already ended, IsModal is false and the call has no
    // effect.
    if (!bEditorOpen && IsModal())
        EndModal(0);
}
