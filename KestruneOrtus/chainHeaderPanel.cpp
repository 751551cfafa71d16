// The chain header's face, its meter timer with the normalise countdowns, the level knobs and the list refill.
// The program and bank actions, the user guide, about and options are in chainHeaderPanelActions.cpp.
#include "chainHeaderPanel.h"

#include "Vo_miscNativeAccess.h"
#include "kwxPanelControls.h"
#include "kwxPresetManager.h"

#include "kwxControl/kwxControl.h"
#include "kwxDropDown/kwxDropDown.h"
#include "kwxDropDown/kwxDropDownEditable.h"
#include "kwxLog/kwxLog.h"
#include "kwxPushButton/kwxPushButton.h"

#include <wx/xrc/xmlres.h>

#include <algorithm>
#include <atomic>

namespace {

constexpr const char* kLayout = "IDS_CHAINHEADERPANEL";
constexpr const char* kRefreshListsEvent = "IDS_ASYNC_REFRESH_LISTS";
const char* const kBankButtons[] = {"IDS_IMPORT_BANK", "IDS_EXPORT_BANK", "IDS_DELETE_BANK", "IDS_NEW_BANK",
                                    "IDS_SAVE_BANK"};

constexpr int kOptionsTypeMixDown = 96;
constexpr int kOptionsTypeRealTime = 88;
const char* const kOptionsTipMixDown = "Program options.\n\nCurrent processing engine: Mix down quality\n(CPU usage "
                                       "may be too great for Live usage.)";
const char* const kOptionsTipRealTime = "Program options.\n\nCurrent processing engine: Real-time";

std::atomic<bool> g_bKeepTimerStopped{false};

void destroyControl(wxWindow* pPanel, const char* xrcName)
{
    if (wxWindow* pWindow = pPanel->FindWindow(wxXmlResource::GetXRCID(xrcName)))
        pWindow->Destroy();
}

} // namespace

void chainHeaderKeepMeterTimerStopped(bool bStopped)
{
    g_bKeepTimerStopped = bStopped;
}

wxBEGIN_EVENT_TABLE(chainHeaderPanel, kwxModulePanel)
    EVT_TIMER(chainHeaderPanel::kMeterTimerId, chainHeaderPanel::OnTimer)
    EVT_MENU(XRCID("IDS_ASYNC_REFRESH_LISTS"), chainHeaderPanel::OnAsyncRefreshLists)
    EVT_COMMAND_SCROLL(XRCID("IDS_INPUT_LEVEL"), chainHeaderPanel::OnScrollInputLevel)
    EVT_COMMAND_SCROLL(XRCID("IDS_OUTPUT_LEVEL"), chainHeaderPanel::OnScrollOutputLevel)
    EVT_BUTTON(XRCID("IDS_NORMALIZE_INPUT"), chainHeaderPanel::OnButtonNormalizeInput)
    EVT_BUTTON(XRCID("IDS_NORMALIZE_OUTPUT"), chainHeaderPanel::OnButtonNormalizeOutput)
    EVT_BUTTON(XRCID("IDS_SAVE_PROGRAM"), chainHeaderPanel::OnButtonSaveProgram)
    EVT_BUTTON(XRCID("IDS_NEW_PROGRAM"), chainHeaderPanel::OnButtonNewProgram)
    EVT_BUTTON(XRCID("IDS_EXPORT_PROGRAM"), chainHeaderPanel::OnButtonExportProgram)
    EVT_BUTTON(XRCID("IDS_IMPORT_PROGRAM"), chainHeaderPanel::OnButtonImportProgram)
    EVT_BUTTON(XRCID("IDS_DELETE_PROGRAM"), chainHeaderPanel::OnButtonDeleteProgram)
    EVT_BUTTON(XRCID("IDS_CLEAR_PRESET"), chainHeaderPanel::OnButtonClearPreset)
    EVT_BUTTON(XRCID("IDS_SAVE_BANK"), chainHeaderPanel::OnButtonSaveBank)
    EVT_BUTTON(XRCID("IDS_NEW_BANK"), chainHeaderPanel::OnButtonNewBank)
    EVT_BUTTON(XRCID("IDS_DELETE_BANK"), chainHeaderPanel::OnButtonDeleteBank)
    EVT_BUTTON(XRCID("IDS_EXPORT_BANK"), chainHeaderPanel::OnButtonExportBank)
    EVT_BUTTON(XRCID("IDS_IMPORT_BANK"), chainHeaderPanel::OnButtonImportBank)
    EVT_COMBOBOX(XRCID("IDS_DROPDOWN_PROGRAMS"), chainHeaderPanel::OnDropDownPrograms)
    EVT_COMBOBOX(XRCID("IDS_DROPDOWN_BANKS"), chainHeaderPanel::OnDropDownBanks)
    EVT_TEXT(XRCID("IDS_DROPDOWN_PROGRAMS"), chainHeaderPanel::OnRenameProgram)
    EVT_TEXT(XRCID("IDS_DROPDOWN_BANKS"), chainHeaderPanel::OnRenameBank)
    EVT_BUTTON(XRCID("IDS_HELP_FILE"), chainHeaderPanel::OnButtonHelpFile)
    EVT_BUTTON(XRCID("IDS_ABOUT"), chainHeaderPanel::OnButtonAbout)
    EVT_BUTTON(XRCID("IDS_OPTIONS"), chainHeaderPanel::OnButtonOptions)
