// The wah pedal's face in the rack: corner frequencies and Qs, amount, mix and overtones knobs, a row of
// control-mode buttons and a row of filter-type buttons; a new mode shows the amount the module keeps for it.
// GUI thread.
#pragma once

#include "kwxBoundPanel.h"

class wah_gui : public kwxBoundPanel {
public:
    wah_gui(wxWindow* parent, Vo_miscCoreAccess* core, Vo_miscNativeAccess* engine, const wxPoint& position);

private:
    void OnButton(wxCommandEvent& event) override;
};
