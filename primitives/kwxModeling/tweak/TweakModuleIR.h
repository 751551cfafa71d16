// The impulse-response dialog of the tweak window ("Save as IR..."): the module's peak-normalised level and
// unwrapped phase after an impulse, and "Save!" that writes its impulse response as a float stereo wave file.
// Opened by the tweak window's page opener, modal, on the GUI thread.
#pragma once

#include "kwxAnalysisDialog.h"

class Vo_miscCoreAccess;
class kwxGraph;
class kwxSlider;
class wxStaticText;
class wxKeyEvent;
class wxScrollEvent;

enum : int {
    ID_IR_PROPERTIES = 5105,
    ID_IR_SAVE = 10004,
};

class TweakModuleIR : public kwxAnalysisDialog {
public:
    TweakModuleIR() = default;
    TweakModuleIR(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& position = wxDefaultPosition,
                  const wxSize& size = wxSize(400, 300), long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);

    // Attaches the core (one that outlives the dialog) and refreshes.
    void set(Vo_miscCoreAccess* pCore);
    // Measures inside the module's guard, then fills the graph and the properties text outside the engine lock;
    // after a let-go nothing.
    void refresh() override;
    // The module's impulse response, rendered inside its guard: new[] interleaved floats that the caller deletes
    // (null when none or after a let-go), and the rate it was rendered at when pRate is given.
    float* renderImpulseResponse(int* pFrames, int* pChannels, int* pRate = nullptr);

    kwxGraph* getGraph() const { return m_pGraph; }
    kwxSlider* getSlider() const { return m_pSlider; }
    wxStaticText* getPropertiesText() const { return m_pProperties; }

    void OnButtonRefresh(wxCommandEvent& event);
    void OnButtonSave(wxCommandEvent& event);
    void OnSliderWarp(wxScrollEvent& event);
    // Escape (no modifiers) closes the dialog as its close box does: it has no cancel button for the toolkit's
    // own Escape.
    void OnCharHook(wxKeyEvent& event);

protected:
    void CreateControls() override;

private:
    // The path the user chose, with the extension "wav"; empty when cancelled, when an overwrite was refused or
    // when the module was let go meanwhile (the user is told that nothing was saved when he had chosen one).
    wxString choosePath();
    void saveTo(const wxString& path);
    // Whether the module is still there to save; when not, logged and the user told that nothing was saved.
    bool isModuleThereToSave();

    wxStaticText* m_pProperties = nullptr;
    kwxGraph* m_pGraph = nullptr;
    kwxSlider* m_pSlider = nullptr;

    wxDECLARE_DYNAMIC_CLASS_NO_COPY(TweakModuleIR);
    wxDECLARE_EVENT_TABLE();
};
