// The drop-down's rename editor: a text field and a "Done" button in one row over the drop-down, run modally on
// a copy of the selected item's name. Enter or "Done" keep the typed text; Escape keeps the old one. GUI thread.
#pragma once

#include <wx/dialog.h>
#include <wx/textctrl.h>

class kwxDropDown;

// A text field that tells its dialog when the edit ended with Escape.
class kwxDropDownTextCtrl : public wxTextCtrl {
public:
    kwxDropDownTextCtrl(wxWindow* parent, wxWindowID id, const wxString& value, const wxPoint& pos,
                        const wxSize& size, long style);
    void OnChar(wxKeyEvent& event);

    bool escapePressed = false;

private:
    wxDECLARE_EVENT_TABLE();
};

class kwxDropDownEditable : public wxDialog {
public:
    // text: the string to edit, written only when the edit is accepted; valid for the modal loop.
    kwxDropDownEditable(kwxDropDown* parent, wxString* text);

    kwxDropDownTextCtrl* textField() const { return m_pText; }
    void OnEnter(wxCommandEvent& event);
    void OnButtonOk(wxCommandEvent& event);
    void OnButtonCancel(wxCommandEvent& event);
    void OnMouseClick(wxMouseEvent& event);

private:
    void assimilate();
    void finish();
    void OnCharHook(wxKeyEvent& event);

    wxString* m_pString;
    kwxDropDownTextCtrl* m_pText = nullptr;
};
