/*
 * Ties four knobs and a reduction bar to the compressor core through its stock parameters. A knob
 * scroll goes through sendKnob to the core, and OnReflectGUI reads the same parameters back into
 * the knobs. Separately, a timer armed in the constructor reads the reduction and redraws the bar.
 * The control pointers stay null until the skin panel has loaded, so both paths test them first.
 */
#include "compressor_simple_gui.h"

#include "kwxModulePanelLock.h"
#include "kwxPanelControls.h"

#include "Vo_miscCoreAccess.h"
#include "kwxControl/kwxControl.h"
#include "kwxSimpleProgress/kwxSimpleProgress.h"

#include <cmath>

namespace {
constexpr const char* kLayout = "IDS_COMPRESSOR_SIMPLE_GUI";
// Stock parameters of the compressor module; none of the four settings is host-automatable.
constexpr int kCompression = 110, kThreshold = 111, kAttack = 262, kVolume = 113, kReduction = 120;
} // namespace

wxBEGIN_EVENT_TABLE(compressor_simple_gui, kwxModulePanel)
    EVT_TIMER(compressor_simple_gui::kTimerId, compressor_simple_gui::OnTimer)
    EVT_COMMAND_SCROLL(XRCID("IDS_COMPRESSION"), compressor_simple_gui::OnScrollCompression)
    EVT_COMMAND_SCROLL(XRCID("IDS_THRESHOLD"), compressor_simple_gui::OnScrollThreshold)
    EVT_COMMAND_SCROLL(XRCID("IDS_ATTACK_MS"), compressor_simple_gui::OnScrollAttack)
    EVT_COMMAND_SCROLL(XRCID("IDS_VOLUME"), compressor_simple_gui::OnScrollVolume)
wxEND_EVENT_TABLE()

compressor_simple_gui::compressor_simple_gui(wxWindow* parent, Vo_miscCoreAccess* core, Vo_miscNativeAccess* engine,
                                             const wxPoint& position)
    : kwxModulePanel(parent, core, engine, position)
{
    m_pTimer = new wxTimer(this, kTimerId);
    // A tick may come before the controls exist; OnTimer then finds no bar and only re-arms.
    startTimer(kFirstTickMs);
}

compressor_simple_gui::~compressor_simple_gui()
{
    delete m_pTimer; // stops it: no tick reaches the panel afterwards
    m_pTimer = nullptr;
}

bool compressor_simple_gui::OnCreatePanelAndControls()
{
    // On the plain panel the lookups below are skipped, so knobs and bar stay null and are passed
    // over.
    if (!loadSkinPanel(kLayout))
        return kwxCreatePlainPanel(this, getParentWindow(), getSlotPosition(), kLayout);
    m_pCompression = kwxFindValueControl(this, "IDS_COMPRESSION");
    m_pThreshold = kwxFindValueControl(this, "IDS_THRESHOLD");
    m_pAttack = kwxFindValueControl(this, "IDS_ATTACK_MS");
    m_pVolume = kwxFindValueControl(this, "IDS_VOLUME");
    m_pBar = kwxFindPanelControl<kwxSimpleProgress>(this, "IDS_PROGRESS_COMPRESSION");
    Layout();
    return true;
}

void compressor_simple_gui::showKnob(int iStockIndex, kwxControl* pKnob)
{
    // The result of the read is ignored: a parameter left unwritten shows as 0.
    float fValue = 0.0f;
    getFloatParameter(iStockIndex, &fValue);
    if (pKnob != nullptr)
        pKnob->setValue(fValue);
}

void compressor_simple_gui::OnReflectGUI()
{
    showKnob(kCompression, m_pCompression);
    showKnob(kThreshold, m_pThreshold);
    showKnob(kAttack, m_pAttack);
    showKnob(kVolume, m_pVolume);
}

// These settings are not host-automatable: asking for automation would only log an error per knob move.
void compressor_simple_gui::sendKnob(int iStockIndex, kwxControl* pKnob)
{
    if (pKnob != nullptr)
        setFloatParameter(iStockIndex, pKnob->getValue(), false);
}

void compressor_simple_gui::OnScrollCompression(wxScrollEvent&) { sendKnob(kCompression, m_pCompression); }
void compressor_simple_gui::OnScrollThreshold(wxScrollEvent&) { sendKnob(kThreshold, m_pThreshold); }
void compressor_simple_gui::OnScrollAttack(wxScrollEvent&) { sendKnob(kAttack, m_pAttack); }
void compressor_simple_gui::OnScrollVolume(wxScrollEvent&) { sendKnob(kVolume, m_pVolume); }

void compressor_simple_gui::startTimer(int iMilliseconds)
{
    if (!m_pTimer->StartOnce(iMilliseconds))
        KWX_LOG(KWX_LOG_ERROR, "Could not start timer");
}

float compressor_simple_gui::barValue(float fReductionDB, bool bActive)
{
    // NaN has to be caught here, since it fails both comparisons of the clamp below and would come
    // out unchanged.
    if (!bActive || std::isnan(fReductionDB))
        return 0.0f;
    // Reduction arrives as 0 or negative dB: -6 gives 0.25, -30 gives 1.25 and is held to 1, +3
    // gives -0.125 and is held to 0.
    const float fValue = -fReductionDB / kFullScaleDB;
    return fValue < 0.0f ? 0.0f : (fValue > 1.0f ? 1.0f : fValue);
}

bool compressor_simple_gui::isModuleActive()
{
    if (!hasModule())
        return false;
    // Held until the return, so the core is fetched and asked under one lock.
    kwxEngineLock lock(getEngine());
    Vo_miscCoreAccess* pCore = getModuleCore();
    return pCore != nullptr && pCore->isActive();
}

// The module writes the reduction though it does not answer the read as known: the value is used regardless.
void compressor_simple_gui::updateBar()
{
    float fReductionDB = 0.0f;
    getFloatParameter(kReduction, &fReductionDB);
    m_pBar->setValue(barValue(fReductionDB, isModuleActive()));
    // Refresh(false) leaves the background unerased, and Update() paints now instead of at the
    // next paint event.
    m_pBar->Refresh(false);
    m_pBar->Update();
}

// One-shot ticks, re-armed only after an update: a busy GUI thread gets one late tick, never a queue of them.
void compressor_simple_gui::OnTimer(wxTimerEvent&)
{
    m_pTimer->Stop();
    if (m_bUpdating || m_pBar == nullptr) {
        startTimer(kTickMs);
        return;
    }
    // Set around the synchronous repaint, so a tick handled inside it re-arms and leaves without
    // starting a second update.
    m_bUpdating = true;
    updateBar();
    startTimer(kTickMs);
    m_bUpdating = false;
}
