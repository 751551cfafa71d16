// Where a control reports a missing or broken skin picture: the rack editor installs its collecting box here, so
// the control layer needs no header of the rack. Installed once at start-up; reported on the GUI thread.
#pragma once

#include <wx/string.h>

class wxWindow;

// True when the fault was taken (the window stands in an editor); false: the control shows its own box.
using kwxSkinFaultSink = bool (*)(wxWindow* pWindow, const wxString& text);

void kwxSetSkinFaultSink(kwxSkinFaultSink sink);
bool kwxReportSkinFault(wxWindow* pWindow, const wxString& text);
