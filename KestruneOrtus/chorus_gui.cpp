#include "chorus_gui.h"

#include "kwxPanelControls.h"

#include "kwxControl/kwxControl.h"

#include <iterator>

namespace {
constexpr const char* kLayout = "IDS_CHORUS_GUI";
using Kind = kwxBindingRow::Kind;

// None of these ids is host-automatable; MIDI drives the continuous values only.
const kwxBindingRow kRows[] = {
    {"IDS_DELAY", Kind::Value, 140, 0, false, true},
    {"IDS_MIX", Kind::Value, 141, 0, false, true},
    {"IDS_FEEDBACK", Kind::Value, 142, 0, false, true},
    {"IDS_SPEED", Kind::Value, 143, 0, false, true},
    {"IDS_DEPTH", Kind::Value, 144, 0, false, true},
    {"IDS_WIDTH", Kind::Value, 145, 0, false, true},
    {"IDS_COLORING", Kind::Value, 146, 0, false, true},
};
} // namespace

wxBEGIN_EVENT_TABLE(chorus_gui, kwxModulePanel)
    EVT_COMMAND_SCROLL(XRCID("IDS_DELAY"), chorus_gui::OnValue)
    EVT_COMMAND_SCROLL(XRCID("IDS_MIX"), chorus_gui::OnValue)
    EVT_COMMAND_SCROLL(XRCID("IDS_FEEDBACK"), chorus_gui::OnValue)
    EVT_COMMAND_SCROLL(XRCID("IDS_SPEED"), chorus_gui::OnValue)
    EVT_COMMAND_SCROLL(XRCID("IDS_DEPTH"), chorus_gui::OnValue)
    EVT_COMMAND_SCROLL(XRCID("IDS_WIDTH"), chorus_gui::OnValue)
    EVT_COMMAND_SCROLL(XRCID("IDS_COLORING"), chorus_gui::OnValue)
wxEND_EVENT_TABLE()

chorus_gui::chorus_gui(wxWindow* parent, Vo_miscCoreAccess* core, Vo_miscNativeAccess* engine, const wxPoint& position)
    : kwxModulePanel(parent, core, engine, position), m_binding(kRows, std::size(kRows))
{
}

bool chorus_gui::OnCreatePanelAndControls()
{
    if (!loadSkinPanel(kLayout))
        return kwxCreatePlainPanel(this, getParentWindow(), getSlotPosition(), kLayout);
    m_binding.lookUp(this);
    Layout();
    return true;
}

void chorus_gui::OnReflectGUI()
{
    m_binding.reflect(this);
}

void chorus_gui::OnValue(wxScrollEvent& event)
{
    m_binding.onValue(this, event.GetId());
}

void chorus_gui::OnButton(wxCommandEvent& event)
{
    m_binding.onButton(this, event.GetId());
}
