// The base of the analysis and tweak dialogs: two-step creation (block-events style, window name "dialog",
// sizer size hints, centred), tool tips on, a modal run registered on the rack's modal-window stack, and the
// measured module reached through a guard. Openers build one on their stack on the GUI thread and run it through
// kwxRunTweakModal.
#pragma once

#include <wx/dialog.h>

#include <functional>

class Vo_miscCoreAccess;

// One measurement step with the module's core.
using kwxAnalysisStep = std::function<void(Vo_miscCoreAccess* pCore)>;

// How a dialog reaches a module of the rack (the tweak window and the tube stage editor implement it; each
// outlives the dialogs it opens).
class kwxAnalysisModuleGuard {
public:
    // Runs step with the core while the module is still there, with the engine lock held (the tweak window
    // suspends processing before it takes the lock); true. false, with nothing run, once the module was let go.
    virtual bool measureModule(const kwxAnalysisStep& step) = 0;
    // True once the module was let go (no lock taken: for a check before asking the user anything).
    virtual bool isModuleLetGo() const = 0;

protected:
    ~kwxAnalysisModuleGuard() = default;
};

class kwxAnalysisDialog : public wxDialog {
public:
    kwxAnalysisDialog() = default;
    // Calls Create. A class derived from this one calls Create from its own constructor instead, so that its
    // CreateControls builds the controls.
    kwxAnalysisDialog(wxWindow* parent, wxWindowID id, const wxString& title,
                      const wxPoint& position = wxDefaultPosition, const wxSize& size = wxSize(400, 300),
                      long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);

    // Creates the window (the size is a starting value: the top sizer's hints decide), builds the controls
    // and centres the dialog on both axes.
    bool Create(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& position = wxDefaultPosition,
                const wxSize& size = wxSize(400, 300), long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);

    // Runs the modal loop with the dialog on the modal-window stack of the rack editor above it (the module
    // panels are disabled meanwhile).
    int ShowModal() override;

    // The dialogs show tool tips.
    static bool ShowToolTips() { return true; }

    // The module to measure: a core that outlives the dialog (a module outside any rack), or the guard of a rack
    // module (the tweak window's). Either replaces the other.
    void attachCore(Vo_miscCoreAccess* pCore);
    void attachModuleGuard(kwxAnalysisModuleGuard* pGuard);
    // Measures the attached module with the current settings and redraws (the "Refresh" button); the base measures
    // nothing.
    virtual void refresh() {}
    // What was attached (the tweak window's dispatch checks them): the core, or the guard of a rack module.
    Vo_miscCoreAccess* attachedCore() const { return m_pCore; }
    kwxAnalysisModuleGuard* attachedGuard() const { return m_pGuard; }

protected:
    // Builds the controls and sets the top sizer; the base builds none.
    virtual void CreateControls() {}
    // Runs step with the attached module (inside the guard for a rack module). false when nothing is attached or
    // the module was let go; a let-go logs one line naming what was not done.
    bool withModule(const char* what, const kwxAnalysisStep& step);
    // Whether a module is attached that was not let go; a let-go logs one line naming what was not done.
    bool isModuleThere(const char* what);
    // Whether the attached rack module was let go (nothing logged).
    bool isModuleGone() const { return m_pGuard != nullptr && m_pGuard->isModuleLetGo(); }

private:
    static void logLetGo(const char* what);

    Vo_miscCoreAccess* m_pCore = nullptr;       // borrowed
    kwxAnalysisModuleGuard* m_pGuard = nullptr; // borrowed

    wxDECLARE_DYNAMIC_CLASS_NO_COPY(kwxAnalysisDialog);
};
