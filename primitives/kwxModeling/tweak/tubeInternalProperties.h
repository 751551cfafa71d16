// The tube-constant editor opened by the tube stage editor's "Edit internals...": for now a dialog that only
// keeps the record it is handed, so the opener's hand-over can be checked. GUI thread.
#pragma once

#include <wx/dialog.h>

struct TubeParameters;

class Tubeinternalproperties : public wxDialog {
    wxDECLARE_DYNAMIC_CLASS(Tubeinternalproperties);

public:
    Tubeinternalproperties() = default;
    Tubeinternalproperties(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position,
                           const wxSize& size, long style);

    // The record edited while the dialog is shown (borrowed from the module).
    void set(TubeParameters* pRecord) { m_pRecord = pRecord; }
    TubeParameters* getRecord() const { return m_pRecord; }

private:
    TubeParameters* m_pRecord = nullptr;
};
