// The modal tweak window of one module: the module's circuit parts as pages on a picture of a circuit board,
// declared by the module's buildTweakStages through the page adders. Opened by the engine's openModuleTweak for a
// module panel; GUI thread, except onModuleLetGo (the thread that lets the module go, engine lock held).
#pragma once

#include "kwxAnalysisDialog.h"
#include "kwxTweakRecords.h"

#include "kwxAudioPlugin/rack/kwxGenericGUI.h"
#include "kwxAudioPlugin/engine/Vo_miscNativeAccess.h"
#include "kwxAudioPlugin/rack/kwxModulePanel.h"
#include "kwxBitmap/kwxFontBunch.h"

#include <wx/bitmap.h>
#include <wx/dialog.h>
#include <wx/thread.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

struct TubeParameters;
struct TonestackParameters;
struct GenfilterParameters;
struct PowerSupplyParameters;
struct TransformerParameters;
struct SignalIOParameters;
class Vo_kwxcTube;
class Vo_miscCoreAccess;
class kwxBitmap;
class kwxTweakEditor;
class TweakModuleGenfilter;
class wxBoxSizer;
template <class T, int N> class kwxcGenfilter;
template <class T, int N> class kwxcPowerSupply;
template <class T, int N> class kwxcSignalIO;

// What a page is: selects its icon, its hover label and what a click opens.
enum TweakPageKind : int {
    PAGE_FILTER_FLOAT = 1,
    PAGE_FREQUENCY_RESPONSE = 3,
    PAGE_THD_ANALYSIS = 7,
    PAGE_OSCILLOSCOPE = 9,
    PAGE_CABINET_BOX = 10,
    PAGE_PICTURE = 11,
    PAGE_SPEAKERS = 12,
    PAGE_MICROPHONE = 13,
    PAGE_POWER_SUPPLY = 14,
    PAGE_TUBE = 15,
    PAGE_TONESTACK = 16,
    PAGE_IR = 17,
    PAGE_TRANSFORMER = 18,
    PAGE_FEEDBACK = 19,
    PAGE_LEVEL_FLOAT = 20,
    PAGE_FILTER_DOUBLE = 22,
    PAGE_LEVEL_DOUBLE = 23,
    PAGE_SIGNAL_IO = 24,
    PAGE_TRANSIENT = 25,
};

// One page of the window. The pointers are borrowed from the module, except icon, which the window owns.
struct tweakPageEntry {
    int kind = PAGE_PICTURE;
    void* record = nullptr;
    void* extraRecord = nullptr;
    const char* caption = nullptr;
    int x = -1, y = -1; // board coordinates of the icon's centre; -1, -1: the layout places it
    int column = -1;    // stage column, -1 for the top row
    kwxBitmap* icon = nullptr;
    int editorOption = 0;
    void* dspObject = nullptr;
    int editorFlag = 0;
};

// What a click on a page of one kind opens: the dialog's title (null: the page's caption), its window style, and
// whether the module is prepared again once the dialog is gone (the kinds that change its circuit).
struct tweakPageDialog {
    int kind;
    const char* title;
    long style;
    bool rePrepare;
};

