// The filter editor a module binds to one of its filters (attachFilterEditor): the record and its live sections,
// shown in a modal window when made with a parent. GUI thread, but unbind().
#include "TweakModuleGenfilter.h"

#include "Vo_miscCoreAccess.h"
#include "kwxFilterEditorWindow.h"
#include "kwxModeling/kwxcGenfilter.h"

#include <wx/thread.h>

#include <memory>

TweakModuleGenfilter::TweakModuleGenfilter(wxWindow* parent, wxWindowID id, const wxString& caption,
                                           const wxPoint& pos, const wxSize& size, long style)
    : m_pWindow(new kwxFilterEditorWindow(*this, parent, id, caption, pos, size, style))
{
}

TweakModuleGenfilter::~TweakModuleGenfilter()
{
    delete m_pWindow;
}

// The record is loaded into the window here rather than in set(): modules bind under their engine lock, and no
// window is touched while it is held.
int TweakModuleGenfilter::ShowModal()
{
    if (m_pWindow == nullptr)
        return wxID_CANCEL;
    showBinding();
    return m_pWindow->ShowModal();
}

void TweakModuleGenfilter::Close()
{
    if (m_pWindow != nullptr && m_pWindow->IsShown())
        m_pWindow->Close();
}

wxDialog* TweakModuleGenfilter::window() const
{
    return m_pWindow;
}

// A copy of the record taken under the guard lock is shown: the record may go at any time once unbound.
void TweakModuleGenfilter::showBinding()
{
    if (m_pWindow == nullptr)
        return;
    GenfilterParameters copy;
    bool bBound = false;
    {
        std::unique_ptr<wxCriticalSectionLocker> guard;
        if (m_pGuardLock != nullptr)
            guard = std::make_unique<wxCriticalSectionLocker>(*m_pGuardLock);
        if (m_pRecord != nullptr) {
            copy = *m_pRecord;
            bBound = true;
        }
    }
    m_pWindow->showRecord(bBound ? &copy : nullptr, m_iOptions);
}

void TweakModuleGenfilter::unbind()
{
    m_pRecord = nullptr;
    m_pFloatSections = nullptr;
    m_pDoubleSections = nullptr;
    m_iCount = 0;
    m_pLockOwner = nullptr;
}

void TweakModuleGenfilter::set(GenfilterParameters* pRecord, kwxcGenfilter<float, 0>* pSections, int iCount,
                               int iOptions)
{
    m_pRecord = pRecord;
    m_pFloatSections = pSections;
    m_pDoubleSections = nullptr;
    m_iCount = iCount;
    m_iOptions = iOptions;
    if (m_pWindow != nullptr && m_pWindow->IsShown())
        m_pWindow->CallAfter([this] { showBinding(); }); // bound again while open: shown once the lock is free
}

void TweakModuleGenfilter::set(GenfilterParameters* pRecord, kwxcGenfilter<double, 1>* pSections, int iCount,
                               int iOptions)
{
    m_pRecord = pRecord;
    m_pFloatSections = nullptr;
    m_pDoubleSections = pSections;
    m_iCount = iCount;
    m_iOptions = iOptions;
    if (m_pWindow != nullptr && m_pWindow->IsShown())
        m_pWindow->CallAfter([this] { showBinding(); }); // bound again while open: shown once the lock is free
}

bool TweakModuleGenfilter::isDisabled(Control control) const
{
    switch (control) {
    case CONTROL_FREQUENCY:
        return (m_iOptions & kDisableFrequency) != 0;
    case CONTROL_BAND_GAIN:
        // Low and high passes have no band gain.
        return (m_iOptions & kDisableBandGain) != 0 || m_pRecord->type == 4 || m_pRecord->type == 5;
    case CONTROL_Q:
        return (m_iOptions & kDisableQ) != 0;
    case CONTROL_OUTPUT_GAIN:
        return (m_iOptions & kDisableOutputGain) != 0;
    case CONTROL_TYPE:
        return (m_iOptions & kDisableType) != 0;
    }
    return true;
}

template <class S>
void TweakModuleGenfilter::applyToSections(S* pSections, Control control, float fValue)
{
    for (int i = 0; i < m_iCount; ++i) {
        S& s = pSections[i];
        switch (control) {
        case CONTROL_FREQUENCY:
            s.setFrequency(fValue);
            break;
        case CONTROL_BAND_GAIN:
            s.setBandGainDB(fValue);
            break;
        case CONTROL_Q:
            s.setQ(fValue);
            break;
        case CONTROL_OUTPUT_GAIN:
            s.setGainDB(fValue);
            break;
        case CONTROL_TYPE:
            s.setType(static_cast<int>(fValue));
            break;
        }
    }
}

bool TweakModuleGenfilter::changeControl(Control control, float fValue)
{
    if (m_pGuardLock == nullptr)
        return writeBound(control, fValue);
    wxCriticalSectionLocker guard(*m_pGuardLock);
    return writeBound(control, fValue);
}

bool TweakModuleGenfilter::writeBound(Control control, float fValue)
{
    if (m_pRecord == nullptr || isDisabled(control))
        return false;
    if (control == CONTROL_TYPE && !(fValue >= 1.0f && fValue <= 11.0f))
        return false;
    if (m_pLockOwner != nullptr)
        m_pLockOwner->lockEngine();
    switch (control) {
    case CONTROL_FREQUENCY:
        m_pRecord->frequencyHz = fValue;
        break;
    case CONTROL_BAND_GAIN:
        m_pRecord->bandGainDB = fValue;
        break;
    case CONTROL_Q:
        m_pRecord->q = fValue;
        break;
    case CONTROL_OUTPUT_GAIN:
        m_pRecord->outputGainDB = fValue;
        break;
    case CONTROL_TYPE:
        m_pRecord->type = static_cast<int>(fValue);
        break;
    }
    if (m_pFloatSections != nullptr)
        applyToSections(m_pFloatSections, control, fValue);
    if (m_pDoubleSections != nullptr)
        applyToSections(m_pDoubleSections, control, fValue);
    if (m_pLockOwner != nullptr)
        m_pLockOwner->unlockEngine();
    return true;
}
