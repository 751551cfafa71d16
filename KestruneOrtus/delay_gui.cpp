#include "delay_gui.h"

#include "kwxPanelControls.h"

#include "Vo_miscCoreAccess.h"
#include "kwxControl/kwxControl.h"
#include "kwxModulePanelLock.h"
#include "kwxPushButton/kwxPushButton.h"

#include <cmath>
#include <cstring>
#include <iterator>

namespace {
constexpr int kDelay = 190, kTapTempo = 197;
using Kind = kwxBindingRow::Kind;

// None of these ids is host-automatable.
const kwxBindingRow kRows[] = {
    {"IDS_TAP_DIRECT", Kind::Value, 191, 0, false, true},
    {"IDS_TAP1", Kind::Value, 192, 0, false, true},
    {"IDS_TAP2", Kind::Value, 193, 0, false, true},
    {"IDS_TAP3", Kind::Value, 194, 0, false, true},
    {"IDS_FEEDBACK", Kind::Value, 142, 0, false, true},
    {"IDS_MIX", Kind::Value, 141, 0, false, true},
    {"IDS_DEPTH", Kind::Value, 144, 0, false, true},
};

const kwxPanelFace kFace = {"delay_background.jpg", "IDS_DELAY_GUI", kRows, std::size(kRows)};
} // namespace

delay_gui::delay_gui(wxWindow* parent, Vo_miscCoreAccess* core, Vo_miscNativeAccess* engine, const wxPoint& position)
    : kwxBoundPanel(parent, core, engine, position, kFace)
{
    bindScroll("IDS_DELAY", &delay_gui::OnDelayChanged);
    Bind(wxEVT_BUTTON, &delay_gui::OnTapTempo, this, XRCID("IDS_TAP"));
}

bool delay_gui::OnCreatePanelAndControls()
{
    if (!kwxBoundPanel::OnCreatePanelAndControls())
        return false;
    m_pDelay = kwxFindValueControl(this, "IDS_DELAY");
    m_pTap = kwxFindPanelControl<kwxPushButton>(this, "IDS_TAP");
    if (m_pTap != nullptr)
        m_pTap->mouseUpDelay = -1; // lit from a press until the next refresh
    dropTwoTaps();
    Layout();
    return true;
}

// The two-tap delay shows the direct tap and tap 1 only.
void delay_gui::dropTwoTaps()
{
    bool bTwoTaps = false;
    if (hasModule()) {
        kwxEngineLock lock(getEngine());
        Vo_miscCoreAccess* pCore = getModuleCore();
        bTwoTaps = pCore != nullptr && std::strcmp(pCore->getModuleName(), "delay2") == 0;
    }
    if (!bTwoTaps)
        return;
    rows().drop("IDS_TAP3");
    if (wxWindow* pLabel = FindWindow(XRCID("ID_KWXSTATICTEXT4")))
        pLabel->Destroy();
    rows().drop("IDS_TAP2");
    if (wxWindow* pLabel = FindWindow(XRCID("ID_KWXSTATICTEXT3")))
        pLabel->Destroy();
}

wxString delay_gui::delayTip(float fDelayMs)
{
    const char* kHint = "\n(Press and hold SHIFT for greater precision.)";
    if (!(fDelayMs > 0.0f) || !std::isfinite(fDelayMs))
        return wxString::Format("Delay: %.0f ms (-- BPM)%s", static_cast<double>(fDelayMs), kHint);
    const float fBpm = 60000.0f / fDelayMs;
    return wxString::Format("Delay: %.0f ms (%.0f BPM)%s", static_cast<double>(fDelayMs), static_cast<double>(fBpm),
                            kHint);
}

void delay_gui::OnReflectGUI()
{
    float fValue = 0.0f;
    getFloatParameter(kDelay, &fValue);
    if (m_pDelay != nullptr)
        m_pDelay->setValue(fValue);
    kwxBoundPanel::OnReflectGUI();
    if (m_pTap != nullptr)
        m_pTap->setState(false, false);
    if (m_pDelay != nullptr)
        m_pDelay->setPlainToolTip(delayTip(m_pDelay->getValue()), false);
}

void delay_gui::OnDelayChanged(wxScrollEvent&)
{
    if (m_pDelay == nullptr)
        return;
    setFloatParameter(kDelay, m_pDelay->getValue(), false); // not host-automatable
    m_pDelay->setPlainToolTip(delayTip(m_pDelay->getValue()), true);
}

// The button lit itself when pressed; the module turns two presses within a second into a delay time and
// refreshes this panel before the call returns.
void delay_gui::OnTapTempo(wxCommandEvent&)
{
    setBoolParameter(kTapTempo, true, false);
}

// The delay knob and the tap button have handlers of their own: learn maps them without their events (a learn
// on the tap button must register no tap).
int delay_gui::getLearnParameter(kwxControl* pControl)
{
    if (pControl != nullptr && pControl == m_pDelay)
        return kDelay;
    if (pControl != nullptr && pControl == m_pTap)
        return kTapTempo;
    return kwxBoundPanel::getLearnParameter(pControl);
}
