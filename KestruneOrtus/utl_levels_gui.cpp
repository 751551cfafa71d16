#include "utl_levels_gui.h"

#include "kwxPanelControls.h"

#include "kwxControl/kwxControl.h"
#include "kwxPushButton/kwxPushButton.h"
#include "kwxSimpleProgress/kwxSimpleProgress.h"

#include <atomic>

namespace {
constexpr const char* kLayout = "IDS_UTL_LEVELS_GUI";
// Stock parameters of the level tool.
constexpr int kOutputLevel = 28, kLeftMeter = 129, kRightMeter = 130, kClearPeak = 131, kLearnedPeak = 133;
constexpr float kLevelLimitDB = 32.0f;
constexpr float kSilenceDB = -80.0f;         // a learned peak below this is silence: the level stays
constexpr float kUnansweredDB = -3.4028235e38f; // a read nobody answers shows the meter's bottom

std::atomic<bool>& timerRunning()
{
    static std::atomic<bool> bRunning{true};
    return bRunning;
}
} // namespace

void kwxSetLevelsTimerRunning(bool bRunning)
{
    timerRunning() = bRunning;
}

wxBEGIN_EVENT_TABLE(utl_levels_gui, kwxModulePanel)
    EVT_COMMAND_SCROLL(XRCID("IDS_LEVEL_ADJUST"), utl_levels_gui::OnLevelChanged)
    EVT_TIMER(utl_levels_gui::kTimerId, utl_levels_gui::OnTimer)
    EVT_BUTTON(XRCID("IDS_LEARN"), utl_levels_gui::OnLearn)
wxEND_EVENT_TABLE()

utl_levels_gui::utl_levels_gui(wxWindow* parent, Vo_miscCoreAccess* core, Vo_miscNativeAccess* engine,
                               const wxPoint& position)
    : kwxModulePanel(parent, core, engine, position)
{
}

utl_levels_gui::~utl_levels_gui()
{
    delete m_pTimer;
    m_pTimer = nullptr;
}

bool utl_levels_gui::OnCreatePanelAndControls()
{
    const bool bLoaded = loadSkinPanel(kLayout);
    if (bLoaded) {
        m_pLevel = kwxFindValueControl(this, "IDS_LEVEL_ADJUST");
        m_pLeft = kwxFindPanelControl<kwxSimpleProgress>(this, "IDS_LEFT");
        m_pRight = kwxFindPanelControl<kwxSimpleProgress>(this, "IDS_RIGHT");
        m_pLearn = kwxFindPanelControl<kwxPushButton>(this, "IDS_LEARN");
        Layout();
    } else {
        kwxCreatePlainPanel(this, getParentWindow(), getSlotPosition(), kLayout);
    }
    m_pTimer = new wxTimer(this, kTimerId);
    if (timerRunning() && !m_pTimer->Start(kTickMs, wxTIMER_CONTINUOUS))
        KWX_LOG(KWX_LOG_ERROR, "Could not start timer");
    return bLoaded;
}

void utl_levels_gui::OnReflectGUI()
{
    float fLevel = 0.0f;
    getFloatParameter(kOutputLevel, &fLevel);
    if (m_pLevel != nullptr)
        m_pLevel->setValue(fLevel);
}

void utl_levels_gui::showMeter(int iStockIndex, kwxControl* pMeter)
{
    if (pMeter == nullptr)
        return;
    float fDB = kUnansweredDB;
    getFloatParameter(iStockIndex, &fDB);
    pMeter->setValue(fDB);
    pMeter->Refresh(false);
    pMeter->Update();
}

void utl_levels_gui::OnTimer(wxTimerEvent&)
{
    if (!hasModule()) {
        // Let go by its module: the window goes soon, the meters stop now.
        if (m_pTimer != nullptr)
            m_pTimer->Stop();
        return;
    }
    if (m_pLevel == nullptr)
        return;
    showMeter(kLeftMeter, m_pLeft);
    showMeter(kRightMeter, m_pRight);
    if (m_iLearnCountdown > 0)
        learnStep();
}

// One of the 50 learning ticks: the last only ends learning; the others set the level that brings the learned
// peak to 0 dB (a silent input leaves the level as it is).
void utl_levels_gui::learnStep()
{
    --m_iLearnCountdown;
    if (m_iLearnCountdown == 0) {
        if (m_pLearn != nullptr)
            m_pLearn->setState(false, false);
        return;
    }
    float fPeakDB = kUnansweredDB;
    getFloatParameter(kLearnedPeak, &fPeakDB);
    if (!(fPeakDB >= kSilenceDB))
        return;
    float fLevel = -fPeakDB;
    fLevel = fLevel >= kLevelLimitDB ? kLevelLimitDB : (fLevel <= -kLevelLimitDB ? -kLevelLimitDB : fLevel);
    m_pLevel->setValue(fLevel);
    setFloatParameter(kOutputLevel, fLevel, false);
}

void utl_levels_gui::stopLearning()
{
    m_iLearnCountdown = -1;
    if (m_pLearn != nullptr)
        m_pLearn->setState(false, false);
}

void utl_levels_gui::OnLearn(wxCommandEvent&)
{
    if (m_pLearn == nullptr)
        return;
    if (m_pLearn->state) {
        m_iLearnCountdown = kLearnTicks;
        setBoolParameter(kClearPeak, true, false);
    } else {
        m_iLearnCountdown = -1;
    }
}

void utl_levels_gui::OnLevelChanged(wxScrollEvent&)
{
    stopLearning();
    if (m_pLevel != nullptr)
        setFloatParameter(kOutputLevel, m_pLevel->getValue(), true);
}

// The learn button resets the learned peak, which MIDI cannot drive; the level knob learns through its event.
int utl_levels_gui::getLearnParameter(kwxControl* pControl)
{
    if (pControl != nullptr && pControl == m_pLearn)
        return -1;
    return kLearnByEvent;
}
