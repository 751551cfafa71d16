#include "amp_tolvekEmberlin_gui.h"

#include "EmberlinControls.h"
#include "kwxModulePanelLock.h"

#include "Vo_miscCoreAccess.h"
#include "kwxControl/kwxControl.h"
#include "kwxPushButton/kwxPushButton.h"

#include <iterator>

namespace {
using Kind = kwxBindingRow::Kind;

// Read back in this order. A switch button is lit when the module's switch equals the row's constant: the
// channel button is lit for the lead channel (clean = false). Resonance is not host-automatable (automating
// it would log an error per move); the switches are not automated.
const kwxBindingRow kRows[] = {
    {"IDS_CHANNEL", Kind::BoolButton, EMBERLIN_ID_CLEAN, 0, false, true},
    {"IDS_BRIGHT", Kind::BoolButton, EMBERLIN_ID_BRIGHT, 1, false, true},
    {"IDS_VOLUME_BOOST", Kind::BoolButton, EMBERLIN_ID_VOLUME_BOOST, 1, false, true},
    {"IDS_GAIN_BOOST", Kind::BoolButton, EMBERLIN_ID_GAIN_BOOST, 1, false, true},
    {"IDS_FIRST_GAIN", Kind::Value, EMBERLIN_ID_FIRST_GAIN, 0, true, true},
    {"IDS_SECOND_GAIN", Kind::Value, EMBERLIN_ID_SECOND_GAIN, 0, true, true},
    {"IDS_BASS", Kind::Value, EMBERLIN_ID_AMP_BASS, 0, true, true},
    {"IDS_MID", Kind::Value, EMBERLIN_ID_AMP_MID, 0, true, true},
    {"IDS_TREBLE", Kind::Value, EMBERLIN_ID_AMP_TREBLE, 0, true, true},
    {"IDS_RESONANCE", Kind::Value, EMBERLIN_ID_RESONANCE, 0, false, true},
    {"IDS_PRESENCE", Kind::Value, EMBERLIN_ID_PRESENCE, 0, true, true},
    {"IDS_OUTPUT_ADJUST", Kind::Value, EMBERLIN_ID_POWERAMP_OUTPUT_LEVEL, 0, true, true},
    {"IDS_REVERB", Kind::Value, EMBERLIN_ID_REVERB, 0, true, true},
};

const kwxPanelFace kAmpFace = {"amp_tolvekEmberlin_background.jpg", "IDS_AMP_TOLVEKEMBERLIN_GUI", kRows,
                               std::size(kRows)};
} // namespace

amp_tolvekEmberlin_gui::amp_tolvekEmberlin_gui(wxWindow* parent, Vo_miscCoreAccess* core,
                                               Vo_miscNativeAccess* engine, const wxPoint& position)
    : amp_tolvekEmberlin_gui(parent, core, engine, position, kAmpFace)
{
}

amp_tolvekEmberlin_gui::amp_tolvekEmberlin_gui(wxWindow* parent, Vo_miscCoreAccess* core,
                                               Vo_miscNativeAccess* engine, const wxPoint& position,
                                               const kwxPanelFace& face)
    : kwxBoundPanel(parent, core, engine, position, face)
{
}

// The standard buttons sit lower than the base puts them, level with the knobs.
void amp_tolvekEmberlin_gui::getButtonGroupPosition(int* x, int* y)
{
    *x = 674;
    *y = 58;
}

void amp_tolvekEmberlin_gui::doEnableDisableAllControls()
{
    kwxModulePanel::doEnableDisableAllControls();
    OnReflectGUI();
}

void amp_tolvekEmberlin_gui::OnReflectGUI()
{
    kwxBoundPanel::OnReflectGUI();
    applyChannelRules();
}

// A switch sends whether it now shows its row's constant; the channel's new settings are shown at once.
void amp_tolvekEmberlin_gui::OnButton(wxCommandEvent& event)
{
    const kwxBindingRow* pRow = rows().rowOf(event.GetId());
    auto* pButton = pRow != nullptr ? dynamic_cast<kwxPushButton*>(rows().control(pRow->xrcName)) : nullptr;
    if (pButton == nullptr)
        return;
    setBoolParameter(pRow->stockIndex, pButton->state == (pRow->constant != 0), pRow->bAutomate);
    if (pRow->stockIndex == EMBERLIN_ID_CLEAN)
        OnReflectGUI();
}

void amp_tolvekEmberlin_gui::applyChannelRules()
{
    bool bClean = true;
    getBoolParameter(EMBERLIN_ID_CLEAN, &bClean);
    const bool bActive = isModuleActive();
    enableControl("IDS_BRIGHT", bActive && bClean);
    for (const char* name : {"IDS_SECOND_GAIN", "IDS_VOLUME_BOOST", "IDS_GAIN_BOOST"})
        enableControl(name, bActive && !bClean);
    for (const char* name : {"IDS_BASS", "IDS_MID", "IDS_TREBLE", "IDS_OUTPUT_ADJUST"})
        enableControl(name, bActive);
}

void amp_tolvekEmberlin_gui::enableControl(const char* xrcName, bool bEnable)
{
    if (kwxControl* pControl = rows().control(xrcName))
        pControl->Enable(bEnable);
}

bool amp_tolvekEmberlin_gui::isModuleActive()
{
    if (!hasModule())
        return false;
    kwxEngineLock lock(getEngine());
    Vo_miscCoreAccess* pCore = getModuleCore();
    return pCore != nullptr && pCore->isActive();
}
