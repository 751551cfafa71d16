// The Emberlin preamp's face in the rack: the amplifier's face without presence and resonance, which belong to
// the power amp. GUI thread.
#pragma once

#include "amp_tolvekEmberlin_gui.h"

class pre_tolvekEmberlin_gui : public amp_tolvekEmberlin_gui {
public:
    pre_tolvekEmberlin_gui(wxWindow* parent, Vo_miscCoreAccess* core, Vo_miscNativeAccess* engine,
                           const wxPoint& position);
};
