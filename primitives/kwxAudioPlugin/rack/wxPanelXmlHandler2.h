// The skin's handler of "wxPanel" objects: fills the panel handed to LoadPanel (a module panel is created at the
// place it was given) or makes a new one. Registered in place of the toolkit's panel handler; GUI thread.
#pragma once

#include <wx/xrc/xmlres.h>

class wxPanelXmlHandler2 : public wxXmlResourceHandler {
public:
    wxPanelXmlHandler2();
    wxObject* DoCreateResource() override;
    bool CanHandle(wxXmlNode* node) override;

private:
    wxDECLARE_DYNAMIC_CLASS(wxPanelXmlHandler2);
};

// Adds the skin's handlers (every skinned control, this panel handler and the toolkit's menu handler) to the
// toolkit's resource object, once per process. GUI thread.
void kwxRegisterSkinXmlHandlers();
