// The phaser's face in the rack: sweep range, rate, feedback, depth, coloring and stereo knobs and the
// sine or ramp sweep shape as a pair of buttons. GUI thread.
#pragma once

#include "kwxBoundPanel.h"

class fx_03_gui : public kwxBoundPanel {
public:
    fx_03_gui(wxWindow* parent, Vo_miscCoreAccess* core, Vo_miscNativeAccess* engine, const wxPoint& position);
};