wxEND_EVENT_TABLE()

chainHeaderPanel::chainHeaderPanel(wxWindow* pParent, Vo_miscCoreAccess* pCore, Vo_miscNativeAccess* pEngine,
                                   const wxPoint& position)
    : kwxModulePanel(pParent, pCore, pEngine, position), m_iRefreshListsId(XRCID(kRefreshListsEvent))
{
}

chainHeaderPanel::~chainHeaderPanel()
{
    delete m_pTimer; // stops it: no tick reaches the header afterwards
    m_pTimer = nullptr;
}

// ---- building the face ----

bool chainHeaderPanel::OnCreatePanelAndControls()
{
    if (!loadSkinPanel(kLayout))
        return kwxCreatePlainPanel(this, getParentWindow(), getSlotPosition(), kLayout);
    findControls();
    if (!getEngine()->isBankManagementEnabled())
        removeBankControls();
    showProcessingQuality();
    if (!getEngine()->isOutputLimiterOn() && m_pLimitLamp != nullptr) {
        m_pLimitLamp->Destroy();
        m_pLimitLamp = nullptr;
    }
    refreshProgramAndBankLists();
    Layout();
    startMeterTimer();
    SetFocus();
    return true;
}

void chainHeaderPanel::findControls()
{
    m_pInputLevel = kwxFindValueControl(this, "IDS_INPUT_LEVEL");
    m_pOutputLevel = kwxFindValueControl(this, "IDS_OUTPUT_LEVEL");
    m_pNormalizeInput = kwxFindPanelControl<kwxPushButton>(this, "IDS_NORMALIZE_INPUT");
    m_pNormalizeOutput = kwxFindPanelControl<kwxPushButton>(this, "IDS_NORMALIZE_OUTPUT");
    m_pPrograms = kwxFindPanelControl<kwxDropDown>(this, "IDS_DROPDOWN_PROGRAMS");
    m_pBanks = kwxFindPanelControl<kwxDropDown>(this, "IDS_DROPDOWN_BANKS");
    m_pMeterInput = kwxFindPanelControl<kwxControl>(this, "IDS_PROGRESS_INPUT");
    m_pMeterOutput = kwxFindPanelControl<kwxControl>(this, "IDS_PROGRESS_OUTPUT");
    m_pMeterDac = kwxFindPanelControl<kwxControl>(this, "IDS_PROGRESS_DAC");
    m_pLimitLamp = kwxFindPanelControl<kwxControl>(this, "IDS_LIMIT_LAMP");
}

void chainHeaderPanel::removeBankControls()
{
    for (const char* name : kBankButtons)
        destroyControl(this, name);
    if (m_pBanks != nullptr) {
        m_pBanks->Destroy();
        m_pBanks = nullptr;
    }
}

