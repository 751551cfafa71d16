// The strip at the top of the rack: input and output levels with their normalise switches, the meters and the
// limiter lamp, the program and bank lists with their buttons, clear rack, options, user guide and about. It has
// no module: every setting goes to the engine. Made by the product editor on its first rebuild; GUI thread,
// except postListRefresh, which any thread may call.
#pragma once

#include "kwxModulePanel.h"

#include <wx/timer.h>

#include <atomic>
#include <functional>

class kwxControl;
class kwxDropDown;
class kwxPushButton;

class chainHeaderPanel : public kwxModulePanel {
public:
    static constexpr int kMeterTimerId = 101;
    static constexpr int kMeterTickMs = 100;
    // Ticks a normalise switch stays on: it goes dark on the tick after the count reaches 0 (about 5.1 s).
    static constexpr int kNormaliseTicks = 50;
    static constexpr int kIdle = -1;
    static constexpr int kInputGainParameter = 202;
    static constexpr int kOutputGainParameter = 28;
    static constexpr int kOptionsDialogId = 10133;

    chainHeaderPanel(wxWindow* pParent, Vo_miscCoreAccess* pCore, Vo_miscNativeAccess* pEngine,
                     const wxPoint& position);
    ~chainHeaderPanel() override;

    // ---- hooks of the module panel ----
    // None of the module panels' standard buttons.
    int getButtonMask() override { return 0; }
    wxString getBackgroundFileName() override { return "chainHeader_background.jpg"; }
    // Loads the skin's IDS_CHAINHEADERPANEL, finds the controls, fits the face to the engine's state, fills the
    // lists and starts the meter timer.
    bool OnCreatePanelAndControls() override;
    // The two level knobs from the engine's gains, without events.
    void OnReflectGUI() override;

    // Refills both lists from the preset manager and selects the engine's current program and bank.
    void refreshProgramAndBankLists();
    // Any thread: queues IDS_ASYNC_REFRESH_LISTS, whose handler refills the lists on the GUI thread.
    void postListRefresh();

    // ---- handlers of the event table (tests drive them directly) ----
    void OnTimer(wxTimerEvent& event);
    void OnAsyncRefreshLists(wxCommandEvent& event);
    void OnScrollInputLevel(wxScrollEvent& event);
    void OnScrollOutputLevel(wxScrollEvent& event);
    void OnButtonNormalizeInput(wxCommandEvent& event);
    void OnButtonNormalizeOutput(wxCommandEvent& event);
    void OnButtonSaveProgram(wxCommandEvent& event);
    void OnButtonNewProgram(wxCommandEvent& event);
    void OnButtonExportProgram(wxCommandEvent& event);
    void OnButtonImportProgram(wxCommandEvent& event);
    void OnButtonDeleteProgram(wxCommandEvent& event);
    void OnButtonClearPreset(wxCommandEvent& event);
    void OnButtonSaveBank(wxCommandEvent& event);
    void OnButtonNewBank(wxCommandEvent& event);
    void OnButtonDeleteBank(wxCommandEvent& event);
    void OnButtonExportBank(wxCommandEvent& event);
    void OnButtonImportBank(wxCommandEvent& event);
    void OnDropDownPrograms(wxCommandEvent& event);
    void OnDropDownBanks(wxCommandEvent& event);
    void OnRenameProgram(wxCommandEvent& event);
    void OnRenameBank(wxCommandEvent& event);
    void OnButtonHelpFile(wxCommandEvent& event);
    void OnButtonAbout(wxCommandEvent& event);
    void OnButtonOptions(wxCommandEvent& event);

    // ---- read back by tests ----
    kwxDropDown* getProgramList() const { return m_pPrograms; }
    kwxDropDown* getBankList() const { return m_pBanks; }
    kwxControl* getLimitLamp() const { return m_pLimitLamp; }
    wxTimer* getMeterTimer() const { return m_pTimer; }
    int getInputCountdown() const { return m_iInputCountdown; }
    int getOutputCountdown() const { return m_iOutputCountdown; }

private:
    // Building the face.
    void findControls();
    void removeBankControls();
    void showProcessingQuality();
    void startMeterTimer();
    // Timer tick.
    void showMeters();
    void countDown(int& iCountdown, kwxPushButton* pButton, bool bInput);
    // Levels.
    void setAutoLevel(int& iCountdown, bool bInput, bool bOn);
    void takeLevel(int iStockIndex, kwxControl* pKnob, kwxPushButton* pNormalise);
    void showLevel(int iStockIndex, kwxControl* pKnob);
    // Lists and program actions.
    void fillPrograms();
    void fillBanks();
    void selectCurrentItems();
    void saveProgram();
    void newProgram();
    void saveBank();
    // True when there is no stored program to lose, or the user answered Yes to the question naming it.
    bool confirmDeleteProgram();
    // True when there is no bank to lose, or the user answered Yes to the question naming it and its programs.
    bool confirmDeleteBank();
    void renameInPlace(kwxDropDown* pList);
    bool isRenaming() const;

    // controls: found once in the skin's layout (null when the skin lacks one, or the face removed it)
    kwxControl* m_pInputLevel = nullptr;
    kwxControl* m_pOutputLevel = nullptr;
    kwxPushButton* m_pNormalizeInput = nullptr;
    kwxPushButton* m_pNormalizeOutput = nullptr;
    kwxDropDown* m_pPrograms = nullptr;
    kwxDropDown* m_pBanks = nullptr;
    kwxControl* m_pMeterInput = nullptr;
    kwxControl* m_pMeterOutput = nullptr;
    kwxControl* m_pMeterDac = nullptr;
    kwxControl* m_pLimitLamp = nullptr;

    // settings
    const int m_iRefreshListsId; // looked up on the GUI thread: the id table is not for other threads

    // run state
    wxTimer* m_pTimer = nullptr;
    std::atomic<bool> m_bRefreshQueued{false};
    std::atomic<unsigned> m_iListRequests{0}; // refills asked for, by any thread
    unsigned m_iListRequestsServed = 0;       // the count a refill last started from
    int m_iInputCountdown = kIdle;
    int m_iOutputCountdown = kIdle;
    bool m_bRefreshDeferred = false; // a refill asked for while a list's rename editor was open

    wxDECLARE_EVENT_TABLE();
};

// ---- seams (tests) ----
// While set, headers made from then on create their meter timer without starting it.
void chainHeaderKeepMeterTimerStopped(bool bStopped);
// The system language's canonical name ("es_ES"); empty restores the toolkit's.
void chainHeaderSetLanguageSource(std::function<wxString()> source);
// Opens a file with the system's viewer for its type, true when one started; empty restores the toolkit's.
void chainHeaderSetGuideLauncher(std::function<bool(const wxString& path)> launcher);

// The user guide to open: name in dataDir with "_esp" (language "es...") or "_fr" ("fr...") before its
// extension when that file exists, else name itself.
wxString chainHeaderGuidePath(const wxString& dataDir, const wxString& name, const wxString& canonicalLanguage);
