// The speaker editor: the type and count lists over the module's speaker record and type index. GUI thread;
// every read and write under the engine lock.
#include "TweakModuleSpeakers.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

// Lets the user pick a cabinet's speaker type and speaker count from two lists and stores the
// picks in the module. setStruct binds the two pointers and turns the stored values into list
// positions; apply turns positions back into values. Changing a list writes nothing by itself: the
// module's values change only when Done or the close box runs apply. The type is stored as a list
// position but the count as the number of speakers, so only the count is translated through
// kSpeakerCounts.
wxIMPLEMENT_DYNAMIC_CLASS(TweakModuleSpeakers, kwxTweakEditor);

wxBEGIN_EVENT_TABLE(TweakModuleSpeakers, kwxTweakEditor)
    EVT_BUTTON(kwxTweakEditor::kDoneId, TweakModuleSpeakers::OnSDoneClick)
    EVT_CLOSE(TweakModuleSpeakers::OnCloseWindow)
wxEND_EVENT_TABLE()

// The positions are stored values: the order never changes.
const char* const TweakModuleSpeakers::kTypeNames[kTypes] = {
    "None",
    "Rubra 12\"",
    "Rubra Light 12\"",
    "Ostra R12 Vintage 12\"",
    "Caelum Classic 12\"",
    "Caelum Vintage 12\"",
    "Caelum Alnico 12\"",
    "Ostra C15 Vintage 15\"",
    "Ostra M10 10\"",
};

// Position i must match the i-th entry appended to the count list in CreateControls, because
// setStruct and apply both translate through this array: a stored 4 selects position 2, and
// position 2 stores 4.
const int TweakModuleSpeakers::kSpeakerCounts[kCounts] = {1, 2, 4};

TweakModuleSpeakers::TweakModuleSpeakers(wxWindow* parent, wxWindowID id, const wxString& caption,
                                         const wxPoint& position, const wxSize& size, long style)
{
    Create(parent, id, caption, position, size, style);
}

void TweakModuleSpeakers::clearControls()
{
    m_pTypeList = nullptr;
    m_pCountList = nullptr;
}

void TweakModuleSpeakers::CreateControls()
{
    auto* pTop = new wxBoxSizer(wxVERTICAL);
    SetSizer(pTop);
    auto* pGrid = new wxFlexGridSizer(2, 0, 0);
    pTop->Add(pGrid, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);

    pGrid->Add(new wxStaticText(this, wxID_STATIC, _("Speaker type")), 0, wxALIGN_RIGHT | wxALIGN_BOTTOM | wxALL, 5);
    wxArrayString types;
    for (const char* name : kTypeNames)
        types.Add(wxString::FromUTF8(name));
    m_pTypeList = new wxChoice(this, kTypeListId, wxDefaultPosition, wxDefaultSize, types);
    pGrid->Add(m_pTypeList, 0, wxALIGN_CENTER_HORIZONTAL | wxALIGN_CENTER_VERTICAL | wxALL, 5);

    pGrid->Add(new wxStaticText(this, wxID_STATIC, _("Speakers in cabinet")), 0,
               wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL | wxALL, 5);
    m_pCountList = new wxChoice(this, kCountListId, wxDefaultPosition, wxSize(128, -1));
    pGrid->Add(m_pCountList, 0, wxALIGN_LEFT | wxALIGN_CENTER_VERTICAL | wxALL, 5);

    // Fills the left cell of the third row, so that Done lands under the lists in the two-column
    // grid.
    pGrid->Add(5, 5, 0, wxALIGN_CENTER_HORIZONTAL | wxALIGN_CENTER_VERTICAL | wxALL, 5);
    auto* pDone = new wxButton(this, kDoneId, _("Done"));
    pDone->SetDefault();
    pGrid->Add(pDone, 0, wxALIGN_LEFT | wxALIGN_CENTER_VERTICAL | wxALL, 5);

    m_pCountList->Append("1 speaker");
    m_pCountList->Append("2 speakers");
    m_pCountList->Append("4 speakers");
}

bool TweakModuleSpeakers::setStruct(SpeakerParameters* pRecord, int* pSpeakerType)
{
    if (pRecord == nullptr || pSpeakerType == nullptr)
        return false;
    return withRecords([&](Vo_miscCoreAccess*) {
        m_pRecord = pRecord;
        m_pSpeakerType = pSpeakerType;
        // A stored count such as 3 matches no entry and leaves wxNOT_FOUND, so the list shows
        // nothing rather than a wrong number.
        int count = wxNOT_FOUND;
        for (int i = 0; i < kCounts; ++i)
            if (kSpeakerCounts[i] == pRecord->speakersInCabinet)
                count = i;
        m_pCountList->SetSelection(count);
        const int type = *pSpeakerType;
        m_pTypeList->SetSelection(type >= 0 && type < kTypes ? type : wxNOT_FOUND);
    });
}

// A list the user left without a selection (a stored value it does not hold) keeps the stored value: the
// module never sees -1 as a speaker type.
bool TweakModuleSpeakers::apply()
{
    if (m_pRecord == nullptr)
        return true;
    const int count = m_pCountList->GetSelection();
    const int type = m_pTypeList->GetSelection();
    withRecords([&](Vo_miscCoreAccess*) {
        // The range test also rejects wxNOT_FOUND, which is -1. Each list is judged alone, so one
        // without a selection does not keep the other from being stored.
        if (count >= 0 && count < kCounts)
            m_pRecord->speakersInCabinet = kSpeakerCounts[count];
        if (type >= 0 && type < kTypes)
            *m_pSpeakerType = type;
    });
    return true;
}

void TweakModuleSpeakers::OnSDoneClick(wxCommandEvent&)
{
    apply();
    if (IsModal())
        EndModal(0);
}

// The close box stores the choices as "Done" does.
void TweakModuleSpeakers::OnCloseWindow(wxCloseEvent& event)
{
    apply();
    // Skip passes the event on to the inherited handling, which does the closing; without it the
    // close box would only store the choices.
    event.Skip();
}
