// The modal dialog in which the user picks a module of the catalogue: a bar of category buttons over a scrolled
// one-column list of the category's modules (logo, name, description, "Select"). Module panels; GUI thread.
#pragma once

#include "kwxGenericGUI.h"
#include "kwxModuleCatalogue.h"

#include <wx/dialog.h>

#include <functional>
#include <vector>

class Vo_miscNativeAccess;
class wxBoxSizer;
class wxPanel;
class wxScrolledWindow;

// The caller creates it (id 10004, caption "Modules"), calls SetModuleCores once, runs ShowModal and reads
// m_iSelectedModule (-1: closed without choosing). Registered on the rack editor's modal-window stack (the
// parent's editor) while it exists.
class chooseModuleDialog : public wxDialog, public autoModalWindow {
public:
    chooseModuleDialog() = default;
    chooseModuleDialog(wxWindow* parent, wxWindowID id, const wxString& caption,
                       const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(-1, 512),
                       long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
    bool Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxSize(-1, 512), long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
    ~chooseModuleDialog() override;

    // Copies both lists, builds the category bar and shows the initial category (-1: the category the process
    // showed last). While a test's answer is set, only the copies are made.
    void SetModuleCores(const std::vector<MODULE_CORE_CATEGORY*>& categories,
                        const std::vector<MODULE_CORE_INFO*>& modules, int initialCategory);
    // The maker's help page for a missing description file (the options key "help address"); empty: none.
    void setHelpAddress(const wxString& address) { m_helpAddress = address; }
    // Runs the dialog (a test's answer instead, when one is set: no window is shown). The return code carries
    // nothing.
    int ShowModal() override;

    void OnSelectModule(wxCommandEvent& event);
    void OnCategoryButton(wxCommandEvent& event);
    void SelectCategory(int category);
    void PopulateScrollWindow();

    // The category id shared by every chooser of the process (0 at start).
    static int getCurrentCategory();
    // The options key "help address" read through the engine's option operations; empty when absent.
    static wxString readHelpAddress(Vo_miscNativeAccess* pEngine);

    // ---- result ----
    int m_iSelectedModule = -1; // the catalogue index chosen with "Select"; -1 until then

    // ---- settings: copies of the caller's lists ----
    std::vector<MODULE_CORE_CATEGORY> m_categories;
    std::vector<MODULE_CORE_INFO> m_modules; // position = catalogue index
    int m_iInitialCategory = -1;             // the category SetModuleCores was given
    wxString m_helpAddress;

    // ---- windows (owned by the window tree) ----
    wxPanel* m_pGridPanel = nullptr;
    wxScrolledWindow* m_pScrollArea = nullptr;
    wxBoxSizer* m_pCategoryBar = nullptr;
    bool m_bCentredOnce = false;

private:
    void CreateControls();
    void addCategoryColumn(const MODULE_CORE_CATEGORY& category);
    wxWindow* CreateModuleEntry(wxWindow* pGrid, int index);
    void addLogo(wxWindow* pEntry, wxBoxSizer* pRow, const wxString& name);
    // Display name and description from "<data>/skins/<name>.ini"; false when the file is missing.
    void readDescription(const wxString& name, wxString& displayName, wxString& description);

    wxDECLARE_DYNAMIC_CLASS(chooseModuleDialog);
    wxDECLARE_EVENT_TABLE();
};

// "(R)", "(C)" and "(TM)" as the signs U+00AE, U+00A9 and U+2122.
wxString kwxWithTradeSigns(const wxString& text);

// Tests answer in place of the user by setting m_iSelectedModule; an empty function restores the dialog.
void kwxSetModuleChooserAnswer(std::function<void(chooseModuleDialog&)> answer);
// Opens a web address in the system's browser; tests replace it (an empty function restores the browser).
void kwxSetHelpBrowser(std::function<void(const wxString& address)> browser);
