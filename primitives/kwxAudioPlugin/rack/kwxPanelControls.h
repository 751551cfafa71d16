// Lookups a module panel makes once after loading its skin layout: each control by XRC name with a checked
// class, and a plain window for a layout the skin lacks. A gap in the skin is logged and left out.
#pragma once

#include "kwxLog/kwxLog.h"

#include <wx/panel.h>
#include <wx/xrc/xmlres.h>

// The control named xrcName among the panel's descendants, or null (with a warning) when the skin has none
// or one of another class.
template <class C>
C* kwxFindPanelControl(wxWindow* pPanel, const char* xrcName)
{
    wxWindow* pWindow = pPanel->FindWindow(wxXmlResource::GetXRCID(xrcName));
    C* pControl = dynamic_cast<C*>(pWindow);
    if (pControl == nullptr)
        kwxLog(__FILE__, __LINE__, KWX_LOG_WARNING, pWindow == nullptr ? "The skin has no control %s"
                                                                       : "The skin's control %s is of another class",
               xrcName);
    return pControl;
}

class kwxControl;
// A control that reports its value as scroll events (a knob, a film strip or a slider) named xrcName, or null
// (with a warning) when the skin has none or a control of another kind (a label, a bar, a button).
kwxControl* kwxFindValueControl(wxWindow* pPanel, const char* xrcName);

// After a failed layout load: creates the panel's window plainly, so the face gets its background and buttons.
bool kwxCreatePlainPanel(wxPanel* pPanel, wxWindow* pParent, const wxPoint& position, const char* xrcName);