// The options button tells which engine runs: the mix-down (oversampling, double) or the real-time one.
void chainHeaderPanel::showProcessingQuality()
{
    auto* pOptions = kwxFindPanelControl<kwxControl>(this, "IDS_OPTIONS");
    if (pOptions == nullptr)
        return;
    const bool bMixDown = getEngine()->isOversampling();
    pOptions->setType(bMixDown ? kOptionsTypeMixDown : kOptionsTypeRealTime);
    pOptions->setToolTip(bMixDown ? kOptionsTipMixDown : kOptionsTipRealTime, false);
}

void chainHeaderPanel::startMeterTimer()
{
    if (m_pTimer == nullptr)
        m_pTimer = new wxTimer(this, kMeterTimerId);
    if (g_bKeepTimerStopped)
        return;
    if (!m_pTimer->Start(kMeterTickMs))
        KWX_LOG(KWX_LOG_ERROR, "Could not start timer");
}

// ---- timer tick ----

void chainHeaderPanel::OnTimer(wxTimerEvent&)
{
    showMeters();
    countDown(m_iInputCountdown, m_pNormalizeInput, true);
    countDown(m_iOutputCountdown, m_pNormalizeOutput, false);
    // The audio thread's auto-level touches no window: the knobs follow its gains here.
    if (getEngine()->takeGainChange())
        OnReflectGUI();
    if (m_bRefreshDeferred && !isRenaming()) {
        m_bRefreshDeferred = false;
        postListRefresh();
    }
}

// Plain reads of the engine's atomics, without the engine lock.
void chainHeaderPanel::showMeters()
{
    Vo_miscNativeAccess* pEngine = getEngine();
    if (m_pMeterInput != nullptr)
        m_pMeterInput->setValue(pEngine->getInputLevelAfterGainDb());
    if (m_pMeterOutput != nullptr)
        m_pMeterOutput->setValue(pEngine->getOutputLevelDb());
    if (m_pMeterDac != nullptr)
        m_pMeterDac->setValue(pEngine->getInputLevelDb());
    if (m_pLimitLamp != nullptr)
        m_pLimitLamp->setValue(pEngine->getLimitLampLevel());
}

// At 0 the switch is released as a click; its handler runs later from the queue, so auto-level ends here
// already (also for a skin whose switch is missing or cannot be released).
void chainHeaderPanel::countDown(int& iCountdown, kwxPushButton* pButton, bool bInput)
{
    if (iCountdown == 0) {
        if (pButton != nullptr)
            pButton->setState(false, true);
        setAutoLevel(iCountdown, bInput, false);
    }
    iCountdown = std::max(iCountdown - 1, kIdle);
}

// ---- levels ----

void chainHeaderPanel::OnButtonNormalizeInput(wxCommandEvent&)
{
    setAutoLevel(m_iInputCountdown, true, m_pNormalizeInput != nullptr && m_pNormalizeInput->state);
}

void chainHeaderPanel::OnButtonNormalizeOutput(wxCommandEvent&)
{
    setAutoLevel(m_iOutputCountdown, false, m_pNormalizeOutput != nullptr && m_pNormalizeOutput->state);
}

void chainHeaderPanel::setAutoLevel(int& iCountdown, bool bInput, bool bOn)
{
    Vo_miscNativeAccess* pEngine = getEngine();
    if (bOn) {
        if (bInput)
            pEngine->resetInputPeak();
        else
            pEngine->resetOutputPeak();
    }
    iCountdown = bOn ? kNormaliseTicks : kIdle;
    if (bInput)
        pEngine->setInputAutoLevel(bOn);
    else
        pEngine->setOutputAutoLevel(bOn);
}

void chainHeaderPanel::OnScrollInputLevel(wxScrollEvent&)
{
    takeLevel(kInputGainParameter, m_pInputLevel, m_pNormalizeInput);
}

