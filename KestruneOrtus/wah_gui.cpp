/*
 * Describes the wah panel as a table in which each row ties a control name to a parameter id, and
 * hands that table to the base panel. Several button rows share one id and differ in the number
 * after it. A click goes to the rows first; only a mode change needs the extra step of reading the
 * amount back.
 */
#include "wah_gui.h"

#include "kwxControl/kwxControl.h"

#include <iterator>

namespace {
// Both ids appear as plain numbers in the table too, so a change must be made in both places.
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

const kwxPanelFace kFace = {"wah_background.jpg", "IDS_WAH_GUI", kRows, std::size(kRows)};
} // namespace

wah_gui::wah_gui(wxWindow* parent, Vo_miscCoreAccess* core, Vo_miscNativeAccess* engine, const wxPoint& position)
    : kwxBoundPanel(parent, core, engine, position, kFace)
{
}

void wah_gui::OnButton(wxCommandEvent& event)
{
    const kwxBindingRow* pRow = rows().rowOf(event.GetId());
    // onButton comes first in the test, so pRow is read only after the rows have accepted the id.
    if (!rows().onButton(this, event.GetId()) || pRow->stockIndex != kMode)
        return;
    // The module keeps one amount per mode: show the new mode's, sending nothing back.
    float fAmount = 0.0f;
    getFloatParameter(kAmount, &fAmount);
    if (kwxControl* pKnob = rows().control("IDS_AMOUNT"))
        pKnob->setValue(fAmount);
}
