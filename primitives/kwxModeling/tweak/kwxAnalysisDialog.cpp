// The base of the analysis and tweak dialogs: two-step creation (block-events style, window name "dialog",
// sizer size hints, centred), tool tips on, a modal run registered on the rack's modal-window stack, and the
// measured module reached through a guard.
#include "kwxAnalysisDialog.h"

#include "kwxGenericGUI.h"
#include "kwxLog/kwxLog.h"


#include <wx/sizer.h>

// Creates a dialog in two steps and gives derived dialogs one route to the module they measure.
// Create makes the window, then lets the virtual CreateControls fill it before sizing and
// centring. Measurement steps go through withModule, which hands them either a bare core or
// whatever core the guard supplies.
wxIMPLEMENT_DYNAMIC_CLASS(kwxAnalysisDialog, wxDialog);

kwxAnalysisDialog::kwxAnalysisDialog(wxWindow* parent, wxWindowID id, const wxString& title,
                                     const wxPoint& position, const wxSize& size, long style)
{
    // While this constructor runs the object is still a plain kwxAnalysisDialog, so the
    // CreateControls reached from Create is the empty base one.
    Create(parent, id, title, position, size, style);
}

bool kwxAnalysisDialog::Create(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& position,
                               const wxSize& size, long style)
{
    // Stops command events of the controls from propagating on to the parent window.
    SetExtraStyle(wxWS_EX_BLOCK_EVENTS);
    if (!wxDialog::Create(parent, id, title, position, size, style, "dialog"))
        return false;
    CreateControls();
    if (wxSizer* pSizer = GetSizer())
        pSizer->SetSizeHints(this);
    // Comes after the size hints, which may have resized the window to fit its sizer.
    Centre(wxBOTH);
    return true;
}

int kwxAnalysisDialog::ShowModal()
{
    autoModalWindow registration;
    registration.set(this, kwxFindEditor(GetParent()));
    return wxDialog::ShowModal();
}

void kwxAnalysisDialog::attachCore(Vo_miscCoreAccess* pCore)
{
    m_pCore = pCore;
    m_pGuard = nullptr;
}

void kwxAnalysisDialog::attachModuleGuard(kwxAnalysisModuleGuard* pGuard)
{
    m_pCore = nullptr;
    m_pGuard = pGuard;
}

bool kwxAnalysisDialog::withModule(const char* what, const kwxAnalysisStep& step)
{
    if (m_pGuard == nullptr) {
        if (m_pCore == nullptr)
            return false;
        step(m_pCore);
        return true;
    }
    // The first check takes no lock; the result of measureModule still decides, as the module may
    // go in between.
    if (!m_pGuard->isModuleLetGo() && m_pGuard->measureModule(step))
        return true;
    logLetGo(what);
    return false;
}

bool kwxAnalysisDialog::isModuleThere(const char* what)
{
    if (m_pGuard == nullptr)
        return m_pCore != nullptr;
    if (!m_pGuard->isModuleLetGo())
        return true;
    logLetGo(what);
    return false;
}

void kwxAnalysisDialog::logLetGo(const char* what)
{
    KWX_LOG(KWX_LOG_WARNING, "%s: nothing done, the module of this dialog was removed from the rack", what);
}