class tweakModuleDialog : public wxDialog,
                          public autoModalWindow,
                          public kwxModuleLetGoListener,
                          public kwxAnalysisModuleGuard {
    wxDECLARE_DYNAMIC_CLASS(tweakModuleDialog);

public:
    static constexpr int kBoardWidth = 750;
    static constexpr int kBoardHeight = 402;
    static constexpr int kBoardBorder = 5;
    static constexpr int kRowY = 40;
    static constexpr int kStackStep = 64;
    static constexpr int kPlaceholderSize = 40;

    // No window: a page list only (test recorders derive through it).
    tweakModuleDialog();
    // parent must be the module panel whose module is tweaked.
    tweakModuleDialog(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& position,
                      const wxSize& size, long style);
    ~tweakModuleDialog() override;

    bool Create(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& position, const wxSize& size,
                long style);
    void CreateControls();

    // The column the next column page takes; modules advance it by one between their stages.
    int m_iCurrentStage = 0;

    // ---- page adders (the module's buildTweakStages) ----
    virtual void addFrequencyResponsePage();
    virtual void addThdAnalysisPage();
    virtual void addOscilloscopePage();
    virtual void addTransientPage();
    virtual void addIRPage();
    virtual void addPicturePage(const wxString& iconFile, const char* caption, int x, int y);
    virtual void addTubePage(TubeParameters* pRecord, const char* caption, Vo_kwxcTube* pTube, int iUnused,
                             int iOption);
    virtual void addCabinetBoxPage(CabinetBoxParameters* pRecord, const char* caption, int iOption, int x, int y);
    virtual void addTonestackPage(TonestackParameters* pRecord, const char* caption, int iOption, int x, int y);
    virtual void addGenfilterPage(GenfilterParameters* pRecord, kwxcGenfilter<float, 0>* pFilter, int iFlag,
                                  const char* caption, int iOption);
    virtual void addGenfilterPage(GenfilterParameters* pRecord, kwxcGenfilter<double, 1>* pFilter, int iFlag,
                                  const char* caption, int iOption);
    virtual void addSpeakersPage(SpeakerParameters* pRecord, int* pSpeakerType, const char* caption, int iOption,
                                 int x, int y);
    virtual void addPowerSupplyPage(PowerSupplyParameters* pRecord, kwxcPowerSupply<float, 0>* pSupply);
    virtual void addPowerSupplyPage(PowerSupplyParameters* pRecord, kwxcPowerSupply<double, 1>* pSupply);
    virtual void addTransformerPage(TransformerParameters* pRecord);
    virtual void addFeedbackPage(FeedbackParameters* pRecord);
    virtual void addSignalIOPage(SignalIOParameters* pRecord, kwxcSignalIO<float, 0>* pBlock);
    virtual void addSignalIOPage(SignalIOParameters* pRecord, kwxcSignalIO<double, 1>* pBlock);
    virtual void addLevelPage(float* pLevelDB, float* pGains, float* pReciprocalGains, int iCount,
                              const char* caption);
    virtual void addLevelPage(double* pLevelDB, double* pGains, double* pReciprocalGains, int iCount,
                              const char* caption);
    virtual void addMicrophonePage(MicrophoneParameters* pRecord, int iOption, int x, int y);

    // ---- board view (tweakModuleBoard.cpp) ----
    // Places the column pages still unplaced; runs while the board is built.
    void layoutPages();
    // The page whose icon holds the point (window coordinates), the first in list order; -1 for none.
    int hitTest(int x, int y);
    // The composed board, built on first need (a paint, or a hit test before the first paint).
    kwxBitmap* ensureBoard();
    // The label under the hovered page (empty for none) and whether the page is framed.
    wxString hoverLabel();
    bool isHoverFramed() const;
    // Where the hover label's box is drawn, in window pixels (empty for no label).
    wxRect hoverLabelRect();
    int getHoverPage() const { return m_iHoverPage; }
    // Window repaints asked for by hover changes (a move inside one page asks none).
    int getHoverRepaints() const { return m_iHoverRepaints; }
    const std::vector<tweakPageEntry>& getPages() const { return m_pages; }
    static const char* tubeTypeName(int iType);

    void OnPaint(wxPaintEvent& event);
    void OnEraseBackground(wxEraseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnLeaveWindow(wxMouseEvent& event);
    // A click on a page opens its part editor (tweakModulePages.cpp).
    void OnLeftDown(wxMouseEvent& event);
    // Opens the editor or analysis of a page, runs it and, after the circuit kinds, prepares the module again
    // exactly once; -1 when nothing ran (a picture page, a kind without a dialog, the module gone).
    virtual int openPage(int iPage);
    // The dialog a page kind opens; null for the picture page and kinds that open nothing.
    static const tweakPageDialog* pageDialog(int iKind);
    // The title of the page's dialog: the kind's own, or the page's caption (empty when it has none).
    static wxString pageTitle(const tweakPageEntry& page);
    // The board pictures composed so far (the first paint, and again after a page's picture changed).
    int getBoardBuilds() const { return m_iBoardBuilds; }

    // ---- the module and the part editors ----
    kwxModulePanel* getParentPanel() const { return m_pParentPanel; }
    // Under the engine lock: f(core) when the panel still holds its module and it was not let go; else false.
    template <class F>
    bool withModule(F&& f);
    // The opener of a part editor: attaches the panel (before the editor's binding call) and records the editor
    // as open, so a module let go meanwhile ends it. false when the module is gone (open nothing then).
    bool attachEditor(kwxTweakEditor& editor);
    // Runs the attached editor modally; afterwards it is no longer open. A module let go meanwhile ends this
    // window too. The modal result, -1 when the module was let go.
    int runPageEditor(kwxTweakEditor& editor);
    // The page opener of the analysis pages (frequency response, impulse response): builds the page's dialog as a
    // child of this window, measures the panel's module, runs the dialog modally and destroys it. The modal
    // result; -1 when the page kind opens no analysis dialog or the module is gone.
    int openAnalysisPage(int iKind);
    // The page opener of the distortion, oscilloscope and transient pages (tweakModuleDistortionPages.cpp): the
    // same steps; -1 when the page kind opens none of them or the module is gone.
    int openDistortionPage(int iKind);
    // The page opener of the filter pages (tweakModuleFilterPage.cpp): the filter editor bound to the page's record
    // and filters, the module's engine lock guarding its edits, run modally; the module is not prepared again.
    // The modal result; -1 when the module is gone.
    int openFilterPage(const tweakPageEntry& page);
    // unprepare and prepare of the module after a circuit edit; nothing once the module is let go.
    bool rePrepareModule();
    // The editor is going (its destructor): it is no longer the open one.
    void forgetEditor(kwxTweakEditor* pEditor);
    // The module lets the panel go (its thread, engine lock held): nothing is read or written from here on;
    // the open editor and this window end on the GUI thread.
    void onModuleLetGo() override;
    bool isModuleLetGo() const override { return m_bLetGo.load(); }
    // The analysis dialogs' guard: the engine's skip counter raised before the lock is taken (so a block that
    // finds the lock taken gives up instead of waiting through the measurement), then withModule(step), then the
    // counter lowered. GUI thread.
    bool measureModule(const kwxAnalysisStep& step) override;

protected:
    // The members, in order (the board view and the page dispatch work on them).
    kwxModulePanel* m_pParentPanel = nullptr; // borrowed
    kwxBitmap* m_pBoard = nullptr;            // owned; null until first needed
    std::vector<tweakPageEntry> m_pages;
    int m_iHoverPage = -1;
    std::unique_ptr<kwxFontBunch> m_fontBunch; // empty face name; made at the first paint (it asks the display)
    int m_iRowX = 10;
    wxBoxSizer* m_pBoardSizer = nullptr; // in the window's sizer tree

private:
    int openTubePage(const tweakPageEntry& page);
    // The cabinet, speaker and microphone pages (tweakModuleCabinetPages.cpp): create, attach, bind, run; the
    // speaker and microphone pages then take the picture of their new values. The modal result, -1 when
    // nothing ran.
    int openCabinetBoxPage(const tweakPageEntry& page);
    int openSpeakersPage(int iPage);
    int openMicrophonePage(int iPage);
    // The page's picture replaced by the named one; the board is composed again at the next paint.
    void replacePageIcon(int iPage, const wxString& iconFile);
    // The opened analysis dialog: attached to this window's guard, measured, run; a let-go meanwhile ends it (with
    // what it opened) and then this window. The modal result, -1 when the module was let go.
    int runAnalysisDialog(kwxAnalysisDialog& dialog);
    // A page of the kind, its caption, column and picture as the kind's row gives them (iconFile where the row
    // names none).
    void addKindPage(int kind, tweakPageEntry page, const wxString& iconFile = wxString());
    void addPage(tweakPageEntry entry, const wxString& iconFile, bool bTopRow);
    kwxBitmap* loadIcon(const wxString& iconFile);
    kwxBitmap* makePlaceholder();
    void buildModulePages();
    wxRect iconRect(const tweakPageEntry& page) const;
    wxPoint boardOrigin() const;
    wxString tubeLabel(const tweakPageEntry& page);
    void setHover(int iPage);
    const wxFont& hoverFont();
    void closeAfterLetGo();
    // The shaping, supply and level pages (tweakModuleShapingPages.cpp): the editor of the page's kind, run, and
    // the module prepared again where its circuit changed; -1 when nothing ran.
    int openShapingPage(const tweakPageEntry& page);
    // The openers of those page kinds, each: create, attach, bind, run; true when a re-prepare is wanted.
    bool openSignalIOPage(const tweakPageEntry& page);
    bool openPowerSupplyPage(const tweakPageEntry& page);
    bool openLevelPage(const tweakPageEntry& page);
    // The output transformer, feedback loop and tonestack pages (tweakModuleCircuitPages.cpp): the editor, run,
    // and the module prepared again from the edited record; -1 when nothing ran.
    int openCircuitPage(const tweakPageEntry& page);
    void OnDone(wxCommandEvent& event);
    void OnCloseWindow(wxCloseEvent& event);

    std::atomic<bool> m_bLetGo{false};
    kwxTweakEditor* m_pOpenEditor = nullptr; // under the engine lock
    TweakModuleGenfilter* m_pOpenFilterEditor = nullptr; // under the engine lock
    kwxAnalysisDialog* m_pOpenAnalysis = nullptr; // GUI thread: the analysis dialog that runs; this window waits
    int m_iHoverRepaints = 0;
    int m_iBoardBuilds = 0;
    wxBitmap m_shownBoard; // the board as the toolkit draws it
    std::uint64_t m_uShownChanges = 0;
    std::set<wxString> m_missingIcons; // logged once each

    wxDECLARE_EVENT_TABLE();
};

template <class F>
bool tweakModuleDialog::withModule(F&& f)
{
    if (m_pParentPanel == nullptr || m_pParentPanel->getEngine() == nullptr)
        return false;
    wxCriticalSectionLocker lock(*m_pParentPanel->getEngine()->getCriticalSection());
    Vo_miscCoreAccess* pCore = m_pParentPanel->getModuleCore();
    if (pCore == nullptr || m_bLetGo.load())
        return false;
    f(pCore);
    return true;
}
