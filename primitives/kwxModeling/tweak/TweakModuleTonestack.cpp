// The tonestack editor: the model table in a list and the chosen id into the module's record, under the engine
// lock. GUI thread.
#include "TweakModuleTonestack.h"

#include "kwxModeling/kwxTonestackModels.h"
#include "kwxModeling/kwxcTonestackParameters.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <algorithm>
#include <cstdint>

wxIMPLEMENT_DYNAMIC_CLASS(TweakModuleTonestack, kwxTweakEditor);

wxBEGIN_EVENT_TABLE(TweakModuleTonestack, kwxTweakEditor)
    EVT_BUTTON(kwxTweakEditor::kDoneId, TweakModuleTonestack::OnDoneClick)
    EVT_CLOSE(TweakModuleTonestack::OnCloseWindow)
wxEND_EVENT_TABLE()

namespace {

// The list's entries carry the model ids as their client values.
void* asClientValue(std::int32_t id)
{
    return reinterpret_cast<void*>(static_cast<std::intptr_t>(id));
}

std::int32_t idOfClientValue(void* value)
{
    return static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(value));
}

} // namespace

TweakModuleTonestack::TweakModuleTonestack(wxWindow* parent, wxWindowID id, const wxString& caption,
                                           const wxPoint& position, const wxSize& size, long style)
{
    Create(parent, id, caption, position, size, style);
}

void TweakModuleTonestack::clearControls()
{
    m_pLabel = nullptr;
    m_pModels = nullptr;
}

void TweakModuleTonestack::CreateControls()
{
    auto* pTop = new wxBoxSizer(wxVERTICAL);
    SetSizer(pTop);
    auto* pGrid = new wxFlexGridSizer(2, 0, 0);
    pTop->Add(pGrid, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);

    m_pLabel = new wxStaticText(this, wxID_STATIC, _("Tonestack"), wxDefaultPosition, wxDefaultSize, 0, "staticText");
    pGrid->Add(m_pLabel, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    m_pModels = new wxChoice(this, kModelListId, wxDefaultPosition, wxSize(kListWidth, -1), wxArrayString(), 0,
                             wxDefaultValidator, "choice");
    m_pModels->SetToolTip(
        _("A \"tonestack\" is a set of tone controls, usually bass, mid and treble.\nMany amp manufacturers use a "
          "standard set of controls with the\nsame behaviour. Each set has a unique tone, and adds to the \n"
          "overall tone of the amp."));
    pGrid->Add(m_pModels, 0, wxALIGN_CENTER_HORIZONTAL | wxALIGN_CENTER_VERTICAL | wxALL, 5);

    pGrid->Add(5, 5, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    auto* pDone = new wxButton(this, kDoneId, _("Done"), wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                               "button");
    pDone->SetDefault();
    pGrid->Add(pDone, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
}

bool TweakModuleTonestack::setStruct(TonestackParameters* pRecord)
{
    if (pRecord == nullptr)
        return false;
    std::int32_t iModel = 0;
    const bool bRead = withRecords([&](Vo_miscCoreAccess*) {
        m_pRecord = pRecord;
        iModel = pRecord->iModel;
    });
    if (!bRead)
        return false;
    m_pModels->Clear();
    int iSelected = wxNOT_FOUND;
    for (int b = 0; b < getTonestackModelCount(); ++b) {
        const TonestackModelEntry& row = tonestackModels[b];
        m_pModels->Append(wxString::FromUTF8(row.name), asClientValue(row.id));
        if (row.id == iModel)
            iSelected = b;
    }
    m_pModels->SetSelection(iSelected);
    fitListToNames();
    return true;
}

// The list keeps its first width unless a model's name needs more, and the dialog grows with it.
void TweakModuleTonestack::fitListToNames()
{
    m_pModels->InvalidateBestSize();
    const int width = std::max(kListWidth, m_pModels->GetBestSize().x);
    m_pModels->SetMinSize(wxSize(width, -1));
    if (GetSizer() != nullptr)
        GetSizer()->SetSizeHints(this);
}

// An id that no row carries (a newer program's model, a damaged record) stays as it is: writing a list answer
// for no selection would change the amplifier's sound by opening and closing the editor.
void TweakModuleTonestack::apply()
{
    if (m_pRecord == nullptr)
        return;
    const int iSelected = m_pModels->GetSelection();
    if (iSelected == wxNOT_FOUND)
        return;
    const std::int32_t iModel = idOfClientValue(m_pModels->GetClientData(static_cast<unsigned>(iSelected)));
    withRecords([&](Vo_miscCoreAccess*) { m_pRecord->iModel = iModel; });
}

void TweakModuleTonestack::OnDoneClick(wxCommandEvent&)
{
    apply();
    if (IsModal())
        EndModal(kDone);
}

// The close box takes the chosen model as Done does.
void TweakModuleTonestack::OnCloseWindow(wxCloseEvent& event)
{
    apply();
    kwxTweakEditor::OnCloseWindow(event);
}
