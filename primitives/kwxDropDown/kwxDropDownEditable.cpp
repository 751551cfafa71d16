// kwxDropDownEditable: the rename row, Enter, "Done" and the two ways Escape arrives.
#include "kwxDropDownEditable.h"

#include "kwxDropDown.h"
#include "kwxLog/kwxLog.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/xrc/xmlres.h>

wxBEGIN_EVENT_TABLE(kwxDropDownTextCtrl, wxTextCtrl)
    EVT_CHAR(kwxDropDownTextCtrl::OnChar)
wxEND_EVENT_TABLE()

kwxDropDownTextCtrl::kwxDropDownTextCtrl(wxWindow* parent, wxWindowID id, const wxString& value, const wxPoint& pos,
                                         const wxSize& size, long style)
    : wxTextCtrl(parent, id, value, pos, size, style)
{
}

void kwxDropDownTextCtrl::OnChar(wxKeyEvent& event)
{
    escapePressed = false;
    if (event.GetKeyCode() != WXK_ESCAPE) {
        event.Skip();
        return;
    }
    escapePressed = true;
    wxCommandEvent enter(wxEVT_COMMAND_TEXT_ENTER, GetId());
    enter.SetEventObject(this);
    enter.SetString(GetValue());
    GetEventHandler()->ProcessEvent(enter);
}

kwxDropDownEditable::kwxDropDownEditable(kwxDropDown* parent, wxString* text)
    : wxDialog(parent, wxID_ANY, wxString(), parent->ClientToScreen(wxPoint(0, 0)), wxDefaultSize, 0),
      m_pString(text)
{
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    SetSizer(sizer);
    m_pText = new kwxDropDownTextCtrl(this, XRCID("IDS_TEXTEDIT"), *text, wxDefaultPosition,
                                      wxSize(parent->GetSize().x, -1), wxTE_PROCESS_ENTER);
    m_pText->SetValue(*text);
    auto* done = new wxButton(this, XRCID("IDS_PRESS_OK"), _("Done"));
    done->SetDefault();
    sizer->Add(m_pText, 0, wxALIGN_CENTER_VERTICAL, 5);
    sizer->Add(done, 0, wxALIGN_CENTER_VERTICAL, 5);
    sizer->Fit(this);
    Bind(wxEVT_COMMAND_TEXT_ENTER, &kwxDropDownEditable::OnEnter, this, XRCID("IDS_TEXTEDIT"));
    Bind(wxEVT_COMMAND_BUTTON_CLICKED, &kwxDropDownEditable::OnButtonOk, this, XRCID("IDS_PRESS_OK"));
    Bind(wxEVT_COMMAND_BUTTON_CLICKED, &kwxDropDownEditable::OnButtonCancel, this, XRCID("IDS_PRESS_CANCEL"));
    Bind(wxEVT_LEFT_DOWN, &kwxDropDownEditable::OnMouseClick, this);
    Bind(wxEVT_CHAR_HOOK, &kwxDropDownEditable::OnCharHook, this);
}

// Escape reaches the dialog's hook before the field on some toolkits: it ends the edit unchanged either way.
void kwxDropDownEditable::OnCharHook(wxKeyEvent& event)
{
    if (event.GetKeyCode() != WXK_ESCAPE) {
        event.Skip();
        return;
    }
    m_pText->escapePressed = true;
    m_pString = nullptr;
    finish();
}

void kwxDropDownEditable::assimilate()
{
    if (!m_pText->escapePressed && m_pString != nullptr) {
        kwxLog(__FILE__, __LINE__, KWX_LOG_STATUS, "Fetching string value");
        *m_pString = m_pText->GetValue();
    }
    m_pString = nullptr;
}

void kwxDropDownEditable::finish()
{
    if (IsModal())
        EndModal(1);
}

void kwxDropDownEditable::OnEnter(wxCommandEvent&)
{
    assimilate();
    finish();
}

void kwxDropDownEditable::OnButtonOk(wxCommandEvent&)
{
    assimilate();
    finish();
}

void kwxDropDownEditable::OnButtonCancel(wxCommandEvent&)
{
    m_pString = nullptr;
    finish();
}

void kwxDropDownEditable::OnMouseClick(wxMouseEvent& event)
{
    m_pString = nullptr;
    const wxSize size = GetSize();
    const int x = event.GetX(), y = event.GetY();
    if (x < 0 || y < 0 || x > size.x || y > size.y) {
        kwxLog(__FILE__, __LINE__, KWX_LOG_STATUS, "Clicks outside area");
        finish();
    }
}
