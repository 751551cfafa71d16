// The skeleton of the tweak window's part editors: creation steps, Done, record access under the engine lock and
// the end after the module was let go. GUI thread, except onModuleLetGo.
#include "kwxTweakEditor.h"

#include "kwxTweakModalRun.h"
#include "tweakModuleDialog.h"

#include "kwxSlider/kwxSlider.h"

#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/intl.h>
#include <wx/sizer.h>

#include <vector>

wxIMPLEMENT_DYNAMIC_CLASS(kwxTweakEditor, wxDialog);

wxBEGIN_EVENT_TABLE(kwxTweakEditor, wxDialog)
    EVT_BUTTON(kwxTweakEditor::kDoneId, kwxTweakEditor::OnDone)
    EVT_CLOSE(kwxTweakEditor::OnCloseWindow)
    EVT_CHAR_HOOK(kwxTweakEditor::OnCharHook)
wxEND_EVENT_TABLE()

kwxTweakEditor::kwxTweakEditor() = default;

kwxTweakEditor::kwxTweakEditor(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position,
                               const wxSize& size, long style)
{
    Create(parent, id, caption, position, size, style);
}

// An editor destroyed without its run through the window (an opener that gave up) is forgotten there, so a
// later let-go does not reach it.
kwxTweakEditor::~kwxTweakEditor()
{
    if (auto* pWindow = dynamic_cast<tweakModuleDialog*>(GetParent()))
        pWindow->forgetEditor(this);
}

bool kwxTweakEditor::Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position,
                            const wxSize& size, long style)
{
    clearControls();
    SetExtraStyle(wxWS_EX_BLOCK_EVENTS);
    if (!wxDialog::Create(parent, id, caption, position, size, style, "dialog"))
        return false;
    m_modalRegistration.set(this, kwxFindEditor(parent));
    CreateControls();
    widenSlidersToWholeLabels();
    if (GetSizer() != nullptr)
        GetSizer()->SetSizeHints(this);
    widenForTitle();
    if (isCentred())
        Centre();
    return true;
}

// The editor is fitted to its controls: a slider too narrow for its label beside its value grows, rather than
// show the label shortened.
void kwxTweakEditor::widenSlidersToWholeLabels()
{
    std::vector<wxWindow*> windows(GetChildren().begin(), GetChildren().end());
    for (std::size_t i = 0; i < windows.size(); ++i) {
        if (auto* pSlider = dynamic_cast<kwxSlider*>(windows[i]))
            pSlider->widenToWholeLabel();
        windows.insert(windows.end(), windows[i]->GetChildren().begin(), windows[i]->GetChildren().end());
    }
}

// The window manager shortens a title that its caption bar cannot hold beside the close box, and a small editor
// fitted to its controls is narrower than its title: it gets the width of its title in the caption's bold type
// with room for the buttons on either side (the title is centred).
void kwxTweakEditor::widenForTitle()
{
    wxClientDC dc(this);
    dc.SetFont(GetFont().Bold());
    wxCoord titleWidth = 0, titleHeight = 0;
    dc.GetTextExtent(GetTitle(), &titleWidth, &titleHeight);
    const int width = titleWidth + kCaptionButtonsWidth;
    if (GetSize().x >= width)
        return;
    SetMinSize(wxSize(width, GetMinSize().y));
    SetSize(wxSize(width, GetSize().y));
}

void kwxTweakEditor::CreateControls()
{
    auto* pTop = new wxBoxSizer(wxVERTICAL);
    SetSizer(pTop);
    addDoneButton(pTop, _("Done"));
}

void kwxTweakEditor::addDoneButton(wxSizer* pSizer, const wxString& label)
{
    auto* pDone = new wxButton(this, kDoneId, label, wxDefaultPosition, wxDefaultSize, 0);
    pSizer->Add(pDone, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
}

void kwxTweakEditor::OnDone(wxCommandEvent&)
{
    if (IsModal())
        EndModal(kDoneId);
}

// The close box keeps what was written: records are edited in place.
void kwxTweakEditor::OnCloseWindow(wxCloseEvent&)
{
    if (IsModal())
        EndModal(wxID_CANCEL);
    else
        Hide();
}

// The editors have no cancel button, so the toolkit's own Escape would do nothing: it closes the editor as the
// close box does, through the editor's close handling.
void kwxTweakEditor::OnCharHook(wxKeyEvent& event)
{
    kwxCloseOnEscape(*this, event);
}

void kwxTweakEditor::onModuleLetGo()
{
    m_bLetGo.store(true);
    CallAfter(&kwxTweakEditor::endAfterLetGo);
}

// A dialog the editor opened (an analysis, the tube constants, a curve view) ends first; the editor's own run
// ends once that dialog's run has returned into it.
void kwxTweakEditor::endAfterLetGo()
{
    kwxEndTweakModal(*this, wxID_CANCEL);
}
