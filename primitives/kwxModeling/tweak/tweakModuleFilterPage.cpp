// The tweak window's opener of the filter pages: the filter editor, built on the stack as a child of the window,
// bound to the page's record and filters under the module's engine lock, run modally. GUI thread.
#include "TweakModuleGenfilter.h"
#include "kwxTweakModalRun.h"
#include "tweakModuleDialog.h"

#include "kwxModeling/kwxcGenfilter.h"

int tweakModuleDialog::openFilterPage(const tweakPageEntry& page)
{
    TweakModuleGenfilter editor(this, wxID_ANY, pageTitle(page), wxDefaultPosition, wxSize(400, 300),
                                pageDialog(page.kind)->style);
    auto* pRecord = static_cast<GenfilterParameters*>(page.record);
    // Bound under the lock, and recorded as open so that a module let go meanwhile unbinds and closes it.
    const bool bBound = withModule([&](Vo_miscCoreAccess* pCore) {
        editor.setEngineLock(m_pParentPanel->getEngine()->getCriticalSection());
        editor.setLockOwner(pCore);
        if (page.kind == PAGE_FILTER_DOUBLE)
            editor.set(pRecord, static_cast<kwxcGenfilter<double, 1>*>(page.dspObject), page.editorFlag,
                       page.editorOption);
        else
            editor.set(pRecord, static_cast<kwxcGenfilter<float, 0>*>(page.dspObject), page.editorFlag,
                       page.editorOption);
        m_pOpenFilterEditor = &editor;
    });
    if (!bBound)
        return -1;
    editor.refreshControls(); // the controls outside the lock
    int iResult = -1;
    if (!m_bLetGo.load())
        iResult = kwxRunTweakModal(editor);
    if (m_pParentPanel != nullptr && m_pParentPanel->getEngine() != nullptr) {
        wxCriticalSectionLocker lock(*m_pParentPanel->getEngine()->getCriticalSection());
        if (m_pOpenFilterEditor == &editor)
            m_pOpenFilterEditor = nullptr;
    }
    if (!m_bLetGo.load())
        return iResult;
    if (IsModal())
        EndModal(0);
    return -1;
}
