#include "fx_03_gui.h"

#include "kwxPanelControls.h"

#include "kwxControl/kwxControl.h"

#include <iterator>

namespace {
constexpr const char* kLayout = "IDS_FX_03_GUI";
using Kind = kwxBindingRow::Kind;

// None of these ids is host-automatable; MIDI drives the continuous values only.
const kwxBindingRow kRows[] = {
    {"IDS_FROM_FREQ", Kind::Value, 29, 0, false, true},
    {"IDS_TO_FREQ", Kind::Value, 30, 0, false, true},
    {"IDS_RATE", Kind::Value, 31, 0, false, true},
    {"IDS_FEEDBACK", Kind::Value, 142, 0, false, true},
    {"IDS_DEPTH", Kind::Value, 144, 0, false, true},
    {"IDS_COLORING_AMOUNT", Kind::Value, 163, 0, false, true},
    {"IDS_STEREO", Kind::Value, 145, 0, false, true},
    {"IDS_SINE", Kind::BoolButton, 185, 1, false, false},
    {"IDS_RAMP", Kind::BoolButton, 185, 0, false, false},
};
} // namespace

wxBEGIN_EVENT_TABLE(fx_03_gui, kwxModulePanel)
    EVT_COMMAND_SCROLL(XRCID("IDS_FROM_FREQ"), fx_03_gui::OnValue)
    EVT_COMMAND_SCROLL(XRCID("IDS_TO_FREQ"), fx_03_gui::OnValue)
    EVT_COMMAND_SCROLL(XRCID("IDS_RATE"), fx_03_gui::OnValue)
    EVT_COMMAND_SCROLL(XRCID("IDS_FEEDBACK"), fx_03_gui::OnValue)
    EVT_COMMAND_SCROLL(XRCID("IDS_DEPTH"), fx_03_gui::OnValue)
    EVT_COMMAND_SCROLL(XRCID("IDS_COLORING_AMOUNT"), fx_03_gui::OnValue)
    EVT_COMMAND_SCROLL(XRCID("IDS_STEREO"), fx_03_gui::OnValue)
    EVT_BUTTON(XRCID("IDS_SINE"), fx_03_gui::OnButton)
    EVT_BUTTON(XRCID("IDS_RAMP"), fx_03_gui::OnButton)
wxEND_EVENT_TABLE()

fx_03_gui::fx_03_gui(wxWindow* parent, Vo_miscCoreAccess* core, Vo_miscNativeAccess* engine, const wxPoint& position)
    : kwxModulePanel(parent, core, engine, position), m_binding(kRows, std::size(kRows))
{
}

bool fx_03_gui::OnCreatePanelAndControls()
{
    if (!loadSkinPanel(kLayout))
        return kwxCreatePlainPanel(this, getParentWindow(), getSlotPosition(), kLayout);
    m_binding.lookUp(this);
    Layout();
    return true;
}

void fx_03_gui::OnReflectGUI()
{
    m_binding.reflect(this);
}

void fx_03_gui::OnValue(wxScrollEvent& event)
{
    m_binding.onValue(this, event.GetId());
}

void fx_03_gui::OnButton(wxCommandEvent& event)
{
    m_binding.onButton(this, event.GetId());
}
