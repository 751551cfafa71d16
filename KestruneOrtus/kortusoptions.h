// The options dialog behind the chain header's "Options...": edits the options.ini that every instance shares
// (rack height, automation, one-time log, default cabinet, start-up quality). GUI thread only.
#pragma once

#include "kwxGenericGUI.h"

#include <wx/dialog.h>

class Vo_miscNativeAccess;
class kwxSlider;
class wxCheckBox;
class wxRadioButton;

// Registered on the rack editor's modal-window stack (the parent's editor) while it exists.
class Kortusoptions : public wxDialog, public autoModalWindow {
public:
    Kortusoptions();
    Kortusoptions(wxWindow* pParent, wxWindowID id = 10133, const wxString& caption = _("Options..."),
                  const wxPoint& position = wxDefaultPosition, const wxSize& size = wxSize(400, 300),
                  long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
    bool Create(wxWindow* pParent, wxWindowID id = 10133, const wxString& caption = _("Options..."),
                const wxPoint& position = wxDefaultPosition, const wxSize& size = wxSize(400, 300),
                long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);

    void Init();
    void CreateControls();
    // Stores the engine and loads the options file into the dialog.
    void setPlugin(Vo_miscNativeAccess* pEngine);
    void refreshControls();
    // "Done": writes the five keys, then reads them back to tell whether the save worked.
    void assimilateOptions();

    void OnCloseWindow(wxCloseEvent& event);
    // Escape (no modifiers) closes the dialog as its close box does, without the save of "Done".
    void OnCharHook(wxKeyEvent& event);
    void OnAutoStretchHeight(wxCommandEvent& event);
    void OnEnableAutomation(wxCommandEvent& event);
    void OnLogOnce(wxCommandEvent& event);
    void OnLoadDefaultCabinet(wxCommandEvent& event);
    void OnRealTimeMode(wxCommandEvent& event);
    void OnMixDownMode(wxCommandEvent& event);
    void OnButtonDone(wxCommandEvent& event);

    Vo_miscNativeAccess* m_pEngine = nullptr;
    int m_iUnitHeight = 0;
    bool m_bEnableAutomation = true;
    bool m_bAutoSelectCabs = true;
    bool m_bQualityMode = false;
    bool m_bLogOnce = false;

    wxCheckBox* m_pAutoStretch;
    kwxSlider* m_pUnitHeight;
    wxCheckBox* m_pEnableAutomation;
    wxCheckBox* m_pLogOnce;
    wxCheckBox* m_pLoadDefaultCabinet;
    wxRadioButton* m_pRealTime;
    wxRadioButton* m_pMixDown;

private:
    int sliderUnits() const;
    bool savedAsShown();

    wxDECLARE_DYNAMIC_CLASS(Kortusoptions);
    wxDECLARE_EVENT_TABLE();
};
