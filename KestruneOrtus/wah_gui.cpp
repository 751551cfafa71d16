#include "wah_gui.h"

#include "kwxPanelControls.h"

#include "kwxControl/kwxControl.h"

#include <iterator>

namespace {
constexpr const char* kLayout = "IDS_WAH_GUI";
constexpr int kAmount = 242;
constexpr int kMode = 185;
using Kind = kwxBindingRow::Kind;

// Of these ids only the amount and mix are host-automatable; MIDI drives continuous values only.
const kwxBindingRow kRows[] = {
    {"IDS_MIN_FREQ", Kind::Value, 11, 0, false, true},
    {"IDS_MIN_Q", Kind::Value, 13, 0, false, true},
    {"IDS_MAX_FREQ", Kind::Value, 15, 0, false, true},
    {"IDS_MAX_Q", Kind::Value, 17, 0, false, true},
    {"IDS_AMOUNT", Kind::Value, 242, 0, true, true},
    {"IDS_MIX", Kind::Value, 243, 0, true, true},
    {"IDS_OVERTONES", Kind::Value, 178, 0, false, true},
    {"IDS_TYPE_BPM", Kind::IntButton, 185, 0, false, false},
    {"IDS_TYPE_MIDI", Kind::IntButton, 185, 1, false, false},
    {"IDS_TYPE_SMART", Kind::IntButton, 185, 2, false, false},
    {"IDS_TYPE_AUTO", Kind::IntButton, 185, 3, false, false},
    {"IDS_LP", Kind::IntButton, 14, 0, false, false},
    {"IDS_BP", Kind::IntButton, 14, 1, false, false},
    {"IDS_HP", Kind::IntButton, 14, 2, false, false},
};
} // namespace

wxBEGIN_EVENT_TABLE(wah_gui, kwxModulePanel)
    EVT_COMMAND_SCROLL(XRCID("IDS_MIN_FREQ"), wah_gui::OnValue)
    EVT_COMMAND_SCROLL(XRCID("IDS_MIN_Q"), wah_gui::OnValue)
    EVT_COMMAND_SCROLL(XRCID("IDS_MAX_FREQ"), wah_gui::OnValue)
    EVT_COMMAND_SCROLL(XRCID("IDS_MAX_Q"), wah_gui::OnValue)
    EVT_COMMAND_SCROLL(XRCID("IDS_AMOUNT"), wah_gui::OnValue)
    EVT_COMMAND_SCROLL(XRCID("IDS_MIX"), wah_gui::OnValue)
    EVT_COMMAND_SCROLL(XRCID("IDS_OVERTONES"), wah_gui::OnValue)
    EVT_BUTTON(XRCID("IDS_TYPE_BPM"), wah_gui::OnButton)
    EVT_BUTTON(XRCID("IDS_TYPE_MIDI"), wah_gui::OnButton)
    EVT_BUTTON(XRCID("IDS_TYPE_SMART"), wah_gui::OnButton)
    EVT_BUTTON(XRCID("IDS_TYPE_AUTO"), wah_gui::OnButton)
    EVT_BUTTON(XRCID("IDS_LP"), wah_gui::OnButton)
    EVT_BUTTON(XRCID("IDS_BP"), wah_gui::OnButton)
    EVT_BUTTON(XRCID("IDS_HP"), wah_gui::OnButton)
wxEND_EVENT_TABLE()

wah_gui::wah_gui(wxWindow* parent, Vo_miscCoreAccess* core, Vo_miscNativeAccess* engine, const wxPoint& position)
    : kwxModulePanel(parent, core, engine, position), m_binding(kRows, std::size(kRows))
{
}

bool wah_gui::OnCreatePanelAndControls()
{
    if (!loadSkinPanel(kLayout))
        return kwxCreatePlainPanel(this, getParentWindow(), getSlotPosition(), kLayout);
    m_binding.lookUp(this);
    Layout();
    return true;
}

void wah_gui::OnReflectGUI()
{
    m_binding.reflect(this);
}

void wah_gui::OnValue(wxScrollEvent& event)
{
    m_binding.onValue(this, event.GetId());
}

void wah_gui::OnButton(wxCommandEvent& event)
{
    const kwxBindingRow* pRow = m_binding.rowOf(event.GetId());
    if (!m_binding.onButton(this, event.GetId()) || pRow->stockIndex != kMode)
        return;
    // The module keeps one amount per mode: show the new mode's, sending nothing back.
    float fAmount = 0.0f;
    getFloatParameter(kAmount, &fAmount);
    if (kwxControl* pKnob = m_binding.control("IDS_AMOUNT"))
        pKnob->setValue(fAmount);
}
