// STAND-IN for the module chooser (its own issue replaces this file pair and keeps these calls): the modal dialog
// in which the user picks a module of the catalogue by category. GUI thread.
#pragma once

#include "kwxModuleCatalogue.h"

#include <wx/dialog.h>

#include <functional>
#include <vector>

class chooseModuleDialog : public wxDialog {
public:
    chooseModuleDialog() = default;
    chooseModuleDialog(wxWindow* parent, wxWindowID id, const wxString& caption,
                       const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(-1, 512),
                       long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
    bool Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxSize(-1, 512), long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);

    // Copies both lists and shows the initial category (-1: the category the process showed last).
    void SetModuleCores(const std::vector<MODULE_CORE_CATEGORY*>& categories,
                        const std::vector<MODULE_CORE_INFO*>& modules, int initialCategory);
    // The stand-in shows nothing: a test's answer decides, else nothing is chosen.
    int ShowModal() override;

    int m_iSelectedModule = -1; // the catalogue index chosen with "Select"; -1 until then
    std::vector<MODULE_CORE_CATEGORY> m_categories;
    std::vector<MODULE_CORE_INFO> m_modules;
    int m_iInitialCategory = -1; // the category SetModuleCores was given

private:
    wxDECLARE_DYNAMIC_CLASS(chooseModuleDialog);
};

// Tests answer in place of the user by setting m_iSelectedModule; an empty function restores the stand-in.
void kwxSetModuleChooserAnswer(std::function<void(chooseModuleDialog&)> answer);
