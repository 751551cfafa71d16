// The skeleton of the tweak window's part editors: the creation steps they share, the Done button, the module
// panel whose module owns the edited records, and record access under the engine lock. Derived editors build
// their controls and bind records; GUI thread, except onModuleLetGo (engine lock held, any thread).
#pragma once

#include "kwxAudioPlugin/rack/kwxGenericGUI.h"
#include "kwxAudioPlugin/rack/kwxModulePanel.h"
#include "kwxAudioPlugin/engine/Vo_miscNativeAccess.h"

#include <wx/dialog.h>
#include <wx/thread.h>

#include <atomic>

class Vo_miscCoreAccess;

class kwxTweakEditor : public wxDialog {
    wxDECLARE_DYNAMIC_CLASS(kwxTweakEditor);

public:
    // The button that ends every part editor's modal run (the tube stage editor has its own).
    static constexpr int kDoneId = 10027;
    // What a caption bar takes beside its title: the close box and its margins, on both sides of a centred title.
    static constexpr int kCaptionButtonsWidth = 96;

    kwxTweakEditor();
    // Creates the dialog with the base's controls only: a derived editor's creating constructor calls Create
    // itself, so its own CreateControls runs.
    kwxTweakEditor(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position,
                   const wxSize& size, long style);
    ~kwxTweakEditor() override;

    // Clears the control pointers, blocks events from travelling to the parent, creates the dialog under the
    // name "dialog", builds the controls, widens its sliders to their whole labels, fits the dialog to its sizer,
    // widens it to show its whole title and centres it (unless isCentred says no).
    bool Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position,
                const wxSize& size, long style);

    // The panel whose module owns the records; the opener attaches it before the binding call.
    void attachPanel(kwxModulePanel* pPanel) { m_pPanel = pPanel; }
    kwxModulePanel* getPanel() const { return m_pPanel; }

    // One record access: f(core) under the panel's engine lock, when the panel still holds its module and it
    // was not let go; false (nothing run) otherwise. Every read and write of a record, with any live apply to
    // the running block, is one such section.
    template <class F>
    bool withRecords(F&& f);

    // The module lets the panel go (the tweak window passes it on, engine lock held): nothing is read or
    // written from here on and the modal run ends on the GUI thread, after the runs of the dialogs opened from
    // the editor (innermost first).
    void onModuleLetGo();
    bool isModuleLetGo() const { return m_bLetGo.load(); }

protected:
    // Steps of Create that the editors fill in.
    virtual void clearControls() {}
    virtual void CreateControls();
    virtual bool isCentred() const { return true; }
    // Every slider of the editor at least as wide as its whole label beside its value (Create does it before
    // the fit; an editor that changes labels or ranges later does it again before it fits itself anew).
    void widenSlidersToWholeLabels();
    // Adds the Done button (kDoneId) to a sizer, 5-pixel border.
    void addDoneButton(wxSizer* pSizer, const wxString& label);

    void OnDone(wxCommandEvent& event);
    void OnCloseWindow(wxCloseEvent& event);
    // Escape closes the editor as its close box does.
    void OnCharHook(wxKeyEvent& event);

private:
    void widenForTitle();
    void endAfterLetGo();

    kwxModulePanel* m_pPanel = nullptr;
    std::atomic<bool> m_bLetGo{false};
    autoModalWindow m_modalRegistration;

    wxDECLARE_EVENT_TABLE();
};

template <class F>
bool kwxTweakEditor::withRecords(F&& f)
{
    if (m_pPanel == nullptr || m_pPanel->getEngine() == nullptr)
        return false;
    wxCriticalSectionLocker lock(*m_pPanel->getEngine()->getCriticalSection());
    Vo_miscCoreAccess* pCore = m_pPanel->getModuleCore();
    if (pCore == nullptr || m_bLetGo.load())
        return false;
    f(pCore);
    return true;
}
