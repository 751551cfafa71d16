// The cabinet's face in the rack: the impulse list of the impulses folder (picked in the file selector), "Load"
// for an impulse anywhere on disk, the half-rate and high-resolution switches, bass, treble and the two speaker
// stress knobs.
#pragma once

#include "kwxModulePanel.h"

#include <functional>

class kwxControl;
class kwxDropDown;
class kwxPushButton;
class wxFileDialog;

class convolver_gui : public kwxModulePanel {
public:
    convolver_gui(wxWindow* parent, Vo_miscCoreAccess* core, Vo_miscNativeAccess* engine, const wxPoint& position);

    wxString getBackgroundFileName() override { return "convolver_background.jpg"; }
    bool OnCreatePanelAndControls() override;
    void OnReflectGUI() override;

    // Fills the impulse list from the folder tree: every *.ewav, then every *.wav, sub-folders before a folder's
    // own files, names in each folder sorted ignoring case; links to folders are not followed.
    void fillImpulseList(const wxString& folder);

    // The folder the next "Load" opens in, one for every cabinet panel (empty until the first "Load").
    static wxString s_lastLoadFolder;

    kwxDropDown* getImpulseList() const { return m_pFiles; }

    // Handlers of the event table (tests drive "Load" directly).
    void OnButtonLoad(wxCommandEvent& event);

private:
    void OnButtonForceDownsampling(wxCommandEvent& event);
    void OnButtonHires(wxCommandEvent& event);
    void OnDropDownFiles(wxCommandEvent& event);
    void OnScrollBass(wxScrollEvent& event);
    void OnScrollTreble(wxScrollEvent& event);
    void OnScrollTypeA(wxScrollEvent& event);
    void OnScrollTypeB(wxScrollEvent& event);
    void sendKnob(int iStockIndex, kwxControl* pKnob);
    void showKnob(int iStockIndex, kwxControl* pKnob);
    void sendImpulseName(bool bRelative, const wxString& name);
    void fadeOutputIn();
    wxString loadTip() const;

    kwxPushButton* m_pForceDownsampling = nullptr;
    kwxPushButton* m_pHires = nullptr;
    kwxPushButton* m_pLoad = nullptr;
    kwxDropDown* m_pFiles = nullptr;
    kwxControl* m_pBass = nullptr;
    kwxControl* m_pTreble = nullptr;
    kwxControl* m_pTypeA = nullptr;
    kwxControl* m_pTypeB = nullptr;

    wxDECLARE_EVENT_TABLE();
};

// Test seam of "Load": answers in place of the user of the shown file dialog (the result code; the chosen full
// path through pPath). An empty function restores the platform's dialog.
using kwxImpulseFileDialogAnswer = std::function<int(wxFileDialog& dialog, wxString* pPath)>;
void kwxSetImpulseFileDialogAnswer(kwxImpulseFileDialogAnswer answer);
