/*
 * Binds seven knobs to the chorus stock parameters through a constant table that kwxBoundPanel
 * receives; the ids 140 to 146 are literals here and must stay equal to the KWX_STOCK_CHORUS
 * constants.
 */
#include "chorus_gui.h"

#include <iterator>

namespace {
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

// Keeps a pointer to kRows; both are static, so they outlive every panel.
const kwxPanelFace kFace = {"chorus_background.jpg", "IDS_CHORUS_GUI", kRows, std::size(kRows)};
} // namespace

chorus_gui::chorus_gui(wxWindow* parent, Vo_miscCoreAccess* core, Vo_miscNativeAccess* engine, const wxPoint& position)
    : kwxBoundPanel(parent, core, engine, position, kFace)
{
}
