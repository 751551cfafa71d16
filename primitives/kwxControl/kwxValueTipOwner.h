// Which control the shared value tip shows now: a value set from outside refreshes the tip only when it is that
// control's, so a reflect or a MIDI move never pops one up. Internal to the control layer; GUI thread.
#pragma once

class kwxControl;

// True while the shared tip window is shown for this control.
bool kwxValueTipBelongsTo(const kwxControl* control);
