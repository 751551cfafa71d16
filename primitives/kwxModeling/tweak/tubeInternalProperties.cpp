/*
 * Builds a dialog whose one button, Done, carries wxID_CANCEL, so wxDialog's own cancel handling
 * ends it and no event table is needed here.
 */
#include "tubeInternalProperties.h"

#include <wx/button.h>
#include <wx/sizer.h>

wxIMPLEMENT_DYNAMIC_CLASS(Tubeinternalproperties, wxDialog);

Tubeinternalproperties::Tubeinternalproperties(wxWindow* parent, wxWindowID id, const wxString& caption,
                                               const wxPoint& position, const wxSize& size, long style)
{
    wxDialog::Create(parent, id, caption, position, size, style);
    auto* pTop = new wxBoxSizer(wxVERTICAL);
    pTop->Add(new wxButton(this, wxID_CANCEL, _("Done")), 0, wxALIGN_RIGHT | wxALL, 5);
    SetSizer(pTop);
}
