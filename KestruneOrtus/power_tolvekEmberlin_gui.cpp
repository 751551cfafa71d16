#include "power_tolvekEmberlin_gui.h"

#include "EmberlinControls.h"

#include <iterator>

namespace {
using Kind = kwxBindingRow::Kind;

// Read back in this order. Resonance is not host-automatable: automating it would log an error per move.
const kwxBindingRow kRows[] = {
    {"IDS_RESONANCE", Kind::Value, EMBERLIN_ID_RESONANCE, 0, false, true},
    {"IDS_PRESENCE", Kind::Value, EMBERLIN_ID_PRESENCE, 0, true, true},
    {"IDS_OUTPUT_ADJUST", Kind::Value, EMBERLIN_ID_POWERAMP_OUTPUT_LEVEL, 0, true, true},
};

const kwxPanelFace kFace = {"power_tolvekEmberlin_background.jpg", "IDS_POWER_TOLVEKEMBERLIN_GUI", kRows,
                            std::size(kRows)};
} // namespace

power_tolvekEmberlin_gui::power_tolvekEmberlin_gui(wxWindow* parent, Vo_miscCoreAccess* core,
                                                   Vo_miscNativeAccess* engine, const wxPoint& position)
    : kwxBoundPanel(parent, core, engine, position, kFace)
{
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
