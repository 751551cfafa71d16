#include "power_tolvekEmberlin_gui.h"

#include "EmberlinControls.h"
#include "kwxPanelControls.h"

#include <iterator>

namespace {
constexpr const char* kLayout = "IDS_POWER_TOLVEKEMBERLIN_GUI";
using Kind = kwxBindingRow::Kind;

// Read back in this order. Resonance is not host-automatable: automating it would log an error per move.
const kwxBindingRow kRows[] = {
    {"IDS_RESONANCE", Kind::Value, EMBERLIN_ID_RESONANCE, 0, false, true},
    {"IDS_PRESENCE", Kind::Value, EMBERLIN_ID_PRESENCE, 0, true, true},
    {"IDS_OUTPUT_ADJUST", Kind::Value, EMBERLIN_ID_POWERAMP_OUTPUT_LEVEL, 0, true, true},
};
} // namespace

wxBEGIN_EVENT_TABLE(power_tolvekEmberlin_gui, kwxModulePanel)
    EVT_COMMAND_SCROLL(XRCID("IDS_RESONANCE"), power_tolvekEmberlin_gui::OnValue)
    EVT_COMMAND_SCROLL(XRCID("IDS_PRESENCE"), power_tolvekEmberlin_gui::OnValue)
    EVT_COMMAND_SCROLL(XRCID("IDS_OUTPUT_ADJUST"), power_tolvekEmberlin_gui::OnValue)
wxEND_EVENT_TABLE()

power_tolvekEmberlin_gui::power_tolvekEmberlin_gui(wxWindow* parent, Vo_miscCoreAccess* core,
                                                   Vo_miscNativeAccess* engine, const wxPoint& position)
    : kwxModulePanel(parent, core, engine, position), m_binding(kRows, std::size(kRows))
{
}

bool power_tolvekEmberlin_gui::OnCreatePanelAndControls()
{
    if (!loadSkinPanel(kLayout))
        return kwxCreatePlainPanel(this, getParentWindow(), getSlotPosition(), kLayout);
    m_binding.lookUp(this);
    Layout();
    return true;
}

// Where the amplifier's and preamp's faces have theirs, so the family lines up in the rack.
void power_tolvekEmberlin_gui::getButtonGroupPosition(int* x, int* y)
{
    *x = 674;
    *y = 58;
}

// The knobs follow the module's on switch alone; the reflect changes no enable state.
void power_tolvekEmberlin_gui::doEnableDisableAllControls()
{
    kwxModulePanel::doEnableDisableAllControls();
    OnReflectGUI();
}

void power_tolvekEmberlin_gui::OnReflectGUI()
{
    m_binding.reflect(this);
}

void power_tolvekEmberlin_gui::OnValue(wxScrollEvent& event)
{
    m_binding.onValue(this, event.GetId());
}
