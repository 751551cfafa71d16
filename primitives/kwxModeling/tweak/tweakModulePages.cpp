// The tweak window's page dispatch: a press on a page opens its editor, hands it the page's record and objects,
// waits for it and has the module prepare itself again where the editor changed its circuit. GUI thread.
#include "tweakModuleDialog.h"

#include "TweakModuleDB.h"
#include "TweakModulePowerSupply.h"
#include "TweakModuleSignalIO.h"

namespace {

constexpr long kResizableEditor = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER;

} // namespace

void tweakModuleDialog::openPage(wxMouseEvent& event)
{
    setHover(hitTest(event.GetX(), event.GetY()));
    if (m_iHoverPage >= 0)
        openPageAt(m_iHoverPage);
}

void tweakModuleDialog::openPageAt(int iPage)
{
    if (iPage < 0 || iPage >= static_cast<int>(m_pages.size()))
        return;
    const tweakPageEntry page = m_pages[static_cast<std::size_t>(iPage)];
    bool bRePrepare = false;
    switch (page.kind) {
    case PAGE_SIGNAL_IO:
        bRePrepare = openSignalIOPage(page);
        break;
    case PAGE_POWER_SUPPLY:
        bRePrepare = openPowerSupplyPage(page);
        break;
    case PAGE_LEVEL_FLOAT:
    case PAGE_LEVEL_DOUBLE:
        bRePrepare = openLevelPage(page);
        break;
    default:
        break;
    }
    if (bRePrepare)
        rePrepareModule();
}

bool tweakModuleDialog::openSignalIOPage(const tweakPageEntry& page)
{
    TweakModuleSignalIO editor(this, wxID_ANY, "Input & Output shaping", wxDefaultPosition, wxSize(400, 300),
                               kResizableEditor);
    if (!attachEditor(editor))
        return false;
    editor.setStruct(static_cast<SignalIOParameters*>(page.record), static_cast<Vo_kwxcSignalIO*>(page.dspObject));
    return runPageEditor(editor) != -1;
}

bool tweakModuleDialog::openPowerSupplyPage(const tweakPageEntry& page)
{
    TweakModulePowerSupply editor(this, wxID_ANY, "Power supply", wxDefaultPosition, wxSize(400, 300),
                                  kResizableEditor);
    if (!attachEditor(editor))
        return false;
    editor.setStruct(static_cast<PowerSupplyParameters*>(page.record));
    return runPageEditor(editor) != -1;
}

// A level is heard as it moves: the window prepares nothing afterwards.
bool tweakModuleDialog::openLevelPage(const tweakPageEntry& page)
{
    TweakModuleDB editor(this, wxID_ANY, wxString::FromUTF8(page.caption != nullptr ? page.caption : ""),
                         wxDefaultPosition, wxSize(400, 300), kResizableEditor);
    if (!attachEditor(editor))
        return false;
    if (page.kind == PAGE_LEVEL_FLOAT)
        editor.setStruct(static_cast<float*>(page.record), static_cast<float*>(page.dspObject),
                         static_cast<float*>(page.extraRecord), page.editorFlag);
    else
        editor.setStruct(static_cast<double*>(page.record), static_cast<double*>(page.dspObject),
                         static_cast<double*>(page.extraRecord), page.editorFlag);
    runPageEditor(editor);
    return false;
}
