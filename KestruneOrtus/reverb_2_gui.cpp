#include "reverb_2_gui.h"

#include "TweakModuleGenfilter.h"
#include "Vo_miscCoreAccess.h"
#include "Vo_miscNativeAccess.h"
#include "kwxPanelControls.h"

#include "kwxControl/kwxControl.h"

#include <wx/thread.h>

#include <iterator>

namespace {
using Kind = kwxBindingRow::Kind;

// Only length and amount are host-automatable; MIDI drives all five.
const kwxBindingRow kRows[] = {
    {"IDS_LENGTH", Kind::Value, 24, 0, true, true},
    {"IDS_WET", Kind::Value, 162, 0, true, true},
    {"IDS_PREDELAY", Kind::Value, 140, 0, false, true},
    {"IDS_MODULATION", Kind::Value, 144, 0, false, true},
    {"IDS_DAMPING", Kind::Value, 168, 0, false, true},
};

const kwxPanelFace kFace = {"reverb_2_background.jpg", "IDS_REVERB_2_GUI", kRows, std::size(kRows)};

const char* const kCharacterButtons[] = {"IDS_CHAR1", "IDS_CHAR2", "IDS_CHAR3"};
} // namespace

reverb_2_gui::reverb_2_gui(wxWindow* parent, Vo_miscCoreAccess* core, Vo_miscNativeAccess* engine,
                           const wxPoint& position)
    : kwxBoundPanel(parent, core, engine, position, kFace)
{
    for (const char* id : kCharacterButtons)
        Bind(wxEVT_BUTTON, &reverb_2_gui::OnCharacter, this, XRCID(id));
}

bool reverb_2_gui::OnCreatePanelAndControls()
{
    if (!kwxBoundPanel::OnCreatePanelAndControls())
        return false;
    for (const char* id : kCharacterButtons)
        kwxFindPanelControl<kwxControl>(this, id); // a missing button is only reported
    return true;
}

void reverb_2_gui::OnCharacter(wxCommandEvent& event)
{
    for (int i = 0; i < 3; ++i)
        if (event.GetId() == XRCID(kCharacterButtons[i]))
            editCharacter(i);
}

// The editor works on the module's record directly while its window is open; a module that lets the panel go
// meanwhile (a program load) unbinds it first, so nothing is written after.
void reverb_2_gui::editCharacter(int iFilter)
{
    ModalScope scope(this);
    if (!hasModule())
        return;
    TweakModuleGenfilter editor(this, wxID_ANY, wxString::Format("Character %d", iFilter + 1), wxDefaultPosition,
                                wxSize(400, 300), wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER);
    {
        wxCriticalSectionLocker lock(*getEngine()->getCriticalSection());
        Vo_miscCoreAccess* pCore = getModuleCore();
        if (pCore == nullptr)
            return;
        editor.setEngineLock(getEngine()->getCriticalSection());
        pCore->attachFilterEditor(&editor, iFilter);
        m_pOpenEditor = &editor;
    }
    editor.ShowModal();
    wxCriticalSectionLocker lock(*getEngine()->getCriticalSection());
    m_pOpenEditor = nullptr;
}

void reverb_2_gui::destroyFromModule()
{
    // The caller holds the engine lock; the editor's edits take it too, so none of them writes after this.
    if (TweakModuleGenfilter* pEditor = m_pOpenEditor) {
        pEditor->unbind();
        pEditor->requestClose();
    }
    kwxBoundPanel::destroyFromModule();
}
