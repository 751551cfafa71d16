/*
 * Connects the pedal's on-screen controls with the module's stock parameters.
 * OnCreatePanelAndControls looks the controls up once and keeps the pointers; from then on a
 * scroll or button event writes that control's value to its parameter, and OnReflectGUI copies the
 * parameters back into the controls. Both directions skip a null pointer.
 */
#include "ped_screamer_gui.h"

#include "kwxPanelControls.h"

#include "kwxControl/kwxControl.h"
#include "kwxPushButton/kwxPushButton.h"

namespace {
constexpr const char* kLayout = "IDS_PED_SCREAMER_GUI";
// Stock parameters of the overdrive module.
constexpr int kDrive = 234, kTone = 240, kVolume = 236, kGermanium = 60, kBass = 237, kMid = 238, kMix = 241;
} // namespace

// The names here must match those looked up in OnCreatePanelAndControls: if only one side is
// renamed, a knob either shows its value without sending it or sends nothing because its pointer
// is null.
wxBEGIN_EVENT_TABLE(ped_screamer_gui, kwxModulePanel)
    EVT_COMMAND_SCROLL(XRCID("IDS_DRIVE"), ped_screamer_gui::OnScrollDrive)
    EVT_COMMAND_SCROLL(XRCID("IDS_TONE"), ped_screamer_gui::OnScrollTone)
    EVT_COMMAND_SCROLL(XRCID("IDS_VOLUME"), ped_screamer_gui::OnScrollVolume)
    EVT_BUTTON(XRCID("IDS_GERMANIUM"), ped_screamer_gui::OnButtonGermanium)
    EVT_COMMAND_SCROLL(XRCID("IDS_BASS"), ped_screamer_gui::OnScrollBass)
    EVT_COMMAND_SCROLL(XRCID("IDS_MID"), ped_screamer_gui::OnScrollMid)
    EVT_COMMAND_SCROLL(XRCID("IDS_MIX"), ped_screamer_gui::OnScrollMix)
wxEND_EVENT_TABLE()

ped_screamer_gui::ped_screamer_gui(wxWindow* parent, Vo_miscCoreAccess* core, Vo_miscNativeAccess* engine,
                                   const wxPoint& position)
    : kwxModulePanel(parent, core, engine, position)
{
}

bool ped_screamer_gui::OnCreatePanelAndControls()
{
    // On this path the lookups below are skipped, so the control pointers stay null.
    if (!loadSkinPanel(kLayout))
        return kwxCreatePlainPanel(this, getParentWindow(), getSlotPosition(), kLayout);
    m_pDrive = kwxFindValueControl(this, "IDS_DRIVE");
    m_pTone = kwxFindValueControl(this, "IDS_TONE");
    m_pVolume = kwxFindValueControl(this, "IDS_VOLUME");
    m_pGermanium = kwxFindPanelControl<kwxPushButton>(this, "IDS_GERMANIUM");
    m_pBass = kwxFindValueControl(this, "IDS_BASS");
    m_pMid = kwxFindValueControl(this, "IDS_MID");
    m_pMix = kwxFindValueControl(this, "IDS_MIX");
    Layout();
    return true;
}

void ped_screamer_gui::showKnob(int iStockIndex, kwxControl* pKnob)
{
    // The knob shows 0 if the call leaves the variable untouched.
    float fValue = 0.0f;
    getFloatParameter(iStockIndex, &fValue);
    if (pKnob != nullptr)
        pKnob->setValue(fValue);
}

void ped_screamer_gui::OnReflectGUI()
{
    showKnob(kDrive, m_pDrive);
    showKnob(kTone, m_pTone);
    showKnob(kVolume, m_pVolume);
    bool bGermanium = false;
    getBoolParameter(kGermanium, &bGermanium);
    if (m_pGermanium != nullptr)
        m_pGermanium->setState(bGermanium, false);
    showKnob(kBass, m_pBass);
    showKnob(kMid, m_pMid);
    showKnob(kMix, m_pMix);
}

// The value goes out unscaled, so the knob's range must be in the parameter's own units: a bass
// knob at 7 sends 7 to id 237, which takes 0..10.
void ped_screamer_gui::sendKnob(int iStockIndex, kwxControl* pKnob)
{
    if (pKnob != nullptr)
        setFloatParameter(iStockIndex, pKnob->getValue(), true);
}

void ped_screamer_gui::OnScrollDrive(wxScrollEvent&) { sendKnob(kDrive, m_pDrive); }
void ped_screamer_gui::OnScrollTone(wxScrollEvent&) { sendKnob(kTone, m_pTone); }
void ped_screamer_gui::OnScrollVolume(wxScrollEvent&) { sendKnob(kVolume, m_pVolume); }
void ped_screamer_gui::OnScrollBass(wxScrollEvent&) { sendKnob(kBass, m_pBass); }
void ped_screamer_gui::OnScrollMid(wxScrollEvent&) { sendKnob(kMid, m_pMid); }
void ped_screamer_gui::OnScrollMix(wxScrollEvent&) { sendKnob(kMix, m_pMix); }

// Nothing is toggled here: the parameter takes the state the button holds when the event arrives.
void ped_screamer_gui::OnButtonGermanium(wxCommandEvent&)
{
    if (m_pGermanium != nullptr)
        setBoolParameter(kGermanium, m_pGermanium->state, false);
}
