// The filter editor a module binds to one of its filters (attachFilterEditor): the record and its live sections,
// shown in a modal window when made with a parent. Stand-in until the filter editor dialog exists, which keeps
// its constructors, set(), setLockOwner(), changeControl(), ShowModal() and Close(); GUI thread, but unbind().
#pragma once

#include <wx/defs.h>
#include <wx/gdicmn.h>
#include <wx/string.h>

class Vo_miscCoreAccess;
class kwxFilterEditorWindow;
class wxCriticalSection;
class wxDialog;
class wxWindow;
struct GenfilterParameters;
template <class T, int N> class kwxcGenfilter;

class TweakModuleGenfilter {
public:
    // The editor's controls; the type list shows entry type - 1.
    enum Control { CONTROL_FREQUENCY, CONTROL_BAND_GAIN, CONTROL_Q, CONTROL_OUTPUT_GAIN, CONTROL_TYPE };
    // Option bits that disable a control (the bits 0x10000 << n only mark one as driven from the panel).
    static constexpr int kDisableFrequency = 0x1;
    static constexpr int kDisableBandGain = 0x2;
    static constexpr int kDisableQ = 0x4;
    static constexpr int kDisableOutputGain = 0x8;
    static constexpr int kDisableType = 0x10;

    // Without a window: binding and edits only (modules' tests, the tweak pages).
    TweakModuleGenfilter() = default;
    // With its modal window (caption, system menu, close box and resizable border as the style asks).
    TweakModuleGenfilter(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                         const wxSize& size, long style);
    virtual ~TweakModuleGenfilter();
    TweakModuleGenfilter(const TweakModuleGenfilter&) = delete;
    TweakModuleGenfilter& operator=(const TweakModuleGenfilter&) = delete;

    // Runs the window modally until it is closed (wxID_CANCEL at once without a window).
    int ShowModal();
    // Closes the window as its close box does; nothing without one or while it is not shown.
    void Close();
    wxDialog* window() const;

    // Binds the editor's controls to the record and to iCount consecutive sections; iOptions disables controls
    // (0x1..0x10) or marks them as driven from the panel (0x10000..0x100000).
    virtual void set(GenfilterParameters* pRecord, kwxcGenfilter<float, 0>* pSections, int iCount, int iOptions);
    virtual void set(GenfilterParameters* pRecord, kwxcGenfilter<double, 1>* pSections, int iCount, int iOptions);
    // The module whose engine lock guards the bound record and sections (a module binds itself before set): every
    // edit takes that lock around its record write and redesign, so a running block never sees half a design.
    virtual void setLockOwner(Vo_miscCoreAccess* pOwner) { m_pLockOwner = pOwner; }

    // One control change: writes the record field and calls the matching setter of each bound section, under the
    // owner's engine lock. A disabled control, a type control outside the list or no binding changes nothing
    // (false).
    bool changeControl(Control control, float fValue);

    // A lock held around every edit while it checks the binding: whoever frees the bound record unbinds under
    // it first, so an edit never reaches a record that is gone (the engine lock of the record's module).
    void setGuardLock(wxCriticalSection* pLock) { m_pGuardLock = pLock; }
    // Forgets the record, the sections and the lock owner (any thread, under the guard lock): edits change
    // nothing from then on.
    void unbind();
    // The bound record (GUI thread, while bound: read it under the guard lock).
    const GenfilterParameters* record() const { return m_pRecord; }
    int options() const { return m_iOptions; }

private:
    template <class S>
    void applyToSections(S* pSections, Control control, float fValue);
    bool isDisabled(Control control) const;
    bool writeBound(Control control, float fValue);
    void showBinding();

    GenfilterParameters* m_pRecord = nullptr;
    kwxcGenfilter<float, 0>* m_pFloatSections = nullptr;
    kwxcGenfilter<double, 1>* m_pDoubleSections = nullptr;
    int m_iCount = 0;
    int m_iOptions = 0;
    Vo_miscCoreAccess* m_pLockOwner = nullptr;
    wxCriticalSection* m_pGuardLock = nullptr;
    kwxFilterEditorWindow* m_pWindow = nullptr; // owned
};
