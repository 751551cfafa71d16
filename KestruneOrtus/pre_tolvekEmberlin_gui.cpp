/*
 * Describes the preamp's panel as a table of rows, each tying a named control to a stock
 * parameter, and hands that table to the amplifier's panel class, which does the work.
 */
#include "pre_tolvekEmberlin_gui.h"

#include "EmberlinControls.h"

#include <iterator>

namespace {
using Kind = kwxBindingRow::Kind;

// The amplifier's rows, in its order, less presence and resonance.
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
    {"IDS_OUTPUT_ADJUST", Kind::Value, EMBERLIN_ID_POWERAMP_OUTPUT_LEVEL, 0, true, true},
    {"IDS_REVERB", Kind::Value, EMBERLIN_ID_REVERB, 0, true, true},
};

// The row count is taken from the array itself, so a row can be added or removed above without a
// second edit.
const kwxPanelFace kPreampFace = {"pre_tolvekEmberlin_background.jpg", "IDS_PRE_TOLVEKEMBERLIN_GUI", kRows,
                                  std::size(kRows)};
} // namespace

// Only the face differs from the amplifier's panel; this class overrides nothing, so a change of
// behaviour in the base class shows here too.
pre_tolvekEmberlin_gui::pre_tolvekEmberlin_gui(wxWindow* parent, Vo_miscCoreAccess* core,
                                               Vo_miscNativeAccess* engine, const wxPoint& position)
    : amp_tolvekEmberlin_gui(parent, core, engine, position, kPreampFace)
{
}
