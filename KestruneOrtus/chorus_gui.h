// The chorus pedal's face in the rack: delay, mix, feedback, speed, depth, width and coloring knobs,
// each showing and setting one stock parameter of the module. GUI thread.
#pragma once

#include "kwxBoundPanel.h"

class chorus_gui : public kwxBoundPanel {
public:
    chorus_gui(wxWindow* parent, Vo_miscCoreAccess* core, Vo_miscNativeAccess* engine, const wxPoint& position);
};
