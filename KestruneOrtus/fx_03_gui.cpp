/*
 * Describes the phaser's face as data and leaves the work to kwxBoundPanel. Each row ties a layout
 * control to a stock id of fx_03, and the constructor passes the finished face on. The sine and
 * ramp buttons share switch 185 and differ only in their value, 1 or 0.
 */
#include "fx_03_gui.h"

#include <iterator>

namespace {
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

const kwxPanelFace kFace = {"fx_03_background.jpg", "IDS_FX_03_GUI", kRows, std::size(kRows)};
} // namespace

fx_03_gui::fx_03_gui(wxWindow* parent, Vo_miscCoreAccess* core, Vo_miscNativeAccess* engine, const wxPoint& position)
    : kwxBoundPanel(parent, core, engine, position, kFace)
{
}
