// The base of the analysis and tweak dialogs: two-step creation (block-events style, window name "dialog",
// sizer size hints, centred), tool tips on, and a modal run registered on the rack's modal-window stack.
#include "kwxAnalysisDialog.h"

#include "kwxGenericGUI.h"

#include <wx/sizer.h>

wxIMPLEMENT_DYNAMIC_CLASS(kwxAnalysisDialog, wxDialog);

kwxAnalysisDialog::kwxAnalysisDialog(wxWindow* parent, wxWindowID id, const wxString& title,
                                     const wxPoint& position, const wxSize& size, long style)
{
    Create(parent, id, title, position, size, style);
}

bool kwxAnalysisDialog::Create(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& position,
                               const wxSize& size, long style)
{
    SetExtraStyle(wxWS_EX_BLOCK_EVENTS);
    if (!wxDialog::Create(parent, id, title, position, size, style, "dialog"))
        return false;
    CreateControls();
    if (wxSizer* pSizer = GetSizer())
        pSizer->SetSizeHints(this);
    Centre(wxBOTH);
    return true;
}

int kwxAnalysisDialog::ShowModal()
{
    autoModalWindow registration;
    registration.set(this, kwxFindEditor(GetParent()));
    return wxDialog::ShowModal();
}
