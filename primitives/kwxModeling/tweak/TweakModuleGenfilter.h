// The filter editor: the modal dialog over one filter setting of a module (its record and the filters run from it),
// with a type list and four skinned sliders whose moves write the record and redesign the filters at once. Opened
// by the tweak window's filter pages and by the equaliser's and reverb's panel buttons; GUI thread, except unbind
// and requestClose (any thread that holds the engine lock).
#pragma once

#include "kwxAnalysisDialog.h"

class Vo_miscCoreAccess;
class kwxSlider;
class wxChoice;
class wxCriticalSection;
class wxStaticText;
struct GenfilterParameters;
template <class T, int N> class kwxcGenfilter;

// The option word a filter page or a module binds with: per control a bit that disables it and one, kMarkShift
// higher, that marks it as set through a controller outside the dialog.
using GenfilterEditorFlags = int;

class TweakModuleGenfilter : public kwxAnalysisDialog {
public:
    // The editor's controls; the type list shows entry type - 1.
    enum Control { CONTROL_FREQUENCY, CONTROL_BAND_GAIN, CONTROL_Q, CONTROL_OUTPUT_GAIN, CONTROL_TYPE };
    static constexpr int kControls = 5;
    static constexpr int kSliders = 4;
    // Option bits that disable a control (the bits 0x10000 << n only mark one as driven from the panel).
    static constexpr int kDisableFrequency = 0x1;
    static constexpr int kDisableBandGain = 0x2;
    static constexpr int kDisableQ = 0x4;
    static constexpr int kDisableOutputGain = 0x8;
    static constexpr int kDisableType = 0x10;
    static constexpr int kMarkShift = 16;

    // Control ids.
    static constexpr int kTypeListId = 10025;
    static constexpr int kFrequencyId = 10128;
    static constexpr int kBandGainId = 10000;
    static constexpr int kQId = 10001;
    static constexpr int kOverallGainId = 10002;
    static constexpr int kDoneId = 10027;

    // No window: an editor that only binds (module tests, dynamic creation).
    TweakModuleGenfilter();
    // Creates the dialog with its controls.
    TweakModuleGenfilter(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position,
                         const wxSize& size, long style);
    ~TweakModuleGenfilter() override;

    // Shows the binding in the controls, then runs the dialog modally on the rack's modal stack (wxID_CANCEL at
    // once without a window).
    int ShowModal() override;
    // Ends a modal run from the GUI thread's queue; any thread.
    void requestClose();

    // Binds the editor to the record and to iCount consecutive filters; iOptions disables controls (0x1..0x10)
    // or marks them as driven from the panel (0x10000..0x100000). Touches no window, so a module may call it under
    // its engine lock: the controls show the binding at refreshControls, which ShowModal runs first.
    virtual void set(GenfilterParameters* pRecord, kwxcGenfilter<float, 0>* pSections, int iCount,
                     GenfilterEditorFlags iOptions);
    virtual void set(GenfilterParameters* pRecord, kwxcGenfilter<double, 1>* pSections, int iCount,
                     GenfilterEditorFlags iOptions);
    // The module whose engine lock guards the bound record and sections (a module binds itself before set): every
    // record write and redesign happens inside its lockEngine/unlockEngine, so a block never sees half a design.
    virtual void setLockOwner(Vo_miscCoreAccess* pOwner) { m_pLockOwner = pOwner; }
    // The engine lock itself, for an editor that may outlive its module: edits take it first and write only
    // while still bound.
    void setEngineLock(wxCriticalSection* pLock) { m_pEngineLock = pLock; }
    // Forgets record, sections and owner (the module is going; the caller holds the engine lock).
    void unbind();

    // The binding into the controls: each slider takes its record field (sanitised, clamped to its range) and
    // the clamped value goes back into the record; enabling, markers, note and the list selection follow the
    // options and the type. The filters keep their design. GUI thread, engine lock not held by the caller.
    void refreshControls();

    // One control change: writes the record field and calls the matching setter of each bound section, under the
    // owner's engine lock, and shows the value in the dialog. A disabled control, a type outside 1..11 or no
    // binding changes nothing (false).
    bool changeControl(Control control, float fValue);

    // What the editor is bound to (tests).
    const GenfilterParameters* boundRecord() const { return m_pRecord; }
    const kwxcGenfilter<float, 0>* boundFloatFilters() const { return m_pFloatFilters; }
    const kwxcGenfilter<double, 1>* boundDoubleFilters() const { return m_pDoubleFilters; }
    const Vo_miscCoreAccess* lockOwner() const { return m_pLockOwner; }
    const wxCriticalSection* engineLock() const { return m_pEngineLock; }
    int boundCount() const { return m_iCount; }
    int boundOptions() const { return m_iFlags; }

    // The controls (null without a window).
    kwxSlider* getSlider(Control control) const;
    wxChoice* getTypeList() const { return m_pTypeList; }
    wxStaticText* getMarker(Control control) const;
    wxStaticText* getNote() const { return m_pNote; }

    // Event handlers.
    void OnCloseWindow(wxCloseEvent& event);
    // Escape closes the editor as its close box does.
    void OnCharHook(wxKeyEvent& event);
    void OnChoiceType(wxCommandEvent& event);
    void OnSliderFrequency(wxScrollEvent& event);
    void OnSliderBandGain(wxScrollEvent& event);
    void OnSliderQ(wxScrollEvent& event);
    void OnSliderOverallGain(wxScrollEvent& event);
    void OnButtonDone(wxCommandEvent& event);

protected:
    void CreateControls() override;

private:
    void addSlider(wxSizer* pGrid, Control control);
    void markThroughController(wxStaticText* pMarker);
    void clearMarks();
    // Under the engine lock: whether the control may change the record now.
    bool isDisabled(Control control) const;
    // Takes the engine lock (when given) and the owner's lock around f, only while a record is bound.
    template <class F>
    bool withBinding(F&& f);
    // The write itself (locks held): the record field, then the setter of each bound filter.
    void writeBound(Control control, float fValue);
    template <class S>
    void applyToSections(S* pSections, Control control, float fValue);
    void applySlider(Control control);
    void showBandGainState();

    // The members, in order.
    GenfilterParameters* m_pRecord = nullptr;           // not owned
    kwxcGenfilter<float, 0>* m_pFloatFilters = nullptr; // not owned
    kwxcGenfilter<double, 1>* m_pDoubleFilters = nullptr;
    int m_iCount = 0;
    GenfilterEditorFlags m_iFlags = 0;
    wxChoice* m_pTypeList = nullptr;
    wxStaticText* m_pTypeMarker = nullptr;
    kwxSlider* m_pSliders[kSliders] = {};
    wxStaticText* m_pMarkers[kSliders] = {};
    wxStaticText* m_pNote = nullptr;

    Vo_miscCoreAccess* m_pLockOwner = nullptr;
    wxCriticalSection* m_pEngineLock = nullptr;
    // The dialog's copies the sliders are bound to: a slider writes only here, the handlers carry the value into
    // the record under the lock (a host thread may read the record for a chunk meanwhile).
    float m_fShown[kSliders] = {};
    // The type as the dialog shows it (decides the band gain slider's state without reading the record).
    int m_iShownType = 0;
    bool m_bRefreshPending = false;

    wxDECLARE_DYNAMIC_CLASS_NO_COPY(TweakModuleGenfilter);
    wxDECLARE_EVENT_TABLE();
};
