// The filter editor a module binds to one of its filters (attachFilterEditor): the binding to the record and its
// live sections, and the dialog showing frequency, band gain, Q, output gain and type, whose edits write the
// record and redesign the sections. GUI thread; unbind and requestClose may come from any thread that holds the
// engine lock.
#pragma once

#include "kwxGenericGUI.h"

#include <wx/dialog.h>

class Vo_miscCoreAccess;
class wxCriticalSection;
class wxSpinCtrlDouble;
class wxSpinDoubleEvent;
class wxStaticText;
struct GenfilterParameters;
template <class T, int N> class kwxcGenfilter;

class kwxFilterEditorDialog;

class TweakModuleGenfilter {
public:
    // The editor's controls; the type list shows entry type - 1.
    enum Control { CONTROL_FREQUENCY, CONTROL_BAND_GAIN, CONTROL_Q, CONTROL_OUTPUT_GAIN, CONTROL_TYPE };
    static constexpr int kControls = 5;
    // Option bits that disable a control (the bits 0x10000 << n only mark one as driven from the panel).
    static constexpr int kDisableFrequency = 0x1;
    static constexpr int kDisableBandGain = 0x2;
    static constexpr int kDisableQ = 0x4;
    static constexpr int kDisableOutputGain = 0x8;
    static constexpr int kDisableType = 0x10;
    static constexpr int kMarkShift = 16;

    // No window: an editor that only binds (module tests).
    TweakModuleGenfilter() = default;
    // With its dialog, registered on the rack's modal-window stack while it exists.
    TweakModuleGenfilter(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position,
                         const wxSize& size, long style);
    virtual ~TweakModuleGenfilter();
    TweakModuleGenfilter(const TweakModuleGenfilter&) = delete;
    TweakModuleGenfilter& operator=(const TweakModuleGenfilter&) = delete;

    // Runs the dialog modally until it is closed (wxID_CANCEL at once without a dialog).
    int ShowModal();
    // Ends a modal run from the GUI thread's queue; any thread.
    void requestClose();
    kwxFilterEditorDialog* getDialog() const { return m_pDialog; }

    // Binds the editor's controls to the record and to iCount consecutive sections; iOptions disables controls
    // (0x1..0x10) or marks them as driven from the panel (0x10000..0x100000).
    virtual void set(GenfilterParameters* pRecord, kwxcGenfilter<float, 0>* pSections, int iCount, int iOptions);
    virtual void set(GenfilterParameters* pRecord, kwxcGenfilter<double, 1>* pSections, int iCount, int iOptions);
    // The module whose engine lock guards the bound record and sections (a module binds itself before set): every
    // edit takes that lock around its record write and redesign, so a running block never sees half a design.
    virtual void setLockOwner(Vo_miscCoreAccess* pOwner) { m_pLockOwner = pOwner; }
    // The engine lock itself, for an editor that may outlive its module: edits take it first and write only
    // while still bound.
    void setEngineLock(wxCriticalSection* pLock) { m_pEngineLock = pLock; }
    // Forgets record, sections and owner (the module is going; the caller holds the engine lock).
    void unbind();

    // One control change: writes the record field and calls the matching setter of each bound section, under the
    // owner's engine lock. A disabled control, a type control outside the list or no binding changes nothing
    // (false).
    bool changeControl(Control control, float fValue);

    // What the editor is bound to (tests and the dialog's own display).
    const GenfilterParameters* boundRecord() const { return m_pRecord; }
    int boundCount() const { return m_iCount; }
    int boundOptions() const { return m_iOptions; }
    bool isControlEnabled(Control control) const { return !isDisabled(control); }

private:
    template <class S>
    void applyToSections(S* pSections, Control control, float fValue);
    bool isDisabled(Control control) const;
    bool writeBound(Control control, float fValue);
    void afterSet();
    friend class kwxFilterEditorDialog;

    GenfilterParameters* m_pRecord = nullptr;
    kwxcGenfilter<float, 0>* m_pFloatSections = nullptr;
    kwxcGenfilter<double, 1>* m_pDoubleSections = nullptr;
    int m_iCount = 0;
    int m_iOptions = 0;
    Vo_miscCoreAccess* m_pLockOwner = nullptr;
    wxCriticalSection* m_pEngineLock = nullptr;
    kwxFilterEditorDialog* m_pDialog = nullptr; // owned
};

// The editor's window: one row per control, the note on controls driven from the panel, and Close.
class kwxFilterEditorDialog : public wxDialog {
public:
    kwxFilterEditorDialog(TweakModuleGenfilter* pEditor, wxWindow* parent, wxWindowID id, const wxString& caption,
                          const wxPoint& position, const wxSize& size, long style);

    TweakModuleGenfilter* getEditor() const { return m_pEditor; }
    // The bound record's values and the options' enabling and marks into the controls.
    void showBinding();
    wxSpinCtrlDouble* getField(TweakModuleGenfilter::Control control) const { return m_pFields[control]; }

private:
    void buildControls();
    void OnValueChanged(wxSpinDoubleEvent& event);
    void OnClose(wxCommandEvent& event);

    TweakModuleGenfilter* m_pEditor;
    wxSpinCtrlDouble* m_pFields[TweakModuleGenfilter::kControls] = {};
    wxStaticText* m_pLabels[TweakModuleGenfilter::kControls] = {};
    wxStaticText* m_pNote = nullptr;
    autoModalWindow m_modalRegistration;
};