void chainHeaderPanel::OnScrollOutputLevel(wxScrollEvent&)
{
    takeLevel(kOutputGainParameter, m_pOutputLevel, m_pNormalizeOutput);
}

// The levels go to the engine without host automation. A level set by hand always ends normalising on its
// side, before the value is taken, so that no auto-level step on the audio thread overwrites it.
void chainHeaderPanel::takeLevel(int iStockIndex, kwxControl* pKnob, kwxPushButton* pNormalise)
{
    if (pKnob == nullptr)
        return;
    const bool bInput = iStockIndex == kInputGainParameter;
    int& iCountdown = bInput ? m_iInputCountdown : m_iOutputCountdown;
    if (pNormalise != nullptr && pNormalise->state) {
        pNormalise->setState(false, true);
        setAutoLevel(iCountdown, bInput, false);
    }
    setFloatParameter(iStockIndex, pKnob->getValue(), false);
}

void chainHeaderPanel::OnReflectGUI()
{
    showLevel(kInputGainParameter, m_pInputLevel);
    showLevel(kOutputGainParameter, m_pOutputLevel);
}

void chainHeaderPanel::showLevel(int iStockIndex, kwxControl* pKnob)
{
    float fValue = 0.0f;
    if (pKnob != nullptr && getFloatParameter(iStockIndex, &fValue))
        pKnob->setValue(fValue);
}

// ---- lists ----

void chainHeaderPanel::refreshProgramAndBankLists()
{
    // Read before the lists: every change asked for up to here is in what the refill reads.
    m_iListRequestsServed = m_iListRequests.load();
    fillPrograms();
    fillBanks();
    selectCurrentItems();
}

void chainHeaderPanel::fillPrograms()
{
    if (m_pPrograms == nullptr)
        return;
    m_pPrograms->clearItems();
    if (kwxPresetManager* pManager = getEngine()->getPresetManager())
        for (const PresetNameEntry& entry : pManager->getCachedPresetNames(getEngine()->getCurrentBank()))
            m_pPrograms->addItem(entry.name, entry.iPresetID, false);
}

void chainHeaderPanel::fillBanks()
{
    if (m_pBanks == nullptr)
        return;
    m_pBanks->clearItems();
    if (kwxPresetManager* pManager = getEngine()->getPresetManager())
        for (const BankCacheEntry& entry : pManager->getCachedBankNames())
            m_pBanks->addItem(entry.name, entry.iBankID, false);
}

void chainHeaderPanel::selectCurrentItems()
{
    if (m_pPrograms != nullptr)
        m_pPrograms->selectValue(getEngine()->getCurrentProgramId());
    if (m_pBanks != nullptr)
        m_pBanks->selectValue(getEngine()->getCurrentBank());
}

// One queued refill per header: a burst of program loads adds no events.
void chainHeaderPanel::postListRefresh()
{
    m_iListRequests.fetch_add(1);
    if (m_bRefreshQueued.exchange(true))
        return;
    auto* pEvent = new wxCommandEvent(wxEVT_MENU, m_iRefreshListsId);
    pEvent->SetEventObject(this);
    wxQueueEvent(this, pEvent);
}

// A request that a refill since has answered is dropped: the header's own actions refill at once, and their
// engine calls ask again. That one queued behind the header's opening of a name editor would otherwise take the
// edited item away before its rename is handled. A refill while a rename editor is open waits until it closed.
void chainHeaderPanel::OnAsyncRefreshLists(wxCommandEvent&)
{
    m_bRefreshQueued = false;
    if (m_iListRequests.load() == m_iListRequestsServed)
        return;
    if (isRenaming()) {
        m_bRefreshDeferred = true;
        return;
    }
    refreshProgramAndBankLists();
}

bool chainHeaderPanel::isRenaming() const
{
    for (const kwxDropDown* pList : {m_pPrograms, m_pBanks}) {
        if (pList == nullptr)
            continue;
        for (const wxWindow* pChild : pList->GetChildren())
            if (dynamic_cast<const kwxDropDownEditable*>(pChild) != nullptr && pChild->IsShown())
                return true;
    }
    return false;
}
