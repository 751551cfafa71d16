/*
 * Ties two knobs to the power amp's stock parameters: a scroll event sends the knob's value to the
 * module, OnReflectGUI reads both values back, and getLearnParameter tells which parameter a
 * control stands for. All three rely on the pointers set in OnCreatePanelAndControls, which stay
 * null when the skin layout does not load.
 */
#include "power_01_gui.h"

#include "kwxPanelControls.h"

#include "kwxControl/kwxControl.h"

namespace {
constexpr const char* kLayout = "IDS_POWER_01_GUI";
// Stock parameters of the power amp: the output level is written and read under 248 only (the module also
// answers 28).
constexpr int kDrive = 23, kOutputAdjust = 248;
} // namespace

wxBEGIN_EVENT_TABLE(power_01_gui, kwxModulePanel)
    EVT_COMMAND_SCROLL(XRCID("IDS_DRIVE"), power_01_gui::OnScrollDrive)
    EVT_COMMAND_SCROLL(XRCID("IDS_OUTPUT_ADJUST"), power_01_gui::OnScrollOutputAdjust)
wxEND_EVENT_TABLE()

power_01_gui::power_01_gui(wxWindow* parent, Vo_miscCoreAccess* core, Vo_miscNativeAccess* engine,
                           const wxPoint& position)
    : kwxModulePanel(parent, core, engine, position)
{
}

bool power_01_gui::OnCreatePanelAndControls()
{
    if (!loadSkinPanel(kLayout))
        return kwxCreatePlainPanel(this, getParentWindow(), getSlotPosition(), kLayout);
    m_pDrive = kwxFindPanelControl<kwxControl>(this, "IDS_DRIVE");
    m_pOutputAdjust = kwxFindPanelControl<kwxControl>(this, "IDS_OUTPUT_ADJUST");
    Layout();
    return true;
}

void power_01_gui::showKnob(int iStockIndex, kwxControl* pKnob)
{
    float fValue = 0.0f;
    getFloatParameter(iStockIndex, &fValue);
    if (pKnob != nullptr)
        pKnob->setValue(fValue);
}

void power_01_gui::OnReflectGUI()
{
    showKnob(kDrive, m_pDrive);
    showKnob(kOutputAdjust, m_pOutputAdjust);
}

void power_01_gui::sendKnob(int iStockIndex, kwxControl* pKnob)
{
    if (pKnob != nullptr)
        setFloatParameter(iStockIndex, pKnob->getValue(), true);
}

// Sending the drive alone is enough: the module then recomputes its output gain from the stored
// output level.
void power_01_gui::OnScrollDrive(wxScrollEvent&) { sendKnob(kDrive, m_pDrive); }
void power_01_gui::OnScrollOutputAdjust(wxScrollEvent&) { sendKnob(kOutputAdjust, m_pOutputAdjust); }

// The null tests matter because a missing knob leaves its member null: without them a null
// pControl would equal a null m_pDrive and be reported as 23.
int power_01_gui::getLearnParameter(kwxControl* pControl)
{
    if (pControl != nullptr && pControl == m_pDrive)
        return kDrive;
    if (pControl != nullptr && pControl == m_pOutputAdjust)
        return kOutputAdjust;
    return kLearnByEvent;
}
