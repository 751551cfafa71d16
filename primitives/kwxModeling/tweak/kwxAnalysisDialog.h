// The base of the analysis and tweak dialogs: two-step creation (block-events style, window name "dialog",
// sizer size hints, centred), tool tips on, and a modal run registered on the rack's modal-window stack.
// Openers build one on their stack on the GUI thread and run it through kwxRunTweakModal.
#pragma once

#include <wx/dialog.h>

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

protected:
    // Builds the controls and sets the top sizer; the base builds none.
    virtual void CreateControls() {}

private:
    wxDECLARE_DYNAMIC_CLASS_NO_COPY(kwxAnalysisDialog);
};
